#pragma once
// The history requests of the data-server client: the whole history (given
// as 12, written as 43), the history block by block (45) and the update
// history (106), whose reply is the replication stream of the cache.
#include "serverfeed/client/FeedSupport.h"
#include "serverfeed/client/KvtRequests.h"
#include "serverfeed/client/KvtHistory.h"

// The data frames of a multi-frame reply, collected up to the decode cap.
class TReplyData {
public:
    // A data frame. Once the whole passes the cap the data is dropped, the
    // rest of the reply ignored, and EKvtDecodeError raised.
    void Add(const uint8_t* data, int32_t size);
    // At the empty frame: raises when the reply was too long.
    void End();
    // Forgets every frame gathered.
    void Clear();
    TMemoryStreamEx Stream{4096};

private:
    bool FOverflow = false;
};

// 12/43: collects every data frame; the empty frame decodes them as one block.
class TGetHistoryRequest : public TRequest {
public:
    TGetHistoryRequest(TRequestPool& pool, const THistoryRequestParams& params);
    void Send() override;
    void ReadReply(const uint8_t* data, int32_t size) override;
    void Reset() override;
    THistory History;

private:
    THistoryRequestParams FParams;
    TReplyData FData;
};

// 45: each data frame is one block, handed on by itself; the empty frame
// ends the request. A block that cannot be decoded yields no bars and its
// error text is kept in DecodeError for the frame.
class TGetHistoryPartiallyRequest : public TRequest {
public:
    TGetHistoryPartiallyRequest(TRequestPool& pool, const THistoryRequestParams& params);
    void Send() override;
    void ReadReply(const uint8_t* data, int32_t size) override;
    void Reset() override;
    THistory History;
    bool Finished = false;
    std::string DecodeError;

private:
    THistoryRequestParams FParams;
};

// 106: collects every data frame; the empty frame completes the request.
class TUpdateHistoryRequest : public TRequest {
public:
    TUpdateHistoryRequest(TRequestPool& pool, const TUpdateHistoryParams& params);
    void Send() override;
    void ReadReply(const uint8_t* data, int32_t size) override;
    void Reset() override { FData.Clear(); }
    TStream& Data() { return FData.Stream; }

private:
    TUpdateHistoryParams FParams;
    TReplyData FData;
};
