#pragma once
// The records of the MetaStock index files MASTER, EMASTER and XMASTER, byte
// for byte (little-endian, packed). Fields named Reserved are kept as found
// when an entry is rewritten.
#include <cstddef>
#include <cstdint>

namespace localfeed {

// Field bits of EMASTER byte 7 and XMASTER byte 70: which fields a data file
// holds. The daily fields date, open, high, low, close, volume and open
// interest give 0x7F; intraday files add the time (0x80).
enum : uint8_t {
    fbDate = 0x01,
    fbHigh = 0x02,
    fbLow = 0x04,
    fbClose = 0x08,
    fbVolume = 0x10,
    fbOpen = 0x20,
    fbOpenInt = 0x40,
    fbTime = 0x80,
};
// The data file type of MASTER bytes 1-2.
constexpr uint16_t kMasterFileType = 0x65;

#pragma pack(push, 1)

struct TMasterHeader {
    uint16_t Count;          // 0: entries in the file
    uint16_t LastFileNumber; // 2: highest data file number in use
    uint8_t Reserved[49];
};

struct TMasterEntry {
    uint8_t FileNumber;   // 0: "F%d.dat"
    uint16_t FileType;    // 1: kMasterFileType
    uint8_t RecordLength; // 3: 4 x FieldCount
    uint8_t FieldCount;   // 4
    uint8_t Reserved1[2];
    char Description[16]; // 7: zero-terminated when shorter
    uint8_t Reserved2[2];
    uint8_t FirstDate[4]; // 25: MBF short date
    uint8_t LastDate[4];  // 29: MBF short date
    char Periodicity;     // 33: letter of "TIDWMQY"
    uint8_t Interval;     // 34: minutes (low 7 bits)
    uint8_t Reserved3;
    char Symbol[14]; // 36: zero-terminated when shorter
    uint8_t Reserved4[3];
};

struct TEMasterHeader {
    uint8_t Count; // 0: the MASTER entries in use
    uint8_t Reserved[191];
};

struct TEMasterEntry {
    uint8_t Reserved1[2];
    uint8_t FileNumber; // 2: the MASTER entry's
    uint8_t Reserved2[3];
    uint8_t FieldCount; // 6
    uint8_t FieldBits;  // 7: fb... bits
    uint8_t Reserved3[3];
    char Symbol[21];      // 11: zero-terminated
    char Description[16]; // 32: first 15 characters, zero-terminated
    uint8_t Reserved4[12];
    char Periodicity; // 60
    uint8_t Reserved5;
    uint8_t Interval; // 62
    uint8_t Reserved6;
    float FirstDate; // 64: short date
    uint8_t Reserved7[4];
    float LastDate; // 72: short date
    uint8_t Reserved8[4];
    float FirstTime; // 80: HHMMSS
    float LastTime;  // 84: HHMMSS
    uint8_t Reserved9[51];
    char LongDescription[53]; // 139: first 45 characters, zero-terminated
};

struct TXMasterHeader {
    uint8_t Reserved1[10];
    uint32_t Count; // 10: entries in the file
    uint8_t Reserved2[136];
};

struct TXMasterEntry {
    uint8_t Reserved1;
    char Symbol[15];      // 1: zero-terminated when shorter
    char Description[45]; // 16: first 44 characters, zero-terminated
    uint8_t Reserved2;
    char Periodicity; // 62
    uint8_t Interval; // 63
    uint8_t Reserved3;
    uint16_t FileNumber; // 65: "F%d.mwd"
    uint8_t Reserved4[3];
    uint8_t FieldBits; // 70: fb... bits; the field count is the number set
    uint8_t Reserved5[37];
    int32_t FirstDate; // 108: YYYYMMDD
    uint8_t Reserved6[4];
    int32_t LastDate; // 116: YYYYMMDD
    uint8_t Reserved7[4];
    int32_t FirstTime; // 124: HHMMSS
    int32_t LastTime;  // 128: HHMMSS
    uint8_t Reserved8[18];
};

#pragma pack(pop)

static_assert(sizeof(TMasterHeader) == 53 && sizeof(TMasterEntry) == 53);
static_assert(offsetof(TMasterEntry, FileType) == 1 && offsetof(TMasterEntry, RecordLength) == 3 &&
              offsetof(TMasterEntry, FieldCount) == 4 && offsetof(TMasterEntry, Description) == 7 &&
              offsetof(TMasterEntry, FirstDate) == 25 && offsetof(TMasterEntry, LastDate) == 29 &&
              offsetof(TMasterEntry, Periodicity) == 33 && offsetof(TMasterEntry, Interval) == 34 &&
              offsetof(TMasterEntry, Symbol) == 36);
static_assert(sizeof(TEMasterHeader) == 192 && sizeof(TEMasterEntry) == 192);
static_assert(offsetof(TEMasterEntry, FileNumber) == 2 && offsetof(TEMasterEntry, FieldCount) == 6 &&
              offsetof(TEMasterEntry, FieldBits) == 7 && offsetof(TEMasterEntry, Symbol) == 11 &&
              offsetof(TEMasterEntry, Description) == 32 && offsetof(TEMasterEntry, Periodicity) == 60 &&
              offsetof(TEMasterEntry, Interval) == 62 && offsetof(TEMasterEntry, FirstDate) == 64 &&
              offsetof(TEMasterEntry, LastDate) == 72 && offsetof(TEMasterEntry, FirstTime) == 80 &&
              offsetof(TEMasterEntry, LastTime) == 84 && offsetof(TEMasterEntry, LongDescription) == 139);
static_assert(sizeof(TXMasterHeader) == 150 && offsetof(TXMasterHeader, Count) == 10);
static_assert(sizeof(TXMasterEntry) == 150);
static_assert(offsetof(TXMasterEntry, Symbol) == 1 && offsetof(TXMasterEntry, Description) == 16 &&
              offsetof(TXMasterEntry, Periodicity) == 62 && offsetof(TXMasterEntry, Interval) == 63 &&
              offsetof(TXMasterEntry, FileNumber) == 65 && offsetof(TXMasterEntry, FieldBits) == 70 &&
              offsetof(TXMasterEntry, FirstDate) == 108 && offsetof(TXMasterEntry, LastDate) == 116 &&
              offsetof(TXMasterEntry, FirstTime) == 124 && offsetof(TXMasterEntry, LastTime) == 128);

// The field bits of a data file with the given field mask (bit n for
// TRecordField n, see SymbolRecords.h).
uint8_t FieldBitsOfMask(uint8_t mask);

} // namespace localfeed
