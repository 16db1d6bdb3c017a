// first_run: prepares a clean installation folder for a first start.
//
//   first_run machine-key [HOST]
//     Writes the machine key file beside this program: the local feed
//     local.so and, when it is built, the online feed wydfeed.so pointing at
//     the data server on HOST (default 127.0.0.1).
//   first_run online-login PORT
//     Points the online feed at the data server's PORT and, when the user
//     has no login yet, gives it a saved login: the user's name and a random
//     password, stored only in its protected form, so the feed logs in
//     without its login box. The data server of tools/ takes any login with
//     a password.
//   first_run sharing-server HOST
//     Names HOST as the workspace-sharing server (the common setting
//     "Workspace Sharing Server") when none is named yet. The program looks
//     for it on port 11200, or the port HALVERN_SHARING_PORT names, where
//     tools/sharingserver/sharing_server.py listens too.
//   first_run workspace SAMPLE-FOLDER
//     Points the local feed at SAMPLE-FOLDER's MetaStock and CSI folders when
//     it has no folders yet and, when the user has no workspace yet, writes a
//     first workspace (a chart of a sample symbol and, with the online feed,
//     a chart of a data-server symbol) and prints its file name.
// Several steps may follow one another in one call, taken in the order given
// (first_run machine-key 127.0.0.1 online-login 6790 sharing-server 127.0.0.1
// workspace sample): one
// start of the tool instead of one for each. Only the workspace's file name
// goes to the standard output; the rest is said on the error output.
#include "chart/MainChart.h"
#include "chartui/ChartForm.h"
#include "platform/ProtectedData.h"
#include "app/TabSheetForm.h"
#include "core/Symbols.h"
#include "core/Workspace.h"
#include "marketui/GainLoseForm.h"
#include "marketui/MarketBookForm.h"
#include "marketui/NewsHeadLineForm.h"
#include "marketui/OptionChainForm.h"
#include "marketui/QuotesFrame.h"
#include "marketui/TickerScrollForm.h"
#include "marketui/TimeSaleForm.h"
#include "base/XvTimeZone.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/SettingsStore.h"
#include "platform/Stream.h"

#include <QApplication>
#include <QByteArray>
#include <QHeaderView>
#include <QRandomGenerator>
#include <QToolButton>
#include <QTreeView>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char* const CommonKey = "Software\\Orvel\\Halvern\\2.0\\Common";
const char* const OnlineFeedKey = "Software\\Orvel\\Vendor Data Feeds\\Dorsalin";
const char* const OnlineFeedUserKey = "Software\\Vendor Data Feeds\\Dorsalin";
const char* const LocalFeedKey = "Software\\Vendor Data Feeds\\Local";
const char* const FirstWorkspaceName = "Sample.hvw";

int WriteMachineKey(const std::string& host)
{
    const std::string bin = ProgramDir();
    TSettingsStore common(HKEY_LOCAL_MACHINE, CommonKey, raInstall);
    common.WriteString("Local Data Feed", bin + "local.so");
    std::fprintf(stderr, "Machine key file %s: local feed %slocal.so\n", RegistryFileName(rfMachine).c_str(),
                 bin.c_str());
    if (FileExists(bin + "wydfeed.so")) {
        common.WriteString("OnLine Data Feed", bin + "wydfeed.so");
        TSettingsStore(HKEY_LOCAL_MACHINE, OnlineFeedKey, raInstall).WriteString("Host", host);
        std::fprintf(stderr, "  online feed %swydfeed.so, data server %s\n", bin.c_str(), host.c_str());
    } else {
        common.WriteString("OnLine Data Feed", "");
        std::fprintf(stderr, "  no online feed: wydfeed.so is not part of this build\n");
    }
    return 0;
}

int WriteSharingServer(const std::string& host)
{
    TSettingsStore common(HKEY_LOCAL_MACHINE, CommonKey, raInstall);
    const std::string named = common.ReadString("Workspace Sharing Server");
    if (!named.empty() && named != host) {
        std::fprintf(stderr, "Workspaces are shared on %s, as set before.\n", named.c_str());
        return 0;
    }
    common.WriteString("Workspace Sharing Server", host);
    std::fprintf(stderr, "Workspaces are shared on %s (File > Publish On Web..., Load from Web...).\n", host.c_str());
    return 0;
}

std::string LoginName()
{
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name && *pw->pw_name)
        return pw->pw_name;
    return "guest";
}

int WriteOnlineLogin(const std::string& portText)
{
    char* end = nullptr;
    const long port = std::strtol(portText.c_str(), &end, 10);
    if (portText.empty() || *end || port < 1 || port > 65535)
        throw Exception("the port " + portText + " is not a port number");
    TSettingsStore user(HKEY_CURRENT_USER, OnlineFeedUserKey);
    if (user.ReadInteger("Port", 0) != port)
        user.WriteInteger("Port", int(port));
    if (!user.ReadString("User Name").empty())
        return 0; // the user's own login stays
    // 24 bytes from the system's secure generator, as text.
    std::uint32_t raw[6];
    QRandomGenerator::system()->fillRange(raw);
    const std::string password = QByteArray(reinterpret_cast<const char*>(raw), sizeof raw).toBase64().toStdString();
    user.WriteString("Password", ProtectText(password));
    user.WriteString("User Name", LoginName());
    user.WriteBool("Save Login", true);
    std::fprintf(stderr, "The online feed logs in to the data server as %s (saved login).\n", LoginName().c_str());
    return 0;
}

// The first workspace: a daily chart of a sample symbol through the local
// feed beside a tick chart of a data-server symbol through the online feed,
// which draws the live ticks as they come.
const char* const SampleSymbol = "ORVA|2|0";
const char* const LiveSymbol = "ALPH";
// The feeds' identifiers, the providers a chart names.
const char* const LocalFeedProvider = "{CD813205-64CD-45D1-A72A-589E40411819}";
const char* const OnlineFeedProvider = "{926BC53C-723F-453E-916E-C57072C8B6B1}";

std::vector<uint8_t> FileBytes(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A workspace file is there, other than a windowless first workspace that an
// earlier version wrote.
bool HasWorkspace(const std::string& folder)
{
    TMemoryStream empty;
    TWorkspace().SaveToStream(empty);
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.path().extension() == ".hvw" &&
            !(e.path().filename() == FirstWorkspaceName && FileBytes(e.path().string()) == empty.Bytes()))
            return true;
    return false;
}

void AddChart(TWorkspace& workspace, std::vector<std::unique_ptr<TfrmChart>>& charts, const QRect& bounds,
              const std::string& provider, const std::string& ident, TChartPeriodicity periodicity, int interval)
{
    auto chart = std::make_unique<TfrmChart>();
    chart->setGeometry(bounds);
    chart->OpenSymbol(provider, ident, periodicity, interval);
    // Ticks read best as a line through their prices.
    if (periodicity == cpTicks && chart->MainChart())
        chart->MainChart()->SetStyle(csLineOnClose);
    workspace.AddWindow(chart.get());
    charts.push_back(std::move(chart));
}

// Every kind of market window on the data server's symbols: quotes, two
// depth windows with their trades, two times and sales of ticks, an option
// chain, leaders, headlines and a quote ticker, beside a tick chart.
void WriteMarketWorkspace(const std::string& file)
{
    TWorkspace workspace;
    std::vector<std::unique_ptr<TfrmChart>> charts;
    std::vector<std::unique_ptr<QWidget>> windows;
    auto add = [&](QWidget* window, const QRect& bounds) {
        window->setGeometry(bounds);
        workspace.AddWindow(window);
        windows.emplace_back(window);
    };
    AddChart(workspace, charts, QRect(0, 0, 340, 260), OnlineFeedProvider, LiveSymbol, cpTicks, 0);
    TSymbols symbols;
    for (const char* ident : {"ALPH", "BRVO", "CHRL", "DLTA", "ECHO", "FXTR", "GOLF", "HTLL", "INDG", "JLTT"})
        symbols.Add() = TSymbol{ident, OnlineFeedProvider};
    TQuotesFrame::Register();
    auto* quotes = new TTabSheetForm(nullptr, TQuotesFrame::staticMetaObject);
    quotes->AddSymbols(symbols);
    add(quotes, QRect(340, 0, 340, 260));
    int x = 0;
    for (const char* ident : {"BRVO", "DLTA"}) {
        TMarketBookForm* depth = TMarketBookForm::CreateForSymbol(nullptr, TSymbol{ident, OnlineFeedProvider});
        depth->btnTimeSale()->setChecked(true);
        add(depth, QRect(x, 260, 340, 250));
        x += 340;
    }
    THistoryParams ticks{};
    ticks.RangeKind = rkLastCount;
    ticks.Count = 50;
    for (const char* ident : {"CHRL", "ECHO"}) {
        add(TTimeSaleForm::CreateForRequest(nullptr, tzLocal, ticks, TSymbol{ident, OnlineFeedProvider}),
            QRect(x, 260, 240, 250));
        x += 240;
    }
    add(TOptionChainForm::CreateForSymbol(nullptr, TSymbol{LiveSymbol, OnlineFeedProvider}), QRect(0, 510, 500, 250));
    auto* leaders = new TGainerLoserForm;
    TGainLoseMarket market;
    market.Set("NAM", "North America");
    leaders->SetMarket(market);
    add(leaders, QRect(500, 510, 340, 250));
    add(new THeadLineForm, QRect(840, 510, 340, 250));
    auto* ticker = new TTickerScrollForm;
    ticker->AddSymbols(symbols);
    add(ticker, QRect(680, 0, 500, 60));
    workspace.SaveToFile(file);
}

int WriteFirstWorkspace(const std::string& sample)
{
    const std::string root = IncludeTrailingPathDelimiter(std::filesystem::absolute(sample).string());
    TSettingsStore local(HKEY_CURRENT_USER, LocalFeedKey);
    if (local.ReadString("MetaStock").empty() && local.ReadString("CSI").empty()) {
        local.WriteString("MetaStock", root + "MetaStock\r\n");
        local.WriteString("CSI", root + "CSI\r\n");
        std::fprintf(stderr, "The local feed reads %sMetaStock and %sCSI\n", root.c_str(), root.c_str());
    }
    const std::string folder = DataDir() + "Workspaces/";
    if (HasWorkspace(folder))
        return 0;
    ForceDirectories(folder);
    TWorkspace workspace;
    std::vector<std::unique_ptr<TfrmChart>> charts;
    AddChart(workspace, charts, QRect(0, 0, 500, 400), LocalFeedProvider,
             "MetaStock|" + root + "MetaStock|" + SampleSymbol, cpDaily, 0);
    const bool online = FileExists(ProgramDir() + "wydfeed.so");
    // With the online feed: live ticks of a data-server symbol, quotes of ten
    // of them, the market depth of one and its times and sales.
    std::vector<std::unique_ptr<QWidget>> market;
    if (online) {
        AddChart(workspace, charts, QRect(500, 0, 500, 400), OnlineFeedProvider, LiveSymbol, cpTicks, 0);
        TQuotesFrame::Register();
        auto quotes = std::make_unique<TTabSheetForm>(nullptr, TQuotesFrame::staticMetaObject);
        quotes->setGeometry(0, 400, 430, 290);
        TSymbols symbols;
        for (const char* ident : {"ALPH", "BRVO", "CHRL", "DLTA", "ECHO", "FXTR", "GOLF", "HTLL", "INDG", "JLTT"})
            symbols.Add() = TSymbol{ident, OnlineFeedProvider};
        quotes->AddSymbols(symbols);
        // In the order listed: an unsorted page, whose rows stay in place as prices come.
        static_cast<TQuotesFrame*>(quotes->Page(0))->TreeList()->header()->setSortIndicator(-1, Qt::AscendingOrder);
        workspace.AddWindow(quotes.get());
        market.push_back(std::move(quotes));
        std::unique_ptr<TMarketBookForm> depth(
            TMarketBookForm::CreateForSymbol(nullptr, TSymbol{"BRVO", OnlineFeedProvider}));
        depth->setGeometry(430, 400, 330, 290);
        workspace.AddWindow(depth.get());
        market.push_back(std::move(depth));
        THistoryParams ticks{};
        ticks.RangeKind = rkLastCount;
        ticks.Count = 50;
        std::unique_ptr<TTimeSaleForm> sales(
            TTimeSaleForm::CreateForRequest(nullptr, tzLocal, ticks, TSymbol{"CHRL", OnlineFeedProvider}));
        sales->setGeometry(760, 400, 240, 290);
        workspace.AddWindow(sales.get());
        market.push_back(std::move(sales));
    }
    const std::string file = folder + FirstWorkspaceName;
    workspace.SaveToFile(file);
    std::fprintf(stderr, "The first workspace %s shows %s of the sample data%s.\n", file.c_str(), "ORVA",
                 online ? " and live quotes, depth and trades from the data server" : "");
    std::printf("%s\n", file.c_str());
    // A test mode: two more workspaces, each with every kind of market
    // window (several of some) beside a tick chart, opened after the first,
    // so that the last of them is the active one.
    if (online && qEnvironmentVariable("HALVERN_FIRST_WORKSPACES") == "market") {
        for (const char* name : {"Market 1.hvw", "Market 2.hvw"}) {
            const std::string more = folder + name;
            WriteMarketWorkspace(more);
            std::printf("%s\n", more.c_str());
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const auto step = [](const std::string& word) {
        return word == "machine-key" || word == "online-login" || word == "sharing-server" || word == "workspace";
    };
    std::optional<QApplication> app;
    try {
        int i = 1;
        while (i < argc) {
            const std::string command = argv[i++];
            const bool argument = i < argc && !step(argv[i]);
            int status = 2;
            if (command == "machine-key") {
                status = WriteMachineKey(argument ? argv[i++] : "127.0.0.1");
            } else if (command == "online-login" && argument) {
                status = WriteOnlineLogin(argv[i++]);
            } else if (command == "sharing-server" && argument) {
                status = WriteSharingServer(argv[i++]);
            } else if (command == "workspace" && argument) {
                const char* sample = argv[i++];
                if (!app) {
                    qputenv("QT_QPA_PLATFORM", "offscreen");
                    app.emplace(argc, argv);
                }
                status = WriteFirstWorkspace(sample);
            }
            if (status == 2)
                break;
            if (status != 0 || i == argc)
                return status;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "first_run: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: first_run STEP [STEP]...; the steps, in the order given:\n"
                         "       machine-key [HOST]\n       online-login PORT\n       sharing-server HOST\n"
                         "       workspace SAMPLE-FOLDER\n");
    return 2;
}
