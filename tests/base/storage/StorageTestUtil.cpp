/*
 * Reads, replaces, patches and measures files through direct system calls, so tests can inspect or
 * alter a storage file without going through the engine.
 */
#include "tests/base/storage/StorageTestUtil.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    // A missing file counts as size 0 here, and the open below then throws.
    std::vector<uint8_t> bytes(FileSize(path));
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path);
    size_t done = 0;
    while (done < bytes.size()) {
        // pread may return less than asked, so it repeats; at an early end or error the result is
        // cut to the bytes read.
        ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, off_t(done));
        if (n <= 0)
            break;
        done += size_t(n);
    }
    ::close(fd);
    bytes.resize(done);
    return bytes;
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
        throw std::runtime_error("cannot write " + path);
    ::close(fd);
}

void PatchFile(const std::string& path, uint64_t offset, const void* data, size_t size)
{
    // Without O_CREAT and O_TRUNC the file must exist, and bytes outside the patch stay.
    int fd = ::open(path.c_str(), O_WRONLY);
    if (fd < 0 || ::pwrite(fd, data, size, off_t(offset)) != ssize_t(size))
        throw std::runtime_error("cannot patch " + path);
    ::close(fd);
}

uint64_t FileSize(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}
