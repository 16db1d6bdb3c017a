/*
 * Translates stored font names and symbol codes into what can be drawn. Every question about a
 * name goes through FindMapping, so the family and the symbol flag always come from the same table
 * row. Text in a symbol font needs two steps: SymbolFontText picks the character, and MapChartFont
 * picks the font that draws it. Both must be given the stored name, because the mapped family is
 * not itself a table entry and no longer counts as a symbol font. The tables are constant, so the
 * functions share no changing state.
 */
#include "chart/ChartFonts.h"

#include "platform/CodePage.h"

#include <string>

namespace {

// One stored name and the family drawn for it. Symbol sends the codes through WingDingsTable, the
// only picture table, so another font marked this way would show the same pictures.
struct TFontMapping {
    const char* Name;
    const char* Family;
    bool Symbol;
};

// Names compare ignoring case.
const TFontMapping FontTable[] = {
    {"Tahoma", "DejaVu Sans", false},
    {"MS Sans Serif", "DejaVu Sans", false},
    {"Arial", "DejaVu Sans", false},
    {"Verdana", "DejaVu Sans", false},
    {"Times New Roman", "DejaVu Serif", false},
    {"Courier New", "DejaVu Sans Mono", false},
    {"WingDings", "DejaVu Sans", true},
};

// Compares whole names: "tahoma" finds its row, "Arial Black" finds none. The result points into
// the static table and must not be freed; nullptr means the name is not mapped.
const TFontMapping* FindMapping(const QString& Name)
{
    for (const TFontMapping& m : FontTable)
        if (Name.compare(QLatin1String(m.Name), Qt::CaseInsensitive) == 0)
            return &m;
    return nullptr;
}

// The WingDings pictures by code (from 0x20), as the nearest characters
// DejaVu Sans draws.
// clang-format off
const char16_t WingDingsTable[256 - 0x20] = {
    /* 0x20 */ u' ', u'\u270F', u'\u2702', u'\u2701', u'\u2706', u'\u2707', u'\u2710', u'\u2711',
              u'\u260E', u'\u2706', u'\u2709', u'\u2709', u'\u2709', u'\u2709', u'\u2709', u'\u2709',
    /* 0x30 */ u'\u2610', u'\u2610', u'\u2610', u'\u2610', u'\u2610', u'\u2610', u'\u231B', u'\u2328',
              u'\u2710', u'\u2710', u'\u2710', u'\u2710', u'\u2710', u'\u2710', u'\u2707', u'\u270D',
    /* 0x40 */ u'\u270D', u'\u270C', u'\u270C', u'\u261D', u'\u261F', u'\u261C', u'\u261E', u'\u261D',
              u'\u261F', u'\u263A', u'\u263A', u'\u2639', u'\u2620', u'\u2690', u'\u2691', u'\u2708',
    /* 0x50 */ u'\u263C', u'\u2602', u'\u2744', u'\u271D', u'\u271E', u'\u271F', u'\u2720', u'\u2721',
              u'\u262A', u'\u262F', u'\u0950', u'\u2638', u'\u2648', u'\u2649', u'\u264A', u'\u264B',
    /* 0x60 */ u'\u264C', u'\u264D', u'\u264E', u'\u264F', u'\u2650', u'\u2651', u'\u2652', u'\u2653',
              u'\u0026', u'\u0026', u'\u25CF', u'\u274D', u'\u25A0', u'\u25A1', u'\u25A1', u'\u2751',
    /* 0x70 */ u'\u2752', u'\u2B27', u'\u29EB', u'\u25C6', u'\u2756', u'\u2B25', u'\u2327', u'\u2353',
              u'\u2318', u'\u2740', u'\u273F', u'\u275D', u'\u275E', u'\u25AF', u'\u24EA', u'\u2460',
    /* 0x80 */ u'\u2461', u'\u2462', u'\u2463', u'\u2464', u'\u2465', u'\u2466', u'\u2467', u'\u2468',
              u'\u2469', u'\u24FF', u'\u2776', u'\u2777', u'\u2778', u'\u2779', u'\u277A', u'\u277B',
    /* 0x90 */ u'\u277C', u'\u277D', u'\u277E', u'\u277F', u'\u2767', u'\u2767', u'\u2767', u'\u2767',
              u'\u2767', u'\u2767', u'\u2767', u'\u2767', u'\u00B7', u'\u2022', u'\u25AA', u'\u25CB',
    /* 0xA0 */ u'\u25CB', u'\u25CB', u'\u25C9', u'\u25CE', u'\u25CE', u'\u25AA', u'\u25FB', u'\u25FB',
              u'\u2726', u'\u2605', u'\u2736', u'\u2734', u'\u2739', u'\u2735', u'\u2316', u'\u2316',
    /* 0xB0 */ u'\u2311', u'\u2BD1', u'\u272A', u'\u2730', u'\u231A', u'\u231A', u'\u231A', u'\u231A',
              u'\u231A', u'\u231A', u'\u231A', u'\u231A', u'\u231A', u'\u231A', u'\u231A', u'\u231A',
    /* 0xC0 */ u'\u231A', u'\u231A', u'\u2BB0', u'\u2BB1', u'\u2BB2', u'\u2BB3', u'\u2BB4', u'\u2BB5',
              u'\u2BB6', u'\u2BB7', u'\u2766', u'\u2766', u'\u2766', u'\u2766', u'\u2766', u'\u2766',
    /* 0xD0 */ u'\u2766', u'\u2766', u'\u2766', u'\u2766', u'\u2766', u'\u232B', u'\u2326', u'\u25C0',
              u'\u25B6', u'\u25B2', u'\u25BC', u'\u25C0', u'\u25B6', u'\u25B2', u'\u25BC', u'\u2190',
    /* 0xE0 */ u'\u2192', u'\u2191', u'\u2193', u'\u2196', u'\u2197', u'\u2199', u'\u2198', u'\u2B05',
              u'\u27A1', u'\u2B06', u'\u2B07', u'\u2B09', u'\u2B08', u'\u2B0B', u'\u2B0A', u'\u21E6',
    /* 0xF0 */ u'\u21E8', u'\u21E7', u'\u21E9', u'\u2B04', u'\u21F3', u'\u2B00', u'\u2B01', u'\u2B03',
              u'\u2B02', u'\u25AD', u'\u25AB', u'\u2717', u'\u2713', u'\u2612', u'\u2611', u'\u229E',
};
// clang-format on

} // namespace

// An unmapped name comes back unchanged, so fonts that need no substitute keep working.
QString ChartFontFamily(const QString& Name)
{
    const TFontMapping* m = FindMapping(Name);
    return m ? QString::fromLatin1(m->Family) : Name;
}

QFont MapChartFont(const QFont& Font)
{
    // Working on a copy keeps size, weight and style, and leaves the caller's font with the stored
    // name that SymbolFontText needs.
    QFont mapped = Font;
    mapped.setFamily(ChartFontFamily(Font.family()));
    return mapped;
}

bool IsSymbolFont(const QString& Name)
{
    const TFontMapping* m = FindMapping(Name);
    return m && m->Symbol;
}

QString SymbolFontText(const QString& Name, uint8_t Code)
{
    // The table begins at 0x20, so code 0x41 reads index 0x21 and 0xFF the last entry. Lower codes
    // would index before its start and take the code page path even for a symbol font.
    if (IsSymbolFont(Name) && Code >= 0x20)
        return QString(QChar(WingDingsTable[Code - 0x20]));
    // The count constructor makes a string of exactly one byte, also for code 0, which would end a
    // C string.
    return CodePageToQString(std::string(1, static_cast<char>(Code)));
}
