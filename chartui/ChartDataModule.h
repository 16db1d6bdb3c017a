#pragma once
// The chart data module: the chart defaults in the user's key store
// (Software\Orvel\Halvern\2.0\Settings\Charts, root section "Defaults"),
// read by every chart window and chart dialog, and the shared chart data
// buffers. Section "Defaults" holds the window keys ("Window...") and the
// chart keys of the chart properties dialog; "Defaults\Indicators" and
// "Defaults\Tools" hold component streams of studies and drawing tools by
// class name.
#include "chart/ChartTypes.h"
#include "indicators/studies/StudyTypes.h"
#include "platform/DateTime.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QDateTimeEdit;
class QObject;
class TAnalisysTool;
class TApplicationStreams;
class TMainChart;
class TChartDataBufferHandle;
class TChartIndicator;
struct TChartIndicatorClass;
class TOrvelChart;
class TSettingsStore;

// The key path of the chart defaults under the current user's root.
inline constexpr const char* ChartDefaultsKey = "Software\\Orvel\\Halvern\\2.0\\Settings\\Charts";

class TdtmMain {
public:
    TdtmMain();
    ~TdtmMain();

    // The storage, rooted at section "Defaults": value names may carry
    // subsections ("Indicators\\RSI").
    TSettingsStore& Defaults() { return *FDefaults; }

    // The cached buffer rule of the chart data source.
    static TChartDataBufferHandle FindBuffer(const std::string& provider, const std::string& symbol,
                                             TDateTime firstDate, TDateTime lastDate, TChartPeriodicity periodicity,
                                             int interval);

    // The class name of component without a leading "T".
    static std::string DefaultsKeyOf(const QObject& component);
    static std::string DefaultsKeyOf(const QMetaObject& cls);

    // The display names and classes of the registered study classes whose
    // visibility contains kind, in registry order (pvIndicator: the studies
    // offered for insertion, pvStrategy: the strategy signals).
    // After them, the studies of NamedIndicatorClasses whose visibility
    // (asked by name) contains kind.
    static std::vector<std::pair<QString, const TChartIndicatorClass*>> ListIndicatorClasses(TVisibility kind);
    // Studies that one class serves under several names (the Java studies):
    // name and class pairs. Set by the program; none when not set.
    static std::function<std::vector<std::pair<QString, const TChartIndicatorClass*>>()> NamedIndicatorClasses;
    // Creates a study of the class on chart (its owner), then runs the
    // indicator properties dialog on it (shown when showProperties); a
    // cancelled dialog frees the study and answers false.
    static bool CreateIndicator(QObject* chart, bool showProperties, const QString& name,
                                const TChartIndicatorClass& indicatorClass);
    // The indicator properties dialog: answers false when cancelled. Set by
    // the dialog's unit; without it a new study is kept as created.
    static std::function<bool(TChartIndicator* study, bool shown)> ExecuteIndicatorProperties;

    // A study's or drawing tool's defaults: its published properties as a
    // component stream under "Indicators" or "Tools" and DefaultsKeyOf,
    // written without its name. Saving leaves the object's name as it was
    // (also on failure). Loading answers false and changes nothing when no
    // value is stored; a study keeps its name, a tool gets a new unique one
    // in its owner (MakeComponentName on DefaultsKeyOf).
    // A study's alert mode goes beside it, under its class key followed by
    // ".AlertMode" (not under its display name, which a translation changes).
    void SaveIndicatorDefaults(QObject& indicator);
    bool LoadIndicatorDefaults(QObject& indicator);
    // The alert modes stored with the classes' defaults, read in one pass:
    // the value names without ".AlertMode" and their modes.
    std::map<std::string, int> StoredAlertModes();
    // The mode of a class among them (0 when none); the key of earlier
    // versions, the display name, is still read.
    static int AlertModeOf(const std::map<std::string, int>& modes, const TChartIndicatorClass& cls,
                           const QString& displayName);
    int StoredAlertMode(const TChartIndicatorClass& cls, const QString& displayName)
    {
        return AlertModeOf(StoredAlertModes(), cls, displayName);
    }
    void SaveToolDefaults(QObject& tool);
    bool LoadToolDefaults(QObject& tool);

    // Inserts the strategy stored under that name (the main data module's
    // strategy store) into chart: it is read with the chart's reading flag
    // set and put into its source's pane, or, without a source, given the
    // main chart as source and pane and calculated. showList then runs the
    // analysis list on its strategies page and, when its "Optimize" box was
    // checked, the optimisation wizard on the new strategy. Raises, leaving
    // nothing on the chart, when the strategy is missing or unreadable or
    // has no source on a chart without a price series.
    static bool InsertStrategy(TOrvelChart& chart, bool showList, const std::string& strategyName);
    static bool InsertStrategy(TApplicationStreams& store, TOrvelChart& chart, bool showList,
                               const std::string& strategyName);
    // The back-test strategy class: an empty strategy owned by chart. Set by
    // the strategy's unit; without it no strategy can be inserted.
    static std::function<TAnalisysTool*(TOrvelChart& chart)> NewStrategy;
    // The analysis list on its strategies page for chart; answers whether
    // its "Optimize" box was checked. Set by the list's unit.
    static std::function<bool(TOrvelChart& chart)> ExecuteStrategyList;
    // The optimisation wizard on a strategy; its result is not used here.
    static std::function<void(TAnalisysTool& strategy)> ExecuteOptimizeWizard;

private:
    void SaveObject(const std::string& section, QObject& object);
    bool LoadObject(const std::string& section, QObject& object, bool rename);

    std::unique_ptr<TSettingsStore> FDefaults;
};

// The module of the process (created on first use).
TdtmMain& dtmMain();

// The chart keys of section "Defaults": the chart properties dialog's
// settings for a new price series, stored with "Use As Default".
struct TChartDefaults {
    int Periodicity = cpDaily;
    int Interval = 0;
    int TimeZone = -1; // -1 local, 1000 GMT, else the exchange's zone
    int Sessions = 0;
    bool LastAvailable = false;
    int LastBars = 0;
    int UpColor = 0, DownColor = 0;
    int ChartType = 0;
    int Weight = 1;
    double KagiReversalAmount = 0;
    int KagiMethod = 0;
    double PointAndFigureBox = 0;
    int PointAndFigureReversalAmount = 0;
    int ThreeLineBreakLines = 0;
    double RenkoBox = 0;
    double ScaleMax = 0, ScaleMin = 0;
    int ScalePosition = 0;
    int ScaleType = 0;
    bool SemiLogScale = false;
    double SessionStart = 0, SessionFinish = 0; // both 0: the feed's sessions
    bool operator==(const TChartDefaults&) const = default;
};
// The settings of series and its chart as chart keys.
TChartDefaults ChartDefaultsOf(const TMainChart& series);
// Reads each chart key into defaults, keeping its value where none is stored.
void ReadChartDefaults(TChartDefaults& defaults);
void WriteChartDefaults(const TChartDefaults& defaults);

// Reads the window keys of section "Defaults" into chart, each defaulting
// to the chart's current value.
void ReadWindowDefaults(TOrvelChart& chart);
// Writes the chart's window settings as the defaults of new chart windows.
void WriteWindowDefaults(TOrvelChart& chart);

// Gives a date-time field the user's short date format followed, withTime,
// by a blank and the user's time format.
void SetDateTimePickerFormat(QDateTimeEdit* picker, bool withTime);
