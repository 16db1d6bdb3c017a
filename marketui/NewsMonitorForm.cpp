/*
 * Shows the latest news item of the online feed, with its newsgroup, title, date and body, and
 * prints it as one page. The constructor asks for the newsgroups, their answer leads to the
 * request for news, and each headline let through replaces the shown item and asks for its body.
 * FCurrent names the item shown and FAsked the one last asked for; comparing them tells whether a
 * request is still due. One timer spaces requests while headlines flood in, the other repeats a
 * request that was answered with an empty body.
 */
#include "marketui/NewsMonitorForm.h"

#include "base/controls/QvPrinter.h"
#include "core/Workspace.h"
#include "core/host/DataFeedContainer.h"
#include "marketui/NewsKit.h"
#include "marketui/NewsListModel.h"

#include <QLabel>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

void TNewsMonitorForm::Register()
{
    RegisterWorkspaceWindowClass<TNewsMonitorForm>();
}

TNewsMonitorForm::TNewsMonitorForm(QWidget* owner)
    : TNewsForm(owner), FContainer(new TDataFeedContainer(this)), FRetry(new QTimer(this)),
      FRequestPause(new QTimer(this))
{
    SetUpForm("NewsMonitorForm", "News Monitor", QSize(668, 444), 6);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FWaiting = new QLabel("Waiting for news...", this);
    FWaiting->setObjectName("pnlWaiting");
    FWaiting->setAlignment(Qt::AlignCenter);
    layout->addWidget(FWaiting, 1);
    FContent = new QWidget(this);
    FContent->setObjectName("sbxNews");
    FContent->hide();
    layout->addWidget(FContent, 1);
    auto* content = new QVBoxLayout(FContent);
    content->setContentsMargins(8, 4, 0, 0);
    lblNewsgroup = new QLabel(FContent);
    lblNewsgroup->setObjectName("lblNewsgroup");
    // Names come from the feed, so markup in them is shown as it stands.
    lblNewsgroup->setTextFormat(Qt::PlainText);
    QFont groupFont("Tahoma", 8);
    groupFont.setBold(true);
    lblNewsgroup->setFont(groupFont);
    lblNewsgroup->setAlignment(Qt::AlignCenter);
    lblNewsgroup->setFixedWidth(200);
    lblNewsgroup->setStyleSheet("border: 1px solid #9B9BFF;");
    content->addWidget(lblNewsgroup);
    QFont titleFont("Tahoma", 10);
    titleFont.setBold(true);
    const QColor blue(0x00, 0x00, 0xA0);
    lblTitle = NewNewsLabel(FContent, "lblTitle", titleFont, blue);
    lblTitle->setWordWrap(true);
    lblDate = NewNewsLabel(FContent, "lblDate", titleFont, blue);
    content->addWidget(lblTitle);
    content->addWidget(lblDate);
    memBody = NewNewsBody(FContent);
    content->addWidget(memBody, 1);

    FRetry->setSingleShot(true);
    FRetry->setInterval(BodyRetryPauseMs);
    connect(FRetry, &QTimer::timeout, this, &TNewsMonitorForm::RequestBody);
    FRequestPause->setSingleShot(true);
    FRequestPause->setInterval(BodyRequestPauseMs);
    // A single-shot timer is no longer active when its timeout runs, so AskForShownBody gets past
    // its own check and starts the next pause.
    connect(FRequestPause, &QTimer::timeout, this, [this] {
        if (FAsked == FCurrent)
            return;
        // Under a flood the item shown changes faster than its body comes.
        if (FShownFor.elapsed() < BodyRequestPauseMs)
            FRequestPause->start(BodyRequestPauseMs - int(FShownFor.elapsed()));
        else
            AskForShownBody();
    });

    TDataFeedContainer& c = *FContainer;
    // The handlers are set before the first request, so an answer finds them however soon it
    // comes.
    c.OnReceiveNewsgroups = [this](TDataFeedContainer*, const std::string&, const std::vector<TNewsgroupItem>& items) {
        ContainerReceiveNewsgroups(items);
    };
    c.OnReceiveNews = [this](TDataFeedContainer*, const std::string&, const TGUID& ident, const TGUID& category,
                             TDateTime dateTime,
                             const std::string& header) { ContainerReceiveNews(ident, category, dateTime, header); };
    c.OnReceiveNewsBody = [this](TDataFeedContainer*, const std::string&, const TGUID& ident, const std::string& body) {
        ContainerReceiveNewsBody(ident, body);
    };
    c.RequestNewsgroups(OnlineFeedName());
}

TNewsMonitorForm::~TNewsMonitorForm() = default;

bool TNewsMonitorForm::ItemShown() const
{
    // isHidden tells only whether the content itself was hidden, so the answer stays right while
    // the whole window is not visible.
    return !FContent->isHidden();
}

void TNewsMonitorForm::ContainerReceiveNewsgroups(const std::vector<TNewsgroupItem>& items)
{
    if (FOptions.Count() > 0)
        return; // once per window life
    for (const TNewsgroupItem& item : items) {
        TNewsgroupOption* o = FOptions.Add();
        // The name may fill its array without a closing zero, so the length is bounded by the
        // array's size.
        o->Name = NewsText(std::string(item.Name, strnlen(item.Name, sizeof item.Name)), item.CharSet);
        o->Ident = item.Ident;
        o->CharSet = item.CharSet;
        o->Checked = true;
    }
    FContainer->RequestNews(OnlineFeedName(), TNewsParams{});
}

void TNewsMonitorForm::ContainerReceiveNews(const TGUID& ident, const TGUID& category, TDateTime dateTime,
                                            const std::string& header)
{
    // Only a known newsgroup that is switched off holds an item back; the item shown before then
    // stays. News of an unknown category passes.
    if (const TNewsgroupOption* o = FindNewsgroupOption(FOptions, category); o && !o->Checked)
        return;
    lblDate->setText(NewsDateText(dateTime));
    // The title wraps: a long headline is cut to what a list of headlines
    // keeps, so no label lays out tens of thousands of characters.
    FHeader = header.substr(0, TNewsListModel::MaxHeaderChars + 1);
    memBody->clear();
    FWaiting->hide();
    FContent->show();
    FCurrent = ident;
    FShownFor.start();
    FCategory = category;
    // Needs FHeader and FCategory from above, and sets the character set used for the title and
    // later for the body.
    ShowNewsgroup();
    // A retry still pending belongs to the earlier item; the new one starts with its full number
    // of requests.
    FRetry->stop();
    FBodyRequests = 0;
    AskForShownBody();
}

// The first headline after a quiet time is asked for at once; those that come during the pause
// only change FCurrent, and the timeout looks at the last of them.
void TNewsMonitorForm::AskForShownBody()
{
    if (FRequestPause->isActive())
        return; // asked for at the pause's end
    RequestBody();
    // The length is given each time because the timeout handler may have started the timer with a
    // shorter one, which QTimer keeps as its interval.
    FRequestPause->start(BodyRequestPauseMs);
}

// Ends the pause early and asks for the shown item if that is still due, without the test of how
// long it has been shown. The timer must be stopped first, or AskForShownBody would return at
// once.
void TNewsMonitorForm::EndRequestPauseNow()
{
    if (FRequestPause->isActive()) {
        FRequestPause->stop();
        if (FAsked != FCurrent)
            AskForShownBody();
    }
}

void TNewsMonitorForm::ShowNewsgroup()
{
    QPalette pal = lblNewsgroup->palette();
    if (const TNewsgroupOption* o = FindNewsgroupOption(FOptions, FCategory)) {
        // Sets the form's own colour again, as an earlier item without a newsgroup may have left
        // the label grey.
        pal.setColor(QPalette::WindowText, palette().color(QPalette::WindowText));
        lblNewsgroup->setText(o->Name);
        FCharSet = o->CharSet;
    } else {
        pal.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));
        lblNewsgroup->setText("Without category...");
    }
    lblNewsgroup->setPalette(pal);
    // Decoded last, once FCharSet is that of the item's newsgroup.
    lblTitle->setText(NewsHeadlineText(FHeader, FCharSet, TNewsListModel::MaxHeaderChars));
}

void TNewsMonitorForm::RequestBody()
{
    // First requests and retries both count, so the limit covers all requests for one item.
    ++FBodyRequests;
    FAsked = FCurrent;
    FContainer->RequestNewsBody(OnlineFeedName(), FCurrent);
}

// Does nothing unless an empty body has left a retry waiting.
void TNewsMonitorForm::RetryBodyNow()
{
    if (FRetry->isActive()) {
        FRetry->stop();
        RequestBody();
    }
}

void TNewsMonitorForm::ContainerReceiveNewsBody(const TGUID& ident, const std::string& body)
{
    if (ident != FCurrent)
        return; // the late body of an earlier item
    if (!body.empty()) {
        SetNewsBodyText(memBody, body, FCharSet);
        return;
    }
    // A server may answer empty bodies for ever: ask again after a pause,
    // a bounded number of times, then leave the body empty.
    if (FBodyRequests < MaxBodyRequests && !FRetry->isActive())
        FRetry->start();
}

void TNewsMonitorForm::GetPageInfo(TQvPageSettings&, QPainter&, int& currentPage, int& maxPage, int& minPage)
{
    currentPage = 1;
    minPage = 1;
    // While no item is shown the last page lies below the first, which leaves no page to print.
    maxPage = ItemShown() ? 1 : 0;
}

void TNewsMonitorForm::PaintPage(int, QPainter& canvas, bool&, TQvPageSettings& settings)
{
    // Takes the texts from the widgets, so the page carries the title as cut for the window.
    PaintNewsPage(canvas, settings, windowTitle() + " - " + lblNewsgroup->text(), lblTitle->font(), lblTitle->text(),
                  lblDate->font(), lblDate->text(), memBody->font(), memBody->toPlainText());
}
