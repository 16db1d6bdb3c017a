/*
 * Lets a caller use one feed through the wider interface by passing each call straight on. The
 * object holds two references and no other state: no locks, no lists of listeners and no checks of
 * its own. Return values, filled records and exceptions are therefore those of the feed, and a
 * call runs on the caller's thread until the feed returns. The feed gets the same listener pointer
 * whichever interface was used, so nothing has to be kept in step between the two.
 */
#pragma once
// The online feed's second data-feed interface. The module derives from the
// kit, which implements IDataFeed; this object answers IDataFeed2 for it:
// the methods the two interfaces share go to the module unchanged, and the
// four additions to the module's own handlers. The module owns it and hands
// it out from its capability query.
#include "core/contract/DataFeedIntf.h"

// A declaration is enough for the reference kept here. The four methods that call into the module
// are defined in the source file, which includes its full header.
class TMainOnlineDataFeed;

// Each pure virtual method of the interface needs an override here. When the interface gains one,
// this class cannot be created until the method is forwarded too.
class TOnlineDataFeed2 final : public IDataFeed2 {
public:
    // Only binds the references and calls nothing on them, so the module can create this object
    // while it is still being constructed itself. Both must outlive it.
    TOnlineDataFeed2(TMainOnlineDataFeed& module, IDataFeed& feed) : M(module), F(feed) {}
    ~TOnlineDataFeed2() = default;

    // Only the query for IDataFeed2 ends here. For another interface the caller gets the feed's
    // answer, which is not a pointer to this object.
    HRESULT QueryInterface(const TGUID& iid, void** obj) override;
    // The value -1 is the customary answer of a COM object that is not counted. AddRef does not
    // prolong its life and Release does not end it, so a pointer to it must not be used after its
    // owner has destroyed it.
    int32_t AddRef() override { return -1; }
    int32_t Release() override { return -1; }

    // ---- IDataFeed2
    void RequestFundamental(IDataFeedListener2* listener, const char* ident) override;
    void RequestNewsgroupObjects(IDataFeedListener2* listener) override;
    void RequestNewsgroupContent(IDataFeedListener2* listener, const TGUID& newsgroup) override;
    // Takes the plain listener, as RequestHistory does, and not the IDataFeedListener2 of the
    // other three additions. The request goes to M, while CancelHistories goes to F with the same
    // listener pointer.
    bool RequestHistoryPartially(IDataFeedListener* listener, const char* ident, const THistoryParams& params) override;

    // ---- IDataFeed, as the module answers it
    void AddHost(IDataFeedHost* host) override { F.AddHost(host); }
    TGUID GetIdent() override { return F.GetIdent(); }
    bool BrowseProperties() override { return F.BrowseProperties(); }
    // The page is made by the feed with the caller's parent and listener. No note of it is kept
    // here.
    QWidget* CreateLookupHandle(QWidget* parent, ILookupListener* listener, int32_t index) override
    {
        return F.CreateLookupHandle(parent, listener, index);
    }
    // Has to reach the same feed that made the page in CreateLookupHandle, since only the feed can
    // know it.
    bool DestroyLookup(QWidget* page) override { return F.DestroyLookup(page); }
    bool GetActive() override { return F.GetActive(); }
    // The feed calls proc directly and hands it the caller's data pointer untouched.
    bool EnumExchanges(TEnumTextProc proc, void* data) override { return F.EnumExchanges(proc, data); }
    int32_t GetLookupCount() override { return F.GetLookupCount(); }
    // The index is not checked here; what happens outside the range of GetLookupCount is up to the
    // feed.
    void GetLookupParams(int32_t index, TLookupParams& result) override { F.GetLookupParams(index, result); }
    bool EnumLookupSymbols(int32_t index, TEnumTextProc proc, void* data) override
    {
        return F.EnumLookupSymbols(index, proc, data);
    }
    bool GetMarketInfo(const char* market, TMarketInfo& info) override { return F.GetMarketInfo(market, info); }
    // The text is not copied, so the pointer stays valid for as long as the feed keeps it.
    const char* GetCaption() override { return F.GetCaption(); }
    void GetDescription(TDataFeedDescription& desc, int32_t size) override { F.GetDescription(desc, size); }
    TDataFeedStatus GetStatus() override { return F.GetStatus(); }
    bool GetSymbolInfo(const char* ident, TSymbolInfo& info) override { return F.GetSymbolInfo(ident, info); }
    void Activate(IHalvernApplication* app) override { F.Activate(app); }
    void ActivateLookup(int32_t index, TSymbolCategories categories) override { F.ActivateLookup(index, categories); }
    // Not counted here: each call is passed on singly, so the feed sees those made through either
    // interface as one sequence.
    void BeginUpdates() override { F.BeginUpdates(); }
    void Deactivate() override { F.Deactivate(); }
    void EndUpdates() override { F.EndUpdates(); }
    void SetParamBlock(const TParamBlock& block) override { F.SetParamBlock(block); }
    void GetRegisterInfo(TRegistrationInfo& result) override { F.GetRegisterInfo(result); }
    // This object remembers no listeners and has nothing of its own to drop.
    void UnregisterListener(IDataFeedListener* listener) override { F.UnregisterListener(listener); }
    bool CancelHistories(IDataFeedListener* listener) override { return F.CancelHistories(listener); }
    // The reserved methods are forwarded like the rest, so that they give the same answer through
    // both interfaces.
    bool Reserved27(IDataFeedListener* listener, int32_t value) override { return F.Reserved27(listener, value); }
    bool Reserved28(IDataFeedListener* listener, int32_t value1, int32_t value2) override
    {
        return F.Reserved28(listener, value1, value2);
    }
    bool CancelRates(IDataFeedListener* listener) override { return F.CancelRates(listener); }
    bool CancelTick(IDataFeedListener* listener, const char* ident) override { return F.CancelTick(listener, ident); }
    bool CancelTicks(IDataFeedListener* listener) override { return F.CancelTicks(listener); }
    bool CancelBidAsk(IDataFeedListener* listener, const char* ident) override
    {
        return F.CancelBidAsk(listener, ident);
    }
    bool CancelBidAsks(IDataFeedListener* listener) override { return F.CancelBidAsks(listener); }
    bool RequestSymbolNews(IDataFeedListener* listener, const char* ident) override
    {
        return F.RequestSymbolNews(listener, ident);
    }
    bool RequestHistory(IDataFeedListener* listener, const char* ident, const THistoryParams& params) override
    {
        return F.RequestHistory(listener, ident, params);
    }
    bool RequestRate(IDataFeedListener* listener, const char* source, const char* dest) override
    {
        return F.RequestRate(listener, source, dest);
    }
    bool RequestTick(IDataFeedListener* listener, const char* ident) override { return F.RequestTick(listener, ident); }
    bool RequestBidAsk(IDataFeedListener* listener, const char* ident) override
    {
        return F.RequestBidAsk(listener, ident);
    }
    // The parameters come by value, so nothing the feed does to them reaches the caller.
    bool RequestNews(IDataFeedListener* listener, TNewsParams params) override
    {
        return F.RequestNews(listener, params);
    }
    bool CancelNews(IDataFeedListener* listener) override { return F.CancelNews(listener); }
    bool RequestNewsgroups(IDataFeedListener* listener) override { return F.RequestNewsgroups(listener); }
    bool RequestNewsBody(IDataFeedListener* listener, const TGUID& ident) override
    {
        return F.RequestNewsBody(listener, ident);
    }
    bool RequestSymbolInfo(IDataFeedListener* listener, const char* ident) override
    {
        return F.RequestSymbolInfo(listener, ident);
    }
    bool RequestNewsHistory(IDataFeedListener* listener, TDateTime firstDateTime) override
    {
        return F.RequestNewsHistory(listener, firstDateTime);
    }
    int32_t GetParamCount() override { return F.GetParamCount(); }
    // The pointer is the feed's own and no reference is added on the way.
    IInternalParam* GetParam(int32_t index) override { return F.GetParam(index); }
    int32_t GetVerbCount() override { return F.GetVerbCount(); }
    void GetVerb(int32_t index, TDataFeedVerbInfo& verb) override { F.GetVerb(index, verb); }
    void ExecuteVerb(int32_t index) override { F.ExecuteVerb(index); }
    uint16_t GetLeadersCategoriesCount(IDataFeedListener* listener) override
    {
        return F.GetLeadersCategoriesCount(listener);
    }
    // The reference to an array fixes the size at 256 characters at compile time. That is why no
    // length is passed, unlike in GetMarket.
    void GetLeadersCategoryDescription(IDataFeedListener* listener, uint16_t category, char (&result)[256]) override
    {
        F.GetLeadersCategoryDescription(listener, category, result);
    }
    bool CancelLeaders(IDataFeedListener* listener, const char* market, uint16_t category) override
    {
        return F.CancelLeaders(listener, market, category);
    }
    bool CancelAllLeaders(IDataFeedListener* listener) override { return F.CancelAllLeaders(listener); }
    void GetLeaders(IDataFeedListener* listener, const char* market, uint16_t category) override
    {
        F.GetLeaders(listener, market, category);
    }
    bool RequestLeaders(IDataFeedListener* listener, const char* market, uint16_t category) override
    {
        return F.RequestLeaders(listener, market, category);
    }
    void RequestSymbolList(IDataFeedListener* listener, const char* exchange, TSymbolCategories categories) override
    {
        F.RequestSymbolList(listener, exchange, categories);
    }
    // The feed writes the symbol straight into the caller's buffer. bufSize is the only limit it
    // is told, so the two must be passed on together.
    bool CreateFuture(IDataFeedListener* listener, const char* root, int32_t month, int32_t year, const char* market,
                      char* symbolBuf, int32_t bufSize) override
    {
        return F.CreateFuture(listener, root, month, year, market, symbolBuf, bufSize);
    }
    bool RequestSnapshot(IDataFeedListener* listener, const char* ident) override
    {
        return F.RequestSnapshot(listener, ident);
    }
    bool Reserved59(int32_t value1, int32_t value2, int32_t value3) override
    {
        return F.Reserved59(value1, value2, value3);
    }
    bool CreateOption(IDataFeedListener* listener, const char* root, int32_t month, int32_t year,
                      TOptionType optionType, double strikePrice, const char* market, char* symbolBuf,
                      int32_t bufSize) override
    {
        return F.CreateOption(listener, root, month, year, optionType, strikePrice, market, symbolBuf, bufSize);
    }
    int32_t GetMarketCount() override { return F.GetMarketCount(); }
    void GetMarket(int32_t index, char* buffer, int32_t bufSize) override { F.GetMarket(index, buffer, bufSize); }
    bool RequestOptionChain(IDataFeedListener* listener, const char* ident) override
    {
        return F.RequestOptionChain(listener, ident);
    }
    bool RequestFutureChain(IDataFeedListener* listener, const char* ident) override
    {
        return F.RequestFutureChain(listener, ident);
    }
    bool RequestSymbolChain(IDataFeedListener* listener, const char* ident) override
    {
        return F.RequestSymbolChain(listener, ident);
    }
    bool RequestMarkets(IDataFeedListener* listener) override { return F.RequestMarkets(listener); }
    bool RequestLeadersCategories(IDataFeedListener* listener) override { return F.RequestLeadersCategories(listener); }
    void RemoveHost(IDataFeedHost* host) override { F.RemoveHost(host); }
    void RequestUserInfo(IDataFeedListener* listener) override { F.RequestUserInfo(listener); }
    // The parameters go by reference and are not const, so changes the feed makes to them are seen
    // by the caller. A copy made here would lose them.
    bool RequestLookupSymbols(IDataFeedListener* listener, TLookupSymbolParams& params) override
    {
        return F.RequestLookupSymbols(listener, params);
    }
    void Reserved71(int32_t value) override { F.Reserved71(value); }
    void ShowAbout() override { F.ShowAbout(); }

private:
    // Needed beside F because the handlers of the four additions are called on the module's own
    // type.
    TMainOnlineDataFeed& M;
    // Calls through this reference are virtual, so a method the module overrides runs in the
    // module's form and not the kit's.
    IDataFeed& F;
};
