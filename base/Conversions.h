#pragma once
// Conversions between texts, numbers, dates and stream bytes: chunked short
// strings, a locale-free float parser, a splitter for quoted delimited text,
// whole-second and whole-day date helpers, hex encoding of streams, GUIDs in
// streams, and code-page texts as wide strings.
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/Guid.h"
#include "platform/Stream.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// Text of a code page as a wide (precomposed) string; empty for "".
QString CodePageToWide(const std::string& text, TCodePage codePage);
