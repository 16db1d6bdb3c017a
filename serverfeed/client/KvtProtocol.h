#pragma once
// Constants of the data-server protocol that both ends must agree on. The
// client and the test data server include this header and nothing else of
// each other, so each side's encoders check the other's decoders.
#include <cstdint>

namespace kvt {

// Frame ids the server uses for its own messages.
constexpr int32_t FrameKeepAlive = -1;
constexpr int32_t FrameForcedDisconnect = -2;

// The largest payload a frame may declare; a larger (or negative) length
// ends the connection at the header.
constexpr int32_t MaxFrameLength = 52428800;

// Cap on what one record may claim or inflate to.
constexpr int64_t MaxDecodedSize = 64 * 1024 * 1024;

// The object kind of the objects request (5) that asks for the newsgroups.
constexpr uint8_t ObjectKindNewsgroups = 8;

// Command ids given to SendRequest (and, but for cmdGetHistory, on the wire).
enum TKvtCommand : int32_t {
    cmdGetSymbolInfo = 4,
    cmdGetObjects = 5,
    cmdGetMarkets = 10,
    cmdGetHistory = 12, // written as cmdGetHistoryWire
    cmdLookupSymbol = 13,
    cmdGetSubscribedMarkets = 27,
    cmdGetSubscribedSymbols = 28,
    cmdLookupSymbolEx = 35,
    cmdGetSymbolChain = 36,
    cmdFundamental = 40,
    cmdGetHistoryWire = 43,
    cmdGetHistoryPartially = 45,
    cmdGetPermissions = 48,
    cmdGetSymbolLimitation = 67,
    cmdUserInfo = 68,
    cmdCreateFuture = 99,
    cmdCreateOption = 100,
    cmdGetSymbolList = 101,
    cmdUpdateHistory = 106,
    cmdUpdateUserInfo = 113,
    cmdSubscribeNews = 119,
    cmdGetNewsGroupsOld = 120,
    cmdGetNewsHistory = 121,
    cmdGetNewsBody = 122,
    cmdSetNewsParams = 123,
    cmdNewsListener = 124,
    cmdGetNewsGroups = 126,
    cmdGetNewsgroupContent = 127,
    cmdAddNewsMessage = 139,
    cmdRequestMarketSnapshot = 153,
    cmdCancelMarketSnapshot = 154,
    cmdGetMarketSnapshot = 155,
    cmdGetOptionChain = 171,
    cmdGetFutureChain = 172,
    cmdGetMarketSnapshotCategory = 173,
    cmdGetAddress = 44,
    cmdRequestTicks = 52,
    cmdCancelTicks = 53,
    cmdRequestMarketBook = 160,
    cmdCancelMarketBook = 161,
    cmdLogin = 185,
};

// The one-byte key every byte of the login block is XORed with. It only keeps
// the block from being plain on the wire; the block counts as clear text.
constexpr uint8_t LoginKey = 0x6B;

// Protocol version text sent when the login record leaves it empty.
constexpr const char* DefaultProtocolVersion = "$01000300";

// Header byte of a listener record.
constexpr uint8_t RecordKindMask = 0x07;
constexpr uint8_t RecordReal48 = 0x08; // with RecordCompact: 6-byte prices
constexpr uint8_t RecordCompact = 0x10;
constexpr uint8_t RecordFullTime = 0x40; // with RecordCompact: 8-byte date-time

enum TListenerRecordKind : uint8_t {
    rkTick = 0,
    rkBookLevel = 1,
    rkFullBook = 2,
    rkTickSnapshot = 3,
    rkBookReset = 4,
};

// Tick fields in mask-bit order.
enum TTickField : uint8_t {
    tfDateTime = 0,
    tfLast,
    tfTradeVolume,
    tfTotalVolume,
    tfBid,
    tfAsk,
    tfBidSize,
    tfAskSize,
    tfDailyClose,
    tfPreviousClose,
    tfHigh,
    tfLow,
    tfOpen,
    tfOpenInt,
    TickFieldCount
};

// Whether a compact tick field is a price (else a count; field 0 is the time).
constexpr bool IsPriceField(int field)
{
    return field == tfLast || field == tfBid || field == tfAsk || field == tfDailyClose || field == tfPreviousClose ||
           field == tfHigh || field == tfLow || field == tfOpen;
}

// Market-book sides.
constexpr uint8_t BookBid = 4;
constexpr uint8_t BookAsk = 5;
constexpr int BookLevels = 10;
constexpr int PlainBookLevelSize = 29;
constexpr int FullBookSize = 480;

// Login results.
enum TLoginResult : uint8_t {
    lrLoggedIn = 0,
    lrDecryptError = 1,
    lrInvalidLogin = 2,
    lrAlreadyLogged = 3,
    lrAccountDisabled = 4,
};

} // namespace kvt
