/*
 * Finds the version record inside a program or plug-in file and answers questions from a copy of
 * it. SetFileName does the loading: it resets the state, maps the file, lets FindRecord search the
 * bytes and derives the translation key; the constructor runs it on the running program. The
 * getters read just the members it filled, so they do not open the file again.
 */
#include "base/XvVersionInfo.h"

#include "platform/CodePage.h"
#include "platform/Paths.h"

#include <QLocale>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// readlink writes no terminator, so the string is built from the returned length; on failure it is
// empty, and the open in SetFileName then fails too.
std::string RunningProgram()
{
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

// Windows language ids of the languages the program is translated to.
struct TLanguageId {
    uint16_t Id;
    QLocale::Language Language;
    QLocale::Territory Territory;
};
constexpr TLanguageId Languages[] = {
    {0x0409, QLocale::English, QLocale::UnitedStates}, {0x0809, QLocale::English, QLocale::UnitedKingdom},
    {0x0407, QLocale::German, QLocale::Germany},       {0x040C, QLocale::French, QLocale::France},
    {0x0410, QLocale::Italian, QLocale::Italy},        {0x0C0A, QLocale::Spanish, QLocale::Spain},
    {0x0413, QLocale::Dutch, QLocale::Netherlands},    {0x0419, QLocale::Russian, QLocale::Russia},
    {0x041E, QLocale::Thai, QLocale::Thailand},        {0x0411, QLocale::Japanese, QLocale::Japan},
    {0x0804, QLocale::Chinese, QLocale::China},
};

} // namespace

bool TXvVersionInfo::FindRecord(const uint8_t* bytes, size_t size, TVersionRecord& record)
{
    char signature[16];
    volatile uint8_t mask = VersionSignatureMask; // keeps the clear signature out of this library
    for (int i = 0; i < 16; ++i)
        signature[i] = char(VersionRecordSignatureMasked[i] ^ mask);
    const void* at = ::memmem(bytes, size, signature, sizeof signature);
    if (!at)
        return false;
    const size_t offset = size_t(static_cast<const uint8_t*>(at) - bytes);
    // The subtraction cannot wrap, because a match lies wholly inside size.
    if (size - offset < sizeof(TVersionRecord))
        return false; // cut short
    // Copied out, since the match may have no alignment and SetFileName unmaps the bytes after the
    // search.
    std::memcpy(&record, at, sizeof record);
    return true;
}

TXvVersionInfo::TXvVersionInfo()
{
    SetFileName(std::string());
}

void TXvVersionInfo::SetFileName(const std::string& fileName)
{
    FFileName = fileName;
    // Cleared first, so an unreadable file leaves nothing of the one before.
    FRecord = TVersionRecord{};
    FHasRecord = false;
    FKey = "040904E4";
    FModifyDate = 0;
    const std::string path = fileName.empty() ? RunningProgram() : fileName;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        FModifyDate = UnixToDateTime(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9 / 86400.0;
        // mmap refuses a length of zero.
        if (st.st_size > 0) {
            void* map = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (map != MAP_FAILED) {
                FHasRecord = FindRecord(static_cast<const uint8_t*>(map), size_t(st.st_size), FRecord);
                ::munmap(map, size_t(st.st_size));
            }
        }
    }
    ::close(fd);
    if (FHasRecord) {
        char key[9];
        // 0x0407 and 0x04E4 give "040704E4"; eight digits and the terminator fill the array.
        std::snprintf(key, sizeof key, "%04X%04X", FRecord.Language, FRecord.CodePage);
        FKey = key;
    }
}

bool TXvVersionInfo::HasAttribute(TVersionAttribute a) const
{
    // Follows the order of TVersionAttribute, not that of the flag values: vaPatched, the second,
    // maps to 0x04.
    static constexpr uint32_t Bits[] = {vfDebug, vfPatched, vfPreRelease, vfPrivateBuild, vfSpecialBuild};
    return (FRecord.FileFlags & Bits[a]) != 0;
}

std::string TXvVersionInfo::VersionString(TVersionString which) const
{
    return FixedFieldToString(FRecord.Strings[which], sizeof FRecord.Strings[which]);
}

std::string TXvVersionInfo::Language() const
{
    const uint16_t id = FHasRecord ? FRecord.Language : 0x0409;
    for (const TLanguageId& l : Languages)
        if (l.Id == id) {
            const QLocale loc(l.Language, l.Territory);
            return (QLocale::languageToString(loc.language()) + " (" + QLocale::territoryToString(loc.territory()) +
                    ")")
                .toStdString();
        }
    // An id outside the table, such as 0x0416, gives "Language 0416".
    char text[32];
    std::snprintf(text, sizeof text, "Language %04X", id);
    return text;
}
