/*
 * Fills and reads the symbol records and lists carried by data-server replies. A 312-byte extended
 * lookup record is rewritten as the 400-byte symbol record, so later code handles one layout.
 * Short texts go through a setter that cuts and zero-pads them, because the packed structs are
 * copied as raw bytes. The list readers check sizes or cap inflated data before they store
 * entries.
 */
#include "serverfeed/client/KvtRecords.h"

#include "serverfeed/client/FeedSupport.h"
#include "serverfeed/client/KvtMarkets.h"
#include "serverfeed/client/KvtProtocol.h"
#include "serverfeed/client/WireReader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

namespace {

bool EqualsIgnoringCase(const std::string& a, const std::string& b)
{
    // The size test must come first, since std::equal reads b for the whole length of a. Taking
    // unsigned char keeps bytes above 127 valid for tolower.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

} // namespace

template <int N> void TShortText<N>::Set(const std::string& value)
{
    std::memset(Text, 0, N);
    // Longer text is cut silently: 12 characters in a TShortText<9> keep the first nine, with
    // Length 9.
    Length = uint8_t(std::min<size_t>(value.size(), N));
    std::memcpy(Text, value.data(), Length);
}
// Set is defined here, so a new text size needs its own line to link from other units.
template struct TShortText<9>;
template struct TShortText<11>;
template struct TShortText<13>;
template struct TShortText<14>;
template struct TShortText<15>;
template struct TShortText<45>;

void ConvertExtendedRecord(const TExtendedSymbolRecord& s, TKvtSymbolRecord& t)
{
    std::memset(static_cast<void*>(&t), 0, sizeof t);
    t.SymbolNumber = s.SymbolNumber;
    t.Category = s.Category;
    std::memcpy(t.Guid, s.Guid, 16);
    t.Ident.Set(s.Ident.Get());
    t.SecondCode.Set(s.Ident.Get());
    t.Description.Set(s.Description.Get());
    t.FirstCode.Set(s.FirstCode.Get());
    t.Exchange.Set(s.Exchange.Get());
    t.ThirdCode.Set(s.ThirdCode.Get());
    t.FourthCode.Set(s.FourthCode.Get());
    for (int i = 0; i < 8; ++i) {
        const int32_t v = s.SeriesValues[i];
        // An absent series stays zeroed. A present one with value 0 is stored as 1, so it still
        // differs from absent.
        if (v == -1)
            continue;
        t.Series[i].Periodicity = ExtendedSeriesPeriods[i];
        t.Series[i].Value0 = v == 0 ? 1 : v;
    }
    if (s.SeriesValues[7] != -1) {
        t.Series[7].Available = s.SeriesValues[7] == 0 ? 1 : s.SeriesValues[7];
        t.Series[7].FirstBar = DateTimeToMinuteStamp(s.FirstDaily);
        t.Series[7].LastBar = DateTimeToMinuteStamp(s.LastDaily);
    }
}

TGUID TKvtSymbolRecord::GetGuid() const
{
    TGUID g;
    std::memcpy(static_cast<void*>(&g), Guid, 16);
    return g;
}

TKvtSymbolRecord& TKvtSymbols::Add()
{
    TKvtSymbolRecord& r = FItems.emplace_back();
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    return r;
}

int TKvtSymbols::Find(const std::string& ident) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (EqualsIgnoringCase(FItems[i].Ident.Get(), ident))
            return int(i);
    return -1;
}

void TGUIDList::LoadFromBuffer(const uint8_t* data, size_t size)
{
    // Checked before the loop, so a bad size leaves the list as it was; good data is appended.
    if (size % 16 != 0)
        throw EKvtDecodeError("GUID list of " + std::to_string(size) + " bytes is not whole GUIDs");
    for (size_t at = 0; at < size; at += 16) {
        TGUID g;
        std::memcpy(static_cast<void*>(&g), data + at, 16);
        FItems.push_back(g);
    }
}

std::vector<std::string> InflateStringList(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> plain;
    InflateCapped(data, size, plain, size_t(kvt::MaxDecodedSize));
    TWireReader r(plain.data(), plain.size());
    const uint32_t n = r.CheckedCount(r.I32(), 1);
    std::vector<std::string> list;
    list.reserve(n);
    for (uint32_t i = 0; i < n; ++i)
        list.push_back(r.ChunkedString());
    return list;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, end - at));
        // CR LF counts as one break: "a\r\n\r\nb" gives "a", "" and "b". A break at the very end
        // adds no empty line.
        at = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}
