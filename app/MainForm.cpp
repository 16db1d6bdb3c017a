#include "app/MainForm.h"

#include "core/DataFrame.h"
#include "app/DesktopTickerBar.h"
#include "app/LiveUpdate.h"
#include "app/MdiArrange.h"
#include "app/PluginMenus.h"
#include "app/QuoteWindowCommands.h"
#include "app/SettingsNotice.h"
#include "app/SymbolLookup.h"
#include "app/TaskBanner.h"
#include "app/TaskPages.h"
#include "app/TabSheetForm.h"
#include "app/TaskPane.h"
#include "app/WorkspaceChannel.h"
#include "app/WorkspaceFileDialogs.h"
#include "app/WorkspaceInspectorForm.h"
#include "app/WorkspaceTabBar.h"
#include "app/WorkspaceTabs.h"
#include "app/WindowCommands.h"
#include "app/AboutForm.h"
#include "app/ColorSchemeCommands.h"
#include "app/ContextMenus.h"
#include "app/SymbolCommands.h"
#include "app/TradeBar.h"
#include "app/WindowGallery.h"
#include "app/WindowIcons.h"
#include "base/controls/QvPrinter.h"
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "chartui/ChartForm.h"
#include "core/ApplicationData.h"
#include "core/MainDataModule.h"
#include "core/contract/DataFeedIntf.h"
#include "core/Symbols.h"
#include "core/WindowHelpers.h"
#include "core/WindowIntf.h"
#include "core/Workspace.h"
#include "marketui/AlertListForm.h"
#include "marketui/ExternalScrollForm.h"
#include "platform/ExceptionHandler.h"
#include "platform/HandleTable.h"
#include "platform/Messages.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPixmap>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QRegularExpression>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>

namespace {

const char* const SConfirmClose = "The application will close. Are you sure?";
// The workspace active at the last close, and every workspace then open
// (one file a line, in tab order).
const char* const SLastWorkspace = "Last Workspace";
const char* const SOpenWorkspaces = "Open Workspaces";
// How long a termination request waits for the loops of open dialogs.
constexpr qint64 MaxTerminationWaitMs = 5000;
// How long after a second of the wall clock the status bar's clock turns.
constexpr int ClockMarginMs = 5;
// Where the bar layout is kept between runs.
const char* const SBarLayoutKey = "Software\\Orvel\\Halvern\\2.0\\Settings\\Main Menu";
// Whether the user had the trade bar shown, under the bar layout's key.
const char* const STradeBarShown = "Trade Bar Shown";
// Where the window's size, place and state are kept between runs.
const char* const SPlacementKey = "Software\\Orvel\\Halvern\\2.0\\Settings\\Main Window";

// The registered messages of the main window, registered when the program
// loads. "Kalvo_OpenSource" is broadcast to outside tools.
const QEvent::Type WM_ActivateMe = RegisterWindowMessage("Activate Me");
const QEvent::Type WM_HideCaption = RegisterWindowMessage("Hide Caption");
[[maybe_unused]] const QEvent::Type WM_KalvoOpenSource = RegisterWindowMessage("Kalvo_OpenSource");

// The menus of the main menu, a "/" between groups. Items whose commands are
// not built yet are shown disabled. The File menu holds every command of the
// workspaces, their favourites and properties among them.
struct TMenuDef {
    const char* Title;
    std::vector<const char*> Items;
};

const std::vector<TMenuDef>& MainMenu()
{
    static const std::vector<TMenuDef> menus = {
        {"&File",
         {"New...",
          "actNewWorkspace",
          "actNewQuotes",
          "actNewMarketBook",
          "actNewHistory",
          "actNewSymbolInfo",
          "actNewMarketScanner",
          "actNewPortfolio",
          "actNewActivityProfile",
          "actNewOrderBook",
          "/",
          "actOpen",
          "actDownloadFromWeb",
          "/",
          "actSave",
          "actSaveAs",
          "actSaveAll",
          "/",
          "actAddToFavorites",
          "lstFavotites",
          "/",
          "actPublishInWeb",
          "actMailRecipient",
          "/",
          "actClose",
          "actCloseAll",
          "actWorkspaceProperties",
          "/",
          "Page Setup...",
          "Preview...",
          "Print...",
          "/",
          "bliLastFiles",
          "/",
          "actExit"}},
        {"&Edit",
         {"Cut", "Copy", "Paste", "Delete", "Select All", "/", "miCreate", "/", "Move To New Frame", "/",
          "Add To Symbol List...", "/", "Export...", "/", "miAlertModes"}},
        {"&View",
         {"Periodicity",
          "/",
          "Increase bar spacing",
          "Decrease bar spacing",
          "Zoom Reset",
          "Show All Bars",
          "Show Tail",
          "/",
          "Color Schemes",
          "Chart Templates",
          "/",
          "Previous Symbol",
          "Next Symbol",
          "/",
          "Arrow",
          "Cross Hair",
          "Zoom In",
          "Zoom Out",
          "Moving Hand",
          "/",
          "Refresh"}},
        {"&Insert",
         {"Insert Symbol...", "Insert Analysis Tools...", "Insert Strategy...", "Drawing", "/",
          "CandleStick Patterns"}},
        {"&Format",
         {"Format Symbol...", "Format Selected Object...", "Format Analysis Tool...", "/", "Format Grid...", "/",
          "Format Chart Window...", "Format Quotes Ticker...", "Format News Ticker...", "Format Activity Profile...",
          "Format Symbol Pool Chart..."}},
        {"&News", {"News Monitor", "HeadLines", "News Manager", "New Ticker Scroll...", "/", "News Filter"}},
        {"&Tools",
         {"Alerts", "Journal", "Symbol List...", "/", "Go to KalvoEditor", "/", "miPlugins", "/", "Toolbars", "/",
          "Options..."}},
        {"&Window",
         {"WindowArrange1", "WindowCascade1", "WindowTileHorizontal1", "WindowTileVertical1", "/", "actHideAllCaptions",
          "/", "Minimize", "WindowMinimizeAll1", "/", "actCloseWindow", "/", "pmiWindowList"}},
        {"&Help",
         {"Help", "/", "Home Page", "Tutorials...", "actLiveUpdate", "/", "Live Product Support", "/",
          "About DataFeed...", "Bug Report...", "About..."}},
    };
    return menus;
}

// The "&Create" submenu: windows made from the active window's selection,
// a "/" between groups. No trading back end places a trade.
const char* const CreateMenu[] = {"Chart",          "Market Depth",
                                  "Quotes",         "Times && Sales",
                                  "Symbol Details", "/",
                                  "Symbol Pool",    "/",
                                  "Option Chain",   "Future Chain",
                                  "Symbol Chain",   "/",
                                  "Alert",          "/",
                                  "Place a Trade"};

// The tool bars in their fixed order ("Main Menu" is the menu bar itself).
// An item is a command of the command table, "|" a separator, or a box:
// "[name]" with its caption after a colon. Bars marked Hidden start hidden.
struct TBarDef {
    const char* Name;
    const char* Caption;
    Qt::ToolBarArea Area;
    bool Hidden;
    std::vector<const char*> Items;
    bool Glyphs = false; // buttons show their picture only
};

const std::vector<TBarDef>& ToolBars()
{
    static const std::vector<TBarDef> bars = {
        {"Standard",
         "Standard",
         Qt::TopToolBarArea,
         false,
         {"New...",
          "actOpen",
          "actSave",
          "actSaveAll",
          "actMailRecipient",
          "|",
          "Print...",
          "Preview...",
          "|",
          "Cut",
          "Copy",
          "Paste",
          "Delete",
          "|",
          "Replace Symbol",
          "[cbxActiveSymbol]:Symbol:",
          "Clear Active Symbol",
          "Insert Symbol...",
          "|",
          "Show Trading Bar",
          "Alerts",
          "Journal",
          "Symbol List...",
          "|",
          "WindowTileHorizontal1",
          "pmiWindowList",
          "Options...",
          "actCloseAll",
          "Online Symbol",
          "Company Data"}},
        {"Additional", "Custom", Qt::TopToolBarArea, true, {"Place a Trade", "Chart", "Market Depth"}},
        {"View",
         "Views",
         Qt::TopToolBarArea,
         false,
         {"Color Schemes", "Chart Templates", "|", "News Monitor", "HeadLines", "News Manager", "News Filter", "|",
          "New Quote Ticker", "Leaders"}},
        {"Chart",
         "Chart",
         Qt::TopToolBarArea,
         false,
         {"New Chart", "[cbxChartStyle]:Chart Style", "Format Symbol...", "Previous Symbol", "Next Symbol", "Refresh",
          "Format Selected Object...", "|", "Periodicity", "Daily", "Weekly", "Monthly", "|", "Increase bar spacing",
          "Decrease bar spacing", "Show Tail", "|", "Insert Analysis Tools...", "CandleStick Patterns"}},
        {"Objects",
         "Objects",
         Qt::LeftToolBarArea,
         false,
         {"Arrow",
          "Cross Hair",
          "Moving Hand",
          "|",
          "Trendline",
          "Paralel Line",
          "Text",
          "Gann Grid",
          "Horizontal Line",
          "Vertical Line",
          "Fibonacci Cycle",
          "Standard Cycle",
          "Fibonacci Arcs",
          "Support/Resistance Lines",
          "Speed/Resistance Fan",
          "Rectangle",
          "Ellipse",
          "Raff Channel",
          "Standard Deviation Channel",
          "Standard Error Channel",
          "Quadrant Lines",
          "Tirone Levels",
          "Fibonacci Retracement",
          "Gann Fan"},
         true},
        {"Banner", "Strategies", Qt::TopToolBarArea, true, {"Mervan Cycle", "Strategy Report", "Strategy Builder"}},
        {"Mail Recipient", "Mail Recipient", Qt::TopToolBarArea, true, {}},
    };
    return bars;
}

// The bars after "Task Pane" and "Workspaces".
const std::vector<TBarDef>& LowerToolBars()
{
    static const std::vector<TBarDef> bars = {
        {"Help", "Help", Qt::TopToolBarArea, false, {"Help"}},
        {"Custom 1",
         "Preview",
         Qt::TopToolBarArea,
         true,
         {"Print...", "[cbxPreviewScale]:Scale", "Preview Back", "Preview Next", "Preview Close"}},
        {"TradeBar", "Trade", Qt::TopToolBarArea, true, {"[pnlTrade]"}},
    };
    return bars;
}

// The main window's own windows, outside every workspace, that come back at
// the next start where they were when the program closed: the value under
// the placement key ("left top width height", absent while closed) and the
// command that shows the window.
struct TOwnWindow {
    const char* Value;
    const char* Command;
    const QMetaObject& Class;
};
const TOwnWindow OwnWindows[] = {{"Alert List", "Alerts", TAlert2Form::staticMetaObject},
                                 {"Journal", "Journal", TJournalForm::staticMetaObject}};

// Bars that the stored layout may not show at start.
const char* const HiddenAtStart[] = {"TradeBar", "Custom 1", "Mail Recipient", "Additional"};
// Bars whose wide content has a row of its own.
const char* const WholeRowBars[] = {"TradeBar", "Mail Recipient"};

// Captions of commands whose table name differs from their caption.
QString CommandCaption(const QString& name)
{
    if (name.startsWith("Preview "))
        return name.mid(8);
    return name;
}

// The strip of a bar's wide content: it fills the bar's row, and where the
// row is narrower than the content a scroll bar under it reaches the rest.
class TSidewaysStrip : public QScrollArea {
public:
    explicit TSidewaysStrip(QWidget* content, QWidget* parent) : QScrollArea(parent)
    {
        setObjectName(content->objectName() + "Strip");
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setWidget(content);
        setFixedHeight(content->sizeHint().height() + horizontalScrollBar()->sizeHint().height());
    }
    QSize sizeHint() const override { return {widget()->sizeHint().width(), height()}; }
    QSize minimumSizeHint() const override { return {std::min(widget()->sizeHint().width(), 160), height()}; }
};

// A bar of the table; its boxes belong to commands not built yet and stay
// disabled.
QToolBar* AddToolBar(TMainForm& form, const TBarDef& def)
{
    auto* bar = new QToolBar(def.Caption, &form);
    bar->setObjectName(def.Name);
    for (const char* item : def.Items) {
        const QString name(item);
        if (name == "|")
            bar->addSeparator();
        else if (name.startsWith('[')) {
            const QString id = name.mid(1, name.indexOf(']') - 1);
            const QString caption = name.section(':', 1);
            if (id == "pnlTrade") {
                AddWideBarContent(*bar, new TTradeBar(nullptr));
                continue;
            }
            if (caption.endsWith(':'))
                bar->addWidget(new QLabel(caption, bar));
            if (id == "cbxActiveSymbol") {
                bar->addWidget(new TActiveSymbolBox(bar));
                continue;
            }
            auto* box = new QComboBox(bar);
            box->setObjectName(id);
            box->setToolTip(QString(caption).remove(':'));
            box->setMinimumWidth(100);
            box->setEnabled(false);
            bar->addWidget(box);
        } else {
            QAction* a = form.Command(name);
            if (a->icon().isNull())
                a->setIcon(CommandIcon(name));
            bar->addAction(a);
        }
    }
    if (def.Glyphs)
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    form.addToolBar(def.Area, bar);
    bar->setVisible(!def.Hidden);
    return bar;
}

// The workspace area. Its Ctrl+Tab (and the Ctrl press and release that go
// with it) switches the windows inside it; it watches every key of the
// program to do so, and finds itself through the pressed widget's parents,
// so a dialog owned by one of its windows would switch the window behind
// the dialog. Keys pressed in any other top-level window are that window's.
class TWorkspaceArea : public QMdiArea {
public:
    using QMdiArea::QMdiArea;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
        if (key && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() != window())
            return QAbstractScrollArea::eventFilter(watched, event);
        return QMdiArea::eventFilter(watched, event);
    }
};

} // namespace

void AddWideBarContent(QToolBar& bar, QWidget* content)
{
    bar.addWidget(new TSidewaysStrip(content, &bar));
}

TMainForm::TMainForm(TMainDataModule& module, QStringList arguments, QWidget* parent)
    : QMainWindow(parent), FModule(module), FArguments(std::move(arguments)), FMdiArea(new TWorkspaceArea(this))
{
    setObjectName("MainForm");
    setWindowTitle(QApplication::applicationName());
    resize(1048, 821);
    FMdiArea->setObjectName("MdiArea");
    FMdiArea->setBackground(palette().color(QPalette::Dark));
    // Windows placed beyond the visible area stay within reach.
    FMdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FMdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(FMdiArea);
    std::filesystem::create_directories(WorkspacesFolder());

    FTabs = std::make_unique<TWorkspaceTabs>(*this);
    FTabs->OnBeforeCommand = [this](QAction& command) { BeforeCommand(command); };
    BuildMenus();
    BuildStatusBar();
    BuildTaskPane();
    BuildWorkspacesBar();
    FMessageWindow = std::make_unique<TMessageReceiver>();
    FMessageWindow->SetHandler(WM_ActivateMe, [this](TMessage&) {
        try {
            DeferredStart();
            FModule.SubscribeAlertTicks();
        } catch (const std::exception& e) {
            ShowError(e.what());
        }
        FDeferredStartDone = true;
    });
    FMessageWindow->SetHandler(WM_HideCaption, [](TMessage& m) {
        if (QWidget* form = static_cast<TMessageRecord<QPointer<QWidget>>*>(m.Data.get())->Value)
            SetCaptionVisible(form, false);
    });
    Timer2 = new QTimer(this);
    Timer2->setObjectName("Timer2");
    Timer2->setInterval(1000);
    connect(Timer2, &QTimer::timeout, this, &TMainForm::LinkCharts);
    Timer2->start();
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(400);
    connect(Timer1, &QTimer::timeout, this, [this] { pnlJournal->setVisible(!pnlJournal->isVisible()); });
    connect(FMdiArea, &QMdiArea::subWindowActivated, this, [this] {
        FTabs->UpdateActions();
        UpdateWindowCommands();
        UpdateActiveChart();
    });
    // A switch to a workspace with no active window leaves the window area's
    // active one as it was, hidden: the commands follow the workspace shown.
    connect(FTabs->TabBar(), &QTabBar::currentChanged, this, [this] {
        UpdateWindowCommands();
        UpdateActiveChart();
    });
    setAcceptDrops(true);
    restoreState(QByteArray::fromStdString(TSettingsStore(HKEY_CURRENT_USER, SBarLayoutKey).ReadBinary("Layout")));
    // No customization record asks for the bar "Additional".
    for (const char* name : HiddenAtStart)
        findChild<QToolBar*>(name)->hide();
    // The trade and mail bars each take a whole row under the other bars,
    // wherever a stored layout put them.
    for (const char* name : WholeRowBars) {
        QToolBar* bar = findChild<QToolBar*>(name);
        removeToolBar(bar);
        addToolBarBreak(Qt::TopToolBarArea);
        addToolBar(Qt::TopToolBarArea, bar);
        bar->setMovable(false);
        bar->hide();
    }
    // The trade bar comes back when the user had it shown at the last close.
    if (TSettingsStore(HKEY_CURRENT_USER, SBarLayoutKey).ReadBool(STradeBarShown))
        findChild<QToolBar*>("TradeBar")->show();
    FActiveSymbolBox = findChild<TActiveSymbolBox*>("cbxActiveSymbol");
    FActiveSymbolBox->Attach(*this);
    FTradeBar = findChild<TTradeBar*>("pnlTrade");
    // The trade bar is reached through its command, which shows or hides it.
    QToolBar* tradeBar = findChild<QToolBar*>("TradeBar");
    QAction* showTrading = Command("Show Trading Bar");
    showTrading->setCheckable(true);
    // On triggered, not toggled: the bar changes after what runs before
    // every command (a preview closing puts the bars back first).
    connect(showTrading, &QAction::triggered, tradeBar, &QToolBar::setVisible);
    connect(tradeBar, &QToolBar::visibilityChanged, showTrading, &QAction::setChecked);
    // The outside-editor command is never shown.
    Command("Go to KalvoEditor")->setVisible(false);
    FPrintSettings.Border = Environment().ReadBool("PrintBorder", true);
    FPrintSettings.Header = QString::fromStdString(Environment().ReadString("PrintHeader"));
    FPrintSettings.Footer = QString::fromStdString(Environment().ReadString("PrintFooter"));
    FPrintSettings.BlackWhite = Environment().ReadBool("PrintChartBlackWhite", false);
    prnMain = new TQvPrinter(this);
    prnMain->setObjectName("prnMain");
    prnMain->SelectDefaultPrinter();
    for (const char* name : {"Online Symbol", "Company Data"})
        Command(name)->setVisible(false);
    RunMainWindowSetups(*this);
    FModule.SetMainWindow(this);
    SetChartMainWindow(this);
    // Until the start-up action reopens them, a close keeps them.
    if (Environment().ReadInteger("Startup action", 2) == 2)
        FStartupPending = StoredOpenWorkspaces();
}

TMainForm::~TMainForm()
{
    // Windows still open listen to the feeds: they go before the feeds are
    // unloaded (each workspace drops a window from its list as it goes).
    disconnect(FMdiArea, nullptr, this, nullptr);
    for (QMdiSubWindow* window : FMdiArea->subWindowList())
        delete window;
    SetChartMainWindow(nullptr);
    FModule.SetMainWindow(nullptr);
    FreeLookupForm(); // its feed pages go back to the feeds first
    FModule.UnloadPlugins();
    FModule.UnloadDataFeeds();
    FMessageWindow.reset();
    delete pnlTask; // its pages use the tabs and the journal
    for (const char* id : {StartWithPage, JournalPage})
        UnRegisterTaskPage(id);
    FTabs.reset();
}

QAction* TMainForm::Command(const QString& name)
{
    if (QAction* a = FTabs->Action(name))
        return a;
    QAction*& a = FCommands[name];
    if (!a) {
        a = new QAction(CommandCaption(name), this);
        a->setObjectName(name);
        if (const TWindowCommand* c = FindWindowCommand(name)) {
            a->setText(c->Caption);
            a->setCheckable(bool(c->Checked));
            connect(a, &QAction::triggered, this, [this, c, a = a] {
                // A command run by code runs only when its rule allows it now;
                // after a request to end only the options stay.
                if ((TerminateRequested() && a->objectName() != "Options...") || (c->Enabled && !c->Enabled(*this)))
                    return;
                BeforeCommand(*a);
                try {
                    c->Run(*this);
                } catch (...) {
                    HandleException(std::current_exception());
                }
            });
        } else {
            a->setEnabled(false); // its command is not built yet
        }
    }
    return a;
}

void TMainForm::BuildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName("Main Menu");
    struct TOwnCommand {
        const char* Name;
        const char* Caption;
        std::function<void()> Run;
    };
    const TOwnCommand ownCommands[] = {
        {"actExit", "E&xit", [this] { close(); }},
        {"New...", "&New...", [this] { ShowNewGallery(); }},
        {"About...", "About...", [this] { ShowAbout(); }},
        {"Show Trading Bar", "Show Trading Bar", [] {}},
        {"Close Window", "Close Window",
         [this] {
             // From the desktop bar's menu it closes the bar, never a window
             // of the minimised main window.
             if (TExternalScrollForm* bar = ActiveDesktopBar())
                 bar->CloseBar();
             else
                 FMdiArea->closeActiveSubWindow();
         }},
        {"actLiveUpdate", "Live &Update...",
         [this] {
             if (!StartUpdateProgram())
                 QMessageBox::warning(this, windowTitle(), "The update program cannot be started.");
         }},
        {"Journal", "Journal", [this] { ShowJournal(); }},
        {"WindowArrange1", "Arrange", [this] { ArrangeIcons(*FMdiArea); }},
        {"WindowCascade1", "Cascade", [this] { CascadeWindows(*FMdiArea); }},
        {"WindowTileHorizontal1", "Tile Horizontally", [this] { TileWindows(*FMdiArea, tmHorizontal); }},
        {"WindowTileVertical1", "Tile Vertically", [this] { TileWindows(*FMdiArea, tmVertical); }},
        {"WindowMinimizeAll1", "Minimize All",
         [this] {
             for (QMdiSubWindow* s : FMdiArea->subWindowList())
                 if (s->isVisible())
                     s->showMinimized();
         }},
        {"Minimize", "Minimize",
         [this] {
             if (QMdiSubWindow* s = FMdiArea->activeSubWindow())
                 s->showMinimized();
         }},
    };
    for (const TOwnCommand& c : ownCommands) {
        auto* a = new QAction(c.Caption, this);
        a->setObjectName(c.Name);
        a->setIcon(CommandIcon(c.Name));
        connect(a, &QAction::triggered, this, [this, a, run = c.Run] {
            BeforeCommand(*a);
            run();
        });
        FCommands[c.Name] = a;
    }
    FCommands["New..."]->setShortcut(QKeySequence("Ctrl+N"));
    // The mouse modes of the active chart; one of them is always checked.
    auto* modes = new QActionGroup(this);
    for (const auto& [name, mode] :
         {std::pair{"Arrow", mmNormal}, std::pair{"Cross Hair", mmCrossHair}, std::pair{"Moving Hand", mmPan}}) {
        auto* a = new QAction(CommandCaption(name), modes);
        a->setObjectName(name);
        a->setCheckable(true);
        a->setEnabled(false);
        a->setData(int(mode));
        connect(a, &QAction::triggered, this, [this, a, mode = mode] {
            BeforeCommand(*a);
            if (FActiveChartForm) {
                FActiveChartForm->Chart()->SetMouseMode(mode);
                FActiveChartForm->Chart()->setFocus();
            }
            UpdateMouseModeCommands();
        });
        FCommands[name] = a;
    }
    FCommands["pmiWindowList"] = FTabs->WindowListMenu()->menuAction();
    for (const TMenuDef& def : MainMenu()) {
        QMenu* menu = bar->addMenu(def.Title);
        menu->setObjectName(QString(def.Title).remove('&'));
        for (const char* item : def.Items) {
            const QString name(item);
            if (name == "/")
                menu->addSeparator();
            else if (name == "bliLastFiles")
                menu->addMenu(FTabs->LastUsedMenu());
            else if (name == "lstFavotites")
                menu->addMenu(FTabs->FavoritesMenu());
            else if (name == "pmiWindowList")
                menu->addMenu(FTabs->WindowListMenu());
            else if (name == "miCreate") {
                QMenu* create = menu->addMenu("&Create");
                create->setObjectName(name);
                for (const char* item : CreateMenu)
                    if (QString(item) == "/")
                        create->addSeparator();
                    else
                        create->addAction(Command(item));
            } else if (name == "miAlertModes") {
                // The alert modes of the selected chart object.
                QMenu* modes = menu->addMenu("Alerts");
                modes->setObjectName(name);
                for (const char* item : {"Alert Disabled", "Alert Intrabar", "Alert On Close"})
                    modes->addAction(Command(item));
            } else if (name == "miPlugins") {
                FPluginMenu = menu->addMenu("Plugin's Menus");
                FPluginMenu->setObjectName("miPlugins");
                FPluginMenu->setEnabled(false);
            } else
                menu->addAction(Command(name));
        }
    }
    for (const TBarDef& def : ToolBars())
        AddToolBar(*this, def);
    BuildContextMenus(*this);
}

void TMainForm::BuildWorkspacesBar()
{
    QToolBar* workspaces = new QToolBar("Workspaces", this);
    workspaces->setObjectName("Workspaces");
    workspaces->addAction(FTabs->Action("actBackWorkspace"));
    workspaces->addAction(FTabs->Action("actNextWorkspace"));
    auto* panel7 = new QWidget(workspaces);
    panel7->setObjectName("Panel7");
    auto* layout = new QHBoxLayout(panel7);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FTabs->TabBar(), 1);
    for (int n = 1; n <= 3; ++n)
        layout->addWidget(FTabs->PrefixedButton(n));
    workspaces->addWidget(panel7);
    // The check button of Hide Captions sits on the bar too; left without a
    // place it would float over the MDI area's top-left corner.
    workspaces->addWidget(FTabs->HideCaptionsButton());
    addToolBar(Qt::BottomToolBarArea, workspaces);
    for (const TBarDef& def : LowerToolBars())
        AddToolBar(*this, def);
}

void TMainForm::BuildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName("StatusBar");
    auto pane = [bar](const char* name, const QString& text = {}) {
        auto* label = new QLabel(text, bar);
        label->setObjectName(name);
        return label;
    };
    pnlHint = pane("pnlHint");
    pnlHint->setMinimumWidth(218);
    pnlProgress = new QWidget(bar);
    pnlProgress->setObjectName("pnlProgress");
    auto* layout = new QHBoxLayout(pnlProgress);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel("Opening...", pnlProgress));
    barProgress = new QProgressBar(pnlProgress);
    barProgress->setObjectName("barProgress");
    barProgress->setRange(0, 100);
    layout->addWidget(barProgress);
    pnlProgress->hide();
    pnlSymbols = pane("pnlSymbols");
    QLabel* status1 = pane("RzStatusPane");
    QLabel* keys = pane("RzKeyStatus");
    keys->setEnabled(false);
    pnlJournal = pane("pnlJournal", "Journal");
    ConnectPane = pane("ConnectPane", "Disconnected");
    pnlPluginIcon = pane("pnlPluginIcon");
    QLabel* orders = pane("pnlOrderStatus");
    QLabel* java = pane("pnlJava");
    java->setEnabled(false);
    pnlDateTime = pane("pnlDateTime");
    pnlDateTime->setVisible(Environment().ReadBool("Show Time Clock", true));
    pnlInternetTime = pane("pnlInternetTime");
    pnlInternetTime->hide();
    QLabel* status2 = pane("RzStatusPane2");
    status2->setEnabled(false);
    pnlStatus = pane("pnlStatus");
    // The clock turns just after each second of the wall clock: a coarse
    // timer of a second drifts against it and now and then shows one second
    // twice and skips the next.
    FClock = new QTimer(this);
    FClock->setObjectName("tmrClock");
    FClock->setTimerType(Qt::PreciseTimer);
    FClock->setSingleShot(true);
    connect(FClock, &QTimer::timeout, this, &TMainForm::UpdateClock);
    UpdateClock();
    pnlJournal->installEventFilter(this);
    bar->addWidget(pnlHint);
    bar->addWidget(pnlProgress);
    for (QLabel* l : {pnlSymbols, status1, keys, pnlJournal, ConnectPane, pnlPluginIcon, orders, java, pnlDateTime,
                      pnlInternetTime, status2})
        bar->addWidget(l);
    bar->addWidget(pnlStatus, 1);
    UpdateStatusColors();
}

// The panes' frames in the button face lightened by 10 in each channel.
void TMainForm::UpdateStatusColors()
{
    const QColor face = palette().color(QPalette::Button);
    const QColor flat(std::min(255, face.red() + 10), std::min(255, face.green() + 10),
                      std::min(255, face.blue() + 10));
    for (QLabel* l : statusBar()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        l->setStyleSheet(QString("QLabel { border: 1px solid %1; padding: 0 3px; }").arg(flat.name()));
}

void TMainForm::BuildTaskPane()
{
    RegisterAppTaskPages(FTabs.get(), FModule.ApplicationData().Journal());
    pnlTask = new QDockWidget("Tasks", this);
    pnlTask->setObjectName("pnlTask");
    pnlTask->setMinimumWidth(20);
    FTaskFrame = new TTaskFrame(pnlTask);
    pnlTask->setWidget(FTaskFrame);
    addDockWidget(Qt::RightDockWidgetArea, pnlTask);
    pnlTask->hide();
    FTaskFrame->OnShowPane = [this] { pnlTask->show(); };
    FTaskFrame->OnHidePane = [this] { pnlTask->hide(); };
    // The banner list is kept in the data folder: the program's folder is only read.
    TBannerSettings banners;
    banners.Host = QString::fromStdString(FModule.stCommon().ReadString("Banner System"));
    banners.UseProxy = Environment().ReadBool("Use Proxy");
    banners.ProxyHost = QString::fromStdString(Environment().ReadString("Http Proxy Server"));
    banners.ProxyPort = Environment().ReadInteger("Http Proxy Port", 80);
    banners.ListFile = QString::fromStdString(DataDir() + "banners.dat");
    FTaskFrame->StartBanners(banners);

    // The bar "Task Pane": the task commands; the last button shows or hides the pane.
    QToolBar* bar = new QToolBar("Tasks", this);
    bar->setObjectName("Task Pane");
    for (const char* name : {"actShowStartWidthTask", "actShowSearchTask", "actShowAnalysysToolsTask",
                             "actShowChartInspectorTask", "acShowWorkspaceInspectorTask"})
        bar->addAction(Command(name));
    QAction* show = pnlTask->toggleViewAction();
    show->setText("Show Task Pane");
    show->setObjectName("btnTaskPane");
    bar->addAction(show);
    addToolBar(Qt::TopToolBarArea, bar);
    bar->hide();
}

// ---- Windows

QWidget* TMainForm::NewWindow(const std::string& className)
{
    const TWorkspaceWindowClass* cls = FindWorkspaceWindowClass(className);
    if (!cls)
        throw EWorkspaceError("Class " + className + " is not a workspace window class");
    if (!FTabs->GetActiveWorkspace())
        FTabs->NewWorkspace();
    return CreateWorkspaceWindow(*cls);
}

QWidget* TMainForm::CreateWorkspaceWindow(const TWorkspaceWindowClass& windowClass)
{
    QMdiSubWindow* before = FMdiArea->currentSubWindow();
    QWidget* form = windowClass.Create(nullptr);
    const QSize size = form->size(); // the size the window asked for
    QMdiSubWindow* sub = FMdiArea->addSubWindow(form);
    const QMargins frame = sub->contentsMargins();
    sub->resize(size.width() + frame.left() + frame.right(), size.height() + frame.top() + frame.bottom());
    // Closing a workspace window frees it; a form freed by itself takes its frame along.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    connect(form, &QObject::destroyed, sub, &QObject::deleteLater);
    FTabs->WindowInserted(form);
    sub->show();
    // A new window opens a step off the newest one, not on top of it; a
    // restored workspace sets its windows' places after.
    if (FMdiArea->isVisible())
        PlaceNewWindow(*FMdiArea, *sub);
    // The new window is the active one, also when it is made while another
    // top-level window has the keyboard (a modal lookup just closing): the
    // main window, active again, gives the keyboard back to the window that
    // had it before, and the new one is made active after that.
    FMdiArea->setActiveSubWindow(sub);
    if (!isActiveWindow()) {
        FMadeInactive = sub;
        FActiveBefore = before;
    }
    return form;
}

std::vector<QWidget*> TMainForm::ScreenForms() const
{
    std::vector<QWidget*> forms;
    const auto list = FMdiArea->subWindowList(QMdiArea::StackingOrder); // back to front
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if ((*it)->widget())
            forms.push_back((*it)->widget());
    return forms;
}

void TMainForm::FreeWorkspaceWindow(QWidget* form)
{
    delete WindowFrame(form);
}

std::vector<QWidget*> TMainForm::MdiChildren() const
{
    std::vector<QWidget*> forms;
    for (QMdiSubWindow* s : FMdiArea->subWindowList(QMdiArea::CreationOrder))
        if (s->widget())
            forms.push_back(s->widget());
    return forms;
}

QWidget* TMainForm::ActiveMdiChild() const
{
    // The window area keeps a window of a hidden workspace as its active one
    // while the shown workspace has none active (an empty new workspace):
    // commands act on the shown workspace's windows only.
    QMdiSubWindow* s = FMdiArea->activeSubWindow();
    return s && !s->isHidden() ? s->widget() : nullptr;
}

void TMainForm::ActivateMdiChild(QWidget* form)
{
    if (auto* s = qobject_cast<QMdiSubWindow*>(WindowFrame(form)))
        FMdiArea->setActiveSubWindow(s);
}

void TMainForm::BeginScreenUpdate()
{
    if (FScreenUpdates++ == 0)
        FMdiArea->setUpdatesEnabled(false);
}

void TMainForm::EndScreenUpdate()
{
    if (FScreenUpdates > 0 && --FScreenUpdates == 0)
        FMdiArea->setUpdatesEnabled(true);
}

void TMainForm::ShowProgress(bool visible)
{
    pnlProgress->setVisible(visible);
    barProgress->setValue(0);
}

void TMainForm::SetProgress(int percent)
{
    barProgress->setValue(percent);
    barProgress->repaint();
}

// ---- Dialogs

std::vector<std::string> TMainForm::ExecOpenDialog(bool multiSelect)
{
    auto dialog = MakeWorkspaceOpenDialog(this, WorkspacesFolder(), multiSelect);
    std::vector<std::string> files;
    if (dialog->exec() == QDialog::Accepted)
        for (const QString& f : dialog->selectedFiles())
            files.push_back(f.toStdString());
    return files;
}

std::string TMainForm::ExecSaveDialog(const std::string& title, const std::string& fileName)
{
    auto dialog = MakeWorkspaceSaveDialog(this, WorkspacesFolder(), title, fileName);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return {};
    return dialog->selectedFiles().front().toStdString();
}

TFrameAnswer TMainForm::AskYesNoCancel(const std::string& text)
{
    switch (QMessageBox::warning(this, windowTitle(), QString::fromStdString(text),
                                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes: return faYes;
    case QMessageBox::No: return faNo;
    default: return faCancel;
    }
}

bool TMainForm::AskYesNo(const std::string& text)
{
    return QMessageBox::warning(this, windowTitle(), QString::fromStdString(text),
                                QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void TMainForm::ShowError(const std::string& text)
{
    QMessageBox::critical(this, windowTitle(), QString::fromStdString(text));
}

// Files the program keeps beside itself live in its data folder.
std::string TMainForm::WorkspacesFolder() const
{
    return DataDir() + "Workspaces/";
}

TSettingsStore& TMainForm::Environment()
{
    return FModule.stEnvironment();
}

std::vector<std::string>& TMainForm::FavoriteWorkspaces()
{
    return FModule.ApplicationData().FavoriteWorkspaces();
}

bool TMainForm::TerminateRequested() const
{
    return FModule.TerminateRequested();
}

// ---- IMainWindowLink

void TMainForm::BuildPluginMenu()
{
    ::BuildPluginMenu(*this, *FPluginMenu);
}

void TMainForm::StartJournalBlink()
{
    Timer1->start();
}

void TMainForm::StopJournalBlink()
{
    Timer1->stop();
    pnlJournal->setVisible(true);
}

bool TMainForm::JournalBlinking() const
{
    return Timer1->isActive();
}

// A double click on the journal pane stops its blinking and opens the journal.
bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == pnlJournal && event->type() == QEvent::MouseButtonDblClick) {
        StopJournalBlink();
        Command("Journal")->trigger();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

TJournalForm* TMainForm::ShowJournal()
{
    // A closed window leaves the area at once and goes a moment later.
    if (!FJournalForm || !FMdiArea->subWindowList().contains(qobject_cast<QMdiSubWindow*>(WindowFrame(FJournalForm)))) {
        FJournalForm = new TJournalForm(nullptr, FModule.ApplicationData().Journal(), [this] {
            return QList<QAction*>{Command("Format Grid..."), Command("actClearJournal"),
                                   FTabs->Action("actCloseWindow"), nullptr, Command("Help")};
        });
        QMdiSubWindow* sub = FMdiArea->addSubWindow(FJournalForm);
        sub->setAttribute(Qt::WA_DeleteOnClose); // the next command makes a new one
        sub->setWindowIcon(GetNewWindowIcon(JournalIconKind));
        sub->show();
        PlaceNewWindow(*FMdiArea, *sub);
    }
    auto* sub = qobject_cast<QMdiSubWindow*>(WindowFrame(FJournalForm));
    if (sub->isMinimized() || sub->isHidden())
        sub->showNormal();
    FMdiArea->setActiveSubWindow(sub);
    return FJournalForm;
}

QString InternetTimeText(const QTime& localTime)
{
    // Whole thousandths of the local day.
    return "@" + QString::number(qint64(localTime.msecsSinceStartOfDay()) * 1000 / 86400000);
}

void TMainForm::UpdateWindowCommands()
{
    if (TerminateRequested()) {
        // Only the commands that close workspaces, the options and the menus stay.
        for (auto& [name, action] : FCommands)
            if (name != "Options..." && name != "pmiWindowList")
                action->setEnabled(false);
        for (QAction* a : FTabs->Actions())
            if (a->objectName() == "actClose")
                a->setEnabled(FTabs->GetActiveWorkspace() != nullptr);
            else if (a->objectName() != "actCloseAll")
                a->setEnabled(false);
    } else {
        for (auto& [name, action] : FCommands)
            if (const TWindowCommand* c = FindWindowCommand(name)) {
                if (c->Enabled)
                    action->setEnabled(c->Enabled(*this));
                if (c->Checked)
                    action->setChecked(c->Checked(*this));
            }
        FCommands["Close Window"]->setEnabled(ActiveDesktopBar() || ActiveMdiChild() != nullptr);
    }
    if (FActiveSymbolBox)
        FActiveSymbolBox->setEnabled(!TerminateRequested() &&
                                     FormSupports<IReplaceSymbolWindow>(ActiveMdiChild()) != nullptr);
    if (pnlSymbols)
        pnlSymbols->setText(SelectionCounterText(ActiveMdiChild()));
}

void TMainForm::BeforeCommand(QAction& command)
{
    if (OnBeforeCommand)
        OnBeforeCommand(command);
}

std::string TMainForm::BarLayoutKey()
{
    return SBarLayoutKey;
}

bool TMainForm::RunCommand(const QString& name)
{
    UpdateWindowCommands();
    QAction* a = Command(name);
    if (!a->isEnabled())
        return false;
    a->trigger();
    return true;
}

int TMainForm::ExecDialog(QDialog& dialog)
{
    return dialog.exec();
}

QAction* TMainForm::KindCommand(int kind)
{
    for (const QString& name : NewWindowKindCommands(kind))
        if (FTabs->Action(name) || FindWindowCommand(name))
            return Command(name);
    return nullptr;
}

bool TMainForm::CanMakeKind(int kind)
{
    if (kind == 0 || kind == BlankWorkspaceKind)
        return true;
    for (const QString& name : NewWindowKindCommands(kind))
        if (const TWindowCommand* c = FindWindowCommand(name))
            return !c->Enabled || c->Enabled(*this) || !GetActiveWorkspace();
    return false;
}

bool TMainForm::OnlineFeedHasLeaders() const
{
    IDataFeed* online = FModule.OnlineFeed();
    if (!online)
        return false;
    TDataFeedDescription description{};
    online->GetDescription(description, sizeof description);
    return (description.Options & dfLeaders) != 0;
}

void TMainForm::ShowNewGallery()
{
    TNewForm form(
        this, [this](int kind) { return CanMakeKind(kind); }, OnlineFeedHasLeaders(), FTabs->GetWorkspaceCount() > 0);
    if (ExecDialog(form) != QDialog::Accepted)
        return;
    MakeNewWindowKind(form.SelectedKind(), form.InsertIntoNewWorkspace());
}

void TMainForm::MakeNewWindowKind(int kind, bool newWorkspace)
{
    if (newWorkspace && kind != BlankWorkspaceKind)
        FTabs->NewWorkspace();
    if (kind == 0 || kind == BlankWorkspaceKind) {
        FTabs->NewWorkspace();
        return;
    }
    if (QAction* a = KindCommand(kind))
        RunCommand(a->objectName());
}

void TMainForm::ShowAbout()
{
    TAboutForm about(this, Environment(), FModule.OnlineFeed());
    ExecDialog(about);
}

void TMainForm::SetTradeQuantity(int quantity)
{
    FTradeBar->SetTradeQuantity(quantity);
}

void TMainForm::SetTradeSymbol(const std::string& ident)
{
    FTradeBar->SetTradeSymbol(ident);
}

void TMainForm::SetTradeLimitPrice(double price)
{
    FTradeBar->SetTradeLimitPrice(price);
}

void TMainForm::UpdateClock()
{
    UpdateWindowCommands();
    NoteOpenWorkspaces();
    RunMainWindowTimers(*this);
    pnlInternetTime->setText(InternetTimeText(QTime::currentTime()));
    const QDateTime now = Environment().ReadInteger("Clock Time Zone", 0) != 0 ? QDateTime::currentDateTimeUtc()
                                                                               : QDateTime::currentDateTime();
    pnlDateTime->setText(QLocale().toString(now, QLocale::ShortFormat));
    FClock->start(1000 + ClockMarginMs - QTime::currentTime().msec());
}

bool TMainForm::LookupSymbols(TSymbols& symbols)
{
    return ::LookupSymbols(symbols);
}

void TMainForm::SetConnectionPane(bool enabled, const std::string& hint)
{
    ConnectPane->setEnabled(enabled);
    ConnectPane->setText(enabled ? "Connected" : "Disconnected");
    ConnectPane->setToolTip(QString::fromStdString(hint));
}

void TMainForm::SetHintPane(const std::string& text)
{
    pnlHint->setText(QString::fromStdString(text));
}

// The icon arrives as an id of the handle table; 0, or an id that names no
// icon, shows no picture.
void TMainForm::SetPluginIcon(HICON icon)
{
    const QIcon picture = IconOfHandle(icon);
    pnlPluginIcon->setPixmap(picture.isNull() ? QPixmap() : picture.pixmap(16, 16));
}

void TMainForm::SetStatusPane(const std::string& text)
{
    pnlStatus->setText(QString::fromStdString(text));
}

// ---- Start and close

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (FShownOnce)
        return;
    FShownOnce = true;
    // From the message loop, once the window is on the screen.
    FMessageWindow->PostMessage(WM_ActivateMe);
}

void TMainForm::PostHideCaption(QWidget* form)
{
    FMessageWindow->PostMessage(WM_HideCaption, std::make_unique<TMessageRecord<QPointer<QWidget>>>(form));
}

void TMainForm::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        UpdateStatusColors();
    else if (event->type() == QEvent::ActivationChange && isActiveWindow() && FMadeInactive) {
        // After the focus has gone back where it was; a window the user has
        // picked meanwhile stays the active one.
        QTimer::singleShot(0, this, [this, made = FMadeInactive, before = FActiveBefore] {
            QMdiSubWindow* now = FMdiArea->activeSubWindow();
            if (made && now != made && (!now || now == before))
                FMdiArea->setActiveSubWindow(made);
        });
        FMadeInactive = nullptr;
    } else if (event->type() == QEvent::WindowStateChange) {
        const bool was = static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized;
        if (isMinimized() && !was)
            ApplicationMinimize();
        else if (!isMinimized() && was)
            ApplicationRestore();
    }
}

void TMainForm::ApplicationMinimize()
{
    if (!Environment().ReadBool("Global Tickers", false))
        return;
    if (!FTickerBar)
        FTickerBar = CreateDesktopTickerBar();
    if (FTickerBar) {
        QCoreApplication::processEvents();
        FTickerBar->ShowBar();
    }
}

void TMainForm::ApplicationRestore()
{
    if (FTickerBar && FTickerBar->IsBarVisible())
        FTickerBar->CloseBar();
}

// ---- the chart windows

QIcon TMainForm::GetNewWindowIcon(int index)
{
    return ::GetNewWindowIcon(index);
}

void TMainForm::UpdateActiveChart()
{
    FActiveChartForm = qobject_cast<TfrmChart*>(ActiveMdiChild());
    UpdateMouseModeCommands();
}

void TMainForm::UpdateMouseModeCommands()
{
    const TOrvelChart* chart = FActiveChartForm ? FActiveChartForm->Chart() : nullptr;
    for (const char* name : {"Arrow", "Cross Hair", "Moving Hand"}) {
        const auto it = FCommands.find(name);
        if (it == FCommands.end())
            continue;
        QAction* a = it->second;
        a->setEnabled(chart != nullptr);
        a->setChecked(chart && int(chart->GetMouseMode()) == a->data().toInt());
    }
}

TfrmChart* TMainForm::FindLinkedChart() const
{
    TWorkspace* workspace = FTabs->GetActiveWorkspace();
    if (!workspace)
        return nullptr;
    for (QWidget* form : MdiChildren())
        if (auto* chart = qobject_cast<TfrmChart*>(form); chart && workspace->HasWindow(chart) && chart->IsLinked())
            return chart;
    return nullptr;
}

void TMainForm::LinkCharts()
{
    TfrmChart* linked = FindLinkedChart();
    if (!linked || !linked->MainChart())
        return;
    auto* sheet = qobject_cast<TTabSheetForm*>(ActiveMdiChild());
    if (!sheet || std::strcmp(sheet->PageClass().className(), IQuotesPage::ClassName) != 0)
        return;
    TSymbols selected;
    sheet->GetSelectedSymbols(selected);
    // The chart follows the sheet's selection as the user changes it, and
    // takes it as it stands once the user links the chart. The selection a
    // sheet has when linking first looks at it is taken as seen: a sheet read
    // from a workspace starts on its first row, which a restart would
    // otherwise hand to the chart in place of the symbol it was saved with.
    const QString seen = selected.Count() == 0
                             ? QString()
                             : QString::fromStdString(selected.GetItem(0).DataFeed + "|" + selected.GetItem(0).Ident);
    const QVariant before = sheet->property(LinkSeenProperty);
    sheet->setProperty(LinkSeenProperty, seen);
    const bool fresh = linked->TakeFreshLink();
    if (selected.Count() == 0 || (!fresh && (!before.isValid() || before.toString() == seen)))
        return;
    const TSymbol& first = selected.GetItem(0);
    const TMainChart& shown = *linked->MainChart();
    if (shown.Provider() != first.DataFeed || shown.Symbol() != first.Ident)
        linked->ReplaceSymbol(nullptr, first);
}

void TMainForm::ReleaseActiveChartForm(TfrmChart* chart)
{
    if (FActiveChartForm == chart)
        FActiveChartForm = nullptr;
}

void TMainForm::ApplyChartTemplate(TOrvelChart& chart, const std::string& name)
{
    ::ApplyChartTemplate(*this, chart, name);
}

TWorkspace* TMainForm::GetActiveWorkspace()
{
    return FTabs->GetActiveWorkspace();
}

TWorkspaceInspectorForm& TMainForm::WorkspaceInspector()
{
    if (!FInspector) {
        FInspector = new TWorkspaceInspectorForm(this);
        FInspector->ActiveWorkspaceFile = [this] {
            TWorkspace* active = FTabs->GetActiveWorkspace();
            return active ? active->FileName() : std::string();
        };
    }
    return *FInspector;
}

void TMainForm::SelectLastTab()
{
    if (FTabs->GetWorkspaceCount() > 0)
        FTabs->TabBar()->setCurrentIndex(FTabs->GetWorkspaceCount() - 1);
}

void TMainForm::DeferredStart()
{
    if (FModule.TerminateRequested())
        return;
    if (IDataFeed* online = FModule.OnlineFeed())
        online->Activate(FModule.Application());
    if (FModule.TerminateRequested())
        return;
    // The other plug-ins and the local API server, which serves the online
    // feed just activated.
    FModule.StartPlugins();
    if (!FArguments.isEmpty()) {
        for (const QString& a : FArguments) {
            if (!std::filesystem::is_regular_file(a.toStdString()))
                continue;
            FTabs->OpenWorkspace(a.toStdString());
            if (FTabs->IndexOfWorkspaceFile(a.toStdString()) >= 0)
                FAskedFile = a.toStdString();
        }
        SelectLastTab();
    }
    RunStartupAction();
    if (!Closing())
        RestoreOwnWindows();
}

QMdiSubWindow* TMainForm::OwnWindowFrame(const QMetaObject& windowClass) const
{
    for (QMdiSubWindow* sub : FMdiArea->subWindowList())
        if (sub->widget() && sub->widget()->metaObject()->inherits(&windowClass))
            return sub;
    return nullptr;
}

void TMainForm::StoreOwnWindows()
{
    TSettingsStore placement(HKEY_CURRENT_USER, SPlacementKey);
    for (const TOwnWindow& own : OwnWindows) {
        QMdiSubWindow* sub = OwnWindowFrame(own.Class);
        if (!sub || sub->isHidden()) {
            placement.DeleteValue(own.Value);
            continue;
        }
        // A minimised window comes back where a new one opens.
        const QRect r = sub->isMinimized() ? QRect() : sub->geometry();
        placement.WriteString(
            own.Value, QString("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString());
    }
}

void TMainForm::RestoreOwnWindows()
{
    const TSettingsStore placement(HKEY_CURRENT_USER, SPlacementKey);
    for (const TOwnWindow& own : OwnWindows) {
        if (!placement.ValueExists(own.Value) || !RunCommand(own.Command))
            continue;
        const QStringList place = QString::fromStdString(placement.ReadString(own.Value)).split(' ');
        const QRect r(place.value(0).toInt(), place.value(1).toInt(), place.value(2).toInt(), place.value(3).toInt());
        if (QMdiSubWindow* sub = OwnWindowFrame(own.Class); sub && r.width() > 0 && r.height() > 0)
            sub->setGeometry(r);
    }
}

bool TMainForm::ListenForWorkspaces(const std::string& name)
{
    if (!Open_Workspace) {
        Open_Workspace = new TOpenWorkspaceServer(this);
        Open_Workspace->setObjectName("Open_Workspace");
        // A file that a close kept from opening (its loop ended by the
        // close) is not taken: the other copy keeps it.
        Open_Workspace->OnLine = [this](const std::string& line) {
            if (Closing())
                return false;
            if (!std::filesystem::is_regular_file(line))
                return true; // names no file: nothing to open
            FTabs->OpenWorkspace(line);
            const bool open = FTabs->IndexOfWorkspaceFile(line) >= 0;
            if (open)
                FAskedFile = line;
            return !Closing() || open;
        };
    }
    FListenName = name;
    return Open_Workspace->Listen(name);
}

bool TMainForm::Closing() const
{
    return FClosing || FTerminationClock.isValid();
}

QStringList TMainForm::StoredOpenWorkspaces() const
{
    const std::string last = FModule.stEnvironment().ReadString(SLastWorkspace);
    QStringList files = QString::fromStdString(FModule.stEnvironment().ReadString(SOpenWorkspaces))
                            .split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts);
    if (!last.empty() && !files.contains(QString::fromStdString(last)))
        files << QString::fromStdString(last);
    return files;
}

void TMainForm::RunStartupAction()
{
    switch (Environment().ReadInteger("Startup action", 2)) {
    case 0:
        FTabs->NewWorkspace();
        ShowNewGallery();
        break;
    case 1: FTabs->Action("actOpen")->trigger(); break;
    case 2: {
        // Every workspace open at the last close, in its tab order, and the
        // one that was active active again. Each opens in a loop of its own,
        // where a close may begin: what it did not reach stays pending.
        FStartupPending = StoredOpenWorkspaces();
        const QStringList files = FStartupPending;
        for (const QString& file : files) {
            if (Closing())
                return;
            FTabs->OpenWorkspace(file.toStdString());
            if (Closing() && FTabs->IndexOfWorkspaceFile(file.toStdString()) < 0)
                return; // the close ended its loop before it opened
            FStartupPending.removeFirst();
            NoteOpenWorkspaces();
        }
        // The workspace this start (or a hand-over meanwhile) opened stays
        // shown over the one that was active.
        const std::string last = Environment().ReadString(SLastWorkspace);
        int active = FAskedFile.empty() ? -1 : FTabs->IndexOfWorkspaceFile(FAskedFile);
        if (active < 0 && !last.empty())
            active = FTabs->IndexOfWorkspaceFile(last);
        if (active >= 0)
            FTabs->TabBar()->setCurrentIndex(active);
        else if (!files.isEmpty())
            SelectLastTab();
        break;
    }
    default: break;
    }
}

std::vector<std::string> TMainForm::OpenFiles(size_t& activeAt) const
{
    std::vector<std::string> files;
    activeAt = size_t(-1);
    for (int i = 0; i < FTabs->GetWorkspaceCount(); ++i) {
        TWorkspace* w = FTabs->GetWorkspace(i);
        if (w == FTabs->GetActiveWorkspace())
            activeAt = files.size();
        files.push_back(w->FileName());
    }
    return files;
}

namespace {

// The list as stored: files one a line, each once, in order.
std::string FileLines(const std::vector<std::string>& files, const QStringList& after)
{
    std::vector<std::string> listed;
    const auto add = [&listed](const std::string& file) {
        if (!file.empty() && std::find(listed.begin(), listed.end(), file) == listed.end())
            listed.push_back(file);
    };
    for (const std::string& file : files)
        add(file);
    for (const QString& file : after)
        add(file.toStdString());
    std::string lines;
    for (const std::string& file : listed)
        lines += file + "\r\n";
    return lines;
}

} // namespace

void TMainForm::WriteOpenWorkspaces(const std::vector<std::string>& files, size_t activeAt)
{
    const std::string list = FileLines(files, FStartupPending);
    // The workspace active at the close; the last one with a file when the
    // active one has none; the current file when none has. While the
    // start-up action has not reopened them all, the stored one stays.
    std::string last;
    if (activeAt < files.size() && !files[activeAt].empty())
        last = files[activeAt];
    else if (const auto named = std::find_if(files.rbegin(), files.rend(), [](const auto& f) { return !f.empty(); });
             named != files.rend())
        last = *named;
    else
        last = FCurrentFile;
    if (!FStartupPending.isEmpty())
        last.clear();
    Environment().WriteString(SOpenWorkspaces, list);
    if (!last.empty())
        Environment().WriteString(SLastWorkspace, last);
    HandOnNoted(list, last);
}

void TMainForm::HandOnNoted(const std::string& files, const std::string& last)
{
    FNotedFiles = files;
    FNotedLast = last;
    if (!OnOpenWorkspacesNoted)
        return;
    OnOpenWorkspacesNoted([root = Environment().Root(), path = Environment().Path(), files, last] {
        TSettingsStore environment(root, path);
        environment.WriteString(SOpenWorkspaces, files);
        if (!last.empty())
            environment.WriteString(SLastWorkspace, last);
    });
}

void TMainForm::NoteOpenWorkspaces()
{
    // While a close runs (and after it) the tabs that are left are not the
    // list: the close writes it.
    if (!OnOpenWorkspacesNoted || FClosing)
        return;
    size_t activeAt = 0;
    const std::vector<std::string> files = OpenFiles(activeAt);
    const std::string list = FileLines(files, FStartupPending);
    const std::string last = FStartupPending.isEmpty() && activeAt < files.size() ? files[activeAt] : std::string();
    if (list != FNotedFiles || last != FNotedLast)
        HandOnNoted(list, last);
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event)
{
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    event->acceptProposedAction();
    OpenDroppedFiles(files);
}

void TMainForm::OpenDroppedFiles(const QStringList& files)
{
    for (const QString& f : files)
        FTabs->OpenWorkspace(f.toStdString());
    SelectLastTab();
}

void TMainForm::ShowPlaced()
{
    const std::string placement = TSettingsStore(HKEY_CURRENT_USER, SPlacementKey).ReadBinary("Placement");
    if (!placement.empty() && restoreGeometry(QByteArray::fromStdString(placement)))
        show();
    else
        showMaximized();
}

namespace {

// The top-level windows, each followed as others close (and may free it).
QList<QPointer<QWidget>> TopLevelWindows()
{
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        windows << w;
    return windows;
}

} // namespace

bool TMainForm::CloseModalWindows()
{
    bool found = false;
    // An open menu first: it runs a loop of its own too.
    for (int i = 0; i < 16 && QApplication::activePopupWidget(); ++i) {
        QApplication::activePopupWidget()->close();
        found = true;
    }
    for (const QPointer<QWidget>& w : TopLevelWindows()) {
        if (!w || w == this || !w->isVisible() || !w->isModal())
            continue;
        found = true;
        if (auto* dialog = qobject_cast<QDialog*>(w.data()))
            dialog->reject();
        else
            w->close();
    }
    return found;
}

void TMainForm::CloseOnRequest()
{
    if (!FTerminationClock.isValid()) {
        FTerminationClock.start();
        // The close has begun: other copies keep their files, and the list
        // of open workspaces is kept now, whatever the close meets on its
        // way (a close already under way writes its own).
        if (!FClosing) {
            if (Open_Workspace)
                Open_Workspace->Close();
            size_t activeAt = 0;
            const std::vector<std::string> files = OpenFiles(activeAt);
            WriteOpenWorkspaces(files, activeAt);
        }
    }
    // Inside the loop of a modal dialog (or a menu) of a window, closing would
    // free that window, and the dialog with it, while its loop still runs:
    // the dialogs are rejected first, and the main window closes from a later
    // turn of the program's own loop, once theirs have returned.
    const bool modal = CloseModalWindows();
    const int loops = QThread::currentThread()->loopLevel();
    if (loops > 1 || (modal && loops == 1)) {
        if (FTerminationClock.elapsed() > MaxTerminationWaitMs) {
            // A loop that never returns: every loop is told to end, and the
            // program closes the main window after its own has returned.
            QCoreApplication::exit(0);
            return;
        }
        if (!FCloseQueued) {
            FCloseQueued = true;
            QTimer::singleShot(10, this, [this] {
                FCloseQueued = false;
                CloseOnRequest();
            });
        }
        return;
    }
    FCloseRequested = true;
    const bool closed = close();
    FCloseRequested = false;
    FTerminationClock.invalidate();
    if (closed)
        QCoreApplication::quit();
}

void TMainForm::FinishTermination()
{
    if (FTerminationClock.isValid() && isVisible())
        CloseOnRequest();
}

void TMainForm::CloseOtherWindows()
{
    for (const QPointer<QWidget>& w : TopLevelWindows())
        if (w && w != this && w->isVisible() && !w->close() && w)
            w->hide();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    if (FClosing) { // asked again from a loop of its own questions
        event->ignore();
        return;
    }
    // The close has begun: a file another copy hands over now waits for this
    // one to end, or is taken again when the close is cancelled.
    FClosing = true;
    const bool listening = Open_Workspace && Open_Workspace->Listening();
    if (Open_Workspace)
        Open_Workspace->Close();
    const auto cancel = [this, event, listening] {
        FClosing = false;
        if (listening && !FTerminationClock.isValid())
            Open_Workspace->Listen(FListenName);
        event->ignore();
    };
    if (!FCloseRequested && Environment().ReadBool("Confirm Application Close ", true) && !AskYesNo(SConfirmClose))
        return cancel();
    // The open workspaces in tab order and the active one. A file name is
    // taken as each closes, after its save question (Save As names one).
    std::vector<TWorkspace*> open;
    for (int i = 0; i < FTabs->GetWorkspaceCount(); ++i)
        open.push_back(FTabs->GetWorkspace(i));
    const auto activeAt = size_t(std::find(open.begin(), open.end(), FTabs->GetActiveWorkspace()) - open.begin());
    std::vector<std::string> files(open.size());
    FTabs->OnClose = [&open, &files](TWorkspace& w) {
        const auto at = std::find(open.begin(), open.end(), &w);
        if (at == open.end()) { // opened during the questions: it is kept too
            files.push_back(w.FileName());
            return;
        }
        files[size_t(at - open.begin())] = w.FileName();
        *at = nullptr;
    };
    // Told to end, the program asks nothing: the changes of a workspace are
    // left unsaved and its file as it was.
    const bool allClosed = FTabs->CloseAll(!FCloseRequested);
    FTabs->OnClose = nullptr;
    if (!allClosed)
        return cancel();
    // Each setting is written on its own: one that fails (its reason goes to
    // the exception display) keeps neither the others nor the close from
    // going on. A settings file that another process keeps locked is told
    // once, here at the latest, while the user is there to read it.
    const auto keep = [](const std::function<void()>& write) {
        try {
            write();
        } catch (...) {
            HandleException(std::current_exception());
        }
    };
    keep([&] { WriteOpenWorkspaces(files, activeAt); });
    keep([this] { StoreOwnWindows(); });
    findChild<QToolBar*>("Additional")->hide();
    keep([this] { TSettingsStore(HKEY_CURRENT_USER, SBarLayoutKey).WriteBinary("Layout", saveState().toStdString()); });
    keep([this] {
        TSettingsStore(HKEY_CURRENT_USER, SBarLayoutKey)
            .WriteBool(STradeBarShown, Command("Show Trading Bar")->isChecked());
    });
    keep([this] {
        TSettingsStore(HKEY_CURRENT_USER, SPlacementKey).WriteBinary("Placement", saveGeometry().toStdString());
    });
    keep([this] { FTabs->SaveRecentFiles(); });
    if (!FCloseRequested)
        TSettingsNotice::TellNow();
    if (FTickerBar) {
        ApplicationRestore();
        FTickerBar.reset();
    }
    delete Open_Workspace;
    Open_Workspace = nullptr;
    // The windows of the program outside this one (alert pop-ups, a feed's
    // warning box, report or preview windows) close with it, so none of them
    // keeps the program running; one that refuses is hidden.
    CloseOtherWindows();
    event->accept();
    // Also when the program's loop would not end by itself.
    QCoreApplication::quit();
}

void TMainForm::SetPrintSettings(const TChartPrintSettings& settings)
{
    FPrintSettings = settings;
    Environment().WriteBool("PrintBorder", settings.Border);
    Environment().WriteString("PrintHeader", settings.Header.toStdString());
    Environment().WriteString("PrintFooter", settings.Footer.toStdString());
    Environment().WriteBool("PrintChartBlackWhite", settings.BlackWhite);
}
