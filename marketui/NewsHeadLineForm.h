#pragma once
// The headlines window: the online feed's headlines, newest on top, of the
// newsgroups the user has ticked; a double click or Enter opens the
// headline's body. Registered as "THeadLineForm"; its workspace state is the
// workspace window's, then its parameters' component stream (scheme,
// newsgroup options with their ticks, font).
#include "core/ColorSchemes.h"
#include "core/Font.h"
#include "core/GridSettings.h"
#include "core/WindowIntf.h"
#include "marketui/NewsForm.h"
#include "platform/DateTime.h"
#include "platform/Guid.h"
#include "platform/Persistent.h"
#include "marketui/SchemeGrid.h"

class QLabel;
class QTreeView;
class TDataFeedContainer;
class TNewsListModel;
struct TNewsgroupItem;

class TNewsDataParams : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(TGridColorScheme* Scheme READ GetScheme)
    Q_PROPERTY(TCollection* NewsOptions READ GetNewsOptions)
    Q_PROPERTY(TFont* Font READ GetFont)
public:
    explicit TNewsDataParams(QObject* parent = nullptr);
    TGridColorScheme Scheme;
    TNewsgroupOptions NewsOptions;
    TFont Font;
    TGridColorScheme* GetScheme() { return &Scheme; }
    TCollection* GetNewsOptions() { return &NewsOptions; }
    TFont* GetFont() { return &Font; }
};

class THeadLineForm : public TNewsForm, public TGridPrintWindow {
    Q_OBJECT
public:
    static void Register();

    explicit THeadLineForm(QWidget* owner = nullptr);
    ~THeadLineForm() override;

    TNewsDataParams& Params() { return FParams; }
    TDataFeedContainer& Container() const { return *FContainer; }
    QTreeView* Tree() const { return trvHeadLine; }
    TNewsListModel& Rows() const { return *FRows; }

    bool AddHeadLine(const TGUID& ident, const TGUID& category, TDateTime dateTime, const std::string& header);
    void ShowNewsBody();
    void ClearHeadLines();
    TNewsgroupOptions& GetNewsOptions() { return FParams.NewsOptions; }
    void ChangeHeadLineFont();
    void ContainerReceiveNewsgroups(const std::vector<TNewsgroupItem>& items);

    // ---- IWorkspaceWindow
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    // ---- printed: the headlines, page by page, under the window's caption
    // strip and their column captions (which the screen does not show).
    const QTreeView* PrintedGrid() const override { return trvHeadLine; }
    QString PrintedTitle() const override;
    bool PrintedCaptions() const override { return true; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowPopup(const QPoint& globalPos);

    TNewsDataParams FParams;
    TDataFeedContainer* FContainer;
    QTreeView* trvHeadLine;
    QLabel* FWaiting;
    QLabel* FCaption;
    TNewsListModel* FRows;
};
