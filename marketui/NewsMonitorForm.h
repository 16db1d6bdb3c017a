#pragma once
// The news monitor: the online feed's latest news item in full (newsgroup,
// headline, date, text); each new headline replaces the item and the body of
// the item shown is fetched: at once, unless a body was asked for less than
// BodyRequestPauseMs ago; then once the item shown has stayed for a pause,
// so a flood of headlines asks for no body until it calms down (a body
// could not come before the next headline replaced its item) and the feed
// lets the window wait for one body at a time. An empty body is asked again
// after a pause, at most MaxBodyRequests requests per item, then shown
// empty. Registered as "TNewsMonitorForm"; its workspace state is the
// workspace window's only.
#include "core/GridSettings.h"
#include "core/WindowIntf.h"
#include "marketui/NewsForm.h"
#include "platform/DateTime.h"
#include "platform/Guid.h"

#include <QElapsedTimer>

class QLabel;
class QTextEdit;
class QTimer;
class QWidget;
class TDataFeedContainer;
struct TNewsgroupItem;

class TNewsMonitorForm : public TNewsForm, public IPrintableWindow {
    Q_OBJECT
public:
    static void Register();
    static constexpr int MaxBodyRequests = 3;
    static constexpr int BodyRetryPauseMs = 1000;
    static constexpr int BodyRequestPauseMs = 250;

    explicit TNewsMonitorForm(QWidget* owner = nullptr);
    ~TNewsMonitorForm() override;

    TDataFeedContainer& Container() const { return *FContainer; }
    TNewsgroupOptions& NewsgroupOptions() { return FOptions; }
    QLabel* Newsgroup() const { return lblNewsgroup; }
    QLabel* Title() const { return lblTitle; }
    QLabel* Date() const { return lblDate; }
    QTextEdit* Body() const { return memBody; }
    bool ItemShown() const;
    const TGUID& CurrentNews() const { return FCurrent; }
    // Requests of the current item's body so far.
    int BodyRequests() const { return FBodyRequests; }
    // Sends the pending repeat of an empty body now (tests).
    void RetryBodyNow();
    // Ends the pause between requests now, asking for the body of the item
    // shown when it was not asked for yet (tests).
    void EndRequestPauseNow();

    void ContainerReceiveNewsgroups(const std::vector<TNewsgroupItem>& items);
    void ContainerReceiveNews(const TGUID& ident, const TGUID& category, TDateTime dateTime, const std::string& header);
    void ContainerReceiveNewsBody(const TGUID& ident, const std::string& body);
    void ShowNewsgroup();

    // ---- IWorkspaceWindow
    // ---- IPrintableWindow
    void GetPageInfo(TQvPageSettings& settings, QPainter& canvas, int& currentPage, int& maxPage,
                     int& minPage) override;
    void PaintPage(int pageNumber, QPainter& canvas, bool& cancel, TQvPageSettings& settings) override;

protected:
private:
    void RequestBody();
    // The body of the item shown, at once or after the pause.
    void AskForShownBody();

    TNewsgroupOptions FOptions;
    TDataFeedContainer* FContainer;
    QLabel* FWaiting;
    QWidget* FContent;
    QLabel* lblNewsgroup;
    QLabel* lblTitle;
    QLabel* lblDate;
    QTextEdit* memBody;
    QTimer* FRetry;
    QTimer* FRequestPause;
    QElapsedTimer FShownFor; // since the item shown came
    TGUID FCurrent{};
    TGUID FAsked{}; // the item whose body was asked for last
    TGUID FCategory{};
    std::string FHeader; // the current headline's bytes
    int FCharSet = 1;
    int FBodyRequests = 0;
};
