/*
 * Keeps the user's chart defaults and creates studies and strategies on a chart. Studies and
 * drawing tools are stored as component streams through SaveObject and LoadObject, filed by class
 * name. Window and chart settings go key by key through two templates, which run one table for
 * both reading and writing, depending on the store adapter passed in. Both ways use the settings
 * store owned by the module that dtmMain creates. Dialogs are reached through static hooks, which
 * the program has to set first.
 */
#include "chartui/ChartDataModule.h"

#include "chart/ChartRoutines.h"
#include "chart/ChartTool.h"
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "chartdata/ChartDataBuffer.h"
#include "core/ApplicationStreams.h"
#include "core/MainDataModule.h"
#include "indicators/studies/ChartIndicator.h"
#include "indicators/studies/IndicatorRegistry.h"
#include "platform/ComponentStream.h"
#include "platform/Registry.h"
#include "platform/SettingsStore.h"
#include "platform/Stream.h"

#include <QDateTimeEdit>
#include <QFont>
#include <QLocale>

TdtmMain::TdtmMain()
    : FDefaults(std::make_unique<TSettingsStore>(HKEY_CURRENT_USER, std::string(ChartDefaultsKey) + "\\Defaults"))
{
}

// Defined here, where TSettingsStore is complete: unique_ptr needs the full type to delete it.
TdtmMain::~TdtmMain() = default;

TdtmMain& dtmMain()
{
    static TdtmMain module;
    return module;
}

TChartDataBufferHandle TdtmMain::FindBuffer(const std::string& provider, const std::string& symbol, TDateTime firstDate,
                                            TDateTime lastDate, TChartPeriodicity periodicity, int interval)
{
    return TChartDataBuffer::Find({provider, symbol, firstDate, lastDate, periodicity, interval});
}

std::string TdtmMain::DefaultsKeyOf(const QObject& component)
{
    return DefaultsKeyOf(*component.metaObject());
}

// Only one leading capital T goes: "TCSPatternIndicator" gives "CSPatternIndicator". Stored values
// are found by this key, so renaming a class cuts it off from defaults saved earlier.
std::string TdtmMain::DefaultsKeyOf(const QMetaObject& cls)
{
    std::string name = cls.className();
    if (!name.empty() && name[0] == 'T')
        name.erase(0, 1);
    return name;
}

// The name is blanked while the writer runs, because the value serves as a template for later
// objects of the class. The store is written only after the stream is complete, so a failure in
// the writer leaves the earlier value in place.
void TdtmMain::SaveObject(const std::string& section, QObject& object)
{
    const QString name = object.objectName();
    TMemoryStream stream;
    object.setObjectName(QString());
    try {
        TWriter(stream).WriteRootComponent(&object);
    } catch (...) {
        object.setObjectName(name);
        throw;
    }
    object.setObjectName(name);
    FDefaults->WriteBinary(section + "\\" + DefaultsKeyOf(object),
                           std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.GetSize())));
}

// An empty value counts as none stored and returns before the object is touched. If reading
// raises, the old name comes back and the exception goes on to the caller; otherwise rename
// decides between a fresh name and the one held on entry.
bool TdtmMain::LoadObject(const std::string& section, QObject& object, bool rename)
{
    const std::string data = FDefaults->ReadBinary(section + "\\" + DefaultsKeyOf(object));
    if (data.empty())
        return false;
    TMemoryStream stream;
    stream.WriteBuffer(data.data(), int64_t(data.size()));
    stream.SetPosition(0);
    const QString name = object.objectName();
    try {
        TReader(stream).ReadRootComponent(&object);
    } catch (...) {
        object.setObjectName(name);
        throw;
    }
    object.setObjectName(QString());
    // The class name, not the key: a key such as "TrendLine" would lose its
    // first letter to the stripping of a leading "T" once more.
    object.setObjectName(
        rename ? MakeComponentName(object.parent(), QString::fromLatin1(object.metaObject()->className())) : name);
    return true;
}

// The alert mode is written second, so it stays untouched when SaveObject raises. For a class key
// "RSI" the values are "Indicators\RSI" and "Indicators\RSI.AlertMode".
void TdtmMain::SaveIndicatorDefaults(QObject& indicator)
{
    SaveObject("Indicators", indicator);
    if (auto* study = qobject_cast<TChartIndicator*>(&indicator))
        FDefaults->WriteInteger("Indicators\\" + DefaultsKeyOf(*study) + ".AlertMode", int32_t(study->GetEventsMode()));
}

std::map<std::string, int> TdtmMain::StoredAlertModes()
{
    constexpr std::string_view suffix = ".AlertMode";
    std::map<std::string, int> modes;
    TRegistry reg(FDefaults->Root());
    if (!reg.OpenKeyReadOnly(FDefaults->Path() + "\\Indicators"))
        return modes;
    // The size test asks for at least one character before the suffix: "RSI.AlertMode" has 13
    // characters, the suffix 10, so the first 3 become the key "RSI", while a value named just
    // ".AlertMode" is passed over.
    for (const std::string& name : reg.GetValueNames())
        if (name.size() > suffix.size() && name.ends_with(suffix)) {
            try {
                modes[name.substr(0, name.size() - suffix.size())] = reg.ReadInteger(name);
            } catch (const Exception&) {
                // A value of another type counts as no mode.
            }
        }
    return modes;
}

int TdtmMain::AlertModeOf(const std::map<std::string, int>& modes, const TChartIndicatorClass& cls,
                          const QString& displayName)
{
    if (modes.empty())
        return 0; // nothing stored: no keys to build
    // The class key wins; a mode filed under the display name counts only when that key is absent.
    auto it = modes.find(DefaultsKeyOf(*cls.MetaObject));
    if (it == modes.end())
        it = modes.find(displayName.toStdString());
    return it == modes.end() ? 0 : it->second;
}

// These stay empty until assigned, and calling an empty std::function throws, so each use tests
// first. A missing NewStrategy makes InsertStrategy raise; the other three are skipped when
// missing.
std::function<bool(TChartIndicator*, bool)> TdtmMain::ExecuteIndicatorProperties;
std::function<TAnalisysTool*(TOrvelChart&)> TdtmMain::NewStrategy;
std::function<bool(TOrvelChart&)> TdtmMain::ExecuteStrategyList;
std::function<void(TAnalisysTool&)> TdtmMain::ExecuteOptimizeWizard;

namespace {

// The chart's reading flag for a scope, cleared also on failure; the chart
// does not recalculate while it is set.
class TChartReading {
public:
    explicit TChartReading(TOrvelChart& chart) : FChart(chart) { FChart.SetReading(true); }
    ~TChartReading() { FChart.SetReading(false); }

private:
    TOrvelChart& FChart;
};

} // namespace

bool TdtmMain::InsertStrategy(TOrvelChart& chart, bool showList, const std::string& strategyName)
{
    if (!MainDataModule)
        throw Exception("There is no strategy store");
    return InsertStrategy(MainDataModule->Streams(), chart, showList, strategyName);
}

// Loading, choosing the source and calculating happen while a unique_ptr holds the strategy, so an
// exception there deletes it. The list and the wizard run after the release, when the strategy
// belongs to the chart; an unchecked box or a missing hook leaves it inserted.
bool TdtmMain::InsertStrategy(TApplicationStreams& store, TOrvelChart& chart, bool showList,
                              const std::string& strategyName)
{
    if (!NewStrategy)
        throw Exception("Strategies are not available");
    TMemoryStream data;
    store.ReadStrategy(data, strategyName);
    if (data.GetSize() == 0)
        throw Exception("Strategy \"" + strategyName + "\" not found");
    data.SetPosition(0);
    std::unique_ptr<TAnalisysTool> strategy(NewStrategy(chart));
    const QString name = strategy->objectName();
    {
        TChartReading reading(chart);
        TReader(data).ReadRootComponent(strategy.get());
    }
    strategy->setObjectName(name);
    // A source restored from the stream decides the pane. Without one, the main price series
    // becomes source 0 and lends its pane, and the strategy has to be calculated here.
    if (TCustomChartGraphics* source = strategy->GetSource(0)) {
        strategy->SetWindow(source->Window());
    } else {
        TMainChart* main = chart.MainChart();
        if (!main)
            throw Exception("The chart has no price series for the strategy");
        {
            TChartReading reading(chart);
            strategy->SetSource(0, main);
            strategy->SetWindow(main->Window());
        }
        // Must stay outside the reading scope, since the chart does not recalculate while the flag
        // is set.
        strategy->Calculate(0);
    }
    TAnalisysTool& inserted = *strategy.release();
    const bool optimize = showList && ExecuteStrategyList && ExecuteStrategyList(chart);
    if (optimize && ExecuteOptimizeWizard)
        ExecuteOptimizeWizard(inserted);
    return true;
}

// Ordinary classes arrive already filtered by kind and are listed once. A class serving several
// names is tested for each name, so it can contribute some of them and not others.
std::vector<std::pair<QString, const TChartIndicatorClass*>> TdtmMain::ListIndicatorClasses(TVisibility kind)
{
    std::vector<std::pair<QString, const TChartIndicatorClass*>> list;
    for (const TChartIndicatorClass* c : ::ListIndicatorClasses(kind))
        list.emplace_back(c->DisplayName(QString()), c);
    if (NamedIndicatorClasses)
        for (const auto& [name, c] : NamedIndicatorClasses())
            if (c->Visibility(name) & kind)
                list.emplace_back(name, c);
    return list;
}

std::function<std::vector<std::pair<QString, const TChartIndicatorClass*>>()> TdtmMain::NamedIndicatorClasses;

// The hook runs even when showProperties is false, and its answer decides: on false the study is
// deleted, which also detaches it from its parent chart.
bool TdtmMain::CreateIndicator(QObject* chart, bool showProperties, const QString& name,
                               const TChartIndicatorClass& indicatorClass)
{
    TChartIndicator* study = indicatorClass.CreateNamed(chart, name);
    if (ExecuteIndicatorProperties && !ExecuteIndicatorProperties(study, showProperties)) {
        delete study;
        return false;
    }
    return true;
}
bool TdtmMain::LoadIndicatorDefaults(QObject& indicator)
{
    return LoadObject("Indicators", indicator, false);
}
void TdtmMain::SaveToolDefaults(QObject& tool)
{
    // Written as a template: without the tool's nodes and source.
    auto* t = qobject_cast<TCustomChartTool*>(&tool);
    // The flag is remembered rather than assumed to be on, so that both exits can restore it. An
    // object that is not a TCustomChartTool is saved as it is.
    const bool stored = t && t->NodesStored();
    if (t)
        t->SetNodesStored(false);
    try {
        SaveObject("Tools", tool);
    } catch (...) {
        if (t)
            t->SetNodesStored(stored);
        throw;
    }
    if (t)
        t->SetNodesStored(stored);
}
bool TdtmMain::LoadToolDefaults(QObject& tool)
{
    return LoadObject("Tools", tool, true);
}

// ---- window defaults

namespace {

// Position matters: entry i stands for bit i of the caption fields, so "WindowCaptionVolume",
// entry 11, is 0x800. Reordering the table would attach stored choices to other fields.
constexpr const char* CaptionKeys[] = {"WindowCaptionSymbol",    "WindowCaptionDescription", "WindowCaptionPeriodicity",
                                       "WindowCaptionDate",      "WindowCaptionTime",        "WindowCaptionOpen",
                                       "WindowCaptionLow",       "WindowCaptionHigh",        "WindowCaptionClose",
                                       "WindowCaptionNet",       "WindowCaptionChange",      "WindowCaptionVolume",
                                       "WindowCaptionIndicator", "WindowCaptionParameters"};
constexpr const char* ViewKeys[] = {"WindowViewShowCaptions", "WindowViewShowSplitters", "WindowViewUseColors"};

// The window keys and the chart settings they hold, one table for both ways.
template <class Store> void TransferWindowDefaults(TOrvelChart& c, Store&& s)
{
    // Each line passes the chart's current value and sets whatever the store hands back. TReadKeys
    // returns the stored value, or the current one when none is stored; TWriteKeys returns what it
    // was given, so on saving the setters repeat what the chart already has. A setting added here
    // is both saved and loaded.
    c.SetMargin(s.Int("WindowMargin", c.Margin()));
    c.SetRightAxisWidth(s.Int("WindowRightAxisWidth", c.RightAxisWidth()));
    c.SetLeftAxisWidth(s.Int("WindowLeftAxisWidth", c.LeftAxisWidth()));
    QFont f = c.font();
    f.setFamily(QString::fromStdString(s.Str("WindowFontName", f.family().toStdString())));
    const int size = s.Int("WindowFontSize", f.pointSize());
    // QFont reports -1 as the point size when the size was set in pixels, and a save can store
    // that value. It is skipped on the way back because setPointSize needs a number above zero.
    if (size > 0)
        f.setPointSize(size);
    c.SetFontColor(TColor(s.Int("WindowFontColor", c.FontColor())));
    f.setBold(s.Bool("WindowFontBold", f.bold()));
    f.setItalic(s.Bool("WindowFontItalic", f.italic()));
    c.setFont(f);
    c.SetColor(TColor(s.Int("WindowColor", c.Color())));
    c.SetXAxisTextColor(TColor(s.Int("WindowXAxisTextColor", c.XAxisTextColor())));
    c.SetYAxisTextColor(TColor(s.Int("WindowYAxisTextColor", c.YAxisTextColor())));
    c.SetAxisLinesColor(TColor(s.Int("WindowAxisLinesColor", c.AxisLinesColor())));
    c.SetBackMode(s.Bool("WindowBackImageTail", c.BackMode() == bmTile) ? bmTile : bmCenter);
    c.SetBackFileName(QString::fromStdString(s.Str("WindowBackImageFile", c.BackFileName().toStdString())));
    c.SetShowVLines(s.Bool("WindowShowVLines", c.ShowVLines()));
    c.SetVLinesColor(TColor(s.Int("WindowVLinesColor", c.VLinesColor())));
    c.SetVLinesStyle(TPenStyle(s.Int("WindowVLinesStyle", c.VLinesStyle())));
    c.SetShowHLines(s.Bool("WindowShowHLines", c.ShowHLines()));
    c.SetHLinesColor(TColor(s.Int("WindowHLinesColor", c.HLinesColor())));
    c.SetHLinesStyle(TPenStyle(s.Int("WindowHLinesStyle", c.HLinesStyle())));
    // The mask is rebuilt from zero, so a flag survives only if it has a key in the table. This
    // holds for saving too, since the result is set back on the chart.
    TCaptionFields fields = 0;
    for (int i = 0; i < int(std::size(CaptionKeys)); ++i)
        if (s.Bool(CaptionKeys[i], c.CaptionFields() & (1u << i)))
            fields |= TCaptionFields(1u << i);
    c.SetCaptionFields(fields);
    TChartViewOptions view = 0;
    for (int i = 0; i < int(std::size(ViewKeys)); ++i)
        if (s.Bool(ViewKeys[i], c.ViewOptions() & (1u << i)))
            view |= TChartViewOptions(1u << i);
    c.SetViewOptions(view);
    // The spelling "Bracks" is part of the stored key names; changing it would make settings
    // already saved unreachable.
    c.SetShowSessionBreaks(s.Bool("WindowShowSessionBracks", c.ShowSessionBreaks()));
    c.SetSessionBreaksMode(TSessionBreaksMode(s.Int("WindowSessionBracksMode", c.SessionBreaksMode())));
    c.SetSessionBreaksColor(TColor(s.Int("WindowSessionBracksColor", c.SessionBreaksColor())));
    c.SetSessionBreaksStyle(TPenStyle(s.Int("WindowSessionBracksStyle", c.SessionBreaksStyle())));
}

// The chart keys and the settings they hold, one table for both ways.
template <class Store> void TransferChartDefaults(TChartDefaults& d, Store&& s)
{
    d.Periodicity = s.Int("Periodicity", d.Periodicity);
    d.Interval = s.Int("Interval", d.Interval);
    d.TimeZone = s.Int("TimeZone", d.TimeZone);
    d.Sessions = s.Int("Sessions", d.Sessions);
    d.LastAvailable = s.Bool("LastAvailable", d.LastAvailable);
    d.LastBars = s.Int("LastBars", d.LastBars);
    d.UpColor = s.Int("ChartUpColor", d.UpColor);
    d.DownColor = s.Int("ChartDownColor", d.DownColor);
    d.ChartType = s.Int("ChartType", d.ChartType);
    d.Weight = s.Int("ChartWeight", d.Weight);
    d.KagiReversalAmount = s.Float("KagiReversalAmount", d.KagiReversalAmount);
    d.KagiMethod = s.Int("KagiMethod", d.KagiMethod);
    d.PointAndFigureBox = s.Float("PointAndFigureBox", d.PointAndFigureBox);
    d.PointAndFigureReversalAmount = s.Int("PointAndFigureReversalAmount", d.PointAndFigureReversalAmount);
    d.ThreeLineBreakLines = s.Int("ThreeLineBreakLines", d.ThreeLineBreakLines);
    d.RenkoBox = s.Float("RenkoBox", d.RenkoBox);
    d.ScaleMax = s.Float("ScaleMax", d.ScaleMax);
    d.ScaleMin = s.Float("ScaleMin", d.ScaleMin);
    d.ScalePosition = s.Int("ScalePosition", d.ScalePosition);
    d.ScaleType = s.Int("ScaleType", d.ScaleType);
    d.SemiLogScale = s.Bool("SemiLogScale", d.SemiLogScale);
    d.SessionStart = s.Float("SessionStart", d.SessionStart);
    d.SessionFinish = s.Float("SessionFinish", d.SessionFinish);
}

// Reads each key with the chart's value as the default.
struct TReadKeys {
    TSettingsStore& S;
    int Int(const char* k, int def) { return S.ReadInteger(k, def); }
    bool Bool(const char* k, bool def) { return S.ReadBool(k, def); }
    double Float(const char* k, double def) { return S.ReadFloat(k, def); }
    std::string Str(const char* k, const std::string& def) { return S.ReadString(k, def); }
};

// Writes the chart's value of each key and gives it back unchanged.
struct TWriteKeys {
    TSettingsStore& S;
    // The return value matters: the table assigns it back, so anything but the value passed in
    // would change the chart while saving.
    int Int(const char* k, int v)
    {
        S.WriteInteger(k, v);
        return v;
    }
    bool Bool(const char* k, bool v)
    {
        S.WriteBool(k, v);
        return v;
    }
    double Float(const char* k, double v)
    {
        S.WriteFloat(k, v);
        return v;
    }
    std::string Str(const char* k, const std::string& v)
    {
        S.WriteString(k, v);
        return v;
    }
};

} // namespace

void ReadWindowDefaults(TOrvelChart& chart)
{
    TransferWindowDefaults(chart, TReadKeys{dtmMain().Defaults()});
}

void WriteWindowDefaults(TOrvelChart& chart)
{
    TransferWindowDefaults(chart, TWriteKeys{dtmMain().Defaults()});
}

// A series without a chart leaves periodicity, interval and time zone at the struct's own
// defaults: cpDaily, 0 and -1.
TChartDefaults ChartDefaultsOf(const TMainChart& series)
{
    TChartDefaults d;
    if (const TOrvelChart* chart = series.Chart()) {
        d.Periodicity = chart->Periodicity();
        d.Interval = chart->Interval();
        d.TimeZone = chart->TimeZone();
    }
    d.Sessions = int(series.Sessions());
    d.LastAvailable = series.LastAvailable();
    d.LastBars = series.LastBars();
    d.UpColor = int(series.UpColor());
    d.DownColor = int(series.DownColor());
    d.ChartType = int(series.Style());
    d.Weight = series.Weight();
    d.KagiReversalAmount = series.KagiReversalAmount();
    d.KagiMethod = int(series.KagiMethod());
    d.PointAndFigureBox = series.PointAndFigureBox();
    d.PointAndFigureReversalAmount = series.PointAndFigureReversalAmount();
    d.ThreeLineBreakLines = series.ThreeLineBreakLines();
    d.RenkoBox = series.RenkoBox();
    d.ScaleMax = series.ScaleMax();
    d.ScaleMin = series.ScaleMin();
    d.ScalePosition = int(series.ScalePosition());
    d.ScaleType = int(series.ScaleType());
    d.SemiLogScale = series.SemiLogScale();
    d.SessionStart = series.SessionStart();
    d.SessionFinish = series.SessionFinish();
    return d;
}

void ReadChartDefaults(TChartDefaults& defaults)
{
    TransferChartDefaults(defaults, TReadKeys{dtmMain().Defaults()});
}

void WriteChartDefaults(const TChartDefaults& defaults)
{
    // The shared table assigns to each field it transfers, which a const argument does not allow,
    // so it works on a copy that is then dropped.
    TChartDefaults d = defaults;
    TransferChartDefaults(d, TWriteKeys{dtmMain().Defaults()});
}

void SetDateTimePickerFormat(QDateTimeEdit* picker, bool withTime)
{
    // The locale's format strings use the pattern letters that setDisplayFormat takes, so they are
    // joined without conversion.
    const QLocale locale;
    QString format = locale.dateFormat(QLocale::ShortFormat);
    if (withTime)
        format += QStringLiteral(" ") + locale.timeFormat(QLocale::LongFormat);
    picker->setDisplayFormat(format);
}
