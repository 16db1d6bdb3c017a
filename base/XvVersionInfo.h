#pragma once
// Version information of a file: read from the version record that our
// programs and plug-ins carry (HV_DEFINE_VERSION_RECORD). A file without one
// gives empty texts and zero numbers.
#include "platform/DateTime.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The record as it sits in a file, little-endian and packed. Texts are
// Windows-1252, zero padded (a full field has no terminator).
#pragma pack(push, 1)
struct TVersionRecord {
    char Signature[16];
    uint16_t FileVersion[4]; // major, minor, release, build
    uint32_t FileFlags;      // TVersionFlag bits
    uint16_t Language;       // translation: language id
    uint16_t CodePage;       //              and code page
    char Strings[10][128];   // TVersionString order
};
#pragma pack(pop)
static_assert(sizeof(TVersionRecord) == 1312, "version record layout");
static_assert(offsetof(TVersionRecord, FileFlags) == 24 && offsetof(TVersionRecord, Strings) == 32,
              "version record layout");

enum TVersionFlag : uint32_t {
    vfDebug = 0x01,
    vfPreRelease = 0x02,
    vfPatched = 0x04,
    vfPrivateBuild = 0x08,
    vfSpecialBuild = 0x20,
};

enum TVersionString {
    vsCompanyName,
    vsFileDescription,
    vsFileVersion,
    vsInternalName,
    vsLegalCopyright,
    vsLegalTrademarks,
    vsOriginalFilename,
    vsProductName,
    vsProductVersion,
    vsComments
};

// Signature of a record, "HvVersionRecord" and a format byte 1, kept masked
// (xor $5A) so that only records hold it in the clear: the reader finds a
// record by its signature.
inline constexpr uint8_t VersionSignatureMask = 0x5A;
inline constexpr uint8_t VersionRecordSignatureMasked[16] = {0x12, 0x2C, 0x0C, 0x3F, 0x28, 0x29, 0x33, 0x35,
                                                             0x34, 0x08, 0x3F, 0x39, 0x35, 0x28, 0x3E, 0x5B};

struct TVersionRecordTexts {
    const char* Texts[10] = {};
};

// A record for HV_DEFINE_VERSION_RECORD; texts longer than a field are cut.
constexpr TVersionRecord MakeVersionRecord(uint16_t major, uint16_t minor, uint16_t release, uint16_t build,
                                           uint32_t flags, uint16_t language, uint16_t codePage,
                                           TVersionRecordTexts texts)
{
    TVersionRecord r{};
    for (int i = 0; i < 16; ++i)
        r.Signature[i] = char(VersionRecordSignatureMasked[i] ^ VersionSignatureMask);
    r.FileVersion[0] = major;
    r.FileVersion[1] = minor;
    r.FileVersion[2] = release;
    r.FileVersion[3] = build;
    r.FileFlags = flags;
    r.Language = language;
    r.CodePage = codePage;
    for (int s = 0; s < 10; ++s)
        for (int i = 0; texts.Texts[s] && texts.Texts[s][i] && i < 128; ++i)
            r.Strings[s][i] = texts.Texts[s][i];
    return r;
}

// Builds the record into the program or plug-in that expands it (once).
#define HV_DEFINE_VERSION_RECORD(record)                                                                               \
    extern "C" __attribute__((used, visibility("hidden"))) const TVersionRecord HvVersionRecord = record

enum TVersionAttribute { vaDebug, vaPatched, vaPreRelease, vaPrivateBuild, vaSpecialBuild };

class TXvVersionInfo {
public:
    // Reads the running program.
    TXvVersionInfo();

    // Loads the record of the file (the running program when empty).
    void SetFileName(const std::string& fileName);
    const std::string& FileName() const { return FFileName; }

    bool HasAttribute(TVersionAttribute a) const;
    int MajorVersion() const { return FRecord.FileVersion[0]; }
    int MinorVersion() const { return FRecord.FileVersion[1]; }
    int Release() const { return FRecord.FileVersion[2]; }
    int Build() const { return FRecord.FileVersion[3]; }
    // 8 hex digits, language then code page; "040904E4" by default.
    const std::string& TranslationKey() const { return FKey; }
    // The name of the translation's language (1033 when it has none).
    std::string Language() const;
    std::string VersionString(TVersionString which) const;
    std::string CompanyName() const { return VersionString(vsCompanyName); }
    std::string FileDescription() const { return VersionString(vsFileDescription); }
    std::string FileVersion() const { return VersionString(vsFileVersion); }
    std::string InternalName() const { return VersionString(vsInternalName); }
    std::string LegalCopyright() const { return VersionString(vsLegalCopyright); }
    std::string LegalTrademarks() const { return VersionString(vsLegalTrademarks); }
    std::string OriginalFilename() const { return VersionString(vsOriginalFilename); }
    std::string ProductName() const { return VersionString(vsProductName); }
    std::string ProductVersion() const { return VersionString(vsProductVersion); }
    std::string Comments() const { return VersionString(vsComments); }
    // The file's last write time as the system reports it (UTC); 0 when the
    // file cannot be read.
    TDateTime ModifyDate() const { return FModifyDate; }
    bool HasRecord() const { return FHasRecord; }

    // The record in bytes (the first one whose signature appears), or false.
    static bool FindRecord(const uint8_t* bytes, size_t size, TVersionRecord& record);

private:
    std::string FFileName;
    TVersionRecord FRecord{};
    bool FHasRecord = false;
    std::string FKey = "040904E4";
    TDateTime FModifyDate = 0;
};
