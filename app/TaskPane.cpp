/*
 * Keeps a process-wide list of page classes and builds a pane with one widget per class, created
 * in the frame's constructor and held in a stack. Pages must therefore be registered before the
 * frame is built; a later registration adds no widget to it. SelectPage switches the stack,
 * ShowPage also records the id in FHistory, and Back and Next move FPosition along that history.
 * UpdateActions then derives the header text and the state of both buttons from the current page
 * and position.
 */
#include "app/TaskPane.h"

#include "app/TaskBanner.h"
#include "app/TaskPages.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// A function-local static is built on the first call, so a unit that registers pages during static
// initialisation finds the list ready.
std::vector<TTaskPageClass>& Pages()
{
    static std::vector<TTaskPageClass> pages;
    return pages;
}

// The place of a page in TaskPageOrder; past its end for any other page.
size_t Rank(const std::string& id)
{
    // Compares the text, since one side is a std::string. "Search" gives 4, and an id missing from
    // the nine-entry table gives 9.
    const auto* order = std::begin(TaskPageOrder);
    return size_t(std::find(order, std::end(TaskPageOrder), id) - order);
}

} // namespace

void RegisterTaskPage(const std::string& id, const QString& caption, std::function<QWidget*(QWidget*)> create)
{
    for (TTaskPageClass& p : Pages())
        if (p.Id == id) {
            // Replaced in place, so the page keeps its position; frames already built keep the
            // widget the old Create made.
            p.Caption = caption;
            p.Create = std::move(create);
            return;
        }
    auto& pages = Pages();
    // Stops at the first entry ranked strictly higher, so equal ranks keep registration order.
    // With StartWith (3) and Journal (6) listed, Search (4) goes between them; an unranked id (9)
    // finds nothing higher and goes to the end.
    const auto after = std::find_if(pages.begin(), pages.end(),
                                    [rank = Rank(id)](const TTaskPageClass& p) { return Rank(p.Id) > rank; });
    pages.insert(after, {id, caption, std::move(create)});
}

void UnRegisterTaskPage(const std::string& id)
{
    auto& pages = Pages();
    pages.erase(std::remove_if(pages.begin(), pages.end(), [&](const TTaskPageClass& p) { return p.Id == id; }),
                pages.end());
}

const std::vector<TTaskPageClass>& TaskPageList()
{
    return Pages();
}

TTaskFrame::TTaskFrame(QWidget* owner, QMenu* taskMenu) : QWidget(owner), FTaskMenu(taskMenu)
{
    setObjectName("TaskFrame");
    QPalette pal = palette();
    const QColor face = pal.color(QPalette::Button);
    pal.setColor(QPalette::Window, QColor(std::min(255, face.red() + 70), std::min(255, face.green() + 70),
                                          std::min(255, face.blue() + 70)));
    setPalette(pal);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    actBack = new QAction("Back", this);
    actBack->setObjectName("actBack");
    actNext = new QAction("Next", this);
    actNext->setObjectName("actNext");
    connect(actBack, &QAction::triggered, this, &TTaskFrame::Back);
    connect(actNext, &QAction::triggered, this, &TTaskFrame::Next);
    auto* back = new QToolButton(this);
    back->setDefaultAction(actBack);
    back->setAutoRaise(true);
    auto* next = new QToolButton(this);
    next->setDefaultAction(actNext);
    next->setAutoRaise(true);
    btnMenu = new QToolButton(this);
    btnMenu->setObjectName("btnMenu");
    btnMenu->setText("Menu");
    btnMenu->setAutoRaise(true);
    btnMenu->setEnabled(FTaskMenu != nullptr);
    connect(btnMenu, &QToolButton::clicked, this, [this] {
        if (FTaskMenu)
            FTaskMenu->popup(btnMenu->mapToGlobal(btnMenu->rect().bottomLeft()));
    });
    top->addWidget(back);
    top->addWidget(next);
    top->addStretch(1);
    top->addWidget(btnMenu);
    layout->addLayout(top);
    auto* head = new QHBoxLayout;
    pnlTask = new QLabel(this);
    pnlTask->setObjectName("pnlTask");
    pnlTask->setFixedHeight(19);
    // The header button hides the pane.
    auto* hide = new QToolButton(this);
    hide->setObjectName("btnHeader");
    hide->setText("x");
    hide->setToolTip("Hide Task Pane");
    hide->setAutoRaise(true);
    hide->setFixedHeight(19);
    connect(hide, &QToolButton::clicked, this, [this] {
        if (OnHidePane)
            OnHidePane();
    });
    head->addWidget(pnlTask, 1);
    head->addWidget(hide);
    layout->addLayout(head);
    FStack = new QStackedWidget(this);
    layout->addWidget(FStack, 1);
    pnlBanner = new QWidget(this);
    pnlBanner->setObjectName("pnlBanner");
    auto* bannerLayout = new QHBoxLayout(pnlBanner);
    bannerLayout->setContentsMargins(0, 0, 0, 0);
    Image1 = new QLabel(pnlBanner);
    Image1->setObjectName("Image1");
    bannerLayout->addWidget(Image1);
    layout->addWidget(pnlBanner);
    pnlBanner->hide();
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(20000);
    connect(Timer1, &QTimer::timeout, this, [this] {
        if (FBanner)
            FBanner->Next();
    });

    for (const TTaskPageClass& c : TaskPageList()) {
        QWidget* page = c.Create(this);
        page->setProperty("TaskPageId", QString::fromStdString(c.Id));
        FStack->addWidget(page);
        FPages.emplace_back(c.Id, page);
    }
    if (!FPages.empty())
        ShowPage(FPages[FPages.size() > 1 ? 1 : 0].first);
}

void TTaskFrame::SetTaskMenu(QMenu* menu)
{
    FTaskMenu = menu;
    btnMenu->setEnabled(menu != nullptr);
}

// The banner's fetches go before the image they fill.
TTaskFrame::~TTaskFrame()
{
    // Image1 is a child widget, deleted later by the base destructor, so it still exists here.
    delete FBanner;
}

void TTaskFrame::StartBanners(const TBannerSettings& settings)
{
    delete FBanner;
    FBanner = new TTaskBanner(Image1, settings, this);
    if (settings.Host.isEmpty())
        Timer1->stop();
    else
        Timer1->start();
}

QWidget* TTaskFrame::Page(const std::string& id) const
{
    for (const auto& [pid, page] : FPages)
        if (pid == id)
            return page;
    return nullptr;
}

std::string TTaskFrame::CurrentPage() const
{
    return FCurrent >= 0 ? FPages[static_cast<size_t>(FCurrent)].first : std::string();
}

void TTaskFrame::SelectPage(const std::string& id)
{
    for (size_t i = 0; i < FPages.size(); ++i)
        if (FPages[i].first == id) {
            FCurrent = static_cast<int>(i);
            FStack->setCurrentWidget(FPages[i].second);
        }
    UpdateActions();
}

void TTaskFrame::ShowPage(const std::string& id)
{
    // An unknown id must stop here, or the history would hold an entry that Back and Next cannot
    // show.
    if (!Page(id) || (id == CurrentPage() && FPosition >= 0))
        return;
    SelectPage(id);
    // Cuts what lay ahead: with A, B, C and B current (FPosition 1), showing D keeps two entries
    // and gives A, B, D at position 2. From FPosition -1 it starts with an empty list.
    FHistory.resize(static_cast<size_t>(FPosition + 1));
    FHistory.push_back(id);
    FPosition = static_cast<int>(FHistory.size()) - 1;
    if (OnShowPane)
        OnShowPane();
    if (static_cast<int>(FHistory.size()) > MaxHistory) {
        // The oldest entry goes: 11 become 10 and the position moves from 10 to 9, still on the
        // page just shown.
        FHistory.erase(FHistory.begin(), FHistory.end() - MaxHistory);
        FPosition = MaxHistory - 1;
    }
    // SelectPage refreshed the actions while the history was still the old one, so they are worked
    // out again.
    UpdateActions();
}

void TTaskFrame::Back()
{
    // The position moves before SelectPage runs, as its UpdateActions reads FPosition to enable
    // the buttons.
    if (FPosition > 0)
        SelectPage(FHistory[static_cast<size_t>(--FPosition)]);
}

void TTaskFrame::Next()
{
    if (FPosition >= 0 && FPosition + 1 < static_cast<int>(FHistory.size()))
        SelectPage(FHistory[static_cast<size_t>(++FPosition)]);
}

QString TTaskFrame::HeaderText() const
{
    return pnlTask->text();
}

void TTaskFrame::UpdateActions()
{
    // Captions come from the registry, not the frame: a new caption shows at the next refresh, and
    // a page since unregistered leaves the previous text.
    for (const TTaskPageClass& c : TaskPageList())
        if (c.Id == CurrentPage())
            pnlTask->setText(c.Caption);
    // At position 1 of three entries both are enabled; with a single entry neither is.
    actBack->setEnabled(!FHistory.empty() && FPosition != 0);
    actNext->setEnabled(!FHistory.empty() && FPosition != static_cast<int>(FHistory.size()) - 1);
}
