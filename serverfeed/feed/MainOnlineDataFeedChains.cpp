// Option, future and symbol chains through the online feed: one server
// request per chain kind and symbol, shared by every listener that asks for
// it while it is pending; the answer goes to each of them once.
#include "serverfeed/feed/MainOnlineDataFeed.h"

#include "serverfeed/client/KvtClient.h"
#include "serverfeed/feed/SymbolRecords.h"

#include "feedkit/DataFeedTasks.h"

#include <algorithm>

// Pending chain requests live in FChains, one task per kind and symbol, guarded by FRequestLock.
// RequestChain joins a listener to a matching task, or sends the request and adds a task for it.
// When the answer comes, ClientChain has TakeChain remove the task and then calls its listeners
// with the lock released. A later request for the same chain therefore goes to the server again.
bool TMainOnlineDataFeed::RequestChain(TChainKind kind, IDataFeedListener* listener, const std::string& ident)
{
    if (!FClient || !listener || ident.empty())
        return false;
    // Held across search, send and insertion, so two threads asking for the same chain cannot both
    // send, and TakeChain cannot look for the task before its listener is in.
    std::lock_guard lock(FRequestLock);
    auto it = std::find_if(FChains.begin(), FChains.end(),
                           [&](const TChainTask& t) { return t.Kind == kind && SameIdent(t.Ident, ident); });
    if (it == FChains.end()) {
        const int32_t id = kind == ckOption   ? FClient->GetOptionChain(ident)
                           : kind == ckFuture ? FClient->GetFutureChain(ident)
                                              : FClient->GetSymbolChain(ident);
        // With id 0 no task is kept, so the next call tries to send again.
        if (id == 0)
            return false;
        it = FChains.insert(FChains.end(), {kind, ident, {}});
    }
    if (std::find(it->Listeners.begin(), it->Listeners.end(), listener) == it->Listeners.end())
        it->Listeners.push_back(listener);
    return true;
}

bool TMainOnlineDataFeed::RequestOptionChain(IDataFeedListener* listener, const char* ident)
{
    // A null ident becomes an empty one, which RequestChain refuses with false.
    return RequestChain(ckOption, listener, ident ? ident : "");
}

bool TMainOnlineDataFeed::RequestSymbolChain(IDataFeedListener* listener, const char* ident)
{
    return RequestChain(ckSymbol, listener, ident ? ident : "");
}

bool TMainOnlineDataFeed::TakeChain(TChainKind kind, const std::string& ident, TChainTask& task)
{
    std::lock_guard lock(FRequestLock);
    auto it = std::find_if(FChains.begin(), FChains.end(),
                           [&](const TChainTask& t) { return t.Kind == kind && SameIdent(t.Ident, ident); });
    if (it == FChains.end())
        return false;
    // Moved out first, as the erase destroys the element and its listener list.
    task = std::move(*it);
    FChains.erase(it);
    return true;
}

void TMainOnlineDataFeed::ClientChain(TChainKind kind, const std::string& ident, const TChainResult& rows,
                                      const std::vector<std::string>& lines)
{
    TCallbackScope scope(*this);
    TChainTask task;
    // An answer that no task waits for is dropped.
    if (!TakeChain(kind, ident, task))
        return;
    if (kind == ckOption) {
        std::vector<TSymbolInfo> infos(rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
            FillChainInfo(rows[i], infos[i]);
        // The array only points into infos, which must therefore outlive the calls below; without
        // rows the listeners get null and a count of 0.
        TSymbolInfoArray array;
        array.Items = infos.empty() ? nullptr : infos.data();
        array.Count = static_cast<int32_t>(infos.size());
        for (IDataFeedListener* l : task.Listeners)
            l->ReceiveOptionChain(this, task.Ident.c_str(), array);
        return;
    }
    // Each entry is followed by a semicolon, the last one too: A and B give "A;B;", and no entries
    // give an empty text.
    std::string text;
    if (kind == ckFuture) {
        for (const TChainRow& row : rows)
            text += row.Symbol.Ident.Get() + ";";
    } else {
        for (const std::string& line : lines)
            text += line + ";";
    }
    for (IDataFeedListener* l : task.Listeners) {
        if (kind == ckFuture)
            l->ReceiveFutureChain(this, task.Ident.c_str(), text.c_str());
        else
            l->ReceiveSymbolChain(this, task.Ident.c_str(), text.c_str());
    }
}
