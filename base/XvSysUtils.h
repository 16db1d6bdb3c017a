#pragma once
// Small routines used everywhere: chunked short strings, a locale-free float
// parser, a splitter for quoted delimited text, whole-second and whole-day
// date helpers, hex encoding of streams, GUID, module-path and file-listing
// helpers, and the memory routines of the hash list and the storage file.
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/Guid.h"
#include "platform/Stream.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Duplicate policy of the lists and the hash list.
enum TDuplicates : uint8_t { dupIgnore = 0, dupAccept = 1, dupError = 2 };

// ---- Chunked strings: chunks of a length byte n and n bytes; a chunk of 255
// means another follows. "" is the single byte 0; 255 bytes are 255, the
// bytes, then 0.
void WriteChunkedString(TStream& stream, const std::string& text);
// Stops at a 0 length byte, after a chunk shorter than 255, or at the end of
// the stream, and returns what it read so far. Raises EReadError when the
// text grows beyond maxLength bytes.
std::string ReadChunkedString(TStream& stream, size_t maxLength = 16u << 20);

// ---- Numbers
// Parses text as a float with the given decimal separator, or the default
// when it is not a number. Separator '\0': '.' when the text has a full
// stop, else ',' when it has a comma, else ' '. Touches no process-wide
// setting, so any thread may call it at any time.
double TextToFloatDef(const std::string& text, char separator, double def);
// X truncated to n decimals; 0 for NaN.
double TruncDecimals(int n, double x);
// X rounded (half to even) to n decimals.
float RoundDecimals(int n, float x);

// ---- Delimited text
// Items separated by the delimiter; an item may be quoted with " or ' (a
// doubled quote inside stands for one). Control characters around items are
// skipped; a trailing delimiter adds no empty item.
void SplitDelimited(const std::string& text, std::vector<std::string>& list, char delimiter);

// ---- Dates
// Whole seconds since 1899-12-30 00:00.
int64_t DateTimeToSeconds(TDateTime dt);
TDateTime SecondsToDateTime(int64_t seconds);
// Whole day number since 1899-12-30.
int DateTimeToDays(TDateTime dt);
// Milliseconds since midnight.
int TimeOfDayMSecs(TDateTime dt);
// The day number as a date-time (midnight).
TDateTime DatePart(TDateTime dt);
// The day's 23:59:59.
TDateTime DayLastSecond(TDateTime dt);

// ---- Hex and GUIDs
// Every byte from the stream's position to its end as two upper-case digits.
std::string StreamToHex(TStream& stream);
// Each pair of hex digits written as one byte; a last lone character is
// ignored; a pair that is not hex raises EConvertError.
void HexToStream(const std::string& text, TStream& stream);
void WriteGUID(TStream& stream, const TGUID& guid);
bool SameGUID(const TGUID& a, const TGUID& b);

// ---- Modules and files
// The module handle that names the module holding this code.
extern void* const ThisModule;
// Full path of a module: a dlopen handle, nullptr for the program, or ThisModule.
std::string ModuleFileName(void* handle);
// Its folder, with a trailing '/'.
std::string ModuleDirectory(void* handle);
// Text of a code page as a wide (precomposed) string; empty for "".
QString CodePageToWide(const std::string& text, TCodePage codePage);
// Appends the full path of each entry of the folder (files and folders,
// hidden ones too) whose name matches the mask, case-insensitively, in name
// order; "." and ".." are skipped. "*.*" matches every name.
void ListFiles(const std::string& folder, const std::string& mask, std::vector<std::string>& list);

// ---- Memory
// A length of 0 does nothing, whatever the pointers.
inline void MoveMemory(void* dest, const void* src, size_t n)
{
    if (n)
        std::memmove(dest, src, n);
}
inline void CopyMemory(void* dest, const void* src, size_t n)
{
    if (n)
        std::memcpy(dest, src, n);
}
inline void ZeroMemory(void* dest, size_t n)
{
    if (n)
        std::memset(dest, 0, n);
}
inline void FillMemory(void* dest, size_t n, uint8_t value)
{
    if (n)
        std::memset(dest, value, n);
}
// True when the n bytes are equal.
inline bool CompareMemory(const void* a, const void* b, size_t n)
{
    return n == 0 || std::memcmp(a, b, n) == 0;
}
