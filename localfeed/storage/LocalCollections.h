#pragma once
// Named collections of symbols gathered from MetaStock and CSI folders, and
// their file "collect.dat" (all integers little-endian):
//
//   4 bytes L            length of the name list
//   L bytes              the names, each followed by CR LF, in box order
//   per collection       4 bytes N, then N entries
//   entry                Description, Name (string values), Format (integer
//                        value), Source (string value)
//
// Values are component-stream values: a string of up to 255 bytes is 6, a
// length byte and the bytes; a longer one 12, a 32-bit length and the bytes;
// an integer 2 and one signed byte, 3 and 16 bits, or 4 and 32 bits. The
// reader accepts exactly these kinds and checks every length against the
// bytes present.
#include "platform/Exception.h"

#include <cstdint>
#include <string>
#include <vector>

namespace localfeed {

enum TLocalSymbolFormat : uint8_t {
    lsfMetaStock = 0,
    lsfCSI = 1,
};
// "MetaStock" or "CSI": shown in the format column and used in identifiers.
const char* LocalSymbolFormatName(TLocalSymbolFormat format);

struct TLocalSymbol {
    std::string Name; // the MetaStock symbol or the CSI code
    std::string Description;
    TLocalSymbolFormat Format = lsfMetaStock;
    std::string Source; // the folder
    bool operator==(const TLocalSymbol&) const = default;
};

struct TLocalSymbolCollection {
    std::string Name;
    std::vector<TLocalSymbol> Symbols;
};

// The collections in the order of the collection box: sorted by name,
// ignoring case.
class TLocalCollections {
public:
    int Count() const { return int(FItems.size()); }
    TLocalSymbolCollection& Items(int index);
    const TLocalSymbolCollection& Items(int index) const;
    // The collection of that name, ignoring case; -1 when none.
    int IndexOf(const std::string& name) const;

    // Adds an empty collection and returns its position. A name already
    // present raises ECollectionError "Group is already exists".
    int Add(const std::string& name);
    void Delete(int index);
    // Renames and returns the collection's new position; a name another
    // collection has raises as Add does.
    int Rename(int index, const std::string& name);

    void AddSymbol(int collection, const TLocalSymbol& symbol);
    void DeleteSymbol(int collection, int index);
    // Moves a symbol of a collection to position to (as it is after removal).
    void MoveSymbol(int collection, int from, int to);

    // The bytes of collect.dat, and the collections they hold. A short file,
    // a value of another kind or a length beyond the bytes raise EReadError.
    std::vector<uint8_t> Save() const;
    static TLocalCollections Load(const std::vector<uint8_t>& bytes);

    // A missing file holds no collection. Saving writes a temporary file
    // beside it, flushes and renames it, so a failed save keeps the old file.
    static TLocalCollections LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName) const;
    // "collect.dat" in the user's data folder.
    static std::string DefaultFileName();

private:
    int Insert(TLocalSymbolCollection collection);
    void CheckIndex(int index) const;
    std::vector<TLocalSymbolCollection> FItems;
};

HV_DECLARE_EXCEPTION(ECollectionError, Exception);

// The lines of a text as a list box takes it: lines end in CR LF or LF; a
// last line without an ending counts too.
std::vector<std::string> TextLines(const std::string& text);

// The identifier of a collection entry. A MetaStock entry carries the
// periodicity and interval of the folder's entry of that symbol (the one of
// the same description when the symbol has several), found now; when the
// folder or the entry cannot be found, the old form "...|1|0". CSI entries
// end in "|1|0", fields a CSI identifier does not use.
std::string CollectionSymbolIdent(const TLocalSymbol& symbol);

} // namespace localfeed
