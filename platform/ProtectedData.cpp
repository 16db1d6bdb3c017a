/*
 * Encrypts short texts with a per-user key kept in a file, using libsodium's secret box, and
 * returns them as base64. Both directions fetch the key through UserKey, which creates the file on
 * first use and otherwise checks its owner, mode and size. The packed form is nonce, then
 * authentication code and ciphertext, and the two functions must agree on it.
 */
#include "platform/ProtectedData.h"

#include "platform/Paths.h"

#include <QByteArray>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Serializes threads of this process; between processes the exclusive create below decides who
// makes the key.
std::mutex KeyLock;

// Reads the user's key, making it on first use. The file must be the
// user's own and private to them.
std::vector<unsigned char> UserKey()
{
    std::lock_guard lock(KeyLock);
    // Must precede the other library calls. It returns 1 when already initialized, so only
    // negative values are failures.
    if (sodium_init() < 0)
        throw EProtectedDataError("The protection library cannot start");
    const std::string path = UserConfigDir() + "protect.key";
    std::vector<unsigned char> key(crypto_secretbox_KEYBYTES);
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // Only a missing file leads to a new key; any other error is raised. Texts protected under a
    // lost key cannot be opened with its replacement.
    if (fd < 0 && errno == ENOENT) {
        randombytes_buf(key.data(), key.size());
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // The key is flushed to disk before it is returned, so no text is encrypted under a
            // key that has not been written out.
            const bool ok = ::write(fd, key.data(), key.size()) == ssize_t(key.size()) && ::fsync(fd) == 0;
            ::close(fd);
            if (!ok)
                throw EProtectedDataError("Cannot write the protection key");
            return key;
        }
        fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC); // made meanwhile by another process
    }
    if (fd < 0)
        throw EProtectedDataError("Cannot open the protection key");
    struct stat st{};
    // Checks the open descriptor, not the path, so the file examined is the one read. Mode 0600
    // passes; 0640 leaves 040 after the mask and is refused.
    const bool mine = ::fstat(fd, &st) == 0 && st.st_uid == ::getuid() && (st.st_mode & 077) == 0 &&
                      st.st_size == ssize_t(key.size());
    const bool read = mine && ::read(fd, key.data(), key.size()) == ssize_t(key.size());
    ::close(fd);
    if (!read)
        throw EProtectedDataError("The protection key is not the user's own or is damaged");
    return key;
}

} // namespace

std::string ProtectText(const std::string& clear)
{
    const auto key = UserKey();
    // With a 24-byte nonce and a 16-byte code, a 5-byte text takes 45 bytes, or 60 base64
    // characters.
    std::vector<unsigned char> out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + clear.size());
    // A fresh nonce for each call is essential, as reusing one under the same key breaks the
    // cipher. It is not secret and is stored in front.
    randombytes_buf(out.data(), crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(clear.data()), clear.size(), out.data(), key.data());
    return QByteArray(reinterpret_cast<const char*>(out.data()), qsizetype(out.size())).toBase64().toStdString();
}

std::string UnprotectText(const std::string& protectedText)
{
    const QByteArray box = QByteArray::fromBase64(QByteArray::fromStdString(protectedText));
    // Must come before the subtraction below, which would wrap around for shorter input. Exactly
    // 40 bytes is valid and stands for an empty text.
    if (size_t(box.size()) < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        throw EProtectedDataError("The protected text is damaged");
    const auto key = UserKey();
    const auto* p = reinterpret_cast<const unsigned char*>(box.data());
    std::string clear(size_t(box.size()) - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    // The authentication code is verified first, so altered data or a different key ends in the
    // exception and not in garbled text.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()), p + crypto_secretbox_NONCEBYTES,
                                   size_t(box.size()) - crypto_secretbox_NONCEBYTES, p, key.data()) != 0)
        throw EProtectedDataError("The protected text cannot be opened");
    return clear;
}
