#pragma once
// The news body window: one news item's headline, date and text, fetched
// from the online feed (again after a workspace re-creates the window).
// Registered as "TNewsBodyForm"; its workspace state is the workspace
// window's, then its parameters' component stream (Header, DateTime and
// the 16 GUID bytes as the binary property "NewsIdent").
#include "core/WindowIntf.h"
#include "marketui/NewsForm.h"
#include "platform/DateTime.h"
#include "platform/Guid.h"
#include "platform/Persistent.h"

class QLabel;
class QTextEdit;
class TDataFeedContainer;

class TNewsBodyParams : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString Header MEMBER Header)
    Q_PROPERTY(double DateTime MEMBER DateTime)
public:
    using TPersistent::TPersistent;
    QString Header;
    double DateTime = 0; // UTC as the feed gave it
    TGUID NewsIdent{};
    void DefineProperties(TFiler& filer) override;
};

class TNewsBodyForm : public TNewsForm, public IPrintableWindow {
    Q_OBJECT
public:
    static void Register();

    explicit TNewsBodyForm(QWidget* owner = nullptr);
    ~TNewsBodyForm() override;
    // A window of the item that has asked for its body.
    static TNewsBodyForm* CreateForNews(QWidget* owner, int charSet, const TGUID& ident, TDateTime dateTime,
                                        const QString& header);
    // The body window of that news GUID among windows; nullptr when none.
    static TNewsBodyForm* Find(const std::vector<QWidget*>& windows, const TGUID& ident);

    void GetNewsIdent(TGUID& ident) const { ident = FParams.NewsIdent; }
    TNewsBodyParams& Params() { return FParams; }
    TDataFeedContainer& Container() const { return *FContainer; }
    QLabel* Title() const { return lblTitle; }
    QLabel* Date() const { return lblDate; }
    QTextEdit* Body() const { return memBody; }
    void ShowCaptions();
    void ContainerReceiveNewsBody(const std::string& body);

    // ---- IWorkspaceWindow
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    // ---- IPrintableWindow
    void GetPageInfo(TQvPageSettings& settings, QPainter& canvas, int& currentPage, int& maxPage,
                     int& minPage) override;
    void PaintPage(int pageNumber, QPainter& canvas, bool& cancel, TQvPageSettings& settings) override;

protected:
private:
    void RequestBody();

    TNewsBodyParams FParams;
    TDataFeedContainer* FContainer;
    QLabel* lblTitle;
    QLabel* lblDate;
    QTextEdit* memBody;
    int FCharSet = 1;
};
