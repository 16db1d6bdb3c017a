/*
 * Sends the history queries and turns their answers into bars or a raw byte stream. Send copies
 * the request's current Id into the packed parameter block and writes that block as the body;
 * ReadReply then takes the answer frame by frame, with an empty frame as its end. Two of the
 * requests gather frames in TReplyData, while the partial one decodes each frame on its own.
 * Decoding appends to History, so Reset has to come before an answer is read again from its start.
 */
#include "serverfeed/client/KvtHistoryRequests.h"

#include "serverfeed/client/WireReader.h"

#include <algorithm>

void TReplyData::Add(const uint8_t* data, int32_t size)
{
    if (FOverflow)
        return;
    const int64_t need = Stream.GetSize() + size;
    if (need > kvt::MaxDecodedSize) {
        // Set before the raise, so the remaining frames of this reply return at the top until End
        // or Clear lowers the flag.
        FOverflow = true;
        Stream.Clear();
        throw EKvtDecodeError("Reply data beyond " + std::to_string(kvt::MaxDecodedSize) + " bytes");
    }
    // Doubling: a long reply arrives in many frames.
    if (need > Stream.Capacity())
        Stream.SetCapacity(
            int32_t(std::max<int64_t>(need, std::min<int64_t>(int64_t(Stream.Capacity()) * 2, kvt::MaxDecodedSize))));
    Stream.Seek(0, soEnd);
    Stream.Write(data, size);
}

void TReplyData::Clear()
{
    Stream.Clear();
    FOverflow = false;
}

void TReplyData::End()
{
    // Lowering the flag before raising leaves the collector ready for the next reply.
    if (FOverflow) {
        FOverflow = false;
        throw EKvtDecodeError("Reply too long; its data is dropped");
    }
}

TGetHistoryRequest::TGetHistoryRequest(TRequestPool& pool, const THistoryRequestParams& params)
    : TRequest(pool, kvt::cmdGetHistoryWire), FParams(params)
{
    FParams.Zero = 0;
}

void TGetHistoryRequest::Send()
{
    FParams.Id = Id;
    WriteFrame(&FParams, sizeof FParams, true);
}

void TGetHistoryRequest::ReadReply(const uint8_t* data, int32_t size)
{
    if (size > 0) {
        FData.Add(data, size);
        return;
    }
    FData.End();
    if (FData.Stream.GetSize() > 0) {
        // The collected bytes are dropped either way: a bad block must not
        // be decoded again with the next frame.
        struct TClear {
            TMemoryStreamEx& Stream;
            ~TClear() { Stream.Clear(); }
        } clear{FData.Stream};
        DecodePackedHistory(FData.Stream.Memory(), size_t(FData.Stream.GetSize()), History);
        History.RoundPrices();
    }
}

void TGetHistoryRequest::Reset()
{
    FData.Clear();
    History.Clear();
}

TGetHistoryPartiallyRequest::TGetHistoryPartiallyRequest(TRequestPool& pool, const THistoryRequestParams& params)
    : TRequest(pool, kvt::cmdGetHistoryPartially), FParams(params)
{
    FParams.Zero = 0;
}

void TGetHistoryPartiallyRequest::Send()
{
    FParams.Id = Id;
    WriteFrame(&FParams, sizeof FParams, true);
}

void TGetHistoryPartiallyRequest::ReadReply(const uint8_t* data, int32_t size)
{
    DecodeError.clear();
    if (size == 0) {
        Finished = true;
        return;
    }
    try {
        DecodePackedHistory(data, size_t(size), History);
        History.RoundPrices();
    } catch (const EKvtDecodeError& e) {
        // This also drops bars of earlier frames that are still held here, not just those of the
        // bad block.
        History.Clear();
        DecodeError = e.Message();
    }
}

void TGetHistoryPartiallyRequest::Reset()
{
    History.Clear();
    Finished = false;
    DecodeError.clear();
}

TUpdateHistoryRequest::TUpdateHistoryRequest(TRequestPool& pool, const TUpdateHistoryParams& params)
    : TRequest(pool, kvt::cmdUpdateHistory), FParams(params)
{
    FParams.Zero = 0;
}

void TUpdateHistoryRequest::Send()
{
    FParams.Id = Id;
    WriteFrame(&FParams, sizeof FParams, true);
}

void TUpdateHistoryRequest::ReadReply(const uint8_t* data, int32_t size)
{
    // The bytes stay undecoded in FData for Data() to hand out; End only checks that nothing was
    // dropped.
    if (size > 0)
        FData.Add(data, size);
    else
        FData.End();
}
