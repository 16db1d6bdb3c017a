/*
 * Inserts, removes and moves byte ranges in an open stream by holding the bytes behind them in
 * memory while the file is resized. ReadTail fetches those bytes and checks the start position;
 * MoveStreamBlock is a removal followed by an insertion. Memory use grows with the length of the
 * tail, and the stream position is left changed.
 */
#include "localfeed/storage/StreamBlocks.h"

#include "platform/Exception.h"

#include <vector>

namespace localfeed {

namespace {

std::vector<uint8_t> ReadTail(TStream& stream, int64_t from)
{
    const int64_t size = stream.GetSize();
    if (from < 0 || from > size)
        throw EStreamError("Stream block lies outside the file");
    std::vector<uint8_t> tail(static_cast<size_t>(size - from));
    stream.SetPosition(from);
    if (!tail.empty())
        stream.ReadBuffer(tail.data(), static_cast<int64_t>(tail.size()));
    return tail;
}

} // namespace

void RemoveStreamBlock(TStream& stream, int64_t position, int64_t length)
{
    if (position < 0 || length < 0 || position + length > stream.GetSize())
        throw EStreamError("Stream block lies outside the file");
    // The tail must be read before SetSize cuts it off. Removing 3 bytes at 2 from a 10-byte file
    // reads bytes 5 to 9, shrinks the file to 7 and writes them at 2.
    const std::vector<uint8_t> tail = ReadTail(stream, position + length);
    stream.SetSize(stream.GetSize() - length);
    stream.SetPosition(position);
    if (!tail.empty())
        stream.WriteBuffer(tail.data(), static_cast<int64_t>(tail.size()));
}

void InsertStreamBlock(TStream& stream, int64_t position, int64_t length)
{
    if (length < 0)
        throw EStreamError("Stream block lies outside the file");
    std::vector<uint8_t> tail = ReadTail(stream, position);
    stream.SetSize(stream.GetSize() + length);
    // With the zeros in front of the tail, one write fills both the gap and what follows it.
    tail.insert(tail.begin(), static_cast<size_t>(length), 0);
    stream.SetPosition(position);
    if (!tail.empty())
        stream.WriteBuffer(tail.data(), static_cast<int64_t>(tail.size()));
}

void AppendStreamBlock(TStream& stream, int64_t length)
{
    const std::vector<uint8_t> zeros(static_cast<size_t>(length), 0);
    stream.Seek(0, soEnd);
    if (!zeros.empty())
        stream.WriteBuffer(zeros.data(), length);
}

void MoveStreamBlock(TStream& stream, int64_t from, int64_t length, int64_t to)
{
    if (from < 0 || length < 0 || from + length > stream.GetSize())
        throw EStreamError("Stream block lies outside the file");
    std::vector<uint8_t> block(static_cast<size_t>(length));
    stream.SetPosition(from);
    if (length > 0)
        stream.ReadBuffer(block.data(), length);
    // The block must be in memory before this drops it. Moving A from 0 to 2 in ABCD gives BCD,
    // then BC0D, then BCAD.
    RemoveStreamBlock(stream, from, length);
    InsertStreamBlock(stream, to, length);
    stream.SetPosition(to);
    if (length > 0)
        stream.WriteBuffer(block.data(), length);
}

} // namespace localfeed
