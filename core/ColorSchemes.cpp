/*
 * Copies and compares colour schemes, and moves them between objects and their stored bytes. A
 * scheme is turned into a byte string by StreamOf and kept as a binary value, either in the
 * registry under HKEY_LOCAL_MACHINE or in a settings store. Reading fills a fresh scheme first and
 * assigns it to the caller's only when everything has been read, so an error leaves the caller's
 * scheme as it was. A chart scheme may carry a background picture, which follows the streamed
 * properties as BMP bytes.
 */
#include "core/ColorSchemes.h"

#include "base/Carrier.h"
#include "platform/Registry.h"
#include "platform/SettingsStore.h"

#include <QBuffer>
#include <algorithm>
#include <cstring>

// ---- TBlinkPattern

void TBlinkPattern::Assign(const TBlinkPattern& s)
{
    MoveUpColor = s.MoveUpColor;
    MoveDownColor = s.MoveDownColor;
    UnchangedColor = s.UnchangedColor;
}

bool TBlinkPattern::operator==(const TBlinkPattern& o) const
{
    return MoveUpColor == o.MoveUpColor && MoveDownColor == o.MoveDownColor && UnchangedColor == o.UnchangedColor;
}

// ---- TGridColorScheme

TGridColorScheme::TGridColorScheme(QObject* parent) : TPersistent(parent)
{
    // These are also the starting values of each read, as the readers fill a newly constructed
    // scheme: a font setting that the stream does not hold stays at size 8 and bold.
    for (TFont* f : {&DataFont, &HeaderFont, &GroupFont}) {
        f->SetSize(8);
        f->Style = TFont::fsBold;
    }
}

// Copies field by field, and operator== lists the same fields. A new field has to be added to
// both: left out here, it would be lost on each load, since the readers hand over their result
// through Assign.
void TGridColorScheme::Assign(const TGridColorScheme& s)
{
    FirstColor = s.FirstColor;
    SecondColor = s.SecondColor;
    DataAlignment = s.DataAlignment;
    HeaderColor = s.HeaderColor;
    HeaderAlignment = s.HeaderAlignment;
    SelectionColor = s.SelectionColor;
    SelectionTextColor = s.SelectionTextColor;
    HideSelectionColor = s.HideSelectionColor;
    HideSelectionTextColor = s.HideSelectionTextColor;
    EnabledBlinks = s.EnabledBlinks;
    ShowGrid = s.ShowGrid;
    GroupColor = s.GroupColor;
    Background = s.Background;
    NegativeColor = s.NegativeColor;
    PositiveColor = s.PositiveColor;
    DataFont.Assign(s.DataFont);
    HeaderFont.Assign(s.HeaderFont);
    GroupFont.Assign(s.GroupFont);
    CanvasPattern.Assign(s.CanvasPattern);
    TextPattern.Assign(s.TextPattern);
}

bool TGridColorScheme::operator==(const TGridColorScheme& o) const
{
    return FirstColor == o.FirstColor && SecondColor == o.SecondColor && DataAlignment == o.DataAlignment &&
           HeaderColor == o.HeaderColor && HeaderAlignment == o.HeaderAlignment && SelectionColor == o.SelectionColor &&
           SelectionTextColor == o.SelectionTextColor && HideSelectionColor == o.HideSelectionColor &&
           HideSelectionTextColor == o.HideSelectionTextColor && EnabledBlinks == o.EnabledBlinks &&
           ShowGrid == o.ShowGrid && GroupColor == o.GroupColor && Background == o.Background &&
           NegativeColor == o.NegativeColor && PositiveColor == o.PositiveColor && DataFont == o.DataFont &&
           HeaderFont == o.HeaderFont && GroupFont == o.GroupFont && CanvasPattern == o.CanvasPattern &&
           TextPattern == o.TextPattern;
}

// ---- TChartColorScheme

TChartColorScheme::TChartColorScheme(QObject* parent) : TPersistent(parent) {}

void TChartColorScheme::Assign(const TChartColorScheme& s)
{
    FontName = s.FontName;
    FontSize = s.FontSize;
    FontColor = s.FontColor;
    FontStyle = s.FontStyle;
    Color = s.Color;
    XAxisTextColor = s.XAxisTextColor;
    YAxisTextColor = s.YAxisTextColor;
    AxisLinesColor = s.AxisLinesColor;
    BackImageType = s.BackImageType;
    BackImageTail = s.BackImageTail;
    BackImageFile = s.BackImageFile;
    ShowVLines = s.ShowVLines;
    VLinesColor = s.VLinesColor;
    VLinesStyle = s.VLinesStyle;
    ShowHLines = s.ShowHLines;
    HLinesColor = s.HLinesColor;
    HLinesStyle = s.HLinesStyle;
    UpColor = s.UpColor;
    DownColor = s.DownColor;
    Weight = s.Weight;
    ShowSessionBreaks = s.ShowSessionBreaks;
    SessionBreaksMode = s.SessionBreaksMode;
    SessionBreaksColor = s.SessionBreaksColor;
    SessionBreaksStyle = s.SessionBreaksStyle;
    // The picture travels with BackImageType, so the copy's type and picture still belong
    // together.
    FBackImage = s.FBackImage;
}

bool TChartColorScheme::operator==(const TChartColorScheme& o) const
{
    // The comparison stops at the first difference, and the picture stands last, so it is compared
    // only when all the other settings are equal. BackImageType counts as well, and
    // WriteChartColorScheme may change it.
    return FontName == o.FontName && FontSize == o.FontSize && FontColor == o.FontColor && FontStyle == o.FontStyle &&
           Color == o.Color && XAxisTextColor == o.XAxisTextColor && YAxisTextColor == o.YAxisTextColor &&
           AxisLinesColor == o.AxisLinesColor && BackImageType == o.BackImageType && BackImageTail == o.BackImageTail &&
           BackImageFile == o.BackImageFile && ShowVLines == o.ShowVLines && VLinesColor == o.VLinesColor &&
           VLinesStyle == o.VLinesStyle && ShowHLines == o.ShowHLines && HLinesColor == o.HLinesColor &&
           HLinesStyle == o.HLinesStyle && UpColor == o.UpColor && DownColor == o.DownColor && Weight == o.Weight &&
           ShowSessionBreaks == o.ShowSessionBreaks && SessionBreaksMode == o.SessionBreaksMode &&
           SessionBreaksColor == o.SessionBreaksColor && SessionBreaksStyle == o.SessionBreaksStyle &&
           FBackImage == o.FBackImage;
}

// ---- Named schemes

namespace {

std::string StreamOf(TPersistent* obj)
{
    TMemoryStream s;
    WritePersistent(s, obj);
    // The string serves as a byte buffer: built from a range, it keeps zero bytes, and its size is
    // the only mark of where the data ends.
    return std::string(s.Bytes().begin(), s.Bytes().end());
}

std::vector<std::string> ValueNames(const char* key)
{
    TRegistry reg(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly(key))
        return {};
    return reg.GetValueNames();
}

void WriteValue(const char* key, const std::string& name, const std::string& data)
{
    TRegistry reg(HKEY_LOCAL_MACHINE);
    // Opened with true so that a missing key is created; DeleteValue passes false, as there is
    // nothing to delete under a key that does not exist.
    reg.OpenKey(key, true);
    reg.WriteBinaryData(name, data.data(), data.size());
}

std::string ReadValue(const char* key, const std::string& name)
{
    TRegistry reg(HKEY_LOCAL_MACHINE);
    // A missing key, a missing value and an empty value all come back as an empty string. The
    // callers take that as nothing stored and leave their scheme unchanged, without an error.
    if (!reg.OpenKeyReadOnly(key) || !reg.ValueExists(name))
        return {};
    return reg.ReadBinaryData(name);
}

void DeleteValue(const char* key, const std::string& name)
{
    TRegistry reg(HKEY_LOCAL_MACHINE);
    if (reg.OpenKey(key, false))
        reg.DeleteValue(name);
}

TMemoryStream StreamFrom(const std::string& data)
{
    return TMemoryStream(std::vector<uint8_t>(data.begin(), data.end()));
}

} // namespace

std::vector<std::string> GetGridColorSchemeNames()
{
    std::vector<std::string> names = ValueNames(GridColorSchemesKey);
    // Sorted by character code, so "Zebra" comes before "alpha". The chart scheme names are not
    // sorted and keep the order the registry gives.
    std::sort(names.begin(), names.end());
    return names;
}

void WriteGridColorSchemeValue(const std::string& name, TGridColorScheme& scheme)
{
    WriteValue(GridColorSchemesKey, name, StreamOf(&scheme));
}

void ReadGridColorSchemeValue(const std::string& name, TGridColorScheme& scheme)
{
    const std::string data = ReadValue(GridColorSchemesKey, name);
    if (data.empty())
        return;
    TMemoryStream s = StreamFrom(data);
    // Read into a temporary, so that an exception halfway through cannot leave the caller with a
    // mix of old and new settings.
    TGridColorScheme read;
    ReadPersistent(s, &read);
    scheme.Assign(read);
}

void DeleteGridColorScheme(const std::string& name) { DeleteValue(GridColorSchemesKey, name); }

std::vector<std::string> GetChartColorSchemeNames() { return ValueNames(ChartColorSchemesKey); }

void WriteChartColorScheme(const std::string& name, TChartColorScheme& scheme)
{
    // Has to be set before StreamOf, because the reader decides by the streamed BackImageType
    // whether a picture follows. It is set on the caller's own scheme, so the write can change
    // that object: the type is cleared when there is no picture.
    scheme.BackImageType = scheme.BackImage().isNull() ? QString() : QString("TBitmap");
    std::string data = StreamOf(&scheme);
    if (!scheme.BackImageType.isEmpty()) {
        QByteArray bmp;
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        scheme.BackImage().save(&buffer, "BMP");
        // The picture has no length field of its own in front of it; it starts right where the
        // streamed properties end and runs to the end of the value.
        data.append(bmp.constData(), static_cast<size_t>(bmp.size()));
    }
    WriteValue(ChartColorSchemesKey, name, data);
}

void ReadChartColorScheme(const std::string& name, TChartColorScheme& scheme)
{
    const std::string data = ReadValue(ChartColorSchemesKey, name);
    if (data.empty())
        return;
    TMemoryStream s = StreamFrom(data);
    TChartColorScheme read;
    ReadPersistent(s, &read);
    if (!read.BackImageType.isEmpty()) {
        // ReadPersistent stops behind the properties, so the position is the offset of the
        // picture's first byte. With 1000 bytes of data and 400 read, at is 400 and left is 600.
        const size_t at = static_cast<size_t>(s.GetPosition());
        const size_t left = data.size() - at;
        // The bitmap file header gives the file's size: a shorter rest is cut.
        uint32_t fileSize = 0;
        // A BMP file header is 14 bytes long and holds the file size in the 4 bytes from offset 2,
        // lowest byte first; the copy relies on a little-endian machine. With fewer than 14 bytes
        // left, fileSize stays 0 and the length test below rejects the data.
        if (left >= 14)
            std::memcpy(&fileSize, data.data() + at + 2, 4);
        QImage image;
        // The tests run from left to right, so the decoder sees only a picture that is long
        // enough. With 600 bytes left, a header that says 700 raises the error, while 600 goes on
        // to loadFromData.
        if (left < 14 || fileSize > left ||
            !image.loadFromData(reinterpret_cast<const uchar*>(data.data()) + at, static_cast<int>(left), "BMP"))
            throw EReadError("Chart colour scheme \"" + name + "\" holds a damaged background picture");
        // Set before the Assign below, which carries the picture to the caller's scheme together
        // with the other settings.
        read.SetBackImage(image);
    }
    scheme.Assign(read);
}

void DeleteChartColorScheme(const std::string& name) { DeleteValue(ChartColorSchemesKey, name); }

bool LoadGridColorScheme(const TSettingsStore& store, const std::string& name, TGridColorScheme& scheme)
{
    // False means that the store has no value of that name, and scheme is then unchanged. A value
    // that exists is parsed even when it is empty, unlike in ReadGridColorSchemeValue.
    if (!store.ValueExists(name))
        return false;
    const std::string data = store.ReadBinary(name);
    TMemoryStream s = StreamFrom(data);
    TGridColorScheme read;
    ReadPersistent(s, &read);
    scheme.Assign(read);
    return true;
}

void SaveGridColorScheme(TSettingsStore& store, const std::string& name, TGridColorScheme& scheme)
{
    store.WriteBinary(name, StreamOf(&scheme));
    // Each call saves the store itself, so callers need no Save of their own after it.
    store.Save();
}
