/*
 * Fixes the binary boundary across which a host and separately built modules call each other
 * purely through tables of virtual methods. A module's exports hand out a feed or a plug-in
 * object; the host then registers itself with the feed and passes listeners along with its
 * requests. Most results travel back as later calls on the listener, matched to a request by what
 * they carry, such as a symbol text or a GUID, since the methods use no request number. Newer
 * abilities sit in derived interfaces found by QueryInterface, so older modules keep working. Slot
 * order, parameter types and record layouts therefore have to agree on both sides.
 */
#pragma once
// The interfaces between the host and its plug-ins. Each is an abstract class
// whose virtual methods take their table slots in declaration order after
// QueryInterface, AddRef and Release (slot numbers are noted; the first own
// method is slot 3). Reference counting does nothing: a feed lives from its
// module's load to Finalize, a listener cancels and unregisters before its
// owner frees it. Texts cross as zero-terminated 8-bit text valid only during
// the call, records by reference valid only during the call; a receiver that
// keeps either copies it. A buffer that a method fills comes with its size,
// and the text written is cut to it and always terminated.
#include "base/InternalParam.h"
#include "core/contract/ComTypes.h"
#include "core/contract/DataFeedTypes.h"

// Declarations are enough here because these types cross only as pointers. QWidget in particular
// stays incomplete, so a module without lookup pages can include this header without Qt's.
class QWidget;
class IDataFeed;
class IDataFeed2;
class IDataFeedHost;
class IDataFeedListener;
class IDataFeedListener2;
class IHalvernApplication;
class ILookupListener;

// Called once per line by the enumerating methods.
using TEnumTextProc = void (*)(void* data, const char* text);

// The 516 bytes of arguments of the listener's reserved slot 8.
struct TListenerReserved8 {
    // An array of bytes has alignment 1, so the struct is exactly 516 bytes without padding.
    // Giving it typed members could change its size or alignment, and with that what both sides
    // read at the reference.
    uint8_t Data[516];
};

// The order of the methods is the contract: a compiled caller holds only a slot number. With
// 8-byte pointers slot 3 lies 24 bytes into the table, and a method inserted before it would push
// it to 32, so old callers would run the wrong function. A new method belongs in a derived
// interface with its own IID, as IDataFeed2 does it.
class IDataFeed : public IInterface {
public:
    // Differs from the IID of IDataFeedListener only in the last byte, 0xFC here and 0xFB there,
    // so a comparison has to cover all 16 bytes.
    static constexpr TGUID IID = MakeGUID(0xD5118B01, 0xB0F9, 0x440C, 0x9F, 0x73, 0x60, 0x58, 0xA2, 0x6F, 0xCB, 0xFC);

    // Paired with RemoveHost in slot 68. Since reference counting does nothing, registering does
    // not keep the host alive: it has to remove itself before it is freed.
    virtual void AddHost(IDataFeedHost* host) = 0; // 3
    virtual TGUID GetIdent() = 0;                  // 4
    virtual bool BrowseProperties() = 0;           // 5
    // Creates lookup page index inside parent and returns it (nullptr: none).
    virtual QWidget* CreateLookupHandle(QWidget* parent, ILookupListener* listener, int32_t index) = 0; // 6
    virtual bool DestroyLookup(QWidget* page) = 0;                                                      // 7
    virtual bool GetActive() = 0;                                                                       // 8
    // A TEnumTextProc is a plain function pointer, so a lambda with captures does not convert to
    // it. Whatever the callback needs, such as the list to fill, goes through data, which the
    // caller casts back to its own type.
    virtual bool EnumExchanges(TEnumTextProc proc, void* data) = 0;                                     // 9
    // The lookup methods in slots 6, 11, 12 and 19 name a page by index. The index is signed, so
    // an implementation has to reject negative values as well as those past the count.
    virtual int32_t GetLookupCount() = 0;                                                               // 10
    virtual void GetLookupParams(int32_t index, TLookupParams& result) = 0;                             // 11
    virtual bool EnumLookupSymbols(int32_t index, TEnumTextProc proc, void* data) = 0;                  // 12
    virtual bool GetMarketInfo(const char* market, TMarketInfo& info) = 0;                              // 13
    // The caller reads the text after the method has returned, so the pointer has to lead to
    // storage that outlives the call, such as a literal or a member. The buffer of a local string
    // would already be gone.
    virtual const char* GetCaption() = 0;                                                               // 14
    // size: bytes of the caller's record (sizeof TDataFeedDescription or more).
    virtual void GetDescription(TDataFeedDescription& desc, int32_t size) = 0;    // 15
    virtual TDataFeedStatus GetStatus() = 0;                                      // 16
    // Answers directly in info, so it takes no listener; RequestSymbolInfo in slot 43 is the form
    // whose answer comes later through ReceiveSymbolInfo.
    virtual bool GetSymbolInfo(const char* ident, TSymbolInfo& info) = 0;         // 17
    // Ended by Deactivate in slot 21. A feed that keeps app for later calls holds a plain pointer,
    // as AddRef does not extend its life.
    virtual void Activate(IHalvernApplication* app) = 0;                          // 18
    virtual void ActivateLookup(int32_t index, TSymbolCategories categories) = 0; // 19
    // Opens a bracket that EndUpdates closes. Deactivate stands between the two in the table, and
    // moving it to group the pair would change the slots of both.
    virtual void BeginUpdates() = 0;                                              // 20
    virtual void Deactivate() = 0;                                                // 21
    virtual void EndUpdates() = 0;                                                // 22
    virtual void SetParamBlock(const TParamBlock& block) = 0;                     // 23
    virtual void GetRegisterInfo(TRegistrationInfo& result) = 0;                  // 24
    // Removes the listener from every pending request; once it returns, no
    // callback to the listener is running or will start.
    virtual void UnregisterListener(IDataFeedListener* listener) = 0;                                              // 25
    // Without an ident it covers the listener's history requests for all symbols at once; this
    // interface has no cancel for a single symbol's history, while ticks and quotes have both
    // forms.
    virtual bool CancelHistories(IDataFeedListener* listener) = 0;                                                 // 26
    // Keeps its place in the table even when a feed does nothing with it: without it CancelRates
    // would slide from slot 29 to 28, and everything after it by one as well.
    virtual bool Reserved27(IDataFeedListener* listener, int32_t value) = 0;                                       // 27
    virtual bool Reserved28(IDataFeedListener* listener, int32_t value1, int32_t value2) = 0;                      // 28
    virtual bool CancelRates(IDataFeedListener* listener) = 0;                                                     // 29
    virtual bool CancelTick(IDataFeedListener* listener, const char* ident) = 0;                                   // 30
    virtual bool CancelTicks(IDataFeedListener* listener) = 0;                                                     // 31
    virtual bool CancelBidAsk(IDataFeedListener* listener, const char* ident) = 0;                                 // 32
    virtual bool CancelBidAsks(IDataFeedListener* listener) = 0;                                                   // 33
    virtual bool RequestSymbolNews(IDataFeedListener* listener, const char* ident) = 0;                            // 34
    // The answer reaches the listener through BeginHistory, ReceiveHistory, EndHistory and
    // HistoryCompleted, which name the symbol but not params. Two requests for one symbol with
    // different params cannot be told apart by those arguments.
    virtual bool RequestHistory(IDataFeedListener* listener, const char* ident, const THistoryParams& params) = 0; // 35
    // A rate is identified by the ordered pair: ReceiveRate brings both source and dest back, so a
    // listener waiting for several rates has to match the two texts and not just one.
    virtual bool RequestRate(IDataFeedListener* listener, const char* source, const char* dest) = 0;               // 36
    virtual bool RequestTick(IDataFeedListener* listener, const char* ident) = 0;                                  // 37
    virtual bool RequestBidAsk(IDataFeedListener* listener, const char* ident) = 0;                                // 38
    // The parameters cross by value here but by const reference in RequestHistory. Switching
    // either form changes the calling convention without any error at load time.
    virtual bool RequestNews(IDataFeedListener* listener, TNewsParams params) = 0;                                 // 39
    virtual bool CancelNews(IDataFeedListener* listener) = 0;                                                      // 40
    virtual bool RequestNewsgroups(IDataFeedListener* listener) = 0;                                               // 41
    // ReceiveNews delivers only a header with a GUID; passing that GUID here fetches the text,
    // which ReceiveNewsBody returns under the same GUID.
    virtual bool RequestNewsBody(IDataFeedListener* listener, const TGUID& ident) = 0;                             // 42
    virtual bool RequestSymbolInfo(IDataFeedListener* listener, const char* ident) = 0;                            // 43
    // The items arrive through ReceiveNewsHistory between BeginNewsHistory and EndNewsHistory,
    // separate from the live ReceiveNews. The bracket calls carry nothing but the feed, so
    // overlapping requests by one listener cannot be told apart.
    virtual bool RequestNewsHistory(IDataFeedListener* listener, TDateTime firstDateTime) = 0;                     // 44
    virtual int32_t GetParamCount() = 0;                                                                           // 45
    virtual IInternalParam* GetParam(int32_t index) = 0;                                                           // 46
    // Verbs are known by index alone, so the list has to keep its order between GetVerb and
    // ExecuteVerb; otherwise a user who picks one entry would run another.
    virtual int32_t GetVerbCount() = 0;                                                                            // 47
    virtual void GetVerb(int32_t index, TDataFeedVerbInfo& verb) = 0;                                              // 48
    virtual void ExecuteVerb(int32_t index) = 0;                                                                   // 49
    virtual uint16_t GetLeadersCategoriesCount(IDataFeedListener* listener) = 0;                                   // 50
    // Writes at most 255 characters and a terminating zero.
    virtual void GetLeadersCategoryDescription(IDataFeedListener* listener, uint16_t category,
                                               char (&result)[256]) = 0;                                 // 51
    // A leaders request is identified by listener, market and category together, so cancelling one
    // category leaves the same market's others in place. CancelAllLeaders drops them by listener
    // alone.
    virtual bool CancelLeaders(IDataFeedListener* listener, const char* market, uint16_t category) = 0;  // 52
    virtual bool CancelAllLeaders(IDataFeedListener* listener) = 0;                                      // 53
    // Takes the same arguments as RequestLeaders but returns nothing, so a caller learns of a
    // refusal only from the other one. ReceiveLeaders repeats market and category, not which
    // method asked.
    virtual void GetLeaders(IDataFeedListener* listener, const char* market, uint16_t category) = 0;     // 54
    virtual bool RequestLeaders(IDataFeedListener* listener, const char* market, uint16_t category) = 0; // 55
    // ReceiveSymbolList has neither exchange nor categories among its arguments, so a listener
    // that needs to know which request is answered should have one pending at a time.
    virtual void RequestSymbolList(IDataFeedListener* listener, const char* exchange,
                                   TSymbolCategories categories) = 0; // 56
    // The composed symbol is written to symbolBuf during the call. With a bufSize of 8 at most 7
    // characters fit before the zero, and a symbol cut that way may name a different contract, so
    // the buffer needs room for the longest one.
    virtual bool CreateFuture(IDataFeedListener* listener, const char* root, int32_t month, int32_t year,
                              const char* market, char* symbolBuf, int32_t bufSize) = 0; // 57
    virtual bool RequestSnapshot(IDataFeedListener* listener, const char* ident) = 0;    // 58
    virtual bool Reserved59(int32_t value1, int32_t value2, int32_t value3) = 0;         // 59
    // CreateFuture with two more parts, the option type and the strike. The strike is a double, so
    // the feed has to format it into the symbol itself, and the same limit on symbolBuf applies.
    virtual bool CreateOption(IDataFeedListener* listener, const char* root, int32_t month, int32_t year,
                              TOptionType optionType, double strikePrice, const char* market, char* symbolBuf,
                              int32_t bufSize) = 0;                                                  // 60
    // Together with GetMarket this reads the markets one at a time and at once; RequestMarkets
    // delivers them later as a single text through ReceiveMarkets.
    virtual int32_t GetMarketCount() = 0;                                                            // 61
    virtual void GetMarket(int32_t index, char* buffer, int32_t bufSize) = 0;                        // 62
    // The three chain requests answer in different forms: ReceiveOptionChain gets an array of
    // symbol records, while ReceiveFutureChain and ReceiveSymbolChain get one text.
    virtual bool RequestOptionChain(IDataFeedListener* listener, const char* ident) = 0;             // 63
    virtual bool RequestFutureChain(IDataFeedListener* listener, const char* ident) = 0;             // 64
    virtual bool RequestSymbolChain(IDataFeedListener* listener, const char* ident) = 0;             // 65
    virtual bool RequestMarkets(IDataFeedListener* listener) = 0;                                    // 66
    virtual bool RequestLeadersCategories(IDataFeedListener* listener) = 0;                          // 67
    virtual void RemoveHost(IDataFeedHost* host) = 0;                                                // 68
    virtual void RequestUserInfo(IDataFeedListener* listener) = 0;                                   // 69
    // params is a reference without const, so the feed may write to the caller's record. A caller
    // that uses it again should not assume that it still holds what was passed.
    virtual bool RequestLookupSymbols(IDataFeedListener* listener, TLookupSymbolParams& params) = 0; // 70
    virtual void Reserved71(int32_t value) = 0;                                                      // 71
    virtual void ShowAbout() = 0;                                                                    // 72

protected:
    // Protected, so the other side cannot delete a feed through this pointer, which might free
    // memory with the wrong module's allocator. It is not virtual on purpose of the layout: a
    // virtual destructor would take table slots and move what follows, beginning with slot 73 of
    // IDataFeed2.
    ~IDataFeed() = default;
};

// The online feed's extension, found by QueryInterface on IDataFeed.
class IDataFeed2 : public IDataFeed {
public:
    // Hides the IID of IDataFeed, so the expression IDataFeed2::IID names the extension and not
    // its base.
    static constexpr TGUID IID = MakeGUID(0x3D729246, 0xB557, 0x4355, 0x96, 0xDF, 0xA6, 0xA4, 0x15, 0xA6, 0xC7, 0xCB);

    // Takes an IDataFeedListener2 because the answering methods, slots 31 to 33, exist only there;
    // a plain listener has no entry for them. The parameter type makes the compiler insist on it.
    virtual void RequestFundamental(IDataFeedListener2* listener, const char* ident) = 0;           // 73
    virtual void RequestNewsgroupObjects(IDataFeedListener2* listener) = 0;                         // 74
    virtual void RequestNewsgroupContent(IDataFeedListener2* listener, const TGUID& newsgroup) = 0; // 75
    // Bars arrive in blocks through ReceiveHistoryBlock when the listener
    // supports IDataFeedListener2, else one by one. An answer that starts
    // over (after a dropped connection) first calls BeginHistory on a block
    // listener: the blocks before it are void.
    virtual bool RequestHistoryPartially(IDataFeedListener* listener, const char* ident,
                                         const THistoryParams& params) = 0; // 76

protected:
    ~IDataFeed2() = default;
};

// The receiving side of the requests. The methods for results pass the feed first, so one object
// can listen to several feeds and tell them apart. The table ends with slot 30, where
// IDataFeedListener2 continues.
class IDataFeedListener : public IInterface {
public:
    static constexpr TGUID IID = MakeGUID(0xD5118B01, 0xB0F9, 0x440C, 0x9F, 0x73, 0x60, 0x58, 0xA2, 0x6F, 0xCB, 0xFB);

    // A LongBool is an int32_t, so test it against 0 and not against LongTrue: a sender that
    // passes 1 also means true, yet 1 == LongTrue is false. The same holds for exists in the
    // methods below.
    virtual void ReceiveSymbolInfo(IDataFeed* feed, const char* ident, const TSymbolInfo& info,
                                   LongBool found) = 0;                                                       // 3
    virtual void ReceiveTick(IDataFeed* feed, const char* ident, LongBool exists, const TTickData& data) = 0; // 4
    virtual void ReceiveRate(IDataFeed* feed, const char* source, const char* dest, LongBool exists,
                             const TRateData& data) = 0;                                                    // 5
    // Carries a single bar, so a history of 500 bars takes 500 calls; ReceiveHistoryBlock can
    // bring them in far fewer.
    virtual void ReceiveHistory(IDataFeed* feed, const char* ident, const THistoryData& data) = 0;          // 6
    virtual void Reserved7(IDataFeed* feed, const char* ident, const TSymbolInfo& info) = 0;                // 7
    virtual void Reserved8(IDataFeed* feed, const TListenerReserved8& args) = 0;                            // 8
    virtual void ReceiveBidAsk(IDataFeed* feed, const char* ident, int32_t index, const TBidAsk& data) = 0; // 9
    virtual void ReceiveNews(IDataFeed* feed, const TGUID& ident, const TGUID& category, TDateTime dateTime,
                             const char* header) = 0;                                        // 10
    virtual void ReceiveNewsBody(IDataFeed* feed, const TGUID& ident, const char* body) = 0; // 11
    // Has to work as a reset too: when a partial history starts over, it comes again for the same
    // symbol, and a listener that only appended would hold the earlier bars twice.
    virtual void BeginHistory(IDataFeed* feed, const char* ident) = 0;                       // 12
    virtual void EndHistory(IDataFeed* feed, const char* ident) = 0;                         // 13
    virtual void HistoryCompleted(IDataFeed* feed, const char* ident) = 0;                   // 14
    virtual void ReceiveNewsgroups(IDataFeed* feed, TNewsgroupItems items) = 0;              // 15
    virtual void BeginNewsHistory(IDataFeed* feed) = 0;                                      // 16
    virtual void EndNewsHistory(IDataFeed* feed) = 0;                                        // 17
    virtual void ReceiveNewsHistory(IDataFeed* feed, const TGUID& ident, const TGUID& category, TDateTime dateTime,
                                    const char* header) = 0;                       // 18
    virtual void ReceiveSymbolList(IDataFeed* feed, TSymbolInfoArray symbols) = 0; // 19
    virtual void ReceiveTickSnapshot(IDataFeed* feed, const char* ident, LongBool exists,
                                     const TTickData& data) = 0;                                     // 20
    virtual void ReceiveOptionChain(IDataFeed* feed, const char* ident, TSymbolInfoArray chain) = 0; // 21
    virtual void ReceiveFutureChain(IDataFeed* feed, const char* ident, const char* chain) = 0;      // 22
    virtual void ReceiveSymbolChain(IDataFeed* feed, const char* ident, const char* chain) = 0;      // 23
    // Lines separated by line feeds: market code, '=', market name.
    virtual void ReceiveMarkets(IDataFeed* feed, const char* markets) = 0; // 24
    // Lines separated by line feeds: category number, ';', description.
    virtual void ReceiveLeadersCategories(IDataFeed* feed, const char* categories) = 0; // 25
    // A name of the listener; the text stays valid after the call.
    virtual const char* GetListenerName() = 0;                                                                   // 26
    virtual void ReceiveLeaders(IDataFeed* feed, const char* market, uint16_t category, const char* idents) = 0; // 27
    virtual void ReceiveUserInfo(IDataFeed* feed, const char* info) = 0;                                         // 28
    virtual void ReceiveLookupSymbols(IDataFeed* feed, TSymbolInfoArray symbols) = 0;                            // 29
    virtual void Reserved30(IDataFeed* feed, int32_t value) = 0;                                                 // 30

protected:
    ~IDataFeedListener() = default;
};

// Extends the table of IDataFeedListener, so such an object also serves wherever the base is
// expected. A feed that holds only a base pointer has to ask by QueryInterface before using slot
// 31 or higher.
class IDataFeedListener2 : public IDataFeedListener {
public:
    static constexpr TGUID IID = MakeGUID(0x1307ADE3, 0x8F79, 0x4324, 0x9F, 0x73, 0x2D, 0xB8, 0x66, 0x54, 0x00, 0x7B);

    virtual void ReceiveFundamental(IDataFeed2* feed, const char* text) = 0;                                  // 31
    // Items come as a pointer and a count; the array is not terminated, so count is the only
    // bound, and with a count of 0 the pointer must not be read.
    virtual void ReceiveNewsgroupObjects(IDataFeed2* feed, const TNewsgroupObject* items, int32_t count) = 0; // 32
    virtual void ReceiveNewsgroupContent(IDataFeed2* feed, const TGUID& newsgroup, const TGUID* items,
                                         int32_t count) = 0; // 33
    // The bars lie one after another, so the receiver steps by its own sizeof(THistoryData). If
    // the two sides disagree on that size, the first bar may look right while the later ones are
    // read from wrong offsets.
    virtual void ReceiveHistoryBlock(IDataFeed* feed, const char* ident, const THistoryData* bars,
                                     int32_t count) = 0; // 34

protected:
    ~IDataFeedListener2() = default;
};

// Adds a single slot. Calling it on a listener that answers only for IDataFeedListener2 would read
// past the end of its table, which stops at slot 34, so the QueryInterface check cannot be
// skipped.
class IDataFeedListener3 : public IDataFeedListener2 {
public:
    static constexpr TGUID IID = MakeGUID(0x31AFCCD3, 0x7156, 0x4979, 0xA2, 0xD5, 0x22, 0x49, 0x58, 0xC7, 0xD6, 0xCB);

    // The market book of ident was cleared; levels follow anew.
    virtual void ReceiveBidAskReset(IDataFeed* feed, const char* ident) = 0; // 35

protected:
    ~IDataFeedListener3() = default;
};

// The way back from a feed to its host, received through AddHost. After RemoveHost the feed must
// not use the pointer, since nothing keeps the host alive for it.
class IDataFeedHost : public IInterface {
public:
    static constexpr TGUID IID = MakeGUID(0xBC74F401, 0xCBE6, 0x40D4, 0x84, 0xF8, 0xD5, 0x0F, 0xC5, 0x7C, 0x28, 0x21);

    virtual void AddJournalMessage(IDataFeed* feed, const char* text, uint16_t kind) = 0; // 3
    virtual uint8_t RequestTerminate(const char* reason) = 0;                             // 4
    virtual HWND GetApplicationHandle() = 0;                                              // 5
    // Returns a code and not a truth value: compare it with hrConnected, as a failure may be
    // non-zero too.
    virtual uint16_t EnsureConnection() = 0;                                              // 6 hrConnected when online
    virtual uint16_t EnableTimeSync() = 0;                                                // 7
    virtual uint16_t Reserved8(int32_t value1, int32_t value2) = 0;                       // 8
    // Has no feed argument, unlike AddJournalMessage, so a host registered with several feeds
    // cannot tell from the call which one sent the tick.
    virtual void TickNotify(const char* ident, const TTickData& data) = 0;                // 9
    virtual void Reserved10(int32_t value1, int32_t value2) = 0;                          // 10
    virtual int32_t Reserved11(int32_t value1, int32_t value2, int32_t value3) = 0;       // 11

protected:
    ~IDataFeedHost() = default;
};

// What the application offers to modules; they get it from IHalvernPlugin::Initialize or
// IDataFeed::Activate.
class IHalvernApplication : public IInterface {
public:
    static constexpr TGUID IID = MakeGUID(0x24159B30, 0x0F6B, 0x4F77, 0xB2, 0x67, 0x80, 0x5A, 0xAF, 0x17, 0x00, 0x84);

    virtual void SetConnected(bool connected) = 0;          // 3
    virtual IDataFeed* GetOnlineDataFeed() = 0;             // 4
    virtual HWND GetApplicationHandle() = 0;                // 5
    virtual HWND GetMainWindowHandle() = 0;                 // 6
    // Opens a bracket: load the list, read its entries with GetSymbolIdent, then call
    // FreeSymbolList. Copy the texts that are still needed before freeing, because the pointers
    // may lead into the list.
    virtual int32_t LoadSymbolList() = 0;                   // 7
    virtual const char* GetSymbolIdent(int32_t index) = 0;  // 8
    virtual void FreeSymbolList() = 0;                      // 9
    virtual void SetHint(HICON icon, const char* text) = 0; // 10
    virtual void SetStatusText(const char* text) = 0;       // 11

protected:
    ~IHalvernApplication() = default;
};

// The general plug-in object, for modules that add commands and not necessarily a feed. Its verbs
// work by index like those of IDataFeed, but sit in slots 5 to 7 and not 47 to 49, so the two
// interfaces are not interchangeable.
class IHalvernPlugin : public IInterface {
public:
    static constexpr TGUID IID = MakeGUID(0xF55F8998, 0x2714, 0x4949, 0xB8, 0x86, 0xE7, 0x5C, 0xB8, 0xF7, 0xB6, 0x34);

    virtual void Initialize(IHalvernApplication* app) = 0;            // 3
    // Not the exported function of the same name: this method ends the object's work while it
    // still exists, whereas the export frees it. Pointers taken in Initialize should be let go
    // here.
    virtual void Finalize() = 0;                                      // 4
    virtual int32_t GetVerbCount() = 0;                               // 5
    virtual void GetVerb(int32_t index, TDataFeedVerbInfo& verb) = 0; // 6
    virtual void ExecuteVerb(int32_t index) = 0;                      // 7
    virtual void GetInfo(TPluginInfo& info) = 0;                      // 8

protected:
    ~IHalvernPlugin() = default;
};

// Given to CreateLookupHandle, so that a page drawn by the feed can report to the window around it
// without knowing that window's class.
class ILookupListener : public IInterface {
public:
    static constexpr TGUID IID = MakeGUID(0xAF771651, 0x15C0, 0x443F, 0x8F, 0x8F, 0x71, 0xC4, 0x38, 0x21, 0xC7, 0x5F);

    // The user chose a symbol on the page; the lookup window runs its OK action.
    virtual void ConfirmSelection() = 0; // 3

protected:
    ~ILookupListener() = default;
};

// ---- exports of a plug-in module (extern "C")

// GetDataFeed: stores the module's single feed in *feed (nullptr: none).
using TGetDataFeedProc = void (*)(IDataFeed** feed);
// GetPlugin: stores the module's plug-in object in *plugin.
using TGetPluginProc = void (*)(IHalvernPlugin** plugin);
// Finalize: frees the module's object; called once, just before unloading.
using TFinalizeProc = void (*)();

// The names have to match the exported functions letter for letter, which is why those need extern
// "C": C++ name mangling would hide them from a lookup by name. Such a lookup checks no types
// either, so the result has to be cast to the matching procedure type above.
inline constexpr const char* GetDataFeedExport = "GetDataFeed";
inline constexpr const char* GetPluginExport = "GetPlugin";
inline constexpr const char* FinalizeExport = "Finalize";
