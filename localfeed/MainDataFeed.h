#pragma once
// The data-feed module of the plug-in local: symbol information and history
// for the identifiers of MetaStock and CSI folders
// ("Format|Folder|Symbol|Periodicity|Interval"), answered synchronously on
// the caller's thread. It offers no ticks, quotes or news.
#include "feedkit/HalvernDataFeed.h"
#include "localfeed/core/MetaStockStorage.h"

#include "platform/SettingsStore.h"

#include <string>
#include <vector>

class TMainDataFeed : public THalvernDataFeed {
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

    localfeed::TMetaStockStorage FStorage;
    TSettingsStore FSettingsStore;
    std::string FLanguage = "English";
};
