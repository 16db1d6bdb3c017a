#pragma once
// A workbook of one worksheet of text and number cells, written in the
// Excel 97 binary format (BIFF8 records in an OLE2 compound file), which
// spreadsheet programs of every age read. Texts go to the shared string
// table once each; cells keep the default format.
//
//   TXlsWriter xls("Quotes");
//   xls.AddText(0, 0, u"Symbol");
//   xls.AddNumber(1, 0, 12.5);
//   xls.SaveToFile("quotes.xls");
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TXlsWriter {
public:
    // The most rows and columns a BIFF8 worksheet holds.
    static constexpr int MaxRows = 65536;
    static constexpr int MaxColumns = 256;

    // sheetName: at most 31 characters are kept.
    explicit TXlsWriter(std::u16string_view sheetName);

    // Makes room for that many cells ahead (an optimisation only).
    void Reserve(size_t cells);
    // Cells are written in the order added; raises EXlsError for a row or
    // column beyond the sheet's limits.
    void AddText(int row, int column, std::u16string_view text);
    void AddNumber(int row, int column, double value);

    // The whole file.
    std::string Bytes() const;
    // Written to a temporary file beside fileName and renamed over it; raises
    // EFileError (the old file stays) when it cannot be written.
    void SaveToFile(const std::string& fileName) const;

private:
    void Cell(uint16_t type, int row, int column, const void* value, size_t size);
    // The file's parts in order: the compound file's header, the workbook
    // stream (globals, cells, the sheet's end) and the directory and FAT.
    void WritePieces(const std::function<void(std::string_view)>& write) const;

    // The shared strings' index, looked up by view without a copy.
    struct TViewHash {
        using is_transparent = void;
        size_t operator()(std::u16string_view s) const { return std::hash<std::u16string_view>()(s); }
    };
    struct TViewEqual {
        using is_transparent = void;
        bool operator()(std::u16string_view a, std::u16string_view b) const { return a == b; }
    };

    std::u16string FSheetName;
    std::string FCells; // LABELSST and NUMBER records
    std::vector<std::u16string_view> FStrings;
    std::unordered_map<std::u16string, uint32_t, TViewHash, TViewEqual> FStringIndex;
    uint32_t FStringRefs = 0;
    int FLastRow = -1;
    int FLastColumn = -1;
};
