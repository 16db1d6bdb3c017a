/*
 * Saves a chart with its panes, price series, studies, strategies and drawing tools as one
 * component stream, and rebuilds the chart from it. Objects refer to one another by position,
 * counted over series first, then studies and strategies, so the writer's order and the reader's
 * list of made objects must stay in step. The writer sends settings, then series, studies,
 * strategies and tools. The reader collects the same parts into plain records, checks counts,
 * ranges and positions, and then clears the chart and makes everything again. What a class stores
 * about itself travels as a nested component stream, kept as raw bytes until its object exists.
 */
#include "chartui/ChartStream.h"

#include "chart/ChartDataSource.h"
#include "chart/ChartTool.h"
#include "chart/ChartWindow.h"
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "chartui/ChartDataModule.h"
#include "indicators/studies/ChartIndicator.h"
#include "indicators/studies/IndicatorRegistry.h"
#include "platform/ClassRegistry.h"
#include "platform/ComponentStream.h"
#include "platform/Stream.h"

#include <QFont>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// An integer-valued setting of the chart: read and written by name.
struct TIntProperty {
    const char* Name;
    int (*Get)(const TOrvelChart&);
    void (*Set)(TOrvelChart&, int);
};

// Builds one table row. The name is turned into text as written, so Font.Color becomes
// "Font.Color" although it is no identifier. The lambdas capture nothing, which lets them convert
// to the plain function pointers of TIntProperty, and the cast to Type turns the stored integer
// back into the colour, enum or flag the setter takes.
#define HV_INT(Name, Getter, Setter, Type)                                                                             \
    TIntProperty                                                                                                       \
    {                                                                                                                  \
#Name, [](const TOrvelChart& c) { return int(c.Getter()); }, [](TOrvelChart & c, int v) { c.Setter(Type(v)); } \
    }

// Writer and reader both work from this table, so a new integer setting needs just one row here.
// The names are the keys in stored streams: after a rename, the old key is no longer found and its
// value is skipped, leaving the chart's current setting in place.
const TIntProperty ChartProperties[] = {
    HV_INT(AxisLinesColor, AxisLinesColor, SetAxisLinesColor, TColor),
    HV_INT(BackMode, BackMode, SetBackMode, TChartBackgroundMode),
    HV_INT(CaptionFields, CaptionFields, SetCaptionFields, TCaptionFields),
    HV_INT(Color, Color, SetColor, TColor),
    HV_INT(DisplaySwimmingBar, DisplaySwimmingBar, SetDisplaySwimmingBar, bool),
    HV_INT(DisplaySwimmingBarWidely, DisplaySwimmingBarWidely, SetDisplaySwimmingBarWidely, bool),
    HV_INT(DrawingTimeout, DrawingTimeout, SetDrawingTimeout, int),
    HV_INT(Font.Color, FontColor, SetFontColor, TColor),
    HV_INT(HLinesColor, HLinesColor, SetHLinesColor, TColor),
    HV_INT(HLinesStyle, HLinesStyle, SetHLinesStyle, TPenStyle),
    HV_INT(LeftAxisWidth, LeftAxisWidth, SetLeftAxisWidth, int),
    HV_INT(Margin, Margin, SetMargin, int),
    HV_INT(RightAxisWidth, RightAxisWidth, SetRightAxisWidth, int),
    HV_INT(SessionBreaksColor, SessionBreaksColor, SetSessionBreaksColor, TColor),
    HV_INT(SessionBreaksMode, SessionBreaksMode, SetSessionBreaksMode, TSessionBreaksMode),
    HV_INT(SessionBreaksStyle, SessionBreaksStyle, SetSessionBreaksStyle, TPenStyle),
    HV_INT(ShowHLines, ShowHLines, SetShowHLines, bool),
    HV_INT(ShowHolidays, ShowHolidays, SetShowHolidays, bool),
    HV_INT(ShowSessionBreaks, ShowSessionBreaks, SetShowSessionBreaks, bool),
    HV_INT(ShowVLines, ShowVLines, SetShowVLines, bool),
    HV_INT(ShowWeekends, ShowWeekends, SetShowWeekends, bool),
    HV_INT(TimeZone, TimeZone, SetTimeZone, int),
    HV_INT(TrueColor, TrueColor, SetTrueColor, bool),
    HV_INT(ViewOptions, ViewOptions, SetViewOptions, TChartViewOptions),
    HV_INT(VLinesColor, VLinesColor, SetVLinesColor, TColor),
    HV_INT(VLinesStyle, VLinesStyle, SetVLinesStyle, TPenStyle),
    HV_INT(XAxisTextColor, XAxisTextColor, SetXAxisTextColor, TColor),
    HV_INT(YAxisTextColor, YAxisTextColor, SetYAxisTextColor, TColor),
};
#undef HV_INT

const TIntProperty* FindChartProperty(const std::string& name)
{
    // The comparison is exact, including case. A null answer is not an error: the reader goes on
    // to try the name against the settings it handles itself.
    for (const TIntProperty& p : ChartProperties)
        if (name == p.Name)
            return &p;
    return nullptr;
}

// The most panes, series and studies, drawing tools and nodes of a tool a
// chart stream may hold.
constexpr int MaxPanes = 64;
// Series, studies and strategies count together against this limit, so 200 series leave room for
// 56 studies. KeepsTools also uses it to bound its walk along a chain of sources.
constexpr int MaxSeries = 256;
constexpr int MaxTools = 4096;
// A node is a date and a value, so the list of a full tool holds 128 stored values while ReadList
// counts 64 items.
constexpr int MaxNodes = 64;

// Ends a child object of the chart with its own component stream as "Data".
void EndWithData(TWriter& w, QObject& object)
{
    TMemoryStream data;
    // The temporary writer is destroyed at the end of this statement, before the bytes are taken
    // from the stream below.
    TWriter(data).WriteRootComponent(&object);
    w.WriteStr("Data");
    w.WriteBinary(data.Memory(), data.GetSize());
    // Closes the property list that the caller left open, then an empty child list.
    // ReadChildObject expects both ends, so the caller must write its own properties before
    // calling this and nothing of the object after it.
    w.WriteListEnd(); // properties
    w.WriteListEnd(); // children
}

// Writes a series by name and value, without a nested component stream. The names must match those
// tested in ReadSeries, where an unknown one is dropped without an error. Linked goes out as Tag
// 1, and the caller sets it for the main series alone.
void WriteSeries(TWriter& w, TMainChart& s, int pane, bool linked)
{
    w.WriteStr("TMainChart");
    w.WriteStr(s.objectName().toStdString());
    w.WriteStr("Provider");
    w.WriteString(s.Provider());
    w.WriteStr("Symbol");
    w.WriteString(s.Symbol());
    w.WriteStr("Window");
    w.WriteInteger(int32_t(pane));
    w.WriteStr("Style");
    w.WriteInteger(int32_t(s.Style()));
    w.WriteStr("UpColor");
    w.WriteInteger(int32_t(s.UpColor()));
    w.WriteStr("DownColor");
    w.WriteInteger(int32_t(s.DownColor()));
    w.WriteStr("WickColor");
    w.WriteInteger(int32_t(s.WickColor()));
    w.WriteStr("Weight");
    w.WriteInteger(int32_t(s.Weight()));
    w.WriteStr("Tag");
    w.WriteInteger(int32_t(linked ? 1 : 0));
    // Off is the default, written only when on.
    if (s.SemiLogScale()) {
        w.WriteStr("SemiLogScale");
        w.WriteBoolean(true);
    }
    w.WriteListEnd(); // properties
    w.WriteListEnd(); // children
}

struct TSeriesData {
    std::string Name, Provider, Symbol;
    int Window = 0;
    // The starting values mark what the stream did not give: -1 for the style and the colours, and
    // a weight of 0, all fail the tests made when the series is rebuilt, so the new series keeps
    // its own.
    int Style = -1, Weight = 0;
    int64_t UpColor = -1, DownColor = -1, WickColor = -1;
    int Tag = 0;
    bool SemiLogScale = false;
};

// Serves studies and strategies alike, because both take a place in the same numbering. When Class
// is null, StrategyClass holds the name that the made strategy is checked against.
struct TStudyData {
    const TChartIndicatorClass* Class = nullptr; // nullptr: the strategy class
    std::string StrategyClass;
    std::string Name;
    int Window = 0;
    // Positions among the series, studies and strategies read before this one; -1 stands for a
    // source that was not among them when the chart was written.
    std::vector<int> Sources;
    std::vector<uint8_t> Data;
};

struct TToolData {
    TRegisteredClass Class;
    std::string Name;
    // Must be replaced by a real position: ReadTool refuses a tool whose source is still -1.
    int Source = -1;
    std::vector<std::pair<TDateTime, double>> Nodes;
    std::vector<uint8_t> Data;
};

// A registered study class of that name; nullptr when none is.
const TChartIndicatorClass* StudyClass(const std::string& name)
{
    return FindIndicatorClass(name);
}

// The strategies of a chart: analysis objects that are not studies.
std::vector<TAnalisysTool*> ChartStrategies(TOrvelChart& chart)
{
    std::vector<TAnalisysTool*> list;
    for (TAnalisysTool* a : chart.findChildren<TAnalisysTool*>(Qt::FindDirectChildrenOnly))
        if (a->IsStrategy())
            list.push_back(a);
    return list;
}

// Whether name is the class that TdtmMain::NewStrategy makes.
bool IsStrategyClass(const std::string& name)
{
    // Narrows the name down to an analysis class that is not a study. Whether it is exactly the
    // class NewStrategy makes shows only once one is made, so ReadChartStream compares the names
    // again then. Without a NewStrategy function no class passes.
    const QMetaObject* cls = GetClass(name);
    return TdtmMain::NewStrategy && cls && cls->inherits(&TAnalisysTool::staticMetaObject) &&
           !cls->inherits(&TChartIndicator::staticMetaObject);
}

// Reads one child object: its name, then its properties up to the end of
// the list, each name given to property, which reads the value and answers
// true, or answers false for a name it does not know (the value is
// skipped); the object may have no children. Answers the object's name.
std::string ReadChildObject(TReader& r, const char* what, const std::function<bool(const std::string&)>& property)
{
    // The callback must read exactly one value when it answers true and nothing when it answers
    // false. Otherwise SkipValue or the next ReadStr would start in the middle of a value and the
    // rest of the stream would be misread.
    std::string objectName = r.ReadStr();
    while (!r.EndOfList())
        if (!property(r.ReadStr()))
            r.SkipValue();
    r.ReadListEnd();
    if (!r.EndOfList())
        throw EReadError(std::string(what) + " of a chart stream has children");
    r.ReadListEnd();
    return objectName;
}

// Reads a list value of at most max items, each read by item.
void ReadList(TReader& r, size_t max, const char* tooMany, const std::function<void()>& item)
{
    r.ReadListBegin();
    for (size_t n = 0; !r.EndOfList(); ++n) {
        // Checked before the item is read: with a limit of 16, sixteen items pass and the
        // seventeenth throws. The limit keeps a damaged list from growing without bound.
        if (n >= max)
            throw EReadError(tooMany);
        item();
    }
    r.ReadListEnd();
}

TStudyData ReadStudy(TReader& r, const TChartIndicatorClass* cls, int objectsBefore)
{
    TStudyData d;
    d.Class = cls;
    d.Name = ReadChildObject(r, "A study", [&](const std::string& name) {
        if (name == "Window") {
            d.Window = r.ReadInteger();
        } else if (name == "Sources") {
            ReadList(r, 16, "Too many sources of a study in a chart stream", [&] {
                const int source = r.ReadInteger();
                // With two series and one study already read, objectsBefore is 3 and the valid
                // sources are 0 to 2, or -1 for none. Refusing later positions means that a source
                // has already been made when SetSource needs it, and that studies cannot form a
                // loop.
                if (source < -1 || source >= objectsBefore)
                    throw EReadError("A study of a chart stream names a source that is not before it");
                d.Sources.push_back(source);
            });
        } else if (name == "Data") {
            d.Data = r.ReadBinary();
        } else {
            return false;
        }
        return true;
    });
    return d;
}

// A registered drawing-tool class of that name; false when none is.
bool FindToolClass(const std::string& name, TRegisteredClass& cls)
{
    const QMetaObject* mo = GetClass(name);
    // The inheritance test matters beyond the lookup: ReadChartStream casts the created object to
    // TCustomChartTool without another check. On false, cls is left untouched.
    if (!mo || !mo->inherits(&TCustomChartTool::staticMetaObject))
        return false;
    cls = FindClass(name);
    return true;
}

TToolData ReadTool(TReader& r, const TRegisteredClass& cls, int objects)
{
    TToolData d;
    d.Class = cls;
    d.Name = ReadChildObject(r, "A drawing tool", [&](const std::string& name) {
        if (name == "Source") {
            d.Source = r.ReadInteger();
        } else if (name == "Nodes") {
            ReadList(r, MaxNodes, "Too many nodes of a drawing tool in a chart stream", [&] {
                const TDateTime date = r.ReadDate();
                d.Nodes.emplace_back(date, r.ReadFloat());
            });
        } else if (name == "Data") {
            d.Data = r.ReadBinary();
        } else {
            return false;
        }
        return true;
    });
    // Tested after the whole object is read, since the properties may come in any order. This also
    // catches a tool without a Source. Unlike a study, a tool may not go without an object.
    if (d.Source < 0 || d.Source >= objects)
        throw EReadError("A drawing tool of a chart stream names no object before it");
    return d;
}

// Whether the tools of obj are kept with the chart: its chain of sources
// reaches a price series whose bars are not built from live ticks alone
// (such bars, and the dates the tools stand on, do not come back).
bool KeepsTools(TCustomChartGraphics* obj)
{
    // Follows the first source only, from a study on a study down to the series. The step limit
    // ends the walk if the sources should ever form a loop, and such a chain counts as not kept.
    for (int steps = 0; obj && steps < MaxSeries; obj = obj->GetSource(0), ++steps)
        if (auto* series = qobject_cast<TMainChart*>(obj))
            return !series->DataSource() || !series->DataSource()->GetRealTime();
    return false;
}

TSeriesData ReadSeries(TReader& r)
{
    TSeriesData d;
    d.Name = ReadChildObject(r, "A price series", [&](const std::string& name) {
        if (name == "Provider")
            d.Provider = r.ReadString();
        else if (name == "Symbol")
            d.Symbol = r.ReadString();
        else if (name == "Window")
            d.Window = r.ReadInteger();
        else if (name == "Style")
            d.Style = r.ReadInteger();
        else if (name == "UpColor")
            d.UpColor = r.ReadInteger();
        else if (name == "DownColor")
            d.DownColor = r.ReadInteger();
        else if (name == "WickColor")
            d.WickColor = r.ReadInteger();
        else if (name == "Weight")
            d.Weight = r.ReadInteger();
        else if (name == "Tag")
            d.Tag = r.ReadInteger();
        else if (name == "SemiLogScale")
            d.SemiLogScale = r.ReadBoolean();
        else
            return false;
        return true;
    });
    return d;
}

} // namespace

// The chart's own properties come first, then its child objects in an order the reader relies on.
// Property names go out with WriteStr, without being values themselves, and each must be followed
// by exactly one value or list.
void WriteChartStream(TStream& stream, TOrvelChart& chart, const TChartStreamExtras& extras)
{
    TWriter w(stream);
    w.WriteSignature();
    w.WriteStr("TOrvelChart");
    w.WriteStr("crtMain");
    for (const TIntProperty& p : ChartProperties) {
        w.WriteStr(p.Name);
        w.WriteInteger(int32_t(p.Get(chart)));
    }
    const QFont font = chart.font();
    w.WriteStr("Font.Name");
    w.WriteString(font.family().toStdString());
    w.WriteStr("Font.Size");
    w.WriteInteger(int32_t(font.pointSize()));
    w.WriteStr("Font.Style");
    // Bold is bit 0 and italic bit 1, so a bold italic font is stored as 3. Other font styles are
    // not kept.
    w.WriteInteger(int32_t((font.bold() ? 1 : 0) | (font.italic() ? 2 : 0)));
    w.WriteStr("BackFileName");
    w.WriteString(chart.BackFileName().toStdString());
    w.WriteStr("Periodicity");
    w.WriteInteger(int32_t(chart.Periodicity()));
    w.WriteStr("Interval");
    w.WriteInteger(int32_t(chart.Interval()));
    w.WriteStr("VisibleBars");
    w.WriteInteger(int32_t(extras.VisibleBars));
    // Without a positive last date neither name is written, and the reader then leaves both at
    // their defaults.
    if (extras.ShownLast > 0) {
        w.WriteStr("ShownFirst");
        w.WriteFloat(extras.ShownFirst);
        w.WriteStr("ShownLast");
        w.WriteFloat(extras.ShownLast);
    }
    w.WriteStr("Panes");
    w.WriteListBegin();
    for (int i = 0; i < chart.GetWindowCount(); ++i)
        w.WriteFloat(chart.GetWindow(i)->RelativeSize());
    w.WriteListEnd();
    w.WriteListEnd(); // properties
    TMainChart* main = chart.MainChart();
    std::vector<TMainChart*> series;
    // The main series must be first, because the reader makes whichever series comes first the
    // main one.
    if (main)
        series.push_back(main);
    for (TMainChart* s : chart.findChildren<TMainChart*>(Qt::FindDirectChildrenOnly))
        if (s != main)
            series.push_back(s);
    // A pane that is not found, with a negative index, is stored as pane 0.
    for (TMainChart* s : series)
        WriteSeries(w, *s, std::max(0, chart.IndexOfWindow(s->Window())), s == main && extras.Linked);
    // The studies follow in creation order, so that a study's sources (the
    // series or earlier studies) are there when it is read.
    std::vector<TCustomChartGraphics*> objects(series.begin(), series.end());
    for (TChartIndicator* study : chart.findChildren<TChartIndicator*>(Qt::FindDirectChildrenOnly)) {
        w.WriteStr(study->metaObject()->className());
        w.WriteStr(study->objectName().toStdString());
        w.WriteStr("Window");
        w.WriteInteger(int32_t(std::max(0, chart.IndexOfWindow(study->Window()))));
        w.WriteStr("Sources");
        w.WriteListBegin();
        for (int i = 0; i < study->GetSourceCount(); ++i) {
            // The list holds only what has been written so far, which is what makes the stored
            // number a valid position for the reader. A source that is not yet in it is stored as
            // -1.
            const auto at = std::find(objects.begin(), objects.end(), study->GetSource(i));
            w.WriteInteger(int32_t(at == objects.end() ? -1 : at - objects.begin()));
        }
        w.WriteListEnd();
        EndWithData(w, *study);
        // Added after its own sources are written, so that a study cannot name itself. With one
        // series, the first study gets position 1 and the next may refer to 0 or 1.
        objects.push_back(study);
    }
    // The strategies, on their price series, with their rules in their own
    // component stream.
    for (TAnalisysTool* strategy : ChartStrategies(chart)) {
        w.WriteStr(strategy->metaObject()->className());
        w.WriteStr(strategy->objectName().toStdString());
        w.WriteStr("Window");
        w.WriteInteger(int32_t(std::max(0, chart.IndexOfWindow(strategy->Window()))));
        w.WriteStr("Sources");
        w.WriteListBegin();
        // Only the first source of a strategy is stored, as a list of one, so that ReadStudy can
        // read strategies and studies the same way.
        const auto at = std::find(objects.begin(), objects.end(), strategy->GetSource(0));
        w.WriteInteger(int32_t(at == objects.end() ? -1 : at - objects.begin()));
        w.WriteListEnd();
        EndWithData(w, *strategy);
        // Strategies take positions too, so a drawing tool can stand on one.
        objects.push_back(strategy);
    }
    // The drawing tools, each with its object by position, its nodes and
    // its own component stream.
    for (TCustomChartTool* tool : chart.findChildren<TCustomChartTool*>(Qt::FindDirectChildrenOnly)) {
        const auto at = std::find(objects.begin(), objects.end(), tool->Source());
        // A tool that is left out shifts nothing, since tools have no position of their own and
        // nothing refers to them.
        if (at == objects.end() || !KeepsTools(tool->Source()))
            continue;
        w.WriteStr(tool->metaObject()->className());
        w.WriteStr(tool->objectName().toStdString());
        w.WriteStr("Source");
        w.WriteInteger(int32_t(at - objects.begin()));
        w.WriteStr("Nodes");
        w.WriteListBegin();
        for (int i = 0; i < tool->NodeCount(); ++i) {
            w.WriteDate(tool->GetNodeDate(i));
            w.WriteFloat(tool->GetNodeValue(i));
        }
        w.WriteListEnd();
        // Its own stream leaves out the nodes and the object written above.
        tool->SetNodesStored(false);
        EndWithData(w, *tool);
        tool->SetNodesStored(true);
    }
    w.WriteListEnd(); // children
}

// Replaces the contents of chart and extras with those of the stream. newSeries is called once for
// each stored series and must return a series, as its result is used unchecked.
void ReadChartStream(TStream& stream, TOrvelChart& chart, TChartStreamExtras& extras,
                     const std::function<TMainChart*()>& newSeries)
{
    TReader r(stream);
    r.ReadSignature();
    if (r.ReadStr() != "TOrvelChart")
        throw EReadError("The chart of a chart window is not a TOrvelChart");
    r.ReadStr(); // the component name

    // Read everything first, so a damaged stream changes nothing.
    std::vector<std::pair<const TIntProperty*, int>> values;
    // These start from the chart's present values, so a setting missing from the stream stays as
    // it is.
    QFont font = chart.font();
    QString backFile = chart.BackFileName();
    int periodicity = chart.Periodicity(), interval = chart.Interval();
    std::vector<double> panes;
    extras = {};
    while (!r.EndOfList()) {
        const std::string name = r.ReadStr();
        if (const TIntProperty* p = FindChartProperty(name)) {
            values.emplace_back(p, r.ReadInteger());
        } else if (name == "Font.Name") {
            font.setFamily(QString::fromStdString(r.ReadString()));
        } else if (name == "Font.Size") {
            const int size = r.ReadInteger();
            // Qt gives a point size of -1 for a font sized in pixels. Such a stored size is passed
            // over and the present one stays.
            if (size > 0 && size < 200)
                font.setPointSize(size);
        } else if (name == "Font.Style") {
            const int style = r.ReadInteger();
            font.setBold(style & 1);
            font.setItalic(style & 2);
        } else if (name == "BackFileName") {
            backFile = QString::fromStdString(r.ReadString());
        } else if (name == "Periodicity") {
            periodicity = r.ReadInteger();
        } else if (name == "Interval") {
            interval = r.ReadInteger();
        } else if (name == "VisibleBars") {
            // A negative count is taken as 0.
            extras.VisibleBars = std::max(0, r.ReadInteger());
        } else if (name == "ShownFirst" || name == "ShownLast") {
            // An infinite date or one that is not a number becomes 0, the same as a date that was
            // not given.
            const double date = r.ReadFloat();
            (name == "ShownFirst" ? extras.ShownFirst : extras.ShownLast) = std::isfinite(date) ? date : 0;
        } else if (name == "Panes") {
            ReadList(r, MaxPanes, "Too many panes in a chart stream", [&] { panes.push_back(r.ReadFloat()); });
        } else {
            r.SkipValue();
        }
    }
    r.ReadListEnd();
    // The number is cast to the enum further down, so it has to be in range here, before anything
    // of the chart is removed.
    if (periodicity < cpTicks || periodicity > cpIntraday)
        throw EReadError("Invalid periodicity in a chart stream");
    if (interval < 0 || interval > 1440)
        throw EReadError("Invalid interval in a chart stream");
    std::vector<TSeriesData> series;
    std::vector<TStudyData> studies;
    std::vector<TToolData> tools;
    while (!r.EndOfList()) {
        const std::string cls = r.ReadStr();
        TRegisteredClass toolClass;
        // Tools are tried first because they have a separate limit and take no position. The count
        // passed on covers just the series and studies read so far, so a tool must come after the
        // object it stands on.
        if (FindToolClass(cls, toolClass)) {
            if (tools.size() >= size_t(MaxTools))
                throw EReadError("Too many drawing tools in a chart stream");
            tools.push_back(ReadTool(r, toolClass, int(series.size() + studies.size())));
            continue;
        }
        if (series.size() + studies.size() >= size_t(MaxSeries))
            throw EReadError("Too many chart objects in a chart stream");
        if (cls == "TMainChart") {
            // The objects are made again with all series first. If a series came after a study,
            // the positions in the stream would no longer match that list.
            if (!studies.empty())
                throw EReadError("A price series of a chart stream follows a study");
            series.push_back(ReadSeries(r));
        } else if (const TChartIndicatorClass* study = StudyClass(cls)) {
            studies.push_back(ReadStudy(r, study, int(series.size() + studies.size())));
        } else if (IsStrategyClass(cls)) {
            studies.push_back(ReadStudy(r, nullptr, int(series.size() + studies.size())));
            // The null class given to ReadStudy marks a strategy, and the name kept here is what
            // the made object is compared with.
            studies.back().StrategyClass = cls;
        } else {
            // An unknown property can be skipped, but not an unknown object: dropping it would
            // move the positions of all later ones, and sources would point to the wrong objects.
            throw EClassNotFound("Class " + cls + " is not a chart object of a chart window");
        }
    }
    r.ReadListEnd();

    // Apply: the old tools, series and panes go, the settings are set, the
    // panes and series are made again.
    for (TCustomChartTool* t : chart.findChildren<TCustomChartTool*>(Qt::FindDirectChildrenOnly))
        delete t;
    // Dependants go before what they rest on: tools, then studies and strategies, then series, and
    // the panes last. Each loop runs over a list that findChildren has already gathered, so the
    // deletions do not disturb the loop itself.
    for (TChartIndicator* s : chart.findChildren<TChartIndicator*>(Qt::FindDirectChildrenOnly))
        delete s;
    for (TAnalisysTool* s : ChartStrategies(chart))
        delete s;
    for (TMainChart* s : chart.findChildren<TMainChart*>(Qt::FindDirectChildrenOnly))
        delete s;
    // Ends only because a deleted pane leaves the chart's list, which makes the next one number 0.
    while (chart.GetWindowCount() > 0)
        delete chart.GetWindow(0);
    // Set in stream order, so if a name appears twice the later value holds.
    for (const auto& [p, v] : values)
        p->Set(chart, v);
    chart.setFont(font);
    chart.SetBackFileName(backFile); // a missing or oversized picture is dropped while reading
    chart.SetPeriodicityAndInterval(TChartPeriodicity(periodicity), interval);
    // The clamp on the pane number below needs at least one pane, so series stored without a pane
    // list share a single one of size 1.
    if (panes.empty() && !series.empty())
        panes.push_back(1);
    for (size_t i = 0; i < panes.size(); ++i)
        chart.AddWindow(false);
    // A size must be above 0 and at most 1. Anything else, including a value that is not a number,
    // becomes an equal share: 0.25 with four panes.
    for (size_t i = 0; i < panes.size(); ++i)
        chart.GetWindow(int(i))->SetRelativeSize(panes[i] > 0 && panes[i] <= 1 ? panes[i] : 1.0 / panes.size());
    chart.AlignControls();
    std::vector<TCustomChartGraphics*> objects;
    for (size_t i = 0; i < series.size(); ++i) {
        const TSeriesData& d = series[i];
        TMainChart* s = newSeries();
        if (!d.Name.empty())
            s->setObjectName(QString::fromStdString(d.Name));
        // A pane number beyond the last goes to the last: 7 becomes 1 in a chart of two panes.
        s->SetWindow(chart.GetWindow(std::clamp(d.Window, 0, chart.GetWindowCount() - 1)));
        if (d.Style >= 0 && d.Style <= csRenko)
            s->SetStyle(TChartStyle(d.Style));
        // A colour of -1 counts as not given, and the series keeps the one it was made with.
        if (d.UpColor != -1)
            s->SetUpColor(TColor(d.UpColor));
        if (d.DownColor != -1)
            s->SetDownColor(TColor(d.DownColor));
        if (d.WickColor != -1)
            s->SetWickColor(TColor(d.WickColor));
        if (d.Weight >= 1 && d.Weight <= 5)
            s->SetWeight(d.Weight);
        // Set without a test, because the writer leaves the name out when the scale is off and the
        // record's false is then the stored value.
        s->SetSemiLogScale(d.SemiLogScale);
        if (i == 0) {
            chart.SetMainChart(s);
            extras.Linked = d.Tag == 1;
        }
        s->SelectSymbol(d.Provider, d.Symbol, false);
        // Added in stream order, so that a stored position is directly an index into objects.
        objects.push_back(s);
    }
    for (const TStudyData& d : studies) {
        if (!d.Class) {
            // A strategy: made by its class, checked to be the one named.
            std::unique_ptr<TAnalisysTool> strategy(TdtmMain::NewStrategy(chart));
            if (d.StrategyClass != strategy->metaObject()->className())
                throw EReadError("Class " + d.StrategyClass + " is not the strategy class");
            TMemoryStream data(d.Data);
            TReader(data).ReadRootComponent(strategy.get());
            if (!d.Name.empty())
                strategy->setObjectName(QString::fromStdString(d.Name));
            strategy->SetWindow(chart.GetWindow(std::clamp(d.Window, 0, chart.GetWindowCount() - 1)));
            // The index needs no check here, since ReadStudy has refused any source that is not
            // before the object.
            if (!d.Sources.empty() && d.Sources[0] >= 0)
                strategy->SetSource(0, objects[size_t(d.Sources[0])]);
            objects.push_back(strategy.release());
            continue;
        }
        TChartIndicator* study = d.Class->CreateNamed(&chart, QString());
        TMemoryStream data(d.Data);
        TReader(data).ReadRootComponent(study);
        // Set after the nested stream is read, so the name stored with the chart has the last
        // word.
        if (!d.Name.empty())
            study->setObjectName(QString::fromStdString(d.Name));
        study->SetWindow(chart.GetWindow(std::clamp(d.Window, 0, chart.GetWindowCount() - 1)));
        // Bounded by both counts, since the class may now take fewer sources than were stored. A
        // source of -1 is passed over and leaves that input as the study has it.
        for (int i = 0; i < int(d.Sources.size()) && i < study->GetSourceCount(); ++i)
            if (d.Sources[size_t(i)] >= 0)
                study->SetSource(i, objects[size_t(d.Sources[size_t(i)])]);
        objects.push_back(study);
    }
    for (const TToolData& d : tools) {
        // The cast relies on FindToolClass, which let through only classes derived from
        // TCustomChartTool.
        auto* tool = static_cast<TCustomChartTool*>(d.Class.Create(&chart));
        TMemoryStream data(d.Data);
        TReader(data).ReadRootComponent(tool);
        if (!d.Name.empty())
            tool->setObjectName(QString::fromStdString(d.Name));
        // A class keeps the node count it was made with.
        for (int i = 0; i < int(d.Nodes.size()) && i < tool->NodeCount(); ++i) {
            tool->SetNodeDate(i, d.Nodes[size_t(i)].first);
            tool->SetNodeValue(i, d.Nodes[size_t(i)].second);
        }
        // The nodes are taken as they were written: the bars they stand on
        // come later.
        tool->SetLoading(true);
        tool->SetSource(objects[size_t(d.Source)]);
        tool->SetLoading(false);
    }
}
