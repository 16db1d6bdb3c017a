// The program: one copy per user, the splash window, the main data module
// and the main window, then the message loop.
#include "app/ChartCommands.h"
#include "app/ChartViewCommands.h"
#include "app/ColorSchemeCommands.h"
#include "app/ConsoleApplication.h"
#include "app/ExceptionDisplay.h"
#include "app/ExportCommands.h"
#include "app/HelpCommands.h"
#include "app/PrintCommands.h"
#include "app/LiveUpdate.h"
#include "app/LookupCommands.h"
#include "app/MainForm.h"
#include "app/ProgramCommands.h"
#include "app/ProgramHooks.h"
#include "app/SettingsNotice.h"
#include "app/SingleInstance.h"
#include "app/SplashForm.h"
#include "app/StrategyCommands.h"
#include "app/TabSheetForm.h"
#include "app/TerminationWatch.h"
#include "app/WindowIcons.h"
#include "app/WorkspaceChannel.h"
#include "base/XvVersionInfo.h"
#include "chartui/ChartForm.h"
#include "chartdata/DataFeedChartDataSource.h"
#include "core/MainDataModule.h"
#include "indicators/studies/ExtendedStudies.h"
#include "app/MarketCommands.h"
#include "app/ChartWindowCommands.h"
#include "app/SymbolCommands.h"
#include "app/NewsCommands.h"
#include "app/PortfolioCommands.h"
#include "app/QuoteWindowCommands.h"
#include "app/ProfileCommands.h"
#include "app/TradingCommands.h"
#include "app/SharingCommands.h"
#include "app/TaskCommands.h"
#include "chartui/ChartDataModule.h"
#include "platform/Exception.h"
#include "platform/Paths.h"
#ifdef HV_JAVA_STUDIES
#include "indicators/java/JavaIndicator.h"
#endif

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

HV_DEFINE_VERSION_RECORD(MakeVersionRecord(2, 0, 0, 1, 0, 0x0409, 1252,
                                           {{"Orvel", "Corvane", "2.0.0.1", "console", "", "", "console", "Corvane",
                                             "2.0", ""}}));

namespace {

// How long a start waits for a copy that is ending (or starting) to end or
// to take its workspace files.
constexpr int EndingCopyWaitMs = 20000;
// The status of a start that neither handed its files over nor started.
constexpr int NotStartedStatus = 2;
// How long after a termination request the program is ended at the latest.
constexpr int TerminationDeadlineMs = 8000;

// The splash stays this long (ms); HALVERN_SPLASH_PAUSE moves it, 0 skips it.
int SplashPause()
{
    const char* v = std::getenv("HALVERN_SPLASH_PAUSE");
    return v ? std::max(0, std::atoi(v)) : 3000;
}

#ifdef HV_JAVA_STUDIES
// The user's Java studies: the class files of "Java" in the data folder.
QString UserJavaFolder()
{
    return QDir(QString::fromStdString(DataDir())).filePath("Java");
}

// The user's Java studies join the module's list under their class names;
// the study lists offer every study of that list, and a failing one is
// shown to the user once.
void OfferJavaStudies(TMainDataModule& module)
{
    auto& sources = module.JavaSources();
    for (const std::string& name : FindJavaStudyClasses(UserJavaFolder().toStdString()))
        if (std::none_of(sources.begin(), sources.end(), [&](const auto& s) { return s.first == name; }))
            sources.emplace_back(name, name);
    TdtmMain::NamedIndicatorClasses = [&module] {
        std::vector<std::pair<QString, const TChartIndicatorClass*>> list;
        if (module.JavaSources().empty())
            return list;
        // Their classes are asked where they are listed.
        TJavaIndicator::StartMachine();
        for (const auto& [description, className] : module.JavaSources())
            list.emplace_back(QString::fromStdString(description), &IndicatorClassOf<TJavaIndicator>());
        return list;
    };
    TJavaIndicator::OnFailure = [](TJavaIndicator&, const std::string& cause) {
        const QString text = QString::fromStdString(cause);
        QTimer::singleShot(0, qApp, [text] {
            QMessageBox::warning(QApplication::activeWindow(), QApplication::applicationName(), text);
        });
    };
}
#endif

// The Java runtime of the main data module: the Java studies' classes sit
// in "java" beside the program and in the user's "Java" folder, their
// journal lines go to the module's journal and a description finds its
// class in the module's list. The local API server's port: HALVERN_API_PORT
// moves it (tests run side by side).
TMainDataModuleOptions ModuleOptions()
{
    TMainDataModuleOptions options;
#ifdef HV_JAVA_STUDIES
    RegisterJavaStudies();
    options.CreateJavaRuntime = [] {
        auto jre = std::make_unique<TJRE>();
        jre->SetClassPath(QDir(QCoreApplication::applicationDirPath()).filePath("java").toStdString() + ":" +
                          UserJavaFolder().toStdString());
        jre->OnJournal = [](const std::string& Text) {
            if (MainDataModule)
                MainDataModule->AddJournalMessage(Text);
        };
        jre->LookupClass = [](const std::string& Description) {
            if (MainDataModule)
                for (const auto& [description, className] : MainDataModule->JavaSources())
                    if (description == Description)
                        return className;
            return std::string();
        };
        return jre;
    };
#endif
    if (const char* v = std::getenv("HALVERN_API_PORT")) {
        const int port = std::atoi(v);
        if (port > 0 && port < 65536)
            options.ApiPort = static_cast<uint16_t>(port);
    }
    return options;
}

// Whether a box shown now has anybody to answer it: not on a platform that
// shows nothing (offscreen, minimal), given by QT_QPA_PLATFORM or -platform.
bool BoxCanBeAnswered(int argc, char** argv)
{
    QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0)
            platform = QString::fromLocal8Bit(argv[i + 1]);
    const QString first = platform.section(';', 0, 0).section(':', 0, 0).trimmed();
    return first != "offscreen" && first != "minimal";
}

// A display that cannot be reached ends the making of the application with a
// fatal message: the start then says so and ends with its status instead of
// aborting.
void EndNotStartedOnFatal(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    if (type == QtFatalMsg)
        std::fprintf(stderr, "Corvane has no display to show its window on, so it does not start.\n");
    std::fflush(stderr);
    if (type == QtFatalMsg)
        std::_Exit(NotStartedStatus);
}

// Another copy that keeps running for a second: this one hands its
// workspace files to it and ends (0). A copy that is closing takes none: this
// one waits for it to end, then starts (hoStart) with the files it did not
// take (left). When neither comes in time, the reason goes to standard error
// and, where there is a display to show it, to the user; the status says
// that nothing was opened.
int HandOverOrWait(TSingleInstanceLock& instance, int argc, char** argv, QStringList& left)
{
    QStringList files;
    {
        QCoreApplication core(argc, argv);
        for (const QString& a : QCoreApplication::arguments().mid(1))
            if (QFileInfo(a).isFile())
                files << QFileInfo(a).absoluteFilePath();
        switch (TakeLockOrHandOver(instance, TOpenWorkspaceServer::DefaultName(), files, EndingCopyWaitMs)) {
        case THandOver::hoStart: left = files; return -1;
        case THandOver::hoHandedOver: return 0;
        case THandOver::hoNoAnswer: break;
        }
    }
    QString text = QString("Another copy of %1 is running but takes no workspaces: it may be closing. It did not end "
                           "within %2 s, so this copy does not start.")
                       .arg("Corvane")
                       .arg(EndingCopyWaitMs / 1000);
    if (!files.isEmpty())
        text += "\n\nNot opened: " + files.join(", ") + ".";
    text += "\n\nStart the program again once the other copy has ended.";
    std::fprintf(stderr, "%s\n", qPrintable(text));
    std::fflush(stderr);
    if (!BoxCanBeAnswered(argc, argv))
        return NotStartedStatus;
    qInstallMessageHandler(EndNotStartedOnFatal);
    QApplication box(argc, argv);
    qInstallMessageHandler(nullptr);
    QMessageBox::critical(nullptr, "Corvane", text);
    return NotStartedStatus;
}

// Shows the splash for its pause. Under a window manager the window can be
// painted only once the manager has shown it: the splash takes the events
// of the display meanwhile (but none of the user's), so it paints as soon as
// it is shown and again whenever it is uncovered.
void ShowSplash()
{
    TSplashForm splash;
    splash.show();
    const int pause = SplashPause();
    if (pause > 0) {
        QEventLoop loop;
        QTimer::singleShot(pause, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    } else {
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

} // namespace

int main(int argc, char** argv)
{
    TSingleInstanceLock instance(TSingleInstanceLock::DefaultFileName());
    // The workspace files to open: those of the command line, or those a
    // running copy did not take of them.
    std::optional<QStringList> files;
    if (!instance.Acquire(1000)) {
        QStringList left;
        if (const int status = HandOverOrWait(instance, argc, argv, left); status >= 0)
            return status;
        files = left;
    }

    qInstallMessageHandler(EndNotStartedOnFatal);
    TConsoleApplication app(argc, argv);
    qInstallMessageHandler(nullptr);
    QApplication::setApplicationName("Corvane");
    QApplication::setWindowIcon(ApplicationIcon());
    // Every failure handed to HandleException reaches the user from here on.
    TExceptionDisplay exceptionDisplay;
    // A settings file that another process keeps locked: the program goes
    // on without the settings it cannot write, and says so once.
    TSettingsNotice settingsNotice([](const QString& text) {
        QMessageBox::warning(QApplication::activeWindow(), QApplication::applicationName(), text);
    });
    // Outlives the main window and the module, whose ends it watches too.
    TTerminationWatch watch(TerminationDeadlineMs);
    try {
        ShowSplash();
        if (LookForUpdate("Corvane")) {
            TLiveUpdateForm prompt;
            if (prompt.exec() == QDialog::Accepted) {
                if (StartLiveUpdate())
                    return 0; // nothing further is created
                QMessageBox::warning(nullptr, QApplication::applicationName(),
                                     "The update program cannot be started; the program starts as it is.");
            }
        }
        RegisterProgramCommands();
        RegisterAllStudies();
        RegisterStrategies();
        TMainDataModule module(ModuleOptions());
#ifdef HV_JAVA_STUDIES
        OfferJavaStudies(module);
        struct TJavaEnd {
            ~TJavaEnd()
            {
                TdtmMain::NamedIndicatorClasses = nullptr;
                TJavaIndicator::OnFailure = nullptr;
            }
        } javaEnd;
#endif
        // A chart of a provider that names no loaded feed asks the online feed.
        TDataFeedChartDataSource::FallbackFeed = [&module] { return module.OnlineFeed(); };
        // What the charts have to say of their feeds goes to the journal.
        TDataFeedChartDataSource::Journal = [&module](const std::string& line) { module.AddJournalMessage(line); };
        struct TFallbackEnd {
            ~TFallbackEnd()
            {
                TDataFeedChartDataSource::FallbackFeed = nullptr;
                TDataFeedChartDataSource::Journal = nullptr;
            }
        } fallbackEnd;
        TMainForm mainForm(module, files ? *files : QApplication::arguments().mid(1));
        mainForm.OnOpenWorkspacesNoted = [&watch](std::function<void()> writeList) {
            watch.NoteLastWords(std::move(writeList));
        };
        mainForm.ListenForWorkspaces(TOpenWorkspaceServer::DefaultName());
        CloseOnTerminationSignals(mainForm);
        ScreenshotWhenShown(mainForm);
        mainForm.ShowPlaced();
        mainForm.repaint();
        const int status = QApplication::exec();
        mainForm.FinishTermination();
        return status;
    } catch (const Exception& e) {
        QMessageBox::critical(nullptr, QApplication::applicationName(), QString::fromStdString(e.Message()));
        return 1;
    }
}
