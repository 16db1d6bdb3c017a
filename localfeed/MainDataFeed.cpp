/*
 * Connects the host's data-feed calls to the local readers. The constructor puts lambdas into the
 * base class's event hooks; these parse the identifier, pass the reading to the localfeed
 * functions and fill the host's records, while TListenerSink turns the bars of a history answer
 * into listener calls. The lookup pages are remembered in FPages, and their folder lists are kept
 * as text in the user's settings store. Install and UnInstall maintain the feed's machine-wide
 * key. The journal hook calls into this object, so the constructor sets it last and the destructor
 * takes it away first.
 */
#include "localfeed/MainDataFeed.h"

#include "feedkit/HistoryRecord.h"
#include "localfeed/storage/LocalJournal.h"
#include "localfeed/storage/LocalRequests.h"
#include "localfeed/ui/MetaStockForm.h"
#include "localfeed/ui/SymbolForm.h"

#include "platform/CodePage.h"
#include "platform/ExceptionHandler.h"
#include "platform/Guid.h"
#include "platform/HandleTable.h"
#include "platform/Numeric.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/Translator.h"

#include <QGuiApplication>
#include <QLayout>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <cstring>

const TGUID TMainDataFeed::FeedIdent =
    MakeGUID(0xCD813205, 0x64CD, 0x45D1, 0xA7, 0x2A, 0x58, 0x9E, 0x40, 0x41, 0x18, 0x19);

namespace {

const char* const kFeedKey = "Software\\Vendor Data Feeds\\Local";
// Ends in a backslash because the feed's identifier text is appended directly to it.
const char* const kMachineFeedsKey = "\\SOFTWARE\\Vendor Data Feeds\\";

// N is deduced from the array, so the length passed on is the field's own; a plain pointer does
// not compile here.
template <size_t N> void PutText(char (&field)[N], const std::string& text)
{
    StringToFixedField(text, field, N);
}

// Calls a listener for one history answer; the identifier of every call is
// the symbol field of the requested identifier.
class TListenerSink : public localfeed::ILocalHistorySink {
public:
    TListenerSink(IDataFeed* feed, IDataFeedListener* listener, const std::string& symbol)
        : FFeed(feed), FListener(listener), FSymbol(symbol)
    {
    }
    void Begin() override { FListener->BeginHistory(FFeed, FSymbol.c_str()); }
    void Bar(const localfeed::TLocalBar& bar) override
    {
        THistoryData data;
        ToHistoryData(bar, 1, 0, data); // periodicity 1 for every bar, whatever the series
        FListener->ReceiveHistory(FFeed, FSymbol.c_str(), data);
    }
    // EndHistory closes the bars before HistoryCompleted closes the request. SendLocalHistory also
    // calls this when reading fails after Begin, so the listener gets both calls before the
    // exception goes on.
    void Finish() override
    {
        FListener->EndHistory(FFeed, FSymbol.c_str());
        FListener->HistoryCompleted(FFeed, FSymbol.c_str());
    }

private:
    IDataFeed* FFeed;
    IDataFeedListener* FListener;
    // A reference, not a copy: the string must outlive the sink. DoRequestHistory meets this by
    // keeping the parsed identifier in a local declared before the sink.
    const std::string& FSymbol;
};

// The 16x16 icon of a lookup page: bars of a chart for the MetaStock (blue)
// and CSI (green) folders, lines of a list for the collections.
QIcon LookupIcon(int index)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(Qt::NoPen);
    if (index < 2) {
        p.setBrush(index == 0 ? QColor(40, 90, 200) : QColor(30, 150, 70));
        const int heights[] = {6, 11, 8, 14};
        // The bars stand on y = 15 and are 3 wide, at x = 1, 5, 9 and 13; the tallest, 14 high,
        // starts at y = 1.
        for (int i = 0; i < 4; ++i)
            p.drawRect(1 + i * 4, 15 - heights[i], 3, heights[i]);
    } else {
        p.setBrush(QColor(120, 90, 40));
        // The rows start at y = 2, 6, 10 and 14 and are 2 high, so the last one just fits the 16
        // pixels.
        for (int i = 0; i < 4; ++i) {
            p.drawRect(1, 2 + i * 4, 2, 2);
            p.drawRect(5, 2 + i * 4, 10, 2);
        }
    }
    return QIcon(pixmap);
}

} // namespace

TMainDataFeed::TMainDataFeed(QObject* owner)
    : THalvernDataFeed(owner, FeedIdent), FSettingsStore(HKEY_CURRENT_USER, kFeedKey)
{
    setObjectName("MainDataFeed");
    SetCaption("Local");
    Options = dfHistory | dfSinglePrices;
    HistoryPeriodicities = 0;
    FStorage.AutoSort = true;

    OnGetSymbolInfo = [this](THalvernDataFeed*, const std::string& ident, TSymbolInfo& info, bool& exists) {
        DoGetSymbolInfo(ident, info, exists);
    };
    OnRequestHistory = [this](THalvernDataFeed*, IDataFeedListener* listener, const std::string& ident,
                              const THistoryParams& params) { DoRequestHistory(listener, ident, params); };

    // This count, the captions below, FPages and FIconHandles share the size three. A further page
    // needs them all extended, together with the index checks.
    OnGetLookupCount = [](THalvernDataFeed*, int& count) { count = 3; };
    OnGetLookupParams = [this](THalvernDataFeed*, int index, TLookupParams& params) {
        static const char* const captions[] = {"MetaStock", "CSI", "String Collection"};
        // Cleared before the index is tested, so an index outside 0 to 2 answers an empty record
        // instead of whatever the host's memory held.
        std::memset(&params, 0, sizeof params);
        if (index < 0 || index >= 3)
            return;
        PutText(params.Caption, index == 2 ? Translate("LocalFeed", captions[index]) : captions[index]);
        params.Icon = LookupIconHandle(index);
    };
    OnCreateLookupHandle = [this](THalvernDataFeed*, QWidget* parent, ILookupListener* listener, int index,
                                  QWidget*& page) { CreateLookupPage(parent, listener, index, page); };
    // Only the slot that holds this very page is cleared. If a newer page has been made for the
    // same index, destroying the older one leaves the newer one in use.
    OnDestroyLookup = [this](THalvernDataFeed*, QWidget* page) {
        for (auto& p : FPages)
            if (p == page)
                p = nullptr;
        delete page;
    };
    // Concerns the two folder pages; index 2 is ignored. A page not yet made or already destroyed
    // gives a null cast, and nothing happens.
    OnActivateLookup = [this](THalvernDataFeed*, int index, TSymbolCategories) {
        if (index >= 0 && index < 2)
            if (auto* page = qobject_cast<localfeed::TMetaStockForm*>(FPages[index].data()))
                page->ActivatePage();
    };
    OnGetLookupSymbols = [this](THalvernDataFeed*, int index, std::vector<std::string>& list) {
        GetLookupSymbols(index, list);
    };

    TRegistry common(HKEY_CURRENT_USER);
    // Stands when the key or the value is absent; SetLanguage may still turn the name down.
    std::string language = "English";
    if (common.OpenKey("\\Software\\Halvern\\2.0\\Common\\", true) && common.ValueExists("Current Language"))
        language = common.ReadString("Current Language");
    SetLanguage(language);

    // Notes of damage the reading worked around go to the hosts' journals.
    localfeed::SetLocalJournal([this](const std::string& text) { HostsAddJournalMessage(text); });
}

TMainDataFeed::~TMainDataFeed()
{
    // Returns once no note is on its way to the hosts through this feed.
    localfeed::SetLocalJournal({});
    for (THandle handle : FIconHandles)
        ReleaseHandle(handle);
    // Closing under the guard waits for a thread that is still working with the shared storage.
    // The guard is released at the end of this body, before FStorage itself is destroyed.
    std::lock_guard guard(FStorage.Guard());
    FStorage.Close();
}

// The index must be 0 to 2; the OnGetLookupParams hook checks it before calling.
HICON TMainDataFeed::LookupIconHandle(int index)
{
    // Pixmaps need the host's GUI application; without one there is no icon.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 0;
    // Held over both test and creation, so two threads asking at once get one handle between them.
    // The destructor releases the handles.
    std::lock_guard lock(FIconLock);
    if (!FIconHandles[index])
        FIconHandles[index] = AllocValueHandle(QVariant::fromValue(LookupIcon(index)));
    return FIconHandles[index];
}

void TMainDataFeed::SetLanguage(const std::string& name)
{
    TLanguageDispatcher& languages = TLanguageDispatcher::Instance();
    // The name is checked before it becomes part of a path. A refused name changes neither the
    // dispatcher nor FLanguage.
    if (!ValidLanguageName(name) || !FileExists(languages.LanguageFolder() + name + LanguageFileExt))
        return;
    try {
        // The dispatcher is the program's: the host has it in this language
        // already unless the plug-in is used on its own.
        if (languages.LanguageName() != name)
            languages.SetLanguage(name);
        // Assigned after the dispatcher has taken the language, so an exception leaves the earlier
        // name in place.
        FLanguage = name;
    } catch (...) {
        HandleException(std::current_exception()); // a damaged file: the texts stay as they are
    }
}

std::vector<std::string> TMainDataFeed::LoadFolders(const char* name) const
{
    std::vector<std::string> folders = localfeed::TextLines(FSettingsStore.ReadString(name));
    // Empty lines are dropped so that none of them turns into a folder with an empty path.
    folders.erase(std::remove(folders.begin(), folders.end(), std::string()), folders.end());
    return folders;
}

// Checks the folders while building the text and writes once at the end. A refused folder raises
// before the write, so the stored list stays as it was; an empty list stores an empty text.
void TMainDataFeed::SaveFolders(const char* name, const std::vector<std::string>& folders)
{
    std::string text;
    for (const std::string& f : folders) {
        localfeed::CheckIdentFolder(f);
        text += f + "\r\n";
    }
    FSettingsStore.WriteString(name, text);
}

std::vector<std::string> TMainDataFeed::LoadMetaStockFolders() const
{
    return LoadFolders("MetaStock");
}
std::vector<std::string> TMainDataFeed::LoadCSIFolders() const
{
    return LoadFolders("CSI");
}
void TMainDataFeed::SaveMetaStockFolders(const std::vector<std::string>& folders)
{
    SaveFolders("MetaStock", folders);
}
void TMainDataFeed::SaveCSIFolders(const std::vector<std::string>& folders)
{
    SaveFolders("CSI", folders);
}

std::vector<std::string> TMainDataFeed::LoadFolders(localfeed::TLocalSymbolFormat format) const
{
    // A format other than lsfCSI uses the MetaStock list; SaveFolders makes the same choice, so
    // both reach the same value.
    return format == localfeed::lsfCSI ? LoadCSIFolders() : LoadMetaStockFolders();
}

void TMainDataFeed::SaveFolders(localfeed::TLocalSymbolFormat format, const std::vector<std::string>& folders)
{
    if (format == localfeed::lsfCSI)
        SaveCSIFolders(folders);
    else
        SaveMetaStockFolders(folders);
}

std::string TMainDataFeed::CollectionFile() const
{
    return localfeed::TLocalCollections::DefaultFileName();
}

// An index outside 0 to 2 leaves page untouched, so the caller's initial value is what the host
// sees.
void TMainDataFeed::CreateLookupPage(QWidget* parent, ILookupListener* listener, int index, QWidget*& page)
{
    if (index < 0 || index > 2)
        return;
    if (index == 2)
        page = new localfeed::TSymbolForm(parent, *this, listener);
    else
        page = new localfeed::TMetaStockForm(parent, *this, index == 1, listener);
    if (parent && parent->layout())
        parent->layout()->addWidget(page);
    if (index < 2)
        page->setVisible(true);
    // An earlier page for this index is only forgotten here, not deleted; it lives until
    // OnDestroyLookup or its Qt parent deletes it.
    FPages[index] = page;
}

void TMainDataFeed::GetLookupSymbols(int index, std::vector<std::string>& list)
{
    if (index < 0 || index > 2 || !FPages[index])
        return;
    std::vector<std::string> idents;
    if (auto* folders = qobject_cast<localfeed::TMetaStockForm*>(FPages[index].data()))
        idents = folders->GetSelectedIdents();
    else if (auto* collections = qobject_cast<localfeed::TSymbolForm*>(FPages[index].data()))
        idents = collections->GetSelectedIdents();
    // Appended, so entries already in the caller's list stay.
    list.insert(list.end(), idents.begin(), idents.end());
}

void TMainDataFeed::DoGetSymbolInfo(const std::string& ident, TSymbolInfo& info, bool& exists)
{
    // The defaults are written before the identifier is parsed. Parsing raises on a malformed
    // identifier, and an unknown symbol returns early; in both cases the record holds these
    // defaults.
    std::memset(&info, 0, sizeof info);
    info.TimeZone = -1;
    info.PriceScale = 8;
    info.PointValue = 1.0;
    info.MinMove = 1.0;
    info.Session1Start = 1;
    info.Session1End = 1339;
    info.Session1Days = 127;
    info.Session2Days = 127;

    const localfeed::TLocalIdent id = localfeed::ParseLocalIdent(ident);
    localfeed::TLocalSymbolInfo local;
    exists = localfeed::GetLocalSymbolInfo(id, local);
    if (!exists)
        return;
    // The symbol field alone, not the full identifier, which matches the name TListenerSink uses
    // in its calls.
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
    const localfeed::TLocalIdent id = localfeed::ParseLocalIdent(ident);
    localfeed::TLocalHistoryRange range;
    // Kind 1 asks for a number of latest bars. Other kinds pass on just the start date, so no end
    // date reaches the reader.
    range.ByCount = params.RangeKind == 1;
    if (range.ByCount)
        range.Count = params.Count;
    else
        range.FromDate = params.Range.FromDate;
    TCallbackScope scope(*this);
    TListenerSink sink(this, listener, id.Symbol);
    localfeed::SendLocalHistory(id, range, sink);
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
    // Reverse of Install: the handler runs while the feed's key still exists.
    if (OnUnInstall)
        OnUnInstall(this);
    TRegistry reg(HKEY_LOCAL_MACHINE, raInstall);
    const std::string key = kMachineFeedsKey + GUIDToString(Ident());
    // A key that is already gone counts as removed; an exception is raised only when an existing
    // key cannot be deleted.
    if (reg.KeyExists(key) && !reg.DeleteKey(key))
        throw ERegistryException("The feed key cannot be deleted");
}
