/*
 * Draws a pool of symbols as a bar chart, one bar per symbol, and keeps it current from the data
 * feed. A tick updates the symbol's numbers, from them the bar's value and the axis range, and
 * then the existing bar sets; a removal, a colour change or a switch between linear and
 * logarithmic axis builds series and axes anew. The symbol list and the chart's value and label
 * arrays run in parallel, so the list reports each addition and removal to the window. Among the
 * symbols of one tick round, a single one ends up flashing and filling the info line.
 */
#include "marketui/SymbolPoolChartForm.h"

#include "base/Carrier.h"
#include "base/Conversions.h"
#include "base/XvTimeZone.h"
#include "base/controls/QvPaintStyle.h"
#include "chartui/ChartMainWindow.h"
#include "core/Symbols.h"
#include "core/WindowHelpers.h"
#include "core/Workspace.h"
#include "core/host/DataFeedContainer.h"
#include "marketui/MarketKit.h"
#include "marketui/SymbolDrop.h"
#include "marketui/SymbolPoolPropertiesForm.h"
#include "platform/SettingsStore.h"
#include "platform/Stream.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLogValueAxis>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QStackedBarSeries>
#include <QCursor>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>

namespace {

// NaN stands for "no value" and gives nanText: prices pass an empty text, volumes "0". With 2
// decimals, 3.14159 reads "3.14".
QString FormatValue(int decimals, const QString& nanText, double v)
{
    return std::isnan(v) ? nanText : QString::number(v, 'f', decimals);
}

// A quantity shown upwards for a rise and downwards otherwise.
double SignedByChange(double change, double v)
{
    // Without a known change there is no direction, so the quantity keeps its own sign.
    if (std::isnan(change) || std::isnan(v))
        return v;
    // A volume of 500 stays 500 for a change of 2 and becomes -500 for a change of -2 or 0.
    return (v > 0 && change > 0) || (v <= 0 && change < 0) ? v : -v;
}

} // namespace

// Copies field by field. An attribute missing here would be lost on its way from the stored
// defaults or a workspace into the window.
void TSPCAttributes::Assign(const TSPCAttributes& s)
{
    BkgColor = s.BkgColor;
    UpColor = s.UpColor;
    DownColor = s.DownColor;
    ActiveColor = s.ActiveColor;
    AxisLabelsColor = s.AxisLabelsColor;
    GridColor = s.GridColor;
    ValueType = s.ValueType;
    VerticalMargins = s.VerticalMargins;
    LogarithmicScale = s.LogarithmicScale;
}

// ---- symbols

TSPCSymbols::TSPCSymbols(TSymbolPoolChartForm* window, bool subscribe)
    : FWindow(window), FSubscribe(subscribe),
      FItems(TSPCSymbol::staticMetaObject, [] { return std::make_unique<TSPCSymbol>(); })
{
}

TSPCSymbols::~TSPCSymbols() = default;

// The line break keeps the two parts apart: without it "AB" on "C" and "A" on "BC" would share a
// key. Case is folded to agree with the comparison in IndexOf.
QString TSPCSymbols::Key(const QString& ident, const QString& dataFeed)
{
    return ident.toCaseFolded() + QChar('\n') + dataFeed.toCaseFolded();
}

// Looks the pair up in a table that is rebuilt when marked invalid or when it holds more keys than
// there are items. The table is only a shortcut: a hit is checked against the item itself, and a
// miss is followed by a scan of the list.
int TSPCSymbols::IndexOf(const QString& ident, const QString& dataFeed) const
{
    const auto same = [&](int i) {
        return Item(i)->Ident.compare(ident, Qt::CaseInsensitive) == 0 &&
               Item(i)->DataFeed.compare(dataFeed, Qt::CaseInsensitive) == 0;
    };
    if (!FIndexValid || FIndex.size() > Count()) {
        FIndex.clear();
        for (int i = Count() - 1; i >= 0; --i) // the first of equal keys wins
            FIndex.insert(Key(Item(i)->Ident, Item(i)->DataFeed), i);
        FIndexValid = true;
    }
    const auto it = FIndex.constFind(Key(ident, dataFeed));
    if (it != FIndex.cend() && *it < Count() && same(*it))
        return *it;
    for (int i = 0; i < Count(); ++i)
        if (same(i)) {
            // The scan found what the table did not, so the table is out of date and the next call
            // rebuilds it.
            FIndexValid = false;
            return i;
        }
    return -1;
}

// Returns the symbol already in the list for an equal pair, so a duplicate brings neither a second
// bar nor a second quote request.
TSPCSymbol* TSPCSymbols::Add(const QString& ident, const QString& dataFeed)
{
    if (const int i = IndexOf(ident, dataFeed); i >= 0)
        return Item(i);
    auto* s = static_cast<TSPCSymbol*>(FItems.Add());
    s->Ident = ident;
    s->DataFeed = dataFeed;
    // The new item is the last one, so a valid table needs just this one entry and no rebuild.
    if (FIndexValid)
        FIndex.insert(Key(ident, dataFeed), Count() - 1);
    if (FWindow) {
        // The bar is made before quotes are requested, so that a tick delivered at once finds a
        // bar to update.
        FWindow->SymbolAdded(*s);
        if (FSubscribe) {
            FWindow->Container().RequestSnapshot(dataFeed.toStdString(), ident.toStdString());
            FWindow->Container().RequestTick(dataFeed.toStdString(), ident.toStdString());
        }
    }
    return s;
}

void TSPCSymbols::AddFrom(const TSymbols& symbols)
{
    for (int i = 0; i < symbols.Count(); ++i)
        Add(QString::fromStdString(symbols.GetItem(i).Ident), QString::fromStdString(symbols.GetItem(i).DataFeed));
}

void TSPCSymbols::AddFrom(const TSPCSymbols& symbols)
{
    for (int i = 0; i < symbols.Count(); ++i)
        Add(symbols.Item(i)->Ident, symbols.Item(i)->DataFeed);
}

// The item is freed last: cancelling needs its names, and the window uses its address to drop what
// it remembers about it.
void TSPCSymbols::Delete(int index)
{
    TSPCSymbol* s = Item(index);
    if (FWindow && !FWindow->FDestroying) {
        if (FSubscribe)
            FWindow->Container().CancelTick(s->DataFeed.toStdString(), s->Ident.toStdString());
        FWindow->SymbolRemoved(index, *s);
    }
    FItems.Delete(index);
    // The items behind the removed one have moved up a place, so the stored positions no longer
    // hold.
    FIndexValid = false;
}

void TSPCSymbols::Clear()
{
    // Deleting from the end leaves the positions of the remaining symbols unchanged.
    while (Count() > 0)
        Delete(Count() - 1);
}

// ---- the chart

// The series and axes are built once for the symbols and colours and kept:
// a tick changes the heights of the bars it touches and the value axis's
// range, without building them again.
struct TSymbolPoolChartForm::TChart {
    QChartView* View = nullptr;
    QChart* Chart = nullptr;
    // One value per symbol in list order, 0 until a first value is known; Labels runs parallel to
    // it.
    std::vector<double> Values;
    std::vector<QString> Labels;
    // True when Min and Max already include the margins and are to be used as the axis range
    // unchanged.
    bool Fixed = false;
    double Min = 0, Max = 0;
    // As built: each bar lives in the set of its colour (up, down, active)
    // and the others hold 0 there.
    QBarSet* Sets[3] = {nullptr, nullptr, nullptr};
    // The axis now in the chart. Repaint deletes it and stores its successor here, so the pointer
    // must not be kept elsewhere across a Repaint.
    QAbstractAxis* ValueAxis = nullptr;
    // The kind of axis that was built, compared in UpdateValueAxis with the kind now needed.
    bool LogAxis = false;
};

std::function<bool(TSymbolPoolChartForm&)> TSymbolPoolChartForm::RunProperties = [](TSymbolPoolChartForm& form) {
    return TSymbolPoolPropertiesForm::Execute(form);
};

void TSymbolPoolChartForm::Register()
{
    RegisterWorkspaceWindowClass<TSymbolPoolChartForm>();
}

TSymbolPoolChartForm::TSymbolPoolChartForm(QWidget* owner)
    : TWorkspaceForm(owner), FChart(std::make_unique<TChart>()), lblInfo(new QLabel(this)),
      FContainer(new TDataFeedContainer(this)), Timer(new QTimer(this)),
      FSymbols(std::make_unique<TSPCSymbols>(this, true))
{
    setObjectName("SymbolPoolChartForm");
    setWindowTitle("Symbol Pool Chart");
    // Closing deletes the window, so it has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(480, 320);
    if (IChartMainWindow* m = ChartMainWindow())
        setWindowIcon(m->GetNewWindowIcon(16));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    lblInfo->setObjectName("lblInfo");
    // Identifiers come from outside; as plain text, characters that look like markup are shown as
    // they are.
    lblInfo->setTextFormat(Qt::PlainText);
    lblInfo->setContentsMargins(4, 1, 4, 1);
    lblInfo->setAutoFillBackground(true);
    layout->addWidget(lblInfo);
    FChart->Chart = new QChart;
    FChart->Chart->legend()->hide();
    FChart->Chart->setMargins(QMargins(0, 0, 2, 5));
    FChart->Chart->setBackgroundRoundness(0);
    // The view takes ownership of the chart, so the chart is not deleted separately.
    FChart->View = new QChartView(FChart->Chart, this);
    FChart->View->setObjectName("Chart");
    FChart->View->setRenderHint(QPainter::Antialiasing, false);
    layout->addWidget(FChart->View, 1);
    // A bar under the mouse shows its symbol's values in a hint window, 80 %
    // opaque, in the application's hint colours.
    FChart->View->viewport()->setMouseTracking(true);
    // Qt delivers a scroll area's mouse events to its viewport, so the filter sits there and not
    // on the view.
    FChart->View->viewport()->installEventFilter(this);
    // Transparent for input at the window system too: a mouse that reaches
    // the hint before it moves along would leave the chart and hide it.
    FHintWindow = new QLabel(this, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput);
    FHintWindow->setObjectName("SPCHintWindow");
    FHintWindow->setTextFormat(Qt::PlainText);
    FHintWindow->setPalette(QToolTip::palette());
    FHintWindow->setFont(QToolTip::font());
    FHintWindow->setMargin(3);
    FHintWindow->setFrameStyle(QFrame::Box | QFrame::Plain);
    FHintWindow->setAttribute(Qt::WA_ShowWithoutActivating);
    // A mouse that overtakes the hint moves it along instead of leaving the
    // chart (where the window system passes no input through it).
    FHintWindow->setMouseTracking(true);
    FHintWindow->installEventFilter(this);
    FHintWindow->setWindowOpacity(0.8);
    // Symbols dragged from a symbol list join the pool.
    new TSymbolDropFilter(FChart->View, this, [this](const TSymbols& s) { AddSymbols(s); });

    FContainer->OnReceiveTick = [this](TDataFeedContainer*, const std::string& feed, const std::string& ident,
                                       bool exists,
                                       const TTickData& data) { ContainerReceiveTick(ident, feed, exists, data); };
    // The container reports the end of a batch of ticks here, which lets ContainerReceiveTick
    // choose one symbol among those of the batch.
    FContainer->AfterReceiveTicks = [this](TDataFeedContainer*) { EndTickRound(); };
    // A snapshot comes alone: a round of its own.
    FContainer->OnReceiveTickSnapshot = [this](TDataFeedContainer*, const std::string& feed, const std::string& ident,
                                               bool exists, const TTickData& data) {
        ContainerReceiveTick(ident, feed, exists, data);
        EndTickRound();
    };
    Timer->setObjectName("Timer");
    Timer->setInterval(600);
    // Restarted by HighlightBar for a newly flashing bar; when it runs out, that bar gets its
    // normal colour back.
    Timer->setSingleShot(true);
    connect(Timer, &QTimer::timeout, this, [this] { HighlightBar(-1); });

    // The stored default of new windows; one that cannot be read is ignored.
    try {
        TSettingsStore store(HKEY_CURRENT_USER, SymbolPoolSettingsKey);
        const QString hex = QString::fromStdString(store.ReadString("Attributes")).trimmed();
        if (!hex.isEmpty()) {
            TMemoryStream stream;
            HexToStream(hex.toStdString(), stream);
            stream.SetPosition(0);
            // Read into a separate object first: if the stream breaks off with an exception, the
            // window's attributes have not been half overwritten.
            TSPCAttributes read;
            ReadPersistent(stream, &read);
            FAttributes.Assign(read);
        }
    } catch (...) {
    }
    // Also builds the first series and axes, so that symbols added later can be appended to
    // existing bar sets.
    ApplyColors();
}

TSymbolPoolChartForm::~TSymbolPoolChartForm()
{
    // The symbols freed now neither cancel quotes nor touch the series.
    FDestroying = true;
    // Symbols go before the container, while the window's members still exist.
    FSymbols.reset();
    // As a child it would otherwise be deleted by the QWidget base, after this class's members are
    // gone, although its callbacks use them.
    delete FContainer;
}

// Writes the attributes as the hex text of their persistent stream, the form the constructor reads
// back for new windows. Windows already open are not touched.
void TSymbolPoolChartForm::StoreDefaults(const TSPCAttributes& attributes)
{
    TMemoryStream stream;
    WritePersistent(stream, const_cast<TSPCAttributes*>(&attributes));
    stream.SetPosition(0);
    TSettingsStore store(HKEY_CURRENT_USER, SymbolPoolSettingsKey);
    store.WriteString("Attributes", StreamToHex(stream));
}

QString TSymbolPoolChartForm::InfoText() const
{
    return lblInfo->text();
}

QColor TSymbolPoolChartForm::InfoColor() const
{
    return FInfoColor;
}

// Counts bar values, not list items: while a symbol is being added or removed the two differ for a
// moment.
int TSymbolPoolChartForm::BarCount() const
{
    return int(FChart->Values.size());
}

// An index outside the bars throws std::out_of_range.
double TSymbolPoolChartForm::BarValue(int index) const
{
    return FChart->Values.at(size_t(index));
}

QString TSymbolPoolChartForm::BarLabel(int index) const
{
    return FChart->Labels.at(size_t(index));
}

// A flashing bar has the active colour whatever its value; otherwise 0 counts as up.
TColor TSymbolPoolChartForm::BarColor(int index) const
{
    if (index == FFlashing)
        return FAttributes.ActiveColor;
    return BarValue(index) >= 0 ? FAttributes.UpColor : FAttributes.DownColor;
}

// Fills in both limits in either case; the result tells whether they are fixed with margins.
bool TSymbolPoolChartForm::AxisRange(double& minimum, double& maximum) const
{
    minimum = FChart->Min;
    maximum = FChart->Max;
    return FChart->Fixed;
}

void TSymbolPoolChartForm::SymbolAdded(TSPCSymbol& symbol)
{
    FChart->Values.push_back(0);
    FChart->Labels.push_back(symbol.Ident);
    if (FChart->Sets[0]) {
        // A bar of height 0 at the end, and its label.
        for (QBarSet* set : FChart->Sets)
            set->append(0);
        if (auto* symbols = qobject_cast<QBarCategoryAxis*>(FChart->Chart->axes(Qt::Horizontal).value(0)))
            symbols->append(symbol.Ident);
        return;
    }
    Repaint();
}

// Called while the symbol still exists but its bar is to go. The flashing index follows the shift:
// with bar 4 flashing, removing bar 2 makes it 3, and removing bar 4 ends the flash.
void TSymbolPoolChartForm::SymbolRemoved(int index, TSPCSymbol& symbol)
{
    if (index < BarCount()) {
        FChart->Values.erase(FChart->Values.begin() + index);
        FChart->Labels.erase(FChart->Labels.begin() + index);
    }
    if (FFlashing == index)
        FFlashing = -1;
    else if (FFlashing > index)
        --FFlashing;
    // These are keyed by address. Left in place, the entry would dangle, and a later symbol
    // allocated at the same address would inherit its turn.
    FShownAt.erase(&symbol);
    if (FRoundPick == &symbol)
        FRoundPick = nullptr;
    Repaint();
}

// Derives change and percentage, picks the value the attributes ask for and stores it as the bar's
// height. A previous close of 50 and a last of 51 give a change of 1 and 2 percent. Callers that
// loop over symbols pass repaint as false and draw once afterwards.
void TSymbolPoolChartForm::UpdateValue(TSPCSymbol& s, bool repaint)
{
    // A zero previous close is no value: no change can be measured from it.
    if (std::isnan(s.PrevClose) || s.PrevClose == 0 || std::isnan(s.Last)) {
        s.Change = s.ChangePercent = TSPCSymbol::NaN;
    } else {
        s.Change = s.Last - s.PrevClose;
        s.ChangePercent = s.Change / s.PrevClose * 100;
    }
    switch (FAttributes.ValueType) {
    case TSPCAttributes::vtChange: s.Value = s.Change; break;
    case TSPCAttributes::vtChangePerc: s.Value = s.ChangePercent; break;
    case TSPCAttributes::vtLast: s.Value = SignedByChange(s.Change, s.Last); break;
    case TSPCAttributes::vtTotalVol: s.Value = SignedByChange(s.Change, s.TotalVolume); break;
    case TSPCAttributes::vtTradeVol: s.Value = SignedByChange(s.Change, s.TradeVolume); break;
    }
    if (std::isnan(s.Value))
        return; // the bar keeps its height
    const int index = s.Index();
    if (index >= 0 && index < BarCount())
        FChart->Values[size_t(index)] = s.Value;
    // Must come before drawing: UpdateValueAxis works from the limits and the logarithmic flag set
    // here.
    AdjustValueAxis();
    if (repaint) {
        UpdateBar(index);
        UpdateValueAxis();
    }
}

// Recomputes the limits from the symbols' values, leaving out those without one. With margins,
// values from -5 to 10 give -6 to 12, and 10 to 20 give 0 to 24, so that 0 stays on the axis.
// Without margins the limits are the plain extremes, or 0 when there is no value at all.
void TSymbolPoolChartForm::AdjustValueAxis()
{
    double mx = NAN, mn = NAN;
    for (int i = 0; i < FSymbols->Count(); ++i) {
        const double v = FSymbols->Item(i)->Value;
        if (std::isnan(v))
            continue;
        mx = std::isnan(mx) ? v : std::max(mx, v);
        mn = std::isnan(mn) ? v : std::min(mn, v);
    }
    TChart& c = *FChart;
    c.Fixed = FAttributes.VerticalMargins && !std::isnan(mx) && !std::isnan(mn);
    if (c.Fixed) {
        c.Max = mx > 0 ? mx * 1.2 : 0;
        c.Min = mn >= 0 ? 0 : mn * 1.2;
    } else {
        c.Max = std::isnan(mx) ? 0 : mx;
        c.Min = std::isnan(mn) ? 0 : mn;
    }
    // A logarithm needs positive numbers, so one negative value turns the whole chart linear until
    // it is gone.
    FLogarithmic = FAttributes.LogarithmicScale && c.Min >= 0 && c.Max >= 0;
}

// Moves one bar's height into the set of its present colour and zeroes it in the others. If the
// sets do not match the bars, everything is rebuilt instead.
void TSymbolPoolChartForm::UpdateBar(int index)
{
    if (index < 0 || index >= BarCount() || !FChart->Sets[0] || FChart->Sets[0]->count() != BarCount()) {
        Repaint();
        return;
    }
    // The index is tested before the colour, since the active colour may equal the up colour.
    // Should up and down share a colour, both land in set 0 and look the same.
    const int set = index == FFlashing ? 2 : BarColor(index) == FAttributes.UpColor ? 0 : 1;
    for (int k = 0; k < 3; ++k) {
        const double v = k == set ? BarValue(index) : 0;
        // Unchanged heights are skipped, as a replacement makes the chart update.
        if (FChart->Sets[k]->at(index) != v)
            FChart->Sets[k]->replace(index, v);
    }
}

namespace {

// Sets the value axis's range with its labels at round values (1, 2 or 5
// times a power of ten apart, about five of them, one of them 0), each in as
// many decimals as that step needs: no "0.13" for an eighth of the range.
// Each label is made from a whole multiple of the step, so 0 reads "0.0":
// ticks counted up from the lowest by adding the step come a hair short of
// zero, and such a sum reads "-0.0".
void SetRoundRange(QCategoryAxis& axis, double minimum, double maximum)
{
    // For -0.6 to 1.2 the span is 1.8 and a fifth of it 0.36, so the step becomes 0.5 with one
    // decimal, and the labels are -0.5, 0.0, 0.5 and 1.0.
    axis.setRange(minimum, maximum);
    const double span = axis.max() - axis.min();
    double step = 1;
    if (span > 0 && std::isfinite(span)) {
        const double raw = span / 5, power = std::pow(10, std::floor(std::log10(raw)));
        // The case where none of 1, 2 and 5 is enough: a fifth of 7 gives a step of 10.
        step = 10 * power;
        for (double m : {1.0, 2.0, 5.0})
            if (raw <= m * power) {
                step = m * power;
                break;
            }
    }
    // The small offset absorbs rounding in the logarithm, so that a step of 0.1 does not get a
    // second decimal.
    const int decimals = std::max(0, int(std::ceil(-std::log10(step) - 1e-9)));
    // Labels of the previous range go first; the loop runs over a copy of the list, so removing
    // inside it is possible.
    for (const QString& label : axis.categoriesLabels())
        axis.remove(label);
    axis.setStartValue(axis.min());
    // First and last multiples of the step inside the range. The tolerance keeps a label that lies
    // exactly on an end but was rounded just past it.
    const double first = std::ceil(axis.min() / step - 1e-9), last = std::floor(axis.max() / step + 1e-9);
    // At most 100 labels are made. The test for 0 also catches the negative zero that rounding up
    // a small negative number gives, which would print with a minus sign.
    for (double k = first; k <= last && k - first < 100; ++k)
        axis.append(QString::number(k == 0 ? 0.0 : k * step, 'f', decimals), k * step);
}

} // namespace

void TSymbolPoolChartForm::UpdateValueAxis()
{
    const bool log = FLogarithmic && FChart->Max > 0;
    // An axis cannot change its kind, so passing between linear and logarithmic takes a rebuild.
    if (!FChart->ValueAxis || log != FChart->LogAxis) {
        Repaint();
        return;
    }
    if (auto* axis = qobject_cast<QLogValueAxis*>(FChart->ValueAxis)) {
        // Zero has no place on a logarithmic axis, so it starts no lower than a thousandth of the
        // maximum: values from 0 to 500 are shown from 0.5, values from 20 to 500 from 20.
        axis->setRange(std::max(FChart->Min, FChart->Max / 1000), FChart->Max);
    } else if (auto* linear = qobject_cast<QCategoryAxis*>(FChart->ValueAxis)) {
        // Plain extremes are widened to include 0, where the bars start: 10 to 20 becomes 0 to 20.
        if (FChart->Fixed)
            SetRoundRange(*linear, FChart->Min, FChart->Max);
        else if (FChart->Max > FChart->Min)
            SetRoundRange(*linear, std::min(0.0, FChart->Min), std::max(0.0, FChart->Max));
    }
}

// Builds series and axes from the stored values, labels and limits. It does not compute the
// limits, so AdjustValueAxis has to run before it when values or attributes changed.
void TSymbolPoolChartForm::Repaint()
{
    QChart* chart = FChart->Chart;
    // Deletes the old series together with its bar sets; the pointers in Sets are stale from here
    // until they are replaced below.
    chart->removeAllSeries();
    // Unlike the series, a removed axis belongs to the caller again and has to be deleted.
    for (QAbstractAxis* a : chart->axes())
        chart->removeAxis(a), delete a;
    auto* series = new QStackedBarSeries;
    series->setBarWidth(0.9);
    QBarSet* sets[3] = {new QBarSet("up"), new QBarSet("down"), new QBarSet("active")};
    const TColor colors[3] = {FAttributes.UpColor, FAttributes.DownColor, FAttributes.ActiveColor};
    for (int i = 0; i < 3; ++i) {
        sets[i]->setColor(ColorToQColor(colors[i]));
        sets[i]->setBorderColor(ColorToQColor(colors[i]));
    }
    // Each bar lives in the set of its colour; the others hold 0 there.
    for (int i = 0; i < BarCount(); ++i) {
        const TColor color = BarColor(i);
        const int set = i == FFlashing ? 2 : color == FAttributes.UpColor ? 0 : 1;
        for (int k = 0; k < 3; ++k)
            sets[k]->append(k == set ? BarValue(i) : 0);
    }
    for (int k = 0; k < 3; ++k) {
        // The series takes ownership of the set; the stored pointer just lets UpdateBar reach it.
        series->append(sets[k]);
        FChart->Sets[k] = sets[k];
    }
    // Series and axis must both be in the chart before they can be attached to each other.
    chart->addSeries(series);
    auto* symbols = new QBarCategoryAxis;
    for (const QString& l : FChart->Labels)
        symbols->append(l);
    symbols->setLabelsAngle(-90);
    const QColor labels = ColorToQColor(FAttributes.AxisLabelsColor);
    const QColor grid = ColorToQColor(FAttributes.GridColor);
    symbols->setLabelsColor(labels);
    symbols->setGridLineColor(grid);
    chart->addAxis(symbols, Qt::AlignBottom);
    series->attachAxis(symbols);
    QAbstractAxis* values;
    if (FLogarithmic && FChart->Max > 0) {
        auto* log = new QLogValueAxis;
        log->setBase(10);
        log->setMin(std::max(FChart->Min, FChart->Max / 1000));
        log->setMax(FChart->Max);
        values = log;
    } else {
        auto* linear = new QCategoryAxis;
        // Puts each label at its value; by default it would stand in the middle of the category's
        // interval.
        linear->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        if (FChart->Fixed)
            SetRoundRange(*linear, FChart->Min, FChart->Max);
        else if (FChart->Max > FChart->Min)
            SetRoundRange(*linear, std::min(0.0, FChart->Min), std::max(0.0, FChart->Max));
        else
            SetRoundRange(*linear, linear->min(), linear->max());
        values = linear;
    }
    values->setLabelsColor(labels);
    values->setGridLineColor(grid);
    chart->addAxis(values, Qt::AlignLeft);
    series->attachAxis(values);
    FChart->ValueAxis = values;
    // The same condition as in UpdateValueAxis. If the two differed, each update of the axis would
    // end in a rebuild.
    FChart->LogAxis = FLogarithmic && FChart->Max > 0;
}

// The background has to be set in several places, because the window, the info line, the chart and
// its view each paint their own.
void TSymbolPoolChartForm::ApplyColors()
{
    const QColor bkg = ColorToQColor(FAttributes.BkgColor);
    QPalette p = palette();
    p.setColor(QPalette::Window, bkg);
    setPalette(p);
    setAutoFillBackground(true);
    QPalette lp = lblInfo->palette();
    lp.setColor(QPalette::Window, bkg);
    lblInfo->setPalette(lp);
    FChart->Chart->setBackgroundBrush(bkg);
    FChart->View->setBackgroundBrush(bkg);
    // Margins and logarithmic scale are attributes too, so the limits are renewed before Repaint
    // reads them.
    AdjustValueAxis();
    Repaint();
}

void TSymbolPoolChartForm::RebuildSeries()
{
    // Sized before the loop so that UpdateValue finds a place to write to; symbols without a value
    // keep the 0.
    FChart->Values.assign(size_t(FSymbols->Count()), 0);
    FChart->Labels.clear();
    for (int i = 0; i < FSymbols->Count(); ++i) {
        FChart->Labels.push_back(FSymbols->Item(i)->Ident);
        UpdateValue(*FSymbols->Item(i), false);
    }
    ApplyColors();
}

// Brings the pool in line with the given list without touching symbols in both, which keep their
// quotes and subscriptions. Kept symbols stay in front: a pool of A, B, C given D, C becomes C, D.
void TSymbolPoolChartForm::ApplyAttributesAndSymbols(const TSPCAttributes& attributes, const TSPCSymbols& symbols)
{
    const auto valueType = FAttributes.ValueType;
    FAttributes.Assign(attributes);
    // The numbers are known already, so a new value type is computed from them without waiting for
    // a tick.
    if (FAttributes.ValueType != valueType)
        for (int i = 0; i < FSymbols->Count(); ++i)
            UpdateValue(*FSymbols->Item(i), false);
    // Runs backwards, since a deletion shifts the symbols behind it.
    for (int i = FSymbols->Count() - 1; i >= 0; --i)
        if (symbols.IndexOf(FSymbols->Item(i)->Ident, FSymbols->Item(i)->DataFeed) < 0)
            FSymbols->Delete(i);
    FSymbols->AddFrom(symbols);
    RebuildSeries();
    FModified = true;
}

// Makes one bar flash, or none for -1. A bar that is flashing already returns at once and does not
// restart the timer, so steady ticks do not prolong its 600 ms.
void TSymbolPoolChartForm::HighlightBar(int index)
{
    if (index == FFlashing)
        return;
    const int was = FFlashing;
    Timer->stop();
    // Set before the bars are updated, because UpdateBar derives their colours from it.
    FFlashing = index;
    if (index != -1)
        Timer->start();
    // Only the bar that stops flashing and the one that starts change.
    if (was >= 0 && was < BarCount())
        UpdateBar(was);
    if (index >= 0 && index < BarCount())
        UpdateBar(index);
}

void TSymbolPoolChartForm::ContainerReceiveTick(const std::string& ident, const std::string& dataFeed, bool exists,
                                                const TTickData& data)
{
    if (!exists)
        return;
    const int index = FSymbols->IndexOf(QString::fromStdString(ident), QString::fromStdString(dataFeed));
    if (index < 0) {
        // A quote for a symbol no longer in the pool; cancelling stops further ones.
        FContainer->CancelTick(dataFeed, ident);
        return;
    }
    TSPCSymbol& s = *FSymbols->Item(index);
    // Taken even when the tick carries no number, so the next display shows the newer time.
    s.LastTime = data.DateTime;
    bool copied = false;
    // NaN marks a field the tick does not carry; the earlier number then stays.
    auto take = [&copied](double from, double& to) {
        if (!std::isnan(from)) {
            to = from;
            copied = true;
        }
    };
    take(data.PreviousClose, s.PrevClose);
    take(data.Last, s.Last);
    take(data.TradeVolume, s.TradeVolume);
    take(data.TotalVolume, s.TotalVolume);
    if (!copied)
        return;
    UpdateValue(s, true);
    // When several symbols tick in one round, the flash and the info line go
    // to the one shown longest ago: each takes its turn, not the round's last
    // symbol every time.
    const auto shownAt = [this](const TSPCSymbol* symbol) {
        const auto it = FShownAt.find(symbol);
        return it == FShownAt.end() ? uint64_t(0) : it->second;
    };
    // A symbol last shown in round 3 displaces a pick last shown in round 5; on a tie the earlier
    // pick stays. One not shown yet counts as 0 and so goes before those that were.
    if (FRoundPick && FRoundPick != &s && shownAt(FRoundPick) <= shownAt(&s))
        return;
    FRoundPick = &s;
    HighlightBar(index);
    ShowInfo(s);
}

// Stamps the round's final pick alone; a symbol displaced during the round keeps its old stamp and
// so its claim to a turn. A round without a pick does not advance the counter.
void TSymbolPoolChartForm::EndTickRound()
{
    if (FRoundPick)
        FShownAt[FRoundPick] = ++FRounds;
    FRoundPick = nullptr;
}

void TSymbolPoolChartForm::ShowInfo(const TSPCSymbol& s)
{
    // Quote times are UTC and shown here in local time; 0 stands for an unknown time and leaves
    // the text empty.
    const TDateTime local = std::isnan(s.LastTime) || s.LastTime == 0 ? 0 : UTCToZoneTime(tzLocal, s.LastTime);
    // The texts are filled in by one call, so a percent sign inside an identifier is not taken for
    // a further placeholder.
    lblInfo->setText(QString("%1:  %2  %3  %4%  L=%5  V=%6")
                         .arg(s.Ident, local == 0 ? QString() : DateToStr(local) + " " + TimeToStr(local),
                              FormatValue(2, {}, s.Change), FormatValue(2, {}, s.ChangePercent),
                              FormatValue(2, {}, s.Last), FormatValue(0, "0", s.TotalVolume)));
    // Grey when no change is known; a change of 0 has the up colour.
    FInfoColor = ColorToQColor(std::isnan(s.Change) ? MakeColor(0xC0C0C0)
                               : s.Change >= 0      ? FAttributes.UpColor
                                                    : FAttributes.DownColor);
    QPalette p = lblInfo->palette();
    p.setColor(QPalette::WindowText, FInfoColor);
    lblInfo->setPalette(p);
}

// Computes the bar's place from the chart's own mapping, in the view's coordinates, so it follows
// resizing and axis changes. Empty for an index without a bar or a bar outside the plot.
QRect TSymbolPoolChartForm::BarRect(int index) const
{
    QChart* chart = FChart->Chart;
    QAbstractSeries* series = chart->series().value(0);
    if (!series || index < 0 || index >= BarCount())
        return {};
    // A bar spans 90 % of its category around the category's value.
    const QPointF top = chart->mapToPosition(QPointF(index - 0.45, BarValue(index)), series);
    QPointF base = chart->mapToPosition(QPointF(index + 0.45, 0), series);
    // The value 0 cannot be mapped on a logarithmic axis; bars stand on the lower edge there.
    if (FChart->LogAxis)
        base.setY(chart->plotArea().bottom());
    // Two pixels more above and below let the mouse hit even a bar of height 0; the cut with the
    // plot area keeps it off the labels.
    const QRectF bar = QRectF(top, base).normalized().adjusted(0, -2, 0, 2) & chart->plotArea();
    if (bar.isEmpty())
        return {};
    return FChart->View->mapFromScene(chart->mapToScene(bar)).boundingRect();
}

int TSymbolPoolChartForm::BarAt(QPoint at) const
{
    for (int i = 0; i < BarCount(); ++i)
        if (BarRect(i).contains(at))
            return i;
    return -1;
}

QWidget* TSymbolPoolChartForm::HintWindow() const
{
    return FHintWindow;
}

// Watches the chart's viewport and the hint window, and passes all events on, so the chart still
// handles them itself.
bool TSymbolPoolChartForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FChart->View->viewport()) {
        switch (event->type()) {
        case QEvent::MouseMove: {
            const auto* move = static_cast<QMouseEvent*>(event);
            ChartMouseMove(move->position().toPoint(), move->globalPosition().toPoint());
            break;
        }
        case QEvent::Leave:
            // Into the hint itself: the hint moves along on the next move.
            if (!FHintWindow->isVisible() || !FHintWindow->geometry().contains(QCursor::pos()))
                HideHint();
            break;
        case QEvent::MouseButtonPress:
        // The hint is a window of its own and would stay on screen when the chart is hidden.
        case QEvent::Hide: HideHint(); break;
        default: break;
        }
    } else if (watched == FHintWindow) {
        switch (event->type()) {
        case QEvent::MouseMove: {
            const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            // The position is relative to the hint, so it is converted by way of the screen before
            // bars are looked up.
            ChartMouseMove(FChart->View->viewport()->mapFromGlobal(global), global);
            break;
        }
        case QEvent::MouseButtonPress: HideHint(); break;
        case QEvent::Leave: {
            // Back onto the chart: its own moves go on.
            QWidget* viewport = FChart->View->viewport();
            if (!viewport->rect().contains(viewport->mapFromGlobal(QCursor::pos())))
                HideHint();
            break;
        }
        default: break;
        }
    }
    return TWorkspaceForm::eventFilter(watched, event);
}

void TSymbolPoolChartForm::ChartMouseMove(QPoint at, QPoint global)
{
    // While the context menu is open no bar counts as hit, which keeps the hint away.
    const int index = FPopupOpen ? -1 : BarAt(at);
    if (index < 0 || index >= FSymbols->Count()) {
        HideHint();
        return;
    }
    FHint = HintText(index);
    FChart->View->viewport()->setCursor(Qt::CrossCursor);
    FHintWindow->setText(FHint);
    // 5 pixels right of and below the mouse; above it when the screen ends
    // first.
    QRect r(global + QPoint(5, 5), FHintWindow->sizeHint());
    const QScreen* screen = QGuiApplication::screenAt(global);
    // The lower edge then lies 8 pixels above the mouse, so the hint does not cover the bar
    // pointed at.
    if (screen && r.bottom() > screen->geometry().bottom())
        r.moveBottom(global.y() - 8);
    // Small moves that change neither place nor size leave the window alone.
    if (r != FHintWindow->geometry() || !FHintWindow->isVisible()) {
        FHintWindow->setGeometry(r);
        FHintWindow->show();
    }
}

void TSymbolPoolChartForm::HideHint()
{
    FHint.clear();
    FChart->View->viewport()->unsetCursor();
    if (FHintWindow->isVisible())
        FHintWindow->hide();
}

// Reads the symbol and not the bar: a symbol whose value is unknown shows an empty value here even
// while its bar keeps an earlier height.
QString TSymbolPoolChartForm::HintText(int index) const
{
    if (index < 0 || index >= FSymbols->Count())
        return {};
    const TSPCSymbol& s = *FSymbols->Item(index);
    const QString time =
        s.LastTime == 0 || std::isnan(s.LastTime) ? QString() : DateToStr(s.LastTime) + " " + TimeToStr(s.LastTime);
    return QString("Date/Time: %1\nValue: %2\n%3\nPrv Close: %4\nLast: %5\nChange: %6\nChange %: %7\nTrade Vol: "
                   "%8\nTotal Vol: %9")
        .arg(time, FormatValue(2, {}, s.Value), s.Ident, FormatValue(2, {}, s.PrevClose), FormatValue(2, {}, s.Last),
             FormatValue(2, {}, s.Change), FormatValue(2, {}, s.ChangePercent), FormatValue(0, "0", s.TradeVolume),
             FormatValue(0, "0", s.TotalVolume));
}

void TSymbolPoolChartForm::AddSymbols(const TSymbols& symbols)
{
    FSymbols->AddFrom(symbols);
    FModified = true;
}

// There is no selection among bars, so the whole pool is offered. The symbols are appended to what
// the list already holds.
void TSymbolPoolChartForm::GetSelectedSymbols(TSymbols& symbols)
{
    for (int i = 0; i < FSymbols->Count(); ++i) {
        TSymbol& s = symbols.Add();
        s.Ident = FSymbols->Item(i)->Ident.toStdString();
        s.DataFeed = FSymbols->Item(i)->DataFeed.toStdString();
    }
}

void TSymbolPoolChartForm::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu is found by its object name in the top-level window; without one a right click does
    // nothing.
    if (QMenu* menu = window()->findChild<QMenu*>("pmnSymbolPoolChart")) {
        FPopupOpen = true;
        HideHint();
        // Returns when the menu is closed; the flag around it covers the mouse moves that arrive
        // meanwhile.
        menu->exec(event->globalPos());
        FPopupOpen = false;
    }
}

void TSymbolPoolChartForm::resizeEvent(QResizeEvent* event)
{
    TWorkspaceForm::resizeEvent(event);
    FModified = true;
}

void TSymbolPoolChartForm::moveEvent(QMoveEvent* event)
{
    TWorkspaceForm::moveEvent(event);
    FModified = true;
}

// Writes the window's state, then the symbols, then the attributes; LoadFromStream depends on this
// order.
void TSymbolPoolChartForm::SaveToStream(TStream& stream)
{
    TWorkspaceForm::SaveToStream(stream);
    WritePersistent(stream, FSymbols.get());
    WritePersistent(stream, &FAttributes);
}

void TSymbolPoolChartForm::LoadFromStream(TStream& stream)
{
    TWorkspaceForm::LoadFromStream(stream);
    // Symbols and attributes are read completely before either is applied, so a stream that fails
    // midway leaves the pool and its colours as they were. Applying them then adds the bars and
    // requests the quotes.
    TSPCSymbols symbols;
    ReadPersistent(stream, &symbols);
    TSPCAttributes attributes;
    ReadPersistent(stream, &attributes);
    ApplyAttributesAndSymbols(attributes, symbols);
}
