#include "localfeed/MainDataFeed.h"

#include "localfeed/core/LocalRequests.h"

#include "platform/CodePage.h"
#include "platform/Guid.h"
#include "platform/Numeric.h"
#include "platform/Paths.h"
#include "platform/Registry.h"

#include <cstring>

using namespace localfeed;

const TGUID TMainDataFeed::FeedIdent =
    MakeGUID(0xCD813205, 0x64CD, 0x45D1, 0xA7, 0x2A, 0x58, 0x9E, 0x40, 0x41, 0x18, 0x19);

namespace {

const char* const kFeedKey = "Software\\Vendor Data Feeds\\Local";
const char* const kMachineFeedsKey = "\\SOFTWARE\\Vendor Data Feeds\\";

template <size_t N> void PutText(char (&field)[N], const std::string& text)
{
    StringToFixedField(text, field, N);
}

// Calls a listener for one history answer; the identifier of every call is
// the symbol field of the requested identifier.
class TListenerSink : public ILocalHistorySink {
public:
    TListenerSink(IDataFeed* feed, IDataFeedListener* listener, const std::string& symbol)
        : FFeed(feed), FListener(listener), FSymbol(symbol)
    {
    }
    void Begin() override { FListener->BeginHistory(FFeed, FSymbol.c_str()); }
    void Bar(const TLocalBar& bar) override
    {
        THistoryData data;
        std::memset(&data, 0, sizeof data);
        data.DateTime = bar.DateTime;
        data.Open = bar.Open;
        data.High = bar.High;
        data.Low = bar.Low;
        data.Close = bar.Close;
        data.Volume = bar.Volume;
        data.OpenInterest = bar.OpenInterest;
        data.Periodicity = 1; // every bar, whatever the series
        FListener->ReceiveHistory(FFeed, FSymbol.c_str(), data);
    }
    void Finish() override
    {
        FListener->EndHistory(FFeed, FSymbol.c_str());
        FListener->HistoryCompleted(FFeed, FSymbol.c_str());
    }

private:
    IDataFeed* FFeed;
    IDataFeedListener* FListener;
    const std::string& FSymbol;
};

} // namespace

TMainDataFeed::TMainDataFeed(QObject* owner)
    : THalvernDataFeed(owner, FeedIdent), FSettingsStore(HKEY_CURRENT_USER, kFeedKey)
{
    setObjectName("MainDataFeed");
    SetCaption("Local");
    Options = dfHistory;
    HistoryPeriodicities = 0;
    FStorage.AutoSort = true;

    OnGetSymbolInfo = [this](THalvernDataFeed*, const std::string& ident, TSymbolInfo& info, bool& exists) {
        DoGetSymbolInfo(ident, info, exists);
    };
    OnRequestHistory = [this](THalvernDataFeed*, IDataFeedListener* listener, const std::string& ident,
                              const THistoryParams& params) { DoRequestHistory(listener, ident, params); };

    TRegistry common(HKEY_CURRENT_USER);
    std::string language = "English";
    if (common.OpenKey("\\Software\\Halvern\\2.0\\Common\\", true) && common.ValueExists("Current Language"))
        language = common.ReadString("Current Language");
    SetLanguage(language);
}

TMainDataFeed::~TMainDataFeed()
{
    std::lock_guard guard(FStorage.Guard());
    FStorage.Close();
}

void TMainDataFeed::SetLanguage(const std::string& name)
{
    if (FileExists(ProgramDir() + "Languages/" + name + ".sib"))
        FLanguage = name;
}

std::vector<std::string> TMainDataFeed::LoadFolders(const char* name) const
{
    std::vector<std::string> folders;
    const std::string text = FSettingsStore.ReadString(name);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            folders.push_back(line);
        pos = end + 1;
    }
    return folders;
}

void TMainDataFeed::SaveFolders(const char* name, const std::vector<std::string>& folders)
{
    std::string text;
    for (const std::string& f : folders) {
        CheckIdentFolder(f);
        text += f + "\r\n";
    }
    FSettingsStore.WriteString(name, text);
}

std::vector<std::string> TMainDataFeed::LoadMetaStockFolders() const { return LoadFolders("MetaStock"); }
std::vector<std::string> TMainDataFeed::LoadCSIFolders() const { return LoadFolders("CSI"); }
void TMainDataFeed::SaveMetaStockFolders(const std::vector<std::string>& folders) { SaveFolders("MetaStock", folders); }
void TMainDataFeed::SaveCSIFolders(const std::vector<std::string>& folders) { SaveFolders("CSI", folders); }

void TMainDataFeed::DoGetSymbolInfo(const std::string& ident, TSymbolInfo& info, bool& exists)
{
    std::memset(&info, 0, sizeof info);
    info.TimeZone = -1;
    info.PriceScale = 8;
    info.PointValue = 1.0;
    info.MinMove = 1.0;
    info.Session1Start = 1;
    info.Session1End = 1339;
    info.Session1Days = 127;
    info.Session2Days = 127;

    const TLocalIdent id = ParseLocalIdent(ident);
    TLocalSymbolInfo local;
    exists = GetLocalSymbolInfo(id, local);
    if (!exists)
        return;
    PutText(info.Ident, id.Symbol);
    PutText(info.Description, local.Description);
    info.HistoryAvailable = 1;
    info.HistoryPeriodicity = local.HistoryPeriodicity;
    info.HistoryInterval = local.HistoryInterval;
    info.TickHistory = local.TickHistory ? 1 : 0;
    info.HistoryFrom = local.HistoryFrom;
    info.HistoryTo = local.HistoryTo;
}

void TMainDataFeed::DoRequestHistory(IDataFeedListener* listener, const std::string& ident,
                                     const THistoryParams& params)
{
    const TLocalIdent id = ParseLocalIdent(ident);
    TLocalHistoryRange range;
    range.ByCount = params.RangeKind == 1;
    if (range.ByCount)
        range.Count = params.Count;
    else
        range.FromDate = params.Range.FromDate;
    TCallbackScope scope(*this);
    TListenerSink sink(this, listener, id.Symbol);
    SendLocalHistory(id, range, sink);
}

void TMainDataFeed::Install(const std::string& modulePath)
{
    {
        TRegistry reg(HKEY_LOCAL_MACHINE, raInstall);
        if (!reg.OpenKey(kMachineFeedsKey + GUIDToString(Ident()), true))
            throw ERegistryException("The feed key cannot be created");
        reg.WriteString("Source", modulePath);
        reg.WriteString("Name", Provider);
        reg.WriteString("Abbr", Abbr);
    }
    if (OnInstall)
        OnInstall(this);
}

void TMainDataFeed::UnInstall()
{
    if (OnUnInstall)
        OnUnInstall(this);
    TRegistry reg(HKEY_LOCAL_MACHINE, raInstall);
    const std::string key = kMachineFeedsKey + GUIDToString(Ident());
    if (reg.KeyExists(key) && !reg.DeleteKey(key))
        throw ERegistryException("The feed key cannot be deleted");
}
