#include "chartui/ChartDataModule.h"

#include "chart/ChartRoutines.h"
#include "chart/OrvelChart.h"
#include "chartui/ChartDataBuffer.h"
#include "indicators/studies/ChartIndicator.h"
#include "indicators/studies/IndicatorRegistry.h"
#include "platform/ComponentStream.h"
#include "platform/SettingsStore.h"
#include "platform/Stream.h"

#include <QDateTimeEdit>
#include <QFont>
#include <QLocale>

TdtmMain::TdtmMain()
    : FDefaults(std::make_unique<TSettingsStore>(HKEY_CURRENT_USER, std::string(ChartDefaultsKey) + "\\Defaults"))
{
}

TdtmMain::~TdtmMain() = default;

TdtmMain& dtmMain()
{
    static TdtmMain module;
    return module;
}

TChartDataBuffer* TdtmMain::FindBuffer(const std::string& provider, const std::string& symbol, TDateTime firstDate,
                                       TDateTime lastDate, TChartPeriodicity periodicity, int interval)
{
    return TChartDataBuffer::Find({provider, symbol, firstDate, lastDate, periodicity, interval});
}

std::string TdtmMain::DefaultsKeyOf(const QObject& component)
{
    std::string name = component.metaObject()->className();
    if (!name.empty() && name[0] == 'T')
        name.erase(0, 1);
    return name;
}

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

void TdtmMain::SaveIndicatorDefaults(QObject& indicator)
{
    SaveObject("Indicators", indicator);
    if (auto* study = qobject_cast<TChartIndicator*>(&indicator))
        FDefaults->WriteInteger("Indicators\\" + study->GetName().toStdString() + ".AlertMode",
                                int32_t(study->GetEventsMode()));
}

std::function<bool(TChartIndicator*, bool)> TdtmMain::ExecuteIndicatorProperties;

std::vector<std::pair<QString, const TChartIndicatorClass*>> TdtmMain::ListIndicatorClasses(TVisibility kind)
{
    std::vector<std::pair<QString, const TChartIndicatorClass*>> list;
    for (const TChartIndicatorClass* c : ::ListIndicatorClasses(kind))
        list.emplace_back(c->DisplayName(QString()), c);
    return list;
}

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
    SaveObject("Tools", tool);
}
bool TdtmMain::LoadToolDefaults(QObject& tool)
{
    return LoadObject("Tools", tool, true);
}

// ---- window defaults

namespace {

constexpr const char* CaptionKeys[] = {"WindowCaptionSymbol",    "WindowCaptionDescription", "WindowCaptionPeriodicity",
                                       "WindowCaptionDate",      "WindowCaptionTime",        "WindowCaptionOpen",
                                       "WindowCaptionLow",       "WindowCaptionHigh",        "WindowCaptionClose",
                                       "WindowCaptionNet",       "WindowCaptionChange",      "WindowCaptionVolume",
                                       "WindowCaptionIndicator", "WindowCaptionParameters"};
constexpr const char* ViewKeys[] = {"WindowViewShowCaptions", "WindowViewShowSplitters", "WindowViewUseColors"};

// The window keys and the chart settings they hold, one table for both ways.
template <class Store> void TransferWindowDefaults(TOrvelChart& c, Store&& s)
{
    c.SetMargin(s.Int("WindowMargin", c.Margin()));
    c.SetRightAxisWidth(s.Int("WindowRightAxisWidth", c.RightAxisWidth()));
    c.SetLeftAxisWidth(s.Int("WindowLeftAxisWidth", c.LeftAxisWidth()));
    QFont f = c.font();
    f.setFamily(QString::fromStdString(s.Str("WindowFontName", f.family().toStdString())));
    const int size = s.Int("WindowFontSize", f.pointSize());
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
    c.SetShowSessionBreaks(s.Bool("WindowShowSessionBracks", c.ShowSessionBreaks()));
    c.SetSessionBreaksMode(TSessionBreaksMode(s.Int("WindowSessionBracksMode", c.SessionBreaksMode())));
    c.SetSessionBreaksColor(TColor(s.Int("WindowSessionBracksColor", c.SessionBreaksColor())));
    c.SetSessionBreaksStyle(TPenStyle(s.Int("WindowSessionBracksStyle", c.SessionBreaksStyle())));
}

// Reads each key with the chart's value as the default.
struct TReadKeys {
    TSettingsStore& S;
    int Int(const char* k, int def) { return S.ReadInteger(k, def); }
    bool Bool(const char* k, bool def) { return S.ReadBool(k, def); }
    std::string Str(const char* k, const std::string& def) { return S.ReadString(k, def); }
};

// Writes the chart's value of each key and gives it back unchanged.
struct TWriteKeys {
    TSettingsStore& S;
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

void SetDateTimePickerFormat(QDateTimeEdit* picker, bool withTime)
{
    const QLocale locale;
    QString format = locale.dateFormat(QLocale::ShortFormat);
    if (withTime)
        format += QStringLiteral(" ") + locale.timeFormat(QLocale::LongFormat);
    picker->setDisplayFormat(format);
}
