/*
 * Keeps named groups of symbols in name order, ignoring case, and converts them to and from the
 * bytes of collect.dat. Insert is the one place where a group enters the list, so Add, Rename and
 * Load all keep the order. Save and Load mirror each other through TWriter and TReader and must
 * change together. CollectionSymbolIdent stands apart: it turns a stored symbol into a feed
 * identifier, looking into its MetaStock folder for the period.
 */
#include "localfeed/storage/LocalCollections.h"

#include "localfeed/storage/LocalRequests.h"
#include "localfeed/storage/MetaStockCodec.h"
#include "localfeed/storage/MetaStockStorage.h"

#include "platform/Paths.h"
#include "platform/Stream.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace localfeed {

namespace {

// The kind byte written before each tagged string or integer. The values are part of the file
// format, so changing one makes existing files unreadable.
enum : uint8_t {
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaString = 6,
    vaLString = 12,
};

// Ignores case just as IndexOf does, so names that IndexOf finds equal also sort as equal.
bool LessIgnoringCase(const std::string& a, const std::string& b)
{
    return ::strcasecmp(a.c_str(), b.c_str()) < 0;
}

// Appends to a vector owned by the caller, which must outlive the writer.
class TWriter {
public:
    explicit TWriter(std::vector<uint8_t>& out) : FOut(out) {}
    // Copies the machine's own byte order, as TReader::U32 does. It carries no kind byte: bare
    // lengths and counts use it directly.
    void U32(uint32_t v)
    {
        uint8_t b[4];
        std::memcpy(b, &v, 4);
        FOut.insert(FOut.end(), b, b + 4);
    }
    void Bytes(const std::string& s) { FOut.insert(FOut.end(), s.begin(), s.end()); }
    // The length takes one byte up to 255 and four beyond: "ABC" becomes 6, 3, A, B, C, while 256
    // characters start with 12 and a four-byte length.
    void String(const std::string& s)
    {
        if (s.size() <= 255) {
            FOut.push_back(vaString);
            FOut.push_back(uint8_t(s.size()));
        } else {
            FOut.push_back(vaLString);
            U32(uint32_t(s.size()));
        }
        Bytes(s);
    }
    // Takes the smallest form that holds the value: -1 becomes 2, 255 and 300 becomes 3, 44, 1.
    void Integer(int32_t v)
    {
        if (v >= -128 && v <= 127) {
            FOut.push_back(vaInt8);
            FOut.push_back(uint8_t(int8_t(v)));
        } else if (v >= -32768 && v <= 32767) {
            FOut.push_back(vaInt16);
            const auto w = uint16_t(int16_t(v));
            FOut.push_back(uint8_t(w));
            FOut.push_back(uint8_t(w >> 8));
        } else {
            FOut.push_back(vaInt32);
            U32(uint32_t(v));
        }
    }

private:
    std::vector<uint8_t>& FOut;
};

// Reads values in sequence from a vector it does not copy. Every read goes through Take, so a
// short file raises EReadError instead of running past the end.
class TReader {
public:
    explicit TReader(const std::vector<uint8_t>& in) : FIn(in) {}
    size_t Left() const { return FIn.size() - FPos; }
    // The pointer goes into the input vector and is valid as long as that is unchanged. Comparing
    // n with Left() rather than adding it to FPos keeps a huge length from wrapping around.
    const uint8_t* Take(size_t n)
    {
        if (n > Left())
            throw EReadError("collect.dat ends inside a value (at byte " + std::to_string(FPos) + ")");
        const uint8_t* p = FIn.data() + FPos;
        FPos += n;
        return p;
    }
    uint32_t U32()
    {
        uint32_t v;
        std::memcpy(&v, Take(4), 4);
        return v;
    }
    std::string String()
    {
        // Kept before the kind byte is consumed, so that the error names the position of the value
        // itself.
        const size_t at = FPos;
        const uint8_t kind = *Take(1);
        size_t n;
        if (kind == vaString)
            n = *Take(1);
        else if (kind == vaLString)
            n = U32();
        else
            throw EReadError("collect.dat holds a value of kind " + std::to_string(kind) + " at byte " +
                             std::to_string(at) + " where a string belongs");
        const auto* p = reinterpret_cast<const char*>(Take(n));
        return std::string(p, n);
    }
    // Accepts each of the three widths and restores the sign through the narrow type: 2, 255 reads
    // as -1, not 255.
    int32_t Integer()
    {
        const size_t at = FPos;
        const uint8_t kind = *Take(1);
        if (kind == vaInt8)
            return int8_t(*Take(1));
        if (kind == vaInt16) {
            const uint8_t* p = Take(2);
            return int16_t(uint16_t(p[0] | p[1] << 8));
        }
        if (kind == vaInt32)
            return int32_t(U32());
        throw EReadError("collect.dat holds a value of kind " + std::to_string(kind) + " at byte " +
                         std::to_string(at) + " where an integer belongs");
    }

private:
    const std::vector<uint8_t>& FIn;
    size_t FPos = 0;
};

} // namespace

const char* LocalSymbolFormatName(TLocalSymbolFormat format)
{
    return format == lsfCSI ? "CSI" : "MetaStock";
}

void TLocalCollections::CheckIndex(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

TLocalSymbolCollection& TLocalCollections::Items(int index)
{
    CheckIndex(index);
    return FItems[size_t(index)];
}

const TLocalSymbolCollection& TLocalCollections::Items(int index) const
{
    CheckIndex(index);
    return FItems[size_t(index)];
}

// Gives the first match in list order, or -1. Add and Rename rely on it to refuse names that
// differ only in case.
int TLocalCollections::IndexOf(const std::string& name) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (::strcasecmp(FItems[i].Name.c_str(), name.c_str()) == 0)
            return int(i);
    return -1;
}

// The binary search needs FItems already sorted. upper_bound places a name after its equals, so
// groups of equal name in a loaded file keep their order. The result is the new index; groups from
// there on move up by one.
int TLocalCollections::Insert(TLocalSymbolCollection collection)
{
    const auto pos = std::upper_bound(
        FItems.begin(), FItems.end(), collection.Name,
        [](const std::string& name, const TLocalSymbolCollection& c) { return LessIgnoringCase(name, c.Name); });
    const auto at = FItems.insert(pos, std::move(collection));
    return int(at - FItems.begin());
}

int TLocalCollections::Add(const std::string& name)
{
    if (IndexOf(name) >= 0)
        throw ECollectionError("Group is already exists");
    return Insert({name, {}});
}

void TLocalCollections::Delete(int index)
{
    CheckIndex(index);
    FItems.erase(FItems.begin() + index);
}

// A match at index itself is allowed, so "tech" can become "Tech". The group is taken out before
// its name changes, which keeps the remaining list sorted for Insert. Callers must go on with the
// returned index, since the group may have moved.
int TLocalCollections::Rename(int index, const std::string& name)
{
    CheckIndex(index);
    const int other = IndexOf(name);
    if (other >= 0 && other != index)
        throw ECollectionError("Group is already exists");
    TLocalSymbolCollection c = std::move(FItems[size_t(index)]);
    FItems.erase(FItems.begin() + index);
    c.Name = name;
    return Insert(std::move(c));
}

// Appends without looking for duplicates; symbols stay in the order the user gives them, unlike
// the groups.
void TLocalCollections::AddSymbol(int collection, const TLocalSymbol& symbol)
{
    Items(collection).Symbols.push_back(symbol);
}

void TLocalCollections::DeleteSymbol(int collection, int index)
{
    auto& symbols = Items(collection).Symbols;
    if (index < 0 || index >= int(symbols.size()))
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    symbols.erase(symbols.begin() + index);
}

// to is the position after the move, so nothing is adjusted for the removal: moving 0 to 2 in A,
// B, C leaves B, C, then inserts at 2 and gives B, C, A.
void TLocalCollections::MoveSymbol(int collection, int from, int to)
{
    auto& symbols = Items(collection).Symbols;
    const int n = int(symbols.size());
    if (from < 0 || from >= n || to < 0 || to >= n)
        throw EListError("List index out of bounds (" + std::to_string(from < 0 || from >= n ? from : to) + ")");
    TLocalSymbol s = std::move(symbols[size_t(from)]);
    symbols.erase(symbols.begin() + from);
    symbols.insert(symbols.begin() + to, std::move(s));
}

// The names come first as one block, its byte length in front, each name ended by CR LF: groups A
// and B give length 6. Then each group follows in the same order with its entry count and entries.
// The field order must match Load.
std::vector<uint8_t> TLocalCollections::Save() const
{
    std::vector<uint8_t> out;
    TWriter w(out);
    std::string names;
    for (const auto& c : FItems)
        names += c.Name + "\r\n";
    w.U32(uint32_t(names.size()));
    w.Bytes(names);
    for (const auto& c : FItems) {
        w.U32(uint32_t(c.Symbols.size()));
        for (const TLocalSymbol& s : c.Symbols) {
            w.String(s.Description);
            w.String(s.Name);
            w.Integer(s.Format);
            w.String(s.Source);
        }
    }
    return out;
}

TLocalCollections TLocalCollections::Load(const std::vector<uint8_t>& bytes)
{
    TReader r(bytes);
    const uint32_t length = r.U32();
    const auto* p = reinterpret_cast<const char*>(r.Take(length));
    const std::string text(p, length);
    const std::vector<std::string> names = TextLines(text);
    TLocalCollections result;
    // Names and entry lists are paired by order alone, so every group's entries must be read in
    // full before the next count. Insert sorts the result whatever the order in the file.
    for (const std::string& name : names) {
        TLocalSymbolCollection c{name, {}};
        // The 8 bytes are three empty strings and a small integer at two bytes each.
        const uint32_t count = r.U32();
        // The smallest entry takes 8 bytes: no count can promise more.
        if (count > r.Left() / 8)
            throw EReadError("collect.dat lists " + std::to_string(count) + " entries in '" + name +
                             "', more than it holds");
        // Memory is reserved only for a count that passed the check: with 80 bytes left, at most
        // 10 entries.
        c.Symbols.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            TLocalSymbol s;
            s.Description = r.String();
            s.Name = r.String();
            const int32_t format = r.Integer();
            if (format != lsfMetaStock && format != lsfCSI)
                throw EReadError("collect.dat holds the unknown format " + std::to_string(format));
            // The cast follows the check, so Format holds one of the two known values.
            s.Format = TLocalSymbolFormat(format);
            s.Source = r.String();
            c.Symbols.push_back(std::move(s));
        }
        result.Insert(std::move(c));
    }
    return result;
}

// A missing file is an empty list, as on a first start. A file that exists must hold at least the
// four-byte names length; an empty one raises EReadError from Load.
TLocalCollections TLocalCollections::LoadFromFile(const std::string& fileName)
{
    if (!FileExists(fileName))
        return {};
    TFileStream file(fileName, fmOpenRead);
    const int64_t size = file.GetSize();
    // Ten million symbols would not take this much.
    if (size > (int64_t(1) << 30))
        throw EReadError("'" + fileName + "' is too large for a collection file");
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (size > 0)
        file.ReadBuffer(bytes.data(), size);
    return Load(bytes);
}

void TLocalCollections::SaveToFile(const std::string& fileName) const
{
    // The bytes are complete before the disk is touched, so an error while building them leaves
    // the existing file alone.
    const std::vector<uint8_t> bytes = Save();
    ForceDirectories(ExtractFileDir(fileName));
    SaveFileAtomically(fileName, bytes.data(), bytes.size());
}

std::string TLocalCollections::DefaultFileName()
{
    return IncludeTrailingPathDelimiter(DataDir()) + "collect.dat";
}

// Splits at LF and drops one CR before it. Empty lines are kept, but a final line end adds none:
// "a\r\n\r\nb\r\n" gives "a", "" and "b". Load depends on this, as each line must match one entry
// list.
std::vector<std::string> TextLines(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        pos = end + 1;
    }
    return lines;
}

std::string CollectionSymbolIdent(const TLocalSymbol& symbol)
{
    // Used as they stand for CSI symbols, and for MetaStock ones whose folder or entry is not
    // found or cannot be read.
    int periodicity = 1, interval = 0;
    if (symbol.Format == lsfMetaStock && TMetaStockStorage::IsMetaStockFolder(symbol.Source)) {
        try {
            TMetaStockStorage storage;
            storage.SetDirectory(symbol.Source);
            storage.Open();
            TSymbols& entries = storage.Symbols();
            int found = -1;
            for (int i = 0; i < entries.Count(); ++i) {
                // One folder may list a symbol several times with different periods. Entries of
                // unknown periodicity are passed over, as they could not supply one.
                TSymbol& e = entries.Items(i);
                if (::strcasecmp(e.GetSymbol().c_str(), symbol.Name.c_str()) != 0 || e.GetPeriodicity() == mpUnknown)
                    continue;
                // The first match is the fallback; the search goes on, because a later entry with
                // the same description is the better one.
                if (found < 0)
                    found = i;
                // The description is compared exactly, case included, and settles the choice: with
                // matches at 2 and 5 and the stored description at 5, entry 5 is taken.
                if (e.GetDescription() == symbol.Description) {
                    found = i;
                    break;
                }
            }
            if (found >= 0) {
                periodicity = entries.Items(found).GetPeriodicity();
                interval = entries.Items(found).GetInterval();
            }
        } catch (const Exception&) {
            // A folder that cannot be read now keeps the old form; opening
            // the identifier reports the folder's error.
        }
    }
    return MakeLocalIdent(LocalSymbolFormatName(symbol.Format), symbol.Source, symbol.Name, periodicity, interval);
}

} // namespace localfeed
