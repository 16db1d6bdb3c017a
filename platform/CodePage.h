#pragma once
// 8-bit texts of files, records and protocols are Windows-1252 bytes (CP874
// where a Thai character set is named). They are converted only where Qt
// shows or takes them.
#include <QString>
#include <string>
#include <string_view>

enum class TCodePage { Windows1252 = 1252, Thai874 = 874 };

// Bytes to text. Undefined bytes map to U+FFFD.
QString CodePageToQString(const std::string& bytes, TCodePage cp = TCodePage::Windows1252);
// The same into out, which has room for bytes.size() characters (one a byte).
void CodePageDecode(std::string_view bytes, char16_t* out, TCodePage cp = TCodePage::Windows1252);
// Text to bytes. Characters the code page lacks become '?'.
std::string QStringToCodePage(const QString& text, TCodePage cp = TCodePage::Windows1252);
// The characters of text the code page lacks, each once, in the order they
// first appear; empty when the code page carries the whole text.
QString CodePageMissing(const QString& text, TCodePage cp = TCodePage::Windows1252);

// Reads a fixed character field: stops at the first zero or at the field's
// end, whichever comes first; never reads past the field.
std::string FixedFieldToString(const char* field, size_t fieldSize);
// Copies text into a fixed field, cut to the field and always zero-terminated.
void StringToFixedField(const std::string& text, char* field, size_t fieldSize);
