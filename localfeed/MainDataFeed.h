#pragma once
// The data-feed module of the plug-in local: symbol information and history
// for the identifiers of MetaStock and CSI folders
// ("Format|Folder|Symbol|Periodicity|Interval"), answered synchronously on
// the caller's thread. It offers no ticks, quotes or news.
#include "feedkit/HalvernDataFeed.h"
#include "localfeed/storage/MetaStockStorage.h"
#include "localfeed/ui/LocalFeedServices.h"

#include "platform/SettingsStore.h"

#include <QPointer>

#include <mutex>
#include <string>
#include <vector>

// Lookup pages: 0 MetaStock folders, 1 CSI folders, 2 symbol collections.
class TMainDataFeed : public THalvernDataFeed, public localfeed::ILocalFeedServices {
    Q_OBJECT
public:
    // {CD813205-64CD-45D1-A72A-589E40411819}
    static const TGUID FeedIdent;

    explicit TMainDataFeed(QObject* owner = nullptr);
    ~TMainDataFeed() override;

    // The MetaStock storage that the lookup pages share; guarded for calls
    // from any thread (see TMetaStockStorage::Guard). Symbol information and
    // history read through storages of their own.
    localfeed::TMetaStockStorage& Storage() { return FStorage; }

    // The user-interface language: "Current Language" of the common key, else
    // "English".
    const std::string& Language() const { return FLanguage; }
    // Takes name when its language file exists in the host's "Languages" folder.
    void SetLanguage(const std::string& name);

    // The folder lists of the lookup pages, one folder per line. A folder
    // whose path holds "|" is refused with ELocalFeedError.
    std::vector<std::string> LoadMetaStockFolders() const;
    std::vector<std::string> LoadCSIFolders() const;
    void SaveMetaStockFolders(const std::vector<std::string>& folders);
    void SaveCSIFolders(const std::vector<std::string>& folders);

    // ILocalFeedServices
    std::vector<std::string> LoadFolders(localfeed::TLocalSymbolFormat format) const override;
    void SaveFolders(localfeed::TLocalSymbolFormat format, const std::vector<std::string>& folders) override;
    // "collect.dat" in the user's data folder.
    std::string CollectionFile() const override;

    // Self-registration in the machine-wide feed list: the key
    // HKEY_LOCAL_MACHINE "SOFTWARE\Vendor Data Feeds\{ident}" with "Source"
    // (modulePath), "Name" and "Abbr". Registry failures raise.
    void Install(const std::string& modulePath);
    void UnInstall();

private:
    void DoGetSymbolInfo(const std::string& ident, TSymbolInfo& info, bool& exists);
    void DoRequestHistory(IDataFeedListener* listener, const std::string& ident, const THistoryParams& params);
    std::vector<std::string> LoadFolders(const char* name) const;
    void SaveFolders(const char* name, const std::vector<std::string>& folders);
    void CreateLookupPage(QWidget* parent, ILookupListener* listener, int index, QWidget*& page);
    void GetLookupSymbols(int index, std::vector<std::string>& list);
    // The handle-table id of a lookup page's icon, made on first use.
    HICON LookupIconHandle(int index);

    localfeed::TMetaStockStorage FStorage;
    TSettingsStore FSettingsStore;
    std::string FLanguage = "English";
    // The latest page made for each lookup index; later calls go to it.
    QPointer<QWidget> FPages[3];
    std::mutex FIconLock;
    HICON FIconHandles[3] = {};
};
