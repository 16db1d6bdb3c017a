#pragma once
// A symbol reference (its identifier within a feed and the feed's GUID text)
// and the owned list of them that windows pass to each other, by call, by
// drag and drop and through the clipboard in the format "Halvern Symbol".
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QObject;

class TSymbol {
public:
    std::string Ident;
    std::string DataFeed; // the feed's GUID text
};

class TSymbols {
public:
    explicit TSymbols(QObject* owner = nullptr) : FOwner(owner) {}
    TSymbols(const TSymbols&) = delete;
    TSymbols& operator=(const TSymbols&) = delete;

    QObject* Owner() const { return FOwner; }

    // A new empty symbol at the end.
    TSymbol& Add();
    TSymbol& GetItem(int index);
    const TSymbol& GetItem(int index) const;
    TSymbol& operator[](int index) { return GetItem(index); }
    int Count() const { return static_cast<int>(FItems.size()); }
    void Delete(int index);
    void Clear() { FItems.clear(); }

    // First item whose Ident and DataFeed both equal the arguments ignoring
    // case; -1 when none.
    int IndexOf(const std::string& ident, const std::string& dataFeed) const;

    // Clears, then copies every item and the name.
    void Assign(const TSymbols& source);

    void CopyToClipboard() const;
    // Appends the symbols on the clipboard; nothing when there are none.
    void PasteFromClipboard();

    std::string Name;

private:
    QObject* FOwner;
    std::vector<std::unique_ptr<TSymbol>> FItems;
};

// The name under which symbol lists go to the clipboard.
inline constexpr const char* SymbolClipboardFormat = "Halvern Symbol";

#pragma pack(push, 1)
// One symbol on the clipboard; records lie back to back.
struct TSymbolClipboardRecord {
    uint8_t IdentLength;
    char Ident[200];
    uint8_t DataFeedLength;
    char DataFeed[200];
};
#pragma pack(pop)
static_assert(sizeof(TSymbolClipboardRecord) == 402);
static_assert(offsetof(TSymbolClipboardRecord, Ident) == 1);
static_assert(offsetof(TSymbolClipboardRecord, DataFeedLength) == 201);
static_assert(offsetof(TSymbolClipboardRecord, DataFeed) == 202);

// The clipboard bytes of a list (texts cut to 200 characters) and back: one
// symbol per whole record, a trailing partial record ignored, a length byte
// larger than its field clamped to the field.
std::string EncodeSymbolRecords(const TSymbols& symbols);
void DecodeSymbolRecords(const std::string& data, TSymbols& symbols);

// The application's clipboard seen as symbol lists.
class TSymbolClipboard {
public:
    static bool HasSymbols();
    static void GetSymbols(TSymbols& symbols);
    static void SetSymbols(const TSymbols& symbols);
};

// The symbol format is available on the clipboard.
bool SymbolsOnClipboard();
