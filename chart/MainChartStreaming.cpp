// The price series in the chart's component stream: its symbol-bound
// settings (left out of a template), its own symbol settings and, after the
// stream, the waiting style and the history request.
#include "chart/ChartDataSource.h"
#include "chart/DateAxis.h"
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "platform/CodePage.h"
#include "platform/ComponentStream.h"
#include "platform/Exception.h"

#include <QMetaEnum>
#include <iterator>

namespace {

// The position of a name is the numeric value of its TPriceScale, for reading and writing alike.
// The assertion below checks only the number of names, so a new scale must be put in at the place
// its enum value gives.
const char* const PriceScaleNames[] = {
    "psAsIs",       "ps10000",       "ps1000",       "ps100",         "ps10",         "ps10th",
    "ps100th",      "ps1000th",      "ps10000th",    "ps100000th",    "ps2nd",        "ps4th",
    "ps8th",        "ps16th",        "ps32nd",       "ps64th",        "ps128th",      "ps256th",
    "ps10thAnd4th", "ps32ndAnd2nd",  "ps32ndAnd4th", "ps32ndAnd10th", "ps64thAnd2nd", "ps64thAnd10th",
    "ps1000000th",  "ps10000000th",  "ps100000000th"};
static_assert(std::size(PriceScaleNames) == PriceScaleCount);

// The comparison is exact, case included. An unknown name throws EReadError rather than falling
// back to some scale.
TPriceScale ReadPriceScale(TReader& Reader)
{
    const std::string ident = Reader.ReadIdent();
    for (int i = 0; i < PriceScaleCount; ++i)
        if (ident == PriceScaleNames[i])
            return TPriceScale(i);
    throw EReadError("Invalid property value " + ident);
}

// Text as the stream keeps it: 8-bit when the code page holds it.
void WriteText(TWriter& Writer, const QString& Text)
{
    // The text is converted to the code page and back; only if it comes back unchanged are the
    // 8-bit bytes written. One character the page lacks sends the whole text out as a wide string.
    const std::string bytes = QStringToCodePage(Text);
    if (CodePageToQString(bytes) == Text)
        Writer.WriteString(bytes);
    else
        Writer.WriteWideString(Text);
}

} // namespace

// While the chart is being read the style is only noted in FStreamedStyle, since SetStyle may
// rebuild data whose settings are not all in yet. Loaded applies it.
void TMainChart::SetStyleProperty(TChartStyle Value)
{
    if (Chart()->IsReading())
        FStreamedStyle = Value;
    else
        SetStyle(Value);
}

// Provider and symbol select a series together, so each of these two setters passes its new half
// with the current value of the other.
void TMainChart::SetProviderName(const QString& Value)
{
    SelectSymbol(Value.toStdString(), FSymbol, false);
}

void TMainChart::SetSymbolName(const QString& Value)
{
    SelectSymbol(FProvider, Value.toStdString(), false);
}

// The entries with a null reader are only written here. They all depend on bound, so a template
// carries none of them, and empty texts and zero dates are left out as not set.
void TMainChart::DefineProperties(TFiler& Filer)
{
    TCustomChartGraphics::DefineProperties(Filer);
    // The properties themselves read these back.
    const bool bound = !Chart()->TemplateMode();
    Filer.DefineProperty(
        "LastAvailable", nullptr, [this](TWriter& Writer) { Writer.WriteBoolean(FLastAvailable); }, bound);
    Filer.DefineProperty(
        "SymbolListName", nullptr, [this](TWriter& Writer) { WriteText(Writer, FSymbolListName); },
        bound && !FSymbolListName.isEmpty());
    Filer.DefineProperty(
        "LoadedFirst", nullptr, [this](TWriter& Writer) { Writer.WriteDate(FLoadedFirst); },
        bound && FLoadedFirst != 0);
    Filer.DefineProperty(
        "LoadedLast", nullptr, [this](TWriter& Writer) { Writer.WriteDate(FLoadedLast); }, bound && FLoadedLast != 0);
    Filer.DefineProperty(
        "Interval", nullptr, [this](TWriter& Writer) { Writer.WriteInteger(int32_t(Interval())); }, bound);
    Filer.DefineProperty(
        "Periodicity", nullptr,
        [this](TWriter& Writer) {
            Writer.WriteIdent(QMetaEnum::fromType<TChartPeriodicity>().valueToKey(Periodicity()));
        },
        bound);
    Filer.DefineProperty(
        "Provider", nullptr, [this](TWriter& Writer) { Writer.WriteString(FProvider); },
        bound && !FProvider.empty());
    Filer.DefineProperty(
        "RealTime", nullptr, [this](TWriter& Writer) { Writer.WriteBoolean(FRealTime); }, bound);
    Filer.DefineProperty(
        "Symbol", nullptr, [this](TWriter& Writer) { Writer.WriteString(FSymbol); }, bound && !FSymbol.empty());
    // The last three belong to the series rather than to the bound symbol: they have readers, go
    // into templates too, and are written only once their changed flag is set.
    Filer.DefineProperty(
        "BigPointValue", [this](TReader& Reader) { SetBigPointValue(Reader.ReadFloat()); },
        [this](TWriter& Writer) { Writer.WriteFloat(BigPointValue()); }, FBigPointValueChanged);
    Filer.DefineProperty(
        "MinMovement", [this](TReader& Reader) { SetMinMovement(Reader.ReadFloat()); },
        [this](TWriter& Writer) { Writer.WriteFloat(MinMovement()); }, FMinMovementChanged);
    // The remainder keeps the index inside the name table whatever value GetPriceScale returns.
    Filer.DefineProperty(
        "PriceScale", [this](TReader& Reader) { SetPriceScale(ReadPriceScale(Reader)); },
        [this](TWriter& Writer) { Writer.WriteIdent(PriceScaleNames[GetPriceScale() % PriceScaleCount]); },
        FPriceScaleChanged);
}

// Finishes what the stream could not do property by property. The style and the last date must be
// settled before the request, which works from them.
void TMainChart::Loaded()
{
    if (FStreamedStyle >= 0) {
        // The waiting value is cleared before SetStyle runs, so -1 again means that no style is
        // waiting.
        const auto style = static_cast<TChartStyle>(FStreamedStyle);
        FStreamedStyle = -1;
        SetStyle(style);
    }
    // A series saved with FLastAvailable set runs up to the newest date the source has, in place
    // of the end date that was streamed.
    if (FLastAvailable)
        FLoadedLast = FDataSource->GetLastDate();
    // The chart is still being read: the request goes out at once.
    if (!FProvider.empty() && !FSymbol.empty()) {
        Chart()->DateAxis()->ClearPeriodCache();
        Request(false);
    }
    // The keep flags are dropped only after the request has gone out.
    FKeepFirst = FKeepLast = false;
}
