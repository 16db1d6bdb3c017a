#pragma once
// zlib streams over the system's streams: TDecompressionStream reads the
// inflated bytes of a stream of compressed data, TCompressionStream deflates
// what is written to it into another stream (zlib format, default level).
#include "platform/Exception.h"
#include "platform/Stream.h"

#include <functional>
#include <memory>

HV_DECLARE_EXCEPTION(EZLibError, Exception);
HV_DECLARE_EXCEPTION(ECompressionError, EZLibError);
HV_DECLARE_EXCEPTION(EDecompressionError, EZLibError);

class TCustomZStream : public TStream {
public:
    TCustomZStream(const TCustomZStream&) = delete;
    TCustomZStream& operator=(const TCustomZStream&) = delete;
    ~TCustomZStream() override;

    // Fired after each buffer of compressed data is read or written.
    std::function<void(TCustomZStream& sender)> OnProgress;

protected:
    explicit TCustomZStream(TStream& strm);
    void Progress();

    struct TState;
    TStream& FStrm;
    // Where this object last left the compressed stream.
    int64_t FStrmPos;
    std::unique_ptr<TState> FState;
};

class TDecompressionStream : public TCustomZStream {
public:
    // Inflates from the source's current position.
    explicit TDecompressionStream(TStream& source);
    ~TDecompressionStream() override;

    // Returns fewer bytes than asked at the end of the compressed data;
    // raises EDecompressionError on bad data and, once every byte that could
    // be inflated was returned, on a source that ends before the data does.
    int64_t Read(void* buffer, int64_t count) override;
    // Raises EDecompressionError "Invalid ZStream operation!".
    int64_t Write(const void* buffer, int64_t count) override;
    // Position in the inflated data. Offset 0 from the beginning restarts at
    // the position the source had at creation; forward moves read and drop;
    // offset 0 from the end reads to the end; any other move raises.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;

private:
    void Skip(int64_t count);
    int64_t FStartPos;
    bool FEnded = false;
};

class TCompressionStream : public TCustomZStream {
public:
    // Deflates into the destination at its current position.
    explicit TCompressionStream(TStream& dest);
    // Finishes the stream when Finish was not called; an error there cannot
    // be reported, so callers that must know call Finish first.
    ~TCompressionStream() override;

    int64_t Read(void* buffer, int64_t count) override; // raises ECompressionError
    int64_t Write(const void* buffer, int64_t count) override;
    // Only the position query (offset 0 from the current position): the
    // count of bytes taken so far. Any other move raises ECompressionError.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;

    // Flushes the rest of the compressed data into the destination and ends
    // the stream; further writes raise. Raises ECompressionError or the
    // destination's write error.
    void Finish();

private:
    void Drain(bool all);
    bool FFinished = false;
};
