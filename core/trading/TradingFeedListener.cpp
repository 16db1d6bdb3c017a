/*
 * Turns the calls of a trading back end into byte arrays and posts them to the GUI thread. Each
 * Receive method measures its records, adds the account GUID or a 256-byte text where it has one,
 * and hands both to Carry. The synchroniser then calls the lambda set in the constructor, which
 * passes kind, records and extra on to OnData.
 */
#include "core/trading/TradingFeedListener.h"

#include "base/threads/ThreadSynchronizer.h"
#include "platform/CodePage.h"

#include <cstring>

namespace {

// The 256-byte text of a callback, read bounded.
QByteArray Text256(const char* text)
{
    // Starts as zeros, so a null text gives 256 zero bytes; of a longer text at most 255
    // characters are read.
    QByteArray out(256, '\0');
    if (text)
        StringToFixedField(std::string(text, strnlen(text, 255)), out.data(), 256);
    return out;
}

size_t Bytes(int32_t count, size_t size)
{
    // A negative count would turn into a huge size when cast, so it gives 0 bytes like an empty
    // list; two orders give 2 * 624 = 1248.
    return count > 0 ? static_cast<size_t>(count) * size : 0;
}

} // namespace

TTradingFeedListener::TTradingFeedListener() : FSynchronizer(std::make_unique<TThreadSynchronizer>())
{
    FSynchronizer->OnData = [this](TThreadSynchronizer*, const TSynchroValues& v) {
        if (OnData && v.size() == 3)
            OnData(v[0].toInt(), v[1].toByteArray(), v[2].toByteArray());
    };
}

TTradingFeedListener::~TTradingFeedListener() = default;

HRESULT TTradingFeedListener::QueryInterface(const TGUID& iid, void** obj)
{
    *obj = iid == ITradingFeedListener::IID ? this : nullptr;
    // No reference is added, since AddRef and Release do not count here: the owner alone decides
    // the lifetime.
    return *obj ? S_OK : E_NOINTERFACE;
}

void TTradingFeedListener::Carry(int kind, const void* records, size_t size, QByteArray extra)
{
    // QByteArray copies the bytes at once, so the caller's buffer is not needed after the call.
    FSynchronizer->Post(kind, QByteArray(static_cast<const char*>(records), static_cast<qsizetype>(size)), extra);
}

void TTradingFeedListener::ReceiveAccounts(const TTradeAccount* accounts, int32_t count)
{
    Carry(tkAccounts, accounts, Bytes(count, sizeof(TTradeAccount)), QByteArray());
}

void TTradingFeedListener::ReceiveOrders(const TTradeOrder* orders, int32_t count)
{
    Carry(tkOrders, orders, Bytes(count, sizeof(TTradeOrder)), QByteArray());
}

void TTradingFeedListener::ReceivePositions(const TGUID& account, const TTradePosition* positions, int32_t count)
{
    // The account travels beside the records, so an empty list still tells whose positions it
    // stands for.
    Carry(tkPositions, positions, Bytes(count, sizeof(TTradePosition)),
          QByteArray(reinterpret_cast<const char*>(&account), sizeof account));
}

void TTradingFeedListener::ReceiveOrderList3(const TTradeOrder* orders, int32_t count, const char* text)
{
    Carry(tkOrderList3, orders, Bytes(count, sizeof(TTradeOrder)), Text256(text));
}

void TTradingFeedListener::ReceiveOrderList4(const TTradeOrder* orders, int32_t count, const char* text)
{
    Carry(tkOrderList4, orders, Bytes(count, sizeof(TTradeOrder)), Text256(text));
}

void TTradingFeedListener::ReceiveOrder5(const TTradeOrder& order, const char* text)
{
    Carry(tkOrder5, &order, sizeof order, Text256(text));
}

void TTradingFeedListener::ReceivePosition6(const TTradePosition& position, const char* text)
{
    Carry(tkPosition6, &position, sizeof position, Text256(text));
}
