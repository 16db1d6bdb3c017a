#include "app/WorkspaceEnvelope.h"

#include <QXmlStreamReader>

#include <array>

namespace {

const char* const Header = "<?xml version=\"1.0\"?>\r\n"
                           "<!DOCTYPE Workspace [\r\n"
                           "<!ELEMENT Workspace (Object*)>\r\n"
                           "<!ELEMENT Object (data)>\r\n"
                           "<!ATTLIST Object type (Workspace) \"Workspace\">\r\n"
                           "<!ELEMENT data (#PCDATA)>\r\n"
                           "]>\r\n"
                           "<Workspace>\r\n"
                           "<Object type = \"Workspace\">\r\n";
const char* const Footer = "</Object>\r\n"
                           "</Workspace>\r\n";

// Digit values; 0xFF marks a character that is no hexadecimal digit.
constexpr std::array<uint8_t, 256> DigitValues()
{
    std::array<uint8_t, 256> t{};
    for (auto& v : t)
        v = 0xFF;
    for (int i = 0; i < 10; ++i)
        t[size_t('0' + i)] = uint8_t(i);
    for (int i = 0; i < 6; ++i) {
        t[size_t('A' + i)] = uint8_t(10 + i);
        t[size_t('a' + i)] = uint8_t(10 + i);
    }
    return t;
}

constexpr std::array<uint8_t, 256> Digits = DigitValues();

void HexEncodeTo(char* out, const uint8_t* data, size_t size)
{
    static const char* const hex = "0123456789ABCDEF";
    for (size_t i = 0; i < size; ++i) {
        *out++ = hex[data[i] >> 4];
        *out++ = hex[data[i] & 15];
    }
}

} // namespace

std::string HexEncode(const uint8_t* data, size_t size)
{
    std::string out(size * 2, '\0');
    HexEncodeTo(out.data(), data, size);
    return out;
}

std::vector<uint8_t> HexDecode(const char* text, size_t size)
{
    if (size % 2)
        return {};
    std::vector<uint8_t> out(size / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        const uint8_t hi = Digits[uint8_t(text[2 * i])], lo = Digits[uint8_t(text[2 * i + 1])];
        if (hi > 15 || lo > 15)
            return {};
        out[i] = uint8_t(hi << 4 | lo);
    }
    return out;
}

std::string BuildWorkspaceEnvelope(const std::vector<uint8_t>& workspaceFile)
{
    const std::string head = std::string(Header) + "<data>";
    const std::string tail = std::string("</data>\r\n") + Footer;
    // The hex text is written in place: the envelope is the only copy.
    std::string envelope(head.size() + workspaceFile.size() * 2 + tail.size(), '\0');
    std::copy(head.begin(), head.end(), envelope.begin());
    HexEncodeTo(envelope.data() + head.size(), workspaceFile.data(), workspaceFile.size());
    std::copy(tail.begin(), tail.end(), envelope.end() - std::ptrdiff_t(tail.size()));
    return envelope;
}

namespace {

// An envelope laid out byte for byte as BuildWorkspaceEnvelope writes it, with
// nothing but hex digits as its data, is decoded without the XML reader, which
// would widen the whole text to UTF-16 first. Anything else takes the full parse.
bool ReadOwnEnvelope(const std::string& text, std::vector<std::vector<uint8_t>>& files)
{
    static const std::string head = std::string(Header) + "<data>";
    static const std::string tail = std::string("</data>\r\n") + Footer;
    if (text.size() < head.size() + tail.size() || text.compare(0, head.size(), head) != 0 ||
        text.compare(text.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const size_t size = text.size() - head.size() - tail.size();
    std::vector<uint8_t> file = HexDecode(text.data() + head.size(), size);
    if (file.empty() && size > 0)
        return false; // the full parse gives the same verdict, or reads around white space
    files.push_back(std::move(file));
    return true;
}

} // namespace

std::vector<std::vector<uint8_t>> ReadWorkspaceEnvelope(const std::string& text)
{
    if (text.size() > MaxEnvelopeSize)
        throw EEnvelopeError("The shared workspace is too large: " + std::to_string(text.size()) + " bytes");
    std::vector<std::vector<uint8_t>> files;
    if (ReadOwnEnvelope(text, files))
        return files;
    // Qt's reader expands no external entity and limits internal expansion.
    QXmlStreamReader xml(QByteArray::fromRawData(text.data(), qsizetype(text.size())));
    bool inObject = false;
    std::string data;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (xml.name() == QLatin1String("Object") && !xml.attributes().isEmpty()) {
                inObject = xml.attributes().value("type").compare(QLatin1String("Workspace"), Qt::CaseInsensitive) == 0;
                data.clear();
            }
            break;
        case QXmlStreamReader::Characters:
            if (inObject && !xml.isWhitespace()) {
                // Straight into bytes: a character beyond Latin-1 becomes one
                // that is no hex digit, so the data is refused.
                const QStringView text = xml.text().trimmed();
                const size_t at = data.size();
                data.resize(at + size_t(text.size()));
                char* out = data.data() + at;
                for (QChar c : text)
                    *out++ = c.unicode() < 256 ? char(c.unicode()) : '\x01';
            }
            break;
        case QXmlStreamReader::EndElement:
            if (xml.name() == QLatin1String("Object") && inObject) {
                files.push_back(HexDecode(data.data(), data.size()));
                inObject = false;
            }
            break;
        default: break;
        }
    }
    if (xml.hasError())
        throw EEnvelopeError("The shared workspace is damaged: " + xml.errorString().toStdString() + " (line " +
                             std::to_string(xml.lineNumber()) + ")");
    return files;
}
