#pragma once
// The application's non-visual core: one TMainDataModule per program, made
// first by `console` and reached by every window through MainDataModule. It
// keeps the settings stores, the storage file with the application data, the
// task pool and the journal; it loads the data-feed and other plug-ins and is
// the host they talk to (IDataFeedHost, IHalvernApplication).
//
// Life of the module (all on the GUI thread):
//   TMainDataModule module;   // stores, task pool, language, storage file,
//                             // build check; posts its activation
//   (message loop)            // Activate(): loads the feeds named in the
//                             // machine settings, reads the application
//                             // data, starts the time timer
//   module.SetMainWindow(&w); // once the main window exists
//   online->Activate(module.Application()); module.StartPlugins();
//   module.SubscribeAlertTicks();
//   ...
//   module.SetMainWindow(nullptr);
//   module.UnloadPlugins(); module.UnloadDataFeeds();   // or Shutdown()
//   (destruction)             // saves the application data, closes the file
//
// Shutdown order: the services that call feeds for outside clients stop
// first, then the task pool, then the module's own listeners leave every
// feed, then each feed loses its host and is deactivated, and only then is
// each feed module finalised and closed. Nothing calls into a feed module
// once its unload has begun. The destructor unloads what is still loaded.
#include "core/ApplicationStreams.h"
#include "core/contract/DataFeedIntf.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class IAlertService;
class IFeedClientService;
class IJavaRuntime;
class IMainWindowLink;
class ITimeSyncService;
class IUserPrompts;
class TApplicationData;
class TCompoundStorage;
class TDataFeedContainer;
class TMainDataModule;
class TPluginModule;
class TSettingsStore;
class TSymbol;
class TSymbols;
class TTradingFeedListener;

// What the program (or a test) chooses at creation. Every factory may be
// empty: the module then runs without that service.
struct TMainDataModuleOptions {
    // The storage file; empty: "console.cds" in the user's data folder.
    std::string StorageFile;
    // The build number of the build check; -1: the program's version record.
    int BuildNumber = -1;
    // Message boxes; nullptr: the real ones.
    IUserPrompts* Prompts = nullptr;
    // Empty: the alert monitor (TAlertMonitor) with its default hooks.
    std::function<std::unique_ptr<IAlertService>(TMainDataModule&)> CreateAlerts;
    // Empty: the SNTP clock check.
    std::function<std::unique_ptr<ITimeSyncService>(TMainDataModule&)> CreateTimeSync;
    // Made at creation; empty: the mailslot lookup server.
    std::function<std::unique_ptr<IFeedClientService>(TMainDataModule&)> CreateLookupServer;
    // Made by StartPlugins; empty: the local API server on the online feed,
    // listening on 127.0.0.1 at ApiPort.
    std::function<std::unique_ptr<IFeedClientService>(TMainDataModule&)> CreateApiServer;
    uint16_t ApiPort = 27000;
    // The Java runtime component; empty: one that never starts a VM.
    std::function<std::unique_ptr<IJavaRuntime>()> CreateJavaRuntime;
};

// One loaded plug-in other than a feed, in load order.
struct TPluginItem {
    std::string FileName;
    IHalvernPlugin* Plugin = nullptr;
    TPluginInfo Info{};
    std::unique_ptr<TPluginModule> Module;
};

class TMainDataModule : public QObject {
    Q_OBJECT
public:
    explicit TMainDataModule(TMainDataModuleOptions options = {}, QObject* owner = nullptr);
    ~TMainDataModule() override;

    // ---- lifecycle
    // The posted activation; runs once (a later call does nothing).
    void Activate();
    bool Activated() const;
    // Loads the other plug-ins, rebuilds the plug-in menu and starts the
    // API server; once.
    void StartPlugins();
    void UnloadPlugins();
    void UnloadDataFeeds();
    // UnloadPlugins then UnloadDataFeeds.
    void Shutdown();
    // True while the feeds are being loaded.
    bool Loading() const;
    // Set when a feed asks for the program to end; never cleared.
    bool TerminateRequested() const;
    // Ends the program after a terminate request (checked every second);
    // QCoreApplication::quit by default.
    std::function<void()> OnTerminate;

    // ---- settings stores
    TSettingsStore& stCommon();          // machine: ...\2.0\Common
    TSettingsStore& stEnvironment();     // user: ...\2.0\Environment
    TSettingsStore& stCurrentSettings(); // user: ...\2.0\Settings\Forms
    TSettingsStore& stColorScheme();     // user: ...\2.0\Settings\Grid Color Schemes
    TSettingsStore& stGridColumn();      // user: ...\2.0\Settings\Grid Columns

    // ---- feeds
    IDataFeed* OnlineFeed() const;
    IDataFeed* LocalFeed() const;
    // The module's own container (alerts subscribe through it).
    TDataFeedContainer& Container();
    // Caption of the feed registered under the GUID text; false (caption
    // unchanged) when there is none.
    bool GetDataFeedCaption(const std::string& dataFeed, std::string& caption);
    // From the feed's synchronous symbol information; false (unchanged) when
    // the feed is not registered or does not answer.
    bool GetSymbolDescription(const std::string& ident, const std::string& dataFeed, std::string& description);
    bool GetSymbolNameAndDescription(const TSymbol& symbol, std::string& name, std::string& description);

    // ---- plug-ins
    int GetPluginCount() const;
    const TPluginItem& GetPlugin(int index) const;

    // ---- host interfaces given to the plug-ins
    IDataFeedHost* DataFeedHost();
    IHalvernApplication* Application();
    void SetMainWindow(IMainWindowLink* mainWindow);
    IMainWindowLink* MainWindow() const;
    IUserPrompts& Prompts();

    // ---- journal and application data
    TApplicationData& ApplicationData();
    // Adds a line of the program itself to the journal (newest first, at
    // most 39), starts the journal blink and saves the application data.
    void AddJournalMessage(const std::string& text, uint8_t kind = 0);
    // Writes the application data now; errors go to the exception display.
    void SaveApplicationData();

    // ---- storage file and its streams
    TCompoundStorage& Storage();
    TApplicationStreams& Streams();

    // ---- language
    std::vector<std::string> GetLanguages() const;
    std::string LanguageName() const;
    // Switches the language and keeps it as "Current Language" for the
    // next start and the feeds. Raises ELanguageError for a bad name or file.
    void SetLanguage(const std::string& name);

    // ---- services of other units
    void SubscribeAlertTicks();
    void AddAlerts(const TSymbols& symbols);
    // The alert test; the alert windows set its pop-up, editor and list
    // hooks (TAlertMonitor::Hooks).
    IAlertService* AlertService();
    IJavaRuntime& jreMain();
    // Description = Java class name lines, read by the Java studies.
    std::vector<std::pair<std::string, std::string>>& JavaSources();
    // Switches on the one-second clock-check timer.
    void EnableTimeSync();
    bool TimeSyncAllowed() const;
    bool TimeTimerActive() const;

    // ---- trading back end: none is ever attached
    void* TradingFeed() const { return nullptr; }
    // The host's listener that a back end would be given.
    TTradingFeedListener& TradingFeedListener();
    void RequestTodayOrders(const TGUID& account);
    void CheckTradingFeedError();

private:
    struct TData;
    friend class TMainHost;
    void LoadDataFeeds();
    IDataFeed* LoadDataFeed(const std::string& valueName);
    void LoadPlugins();
    void LoadPlugin(const std::string& path);
    void StopFeedClients();
    void JournalLine(const std::string& text);
    void RequestTerminate();
    // Runs fn on the GUI thread: at once there, else posted to the module's
    // receiver (dropped if the module goes first).
    void RunOnGui(std::function<void()> fn);
    std::unique_ptr<TData> d;
};

// The module of the program; nullptr while none exists.
extern TMainDataModule* MainDataModule;
