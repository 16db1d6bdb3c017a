/*
 * Moves data between a plain stream and a zlib state through one 64 KB buffer that holds the
 * compressed side in both directions. Reading refills that buffer from the source and inflates
 * straight into the caller's memory; writing deflates from the caller's memory, and Drain empties
 * the buffer into the destination. FStrmPos records where the compressed stream was left, and both
 * directions go back there before they read or write, so other code may move the shared stream
 * between calls. The compressed data is complete once Finish has run, by call or from the
 * destructor.
 */
#include "base/XvCompress.h"

#include <algorithm>
#include <climits>
#include <vector>
#include <zlib.h>

namespace {

constexpr int kBufferSize = 65536;
constexpr int kSkipPiece = 8192;
const char* const kInvalidOperation = "Invalid ZStream operation!";

// zlib sets msg for some errors only; for the rest the text comes from the code.
std::string ZMessage(int code, const z_stream& z)
{
    return z.msg ? std::string(z.msg) : std::string(zError(code));
}

} // namespace

struct TCustomZStream::TState {
    // Zeroed fields make zlib use its own allocator and start without input.
    z_stream Z{};
    std::vector<Bytef> Buffer = std::vector<Bytef>(kBufferSize);
};

TCustomZStream::TCustomZStream(TStream& strm)
    : FStrm(strm), FStrmPos(strm.GetPosition()), FState(std::make_unique<TState>())
{
}

// Defined here because the unique_ptr needs the complete TState to delete it.
TCustomZStream::~TCustomZStream() = default;

void TCustomZStream::Progress()
{
    if (OnProgress)
        OnProgress(*this);
}

// ---- TDecompressionStream

TDecompressionStream::TDecompressionStream(TStream& source) : TCustomZStream(source), FStartPos(FStrmPos)
{
    const int rc = inflateInit(&FState->Z);
    if (rc != Z_OK)
        throw EDecompressionError(ZMessage(rc, FState->Z));
}

TDecompressionStream::~TDecompressionStream()
{
    inflateEnd(&FState->Z);
}

int64_t TDecompressionStream::Read(void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    z_stream& z = FState->Z;
    if (FStrm.GetPosition() != FStrmPos)
        FStrm.SetPosition(FStrmPos);
    auto* out = static_cast<Bytef*>(buffer);
    int64_t left = count;
    bool sourceEnded = false;
    while (left > 0 && !FEnded) {
        if (z.avail_in == 0 && !sourceEnded) {
            const int64_t n = FStrm.Read(FState->Buffer.data(), kBufferSize);
            if (n > 0) {
                z.next_in = FState->Buffer.data();
                z.avail_in = uInt(n);
                FStrmPos = FStrm.GetPosition();
                Progress();
            } else {
                // zlib may still hold output (or an error) for what it took:
                // inflate on until it stops making progress.
                sourceEnded = true;
            }
        }
        // zlib counts in uInt, so a request above UINT_MAX is served in several pieces.
        const uInt piece = uInt(std::min<int64_t>(left, UINT_MAX));
        z.next_out = out;
        z.avail_out = piece;
        // Z_BUF_ERROR with no input left only means that more is needed, so the loop goes on to
        // refill.
        const int rc = inflate(&z, Z_NO_FLUSH);
        const uInt produced = piece - z.avail_out;
        out += produced;
        left -= produced;
        if (rc == Z_STREAM_END)
            FEnded = true;
        else if (rc == Z_NEED_DICT)
            throw EDecompressionError(zError(Z_NEED_DICT));
        else if (rc < 0 && !(rc == Z_BUF_ERROR && z.avail_in == 0))
            throw EDecompressionError(ZMessage(rc, z));
        else if (sourceEnded && produced == 0) {
            // sourceEnded is local, so a later Read asks the source again before it raises.
            if (left < count)
                break; // hand out what came; the next read reports the end
            throw EDecompressionError("The compressed data ends before the end of its stream");
        }
    }
    // The buffer may hold bytes that follow the compressed data: with 65536 read and 1000 used,
    // the source steps back by 64536.
    if (FEnded && z.avail_in > 0) {
        // Leave the source right behind the compressed data.
        FStrmPos = FStrm.Seek(-int64_t(z.avail_in), soCurrent);
        z.avail_in = 0;
    }
    return count - left;
}

int64_t TDecompressionStream::Write(const void*, int64_t)
{
    throw EDecompressionError(kInvalidOperation);
}

void TDecompressionStream::Skip(int64_t count)
{
    std::vector<uint8_t> sink(kSkipPiece);
    while (count > 0) {
        const int64_t n = Read(sink.data(), std::min<int64_t>(count, kSkipPiece));
        // The data ended before the target; Seek then returns the position really reached.
        if (n <= 0)
            break;
        count -= n;
    }
}

int64_t TDecompressionStream::Seek(int64_t offset, TSeekOrigin origin)
{
    z_stream& z = FState->Z;
    const int64_t position = int64_t(z.total_out);
    // Tested first, since at position 0 this move would also pass as a forward one and not
    // restart.
    if (origin == soBeginning && offset == 0) {
        const int rc = inflateReset(&z);
        if (rc != Z_OK)
            throw EDecompressionError(ZMessage(rc, z));
        // Input buffered from the old position would otherwise be inflated before the header at
        // the start.
        z.avail_in = 0;
        FEnded = false;
        FStrm.SetPosition(FStartPos);
        FStrmPos = FStartPos;
    } else if (origin == soCurrent && offset >= 0) {
        Skip(offset);
    } else if (origin == soBeginning && offset >= position) {
        Skip(offset - position);
    } else if (origin == soEnd && offset == 0) {
        std::vector<uint8_t> sink(kSkipPiece);
        while (Read(sink.data(), kSkipPiece) > 0) {
        }
    } else {
        throw EDecompressionError(kInvalidOperation);
    }
    return int64_t(z.total_out);
}

// ---- TCompressionStream

TCompressionStream::TCompressionStream(TStream& dest) : TCustomZStream(dest)
{
    z_stream& z = FState->Z;
    const int rc = deflateInit(&z, Z_DEFAULT_COMPRESSION);
    if (rc != Z_OK)
        throw ECompressionError(ZMessage(rc, z));
    z.next_out = FState->Buffer.data();
    z.avail_out = kBufferSize;
}

TCompressionStream::~TCompressionStream()
{
    // Finish writes to the destination, so that stream must still exist here.
    if (!FFinished) {
        try {
            Finish();
        } catch (...) {
            // Nothing can be raised from here; Finish reports to callers that call it.
        }
    }
    deflateEnd(&FState->Z);
}

// Writes the produced bytes to the destination: a full buffer, or with all
// set whatever is in it.
void TCompressionStream::Drain(bool all)
{
    z_stream& z = FState->Z;
    const int64_t produced = kBufferSize - z.avail_out;
    if (produced == 0 || (!all && z.avail_out > 0))
        return;
    if (FStrm.GetPosition() != FStrmPos)
        FStrm.SetPosition(FStrmPos);
    FStrm.WriteBuffer(FState->Buffer.data(), produced);
    FStrmPos += produced;
    z.next_out = FState->Buffer.data();
    z.avail_out = kBufferSize;
    Progress();
}

int64_t TCompressionStream::Write(const void* buffer, int64_t count)
{
    if (FFinished)
        throw ECompressionError("Write after the compressed stream was finished");
    if (count <= 0)
        return 0;
    z_stream& z = FState->Z;
    auto* in = static_cast<const Bytef*>(buffer);
    int64_t left = count;
    while (left > 0) {
        const uInt piece = uInt(std::min<int64_t>(left, UINT_MAX));
        z.next_in = const_cast<Bytef*>(in);
        z.avail_in = piece;
        // Input can be left over when the output buffer fills; Drain empties a full one, so the
        // next deflate has room.
        while (z.avail_in > 0) {
            const int rc = deflate(&z, Z_NO_FLUSH);
            if (rc < 0 && rc != Z_BUF_ERROR)
                throw ECompressionError(ZMessage(rc, z));
            Drain(false);
        }
        in += piece;
        left -= piece;
    }
    // The count is of plain bytes taken; part of them may still wait inside zlib.
    return count;
}

void TCompressionStream::Finish()
{
    if (FFinished)
        return;
    z_stream& z = FState->Z;
    z.next_in = nullptr;
    z.avail_in = 0;
    // Z_FINISH is repeated until zlib reports the end, since its pending output may need several
    // buffers.
    for (;;) {
        const int rc = deflate(&z, Z_FINISH);
        if (rc < 0 && rc != Z_BUF_ERROR)
            throw ECompressionError(ZMessage(rc, z));
        if (rc == Z_STREAM_END)
            break;
        Drain(false);
    }
    Drain(true);
    // Set last, so that after an exception above the destructor tries once more.
    FFinished = true;
}

int64_t TCompressionStream::Read(void*, int64_t)
{
    throw ECompressionError("Invalid stream operation");
}

int64_t TCompressionStream::Seek(int64_t offset, TSeekOrigin origin)
{
    if (origin == soCurrent && offset == 0)
        return int64_t(FState->Z.total_in);
    throw ECompressionError("Invalid stream operation");
}
