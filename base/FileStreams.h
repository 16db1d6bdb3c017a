#pragma once
// File streams of the base library: TFileStreamEx over a system file handle
// with 64-bit position and size and the system's open, sharing and creation
// choices; TTemporaryFileStream on a file in the user's temporary folder;
// TProgressFileStream, a file stream that reports its progress.
#include "platform/Stream.h"

#include <cstdint>
#include <functional>
#include <string>

// Open mode word of TFileStreamEx: bits 0-1 access, bits 4-7 sharing,
// bits 8-11 creation; fmExCreateExclusive alone is read and write, no
// sharing, always create.
enum : uint16_t {
    fmExAccessRead = 0x0000,
    fmExAccessWrite = 0x0001,
    fmExAccessReadWrite = 0x0002,
    fmExAccessNone = 0x0003,

    fmExShareNone = 0x0000,
    fmExShareRead = 0x0020,
    fmExShareWrite = 0x0030,
    fmExShareReadWrite = 0x0040,

    fmExOpenExisting = 0x0000,
    fmExCreateNew = 0x0100,
    fmExCreateAlways = 0x0200,
    fmExOpenAlways = 0x0400,
    fmExTruncateExisting = 0x0500,

    fmExCreateExclusive = 0xFFFF,
};

// File attributes of TFileStreamEx that change how the system reads ahead;
// the others are accepted and have no effect here.
enum : uint32_t {
    faExNormal = 0x00000080,
    faExRandomAccess = 0x10000000,
    faExSequentialScan = 0x08000000,
};

class TFileStreamEx : public TStream {
public:
    // Raises EFOpenError "Cannot open file ..." when the file cannot be
    // opened as asked, or when another stream holds it without sharing.
    TFileStreamEx(const std::string& fileName, uint16_t mode, uint32_t attributes = faExNormal);
    ~TFileStreamEx() override;
    TFileStreamEx(const TFileStreamEx&) = delete;
    TFileStreamEx& operator=(const TFileStreamEx&) = delete;

    // The bytes read; 0 when the system read fails.
    int64_t Read(void* buffer, int64_t count) override;
    // Writes every byte or raises EOSError; raises the size when the
    // position passes it.
    int64_t Write(const void* buffer, int64_t count) override;
    // 64-bit offsets; a move before the start raises EOSError.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    // The size taken at opening, raised by writes and set by SetSize.
    int64_t GetSize() override { return FSize; }
    // Sets the end of the file at newSize and the position there.
    void SetSize(int64_t newSize) override;

    const std::string& FileName() const { return FFileName; }
    int Handle() const { return FHandle; }

private:
    std::string FFileName;
    int FHandle = -1;
    bool FCanRead = false;
    bool FCanWrite = false;
    int64_t FPosition = 0;
    int64_t FSize = 0;
};

class TTemporaryFileStream : public TFileStream {
public:
    // With a name: that file in the user's temporary folder (TempDir),
    // created anew and empty; a name with a path separator or ".." is
    // refused with EFCreateError. Without a name: a new file with a unique
    // name there. The file is created exclusively with mode 0600, never
    // through a link, and is kept when the stream is destroyed.
    explicit TTemporaryFileStream(const std::string& name = std::string());

    const std::string& TempFileName() const { return FileName(); }
};

class TProgressFileStream : public TFileStream {
public:
    using TFileStream::TFileStream;

    // Fired before every read and write with the position before the
    // transfer and the file's size.
    std::function<void(TProgressFileStream& sender, int64_t position, int64_t size)> OnProgress;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;

private:
    void Progress();
};
