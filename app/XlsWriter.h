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
    void Cell(int row, int column);
    std::string WorkbookStream() const;

    std::u16string FSheetName;
    std::string FCells; // LABELSST and NUMBER records
    std::vector<std::u16string_view> FStrings;
    std::unordered_map<std::u16string, uint32_t> FStringIndex;
    uint32_t FStringRefs = 0;
    int FLastRow = -1;
    int FLastColumn = -1;
};
