#pragma once
// The host's listener of a trading back end: every callback copies what it
// receives and carries it, with its kind number, to the GUI thread through a
// thread synchroniser. Nothing further is done with it there, since no back
// end is attached in this system; OnData lets a user of the data hook in.
#include "core/trading/TradingFloor.h"

#include <QByteArray>

#include <functional>
#include <memory>

class TThreadSynchronizer;

class TTradingFeedListener final : public ITradingFeedListener {
public:
    // Kind numbers of the carried data.
    enum TKind { tkAccounts, tkOrders, tkPositions, tkOrderList3, tkOrderList4, tkOrder5, tkPosition6 };

    // Made on the GUI thread.
    TTradingFeedListener();
    ~TTradingFeedListener();

    // GUI thread: the kind, the records' bytes and the extra bytes (the
    // account GUID of positions, or the 256-byte text).
    std::function<void(int kind, const QByteArray& records, const QByteArray& extra)> OnData;

    HRESULT QueryInterface(const TGUID& iid, void** obj) override;
    int32_t AddRef() override { return -1; }
    int32_t Release() override { return -1; }

    void Reserved3() override {}
    void ReceiveAccounts(const TTradeAccount* accounts, int32_t count) override;
    void ReceiveOrders(const TTradeOrder* orders, int32_t count) override;
    void ReceivePositions(const TGUID& account, const TTradePosition* positions, int32_t count) override;
    void ReceiveOrderList3(const TTradeOrder* orders, int32_t count, const char* text) override;
    void ReceiveOrderList4(const TTradeOrder* orders, int32_t count, const char* text) override;
    void ReceiveOrder5(const TTradeOrder& order, const char* text) override;
    void ReceivePosition6(const TTradePosition& position, const char* text) override;
    void Reserved11() override {}

private:
    void Carry(int kind, const void* records, size_t size, QByteArray extra);
    std::unique_ptr<TThreadSynchronizer> FSynchronizer;
};
