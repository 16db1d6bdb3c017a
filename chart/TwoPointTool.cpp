/*
 * Keeps a two-node tool's levels as two lists matched by index, and builds its hint and stream
 * form from them. The value list alone sets the number of levels; the colour list may run past it
 * but is never shorter. Values are defined before colours, so they are written first and the
 * colours can be padded to the level count on loading.
 */
#include "chart/TwoPointTool.h"

#include "chart/TrendLine.h"
#include "platform/ComponentStream.h"
#include "platform/Exception.h"

#include <QCoreApplication>

namespace {

// The most levels a stream may give a tool.
constexpr int MaxPercentLevels = 1024;

} // namespace

TCustomTwoPointTool::TCustomTwoPointTool(QObject* Owner) : TCustomChartTool(Owner)
{
    SetNodeCount(2);
}

void TCustomTwoPointTool::SetPercentCount(int Count)
{
    if (Count == PercentCount())
        return;
    // Count must not be negative, since the cast would make it a huge size. Growing adds levels of
    // value 0; shrinking also cuts the colours past the new end.
    FPercentValues.resize(static_cast<size_t>(Count));
    FPercentColors.resize(static_cast<size_t>(Count), -1);
    Changed();
}

TColor TCustomTwoPointTool::GetPercentColor(int Index) const
{
    // A negative Index becomes a huge size_t, so the bounds test sends it to the tool's colour
    // too.
    const size_t i = static_cast<size_t>(Index);
    return i < FPercentColors.size() && FPercentColors[i] != -1 ? static_cast<TColor>(FPercentColors[i]) : Color();
}

void TCustomTwoPointTool::SetPercentColor(int Index, TColor Value)
{
    const size_t i = static_cast<size_t>(Index);
    // A colour may be set before its level exists: with 2 colours, Index 4 grows the list to 5 and
    // leaves entries 2 and 3 at -1.
    if (i >= FPercentColors.size())
        FPercentColors.resize(i + 1, -1);
    Store(FPercentColors[i], static_cast<int32_t>(Value));
}

void TCustomTwoPointTool::GetHint(QString& Text) const
{
    QString name;
    GetToolName(name);
    // One arg call fills all the places in a single pass, so a percent sign in the tool's name is
    // not taken for a place marker.
    Text = QCoreApplication::translate("Chart", "%1\r\nBegin: %2%3 %4\r\nEnd: %5%6 %7")
               .arg(name, ToolDateText(GetNodeDate(0)), ListSeparator(), ToolValueText(GetNodeValue(0)),
                    ToolDateText(GetNodeDate(1)), ListSeparator(), ToolValueText(GetNodeValue(1)));
}

void TCustomTwoPointTool::DefineProperties(TFiler& Filer)
{
    TCustomChartTool::DefineProperties(Filer);
    Filer.DefineProperty(
        "PercentValues",
        [this](TReader& Reader) {
            Reader.ReadListBegin();
            // Starting from no levels keeps a shorter list in the stream from leaving old levels
            // behind.
            SetPercentCount(0);
            for (int i = 0; !Reader.EndOfList(); ++i) {
                if (i >= MaxPercentLevels)
                    throw EReadError("Too many levels of a drawing tool");
                SetPercentCount(i + 1);
                FPercentValues[static_cast<size_t>(i)] = Reader.ReadFloat();
            }
            Reader.ReadListEnd();
        },
        [this](TWriter& Writer) {
            Writer.WriteListBegin();
            for (double v : FPercentValues)
                Writer.WriteFloat(v);
            Writer.WriteListEnd();
        },
        true);
    Filer.DefineBinaryProperty(
        "PercentColors",
        [this](TStream& Stream) {
            // The payload is the count and exactly that many colours.
            const int64_t size = Stream.GetSize() - Stream.GetPosition();
            uint8_t bytes[4];
            if (size < 4)
                throw EReadError("Invalid level colours of a drawing tool");
            Stream.ReadBuffer(bytes, 4);
            // The lowest byte comes first on any machine. The top byte is widened before the
            // shift, which would otherwise reach the sign bit of an int.
            const uint32_t n = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24;
            // The count is checked before it sizes the vector: 3 colours need exactly 4 + 12 = 16
            // bytes.
            if (n > uint32_t(MaxPercentLevels) || 4 + int64_t(n) * 4 != size)
                throw EReadError("Invalid level colours of a drawing tool");
            // Filled aside, so a read that fails midway leaves the tool's colours as they were.
            std::vector<int32_t> colors(n);
            for (int32_t& c : colors) {
                Stream.ReadBuffer(bytes, 4);
                c = static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24);
            }
            // Levels without a colour of their own take the tool's.
            if (colors.size() < FPercentValues.size())
                colors.resize(FPercentValues.size(), -1);
            FPercentColors = std::move(colors);
        },
        [this](TStream& Stream) {
            auto put = [&Stream](uint32_t v) {
                const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
                Stream.WriteBuffer(b, 4);
            };
            put(static_cast<uint32_t>(FPercentColors.size()));
            for (int32_t c : FPercentColors)
                put(static_cast<uint32_t>(c));
        },
        true);
}
