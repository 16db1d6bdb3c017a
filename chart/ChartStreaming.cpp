// The chart as a component stream: the chart's settings, its panes in order
// and the plotted objects it owns, each with its published settings. Links
// between components (an object's pane and sources) are written by name and
// made once the whole stream is read, when every component exists.
#include "chart/ChartDataSource.h"
#include "chart/ChartGraphics.h"
#include "chart/ChartTool.h"
#include "chart/ChartWindow.h"
#include "chart/DateAxis.h"
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "chart/TransparentSplitter.h"
#include "platform/ClassRegistry.h"
#include "platform/CodePage.h"
#include "platform/ComponentStream.h"

#include <cstring>

// The classes a chart stream names; the studies register their own.
void RegisterChartClasses()
{
    static const bool registered = [] {
        RegisterClass(TChartWindow::staticMetaObject, [](QObject* Owner) -> QObject* {
            auto* chart = qobject_cast<TOrvelChart*>(Owner);
            if (!chart)
                throw EReadError("A chart pane belongs to a chart");
            // A pane the stream makes joins the panes in stream order.
            auto* pane = new TChartWindow(chart);
            chart->AppendStreamedWindow(pane);
            return pane;
        });
        RegisterClass<TMainChart>();
        // Splitters come with the panes below them; a stream names the ones
        // the panes made.
        RegisterClass(TTransparentSplitter::staticMetaObject, [](QObject*) -> QObject* {
            throw EReadError("A chart stream holds a splitter without a pane below it");
        });
        return true;
    }();
    (void)registered;
}

namespace {

std::string NameOf(const QObject* Obj)
{
    return QStringToCodePage(Obj->objectName());
}

// A set as the stream keeps it: the identifiers of its members.
void WriteSet(TWriter& Writer, unsigned Bits, const char* const* Names, int Count)
{
    Writer.WriteValue(vaSet);
    for (int i = 0; i < Count; ++i)
        if (Bits & (1u << i))
            Writer.WriteStr(Names[i]);
    Writer.WriteStr(std::string());
}

unsigned ReadSet(TReader& Reader, const char* const* Names, int Count)
{
    if (Reader.ReadValue() != vaSet)
        throw EReadError("A set was expected");
    unsigned bits = 0;
    for (std::string ident; !(ident = Reader.ReadStr()).empty();) {
        int i = 0;
        while (i < Count && ident != Names[i])
            ++i;
        if (i == Count)
            throw EReadError("Invalid set member " + ident);
        bits |= 1u << i;
    }
    return bits;
}

// A component a stream made among the chart's children (the splitters are
// the chart's own, made beside the panes).
bool IsStreamMade(const QObject* Child)
{
    return qobject_cast<const TComponent*>(Child) && !qobject_cast<const TTransparentSplitter*>(Child);
}

const char* const CaptionFieldNames[] = {"cfSymbol", "cfDescription", "cfPeriodicity", "cfDate",      "cfTime",
                                         "cfOpen",   "cfLow",         "cfHigh",        "cfClose",     "cfNet",
                                         "cfChange", "cfVolume",      "cfIndicator",   "cfParameters"};
const char* const ViewOptionNames[] = {"voShowCaptions", "voShowSplitters", "voUseColors"};

} // namespace

// Plotted objects ------------------------------------------------------------------------

void TCustomChartGraphics::DefineProperties(TFiler& Filer)
{
    // Read by the published properties of the same names, which older
    // streams hold for every scale type.
    const bool manual = FScaleType == stManual;
    Filer.DefineProperty(
        "ScaleMax", [this](TReader& Reader) { SetScaleMax(Reader.ReadFloat()); },
        [this](TWriter& Writer) { Writer.WriteFloat(FScaleMax); }, manual);
    Filer.DefineProperty(
        "ScaleMin", [this](TReader& Reader) { SetScaleMin(Reader.ReadFloat()); },
        [this](TWriter& Writer) { Writer.WriteFloat(FScaleMin); }, manual);
    bool hasSource = false;
    for (int i = 0; i < GetSourceCount(); ++i)
        hasSource = hasSource || GetSource(i);
    Filer.DefineProperty(
        "SourceCollection",
        [this](TReader& Reader) {
            FStreamedSources.clear();
            if (Reader.ReadValue() != vaCollection)
                throw EReadError("A collection was expected");
            while (!Reader.EndOfList()) {
                Reader.ReadListBegin();
                std::string source;
                while (!Reader.EndOfList()) {
                    const std::string name = Reader.ReadStr();
                    if (name == "Source" && Reader.NextValue() == vaIdent)
                        source = Reader.ReadIdent();
                    else
                        Reader.SkipValue();
                }
                Reader.ReadListEnd();
                FStreamedSources.push_back(source);
            }
            Reader.ReadListEnd();
        },
        [this](TWriter& Writer) {
            Writer.WriteValue(vaCollection);
            for (int i = 0; i < GetSourceCount(); ++i) {
                Writer.WriteListBegin();
                if (TCustomChartGraphics* source = GetSource(i)) {
                    Writer.WriteStr("Source");
                    Writer.WriteIdent(NameOf(source));
                }
                Writer.WriteListEnd();
            }
            Writer.WriteListEnd();
        },
        hasSource && FSourcesStored);
    Filer.DefineProperty(
        "Window", [this](TReader& Reader) { FStreamedWindow = Reader.ReadIdent(); },
        [this](TWriter& Writer) { Writer.WriteIdent(NameOf(FWindow)); }, FWindow != nullptr && FWindowStored);
}

void TCustomChartGraphics::ResolveStreamedLinks()
{
    if (!FChart)
        return;
    for (size_t i = 0; i < FStreamedSources.size() && static_cast<int>(i) < GetSourceCount(); ++i) {
        const QString name = CodePageToQString(FStreamedSources[i]);
        if (name.isEmpty())
            continue;
        auto* source = FChart->findChild<TCustomChartGraphics*>(name);
        if (source && source != this)
            SetSource(static_cast<int>(i), source);
    }
    FStreamedSources.clear();
    if (!FStreamedWindow.empty()) {
        const QString name = CodePageToQString(FStreamedWindow);
        for (int p = 0; p < FChart->GetWindowCount(); ++p)
            if (FChart->GetWindow(p)->objectName() == name) {
                SetWindow(FChart->GetWindow(p));
                break;
            }
        FStreamedWindow.clear();
    }
}

// Chart -------------------------------------------------------------------------------

namespace {

QString SplitterName(size_t Index)
{
    return QStringLiteral("Splitter%1").arg(Index + 1);
}

// The price series that Obj stands on: itself, or the first reached by
// following source 0; nil when the chain ends elsewhere.
TMainChart* PriceSeriesOf(TCustomChartGraphics* Obj)
{
    for (int depth = 0; Obj && depth < 1000; ++depth, Obj = Obj->GetSourceCount() > 0 ? Obj->GetSource(0) : nullptr)
        if (Obj->IsPriceSeries())
            return qobject_cast<TMainChart*>(Obj);
    return nullptr;
}

} // namespace

void TOrvelChart::AppendStreamedWindow(TChartWindow* Window)
{
    if (!FPanes.empty()) {
        auto* splitter = new TTransparentSplitter(this);
        splitter->setObjectName(SplitterName(FSplitters.size()));
        splitter->SetMinSize(FDateAxisHeight);
        FSplitters.push_back(splitter);
    }
    FPanes.push_back(Window);
}

void TOrvelChart::GetChildren(std::vector<QObject*>& Children)
{
    for (TChartWindow* pane : FPanes)
        Children.push_back(pane);
    // Named as a reading chart names the splitters its panes make.
    for (size_t i = 0; i < FSplitters.size(); ++i) {
        FSplitters[i]->setObjectName(SplitterName(i));
        Children.push_back(FSplitters[i]);
    }
    // A template holds nothing of another symbol.
    for (QObject* child : children())
        if (auto* obj = qobject_cast<TCustomChartGraphics*>(child)) {
            TMainChart* series = PriceSeriesOf(obj);
            if (!FTemplateMode || !series || series == FMainChart)
                Children.push_back(child);
        }
    // Placed tools, after the objects they stand on: only those on a price
    // series that is not built from ticks alone; a template keeps those on
    // the main chart that snap to prices.
    for (QObject* child : children())
        if (auto* tool = qobject_cast<TCustomChartTool*>(child); tool && tool->Source()) {
            TMainChart* series = PriceSeriesOf(tool->Source());
            if (series && !series->RealTime() &&
                (!FTemplateMode || (series == FMainChart && tool->SnapToPrice())))
                Children.push_back(child);
        }
}

const QMetaObject* TOrvelChart::ChildClass() const
{
    return &TComponent::staticMetaObject;
}

// Panes, their splitters, plotted objects and drawing tools only.
bool TOrvelChart::TakesChild(const QMetaObject& Class) const
{
    return Class.inherits(&TChartWindow::staticMetaObject) || Class.inherits(&TCustomChartGraphics::staticMetaObject) ||
           Class.inherits(&TCustomChartTool::staticMetaObject) ||
           Class.inherits(&TTransparentSplitter::staticMetaObject);
}

void TOrvelChart::DefineProperties(TFiler& Filer)
{
    Filer.DefineProperty(
        "CaptionFields",
        [this](TReader& Reader) { FCaptionFields = TCaptionFields(ReadSet(Reader, CaptionFieldNames, 14)); },
        [this](TWriter& Writer) { WriteSet(Writer, FCaptionFields, CaptionFieldNames, 14); }, true);
    Filer.DefineProperty(
        "ViewOptions",
        [this](TReader& Reader) { FViewOptions = TChartViewOptions(ReadSet(Reader, ViewOptionNames, 3)); },
        [this](TWriter& Writer) { WriteSet(Writer, FViewOptions, ViewOptionNames, 3); }, true);
    // The number of slots shown: four bytes, little-endian.
    Filer.DefineBinaryProperty(
        "BarCount",
        [this](TStream& Stream) {
            uint8_t bytes[4];
            Stream.ReadBuffer(bytes, 4);
            FSavedBarCount = static_cast<int32_t>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
                                                  (static_cast<uint32_t>(bytes[3]) << 24));
        },
        [this](TStream& Stream) {
            const uint32_t count =
                static_cast<uint32_t>(FDateAxis->FindDate(DisplayedLast()) - FDateAxis->FindDate(DisplayedFirst()));
            const uint8_t bytes[4] = {uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16), uint8_t(count >> 24)};
            Stream.WriteBuffer(bytes, 4);
        },
        true);
}

void TOrvelChart::Loaded()
{
    // Every component of the stream exists now: link the objects to their
    // panes and sources; the first price series is the main chart.
    for (QObject* child : children())
        if (auto* obj = qobject_cast<TCustomChartGraphics*>(child))
            obj->ResolveStreamedLinks();
    if (!FMainChart)
        for (QObject* child : children())
            if (auto* series = qobject_cast<TMainChart*>(child)) {
                FMainChart = series;
                break;
            }
}

void TOrvelChart::SaveToStream(TStream& Stream)
{
    RegisterChartClasses();
    TWriter writer(Stream);
    writer.WriteRootComponent(this);
}

void TOrvelChart::LoadFromStream(TStream& Stream)
{
    RegisterChartClasses();
    // Takes out every pane and plotted object, and every other component a
    // stream made (Kept are the children the chart had before reading).
    const auto clear = [this](const QObjectList* Kept) {
        FActiveChart = nullptr;
        FSelectedTool = nullptr;
        while (!FPanes.empty()) {
            TChartWindow* pane = FPanes.front();
            while (pane->GetGraphicsCount() > 0)
                delete pane->GetGraphics(0);
            if (!FPanes.empty() && FPanes.front() == pane) {
                RemoveWindow(pane);
                delete pane;
            }
        }
        FMainChart = nullptr;
        // Deleting an object may delete others (a series its studies): look
        // again after each. Panes emptied above are deleted now rather than
        // later, so that a stream read next cannot find them by name.
        for (;;) {
            QObject* extra = nullptr;
            for (QObject* child : children())
                if (qobject_cast<TCustomChartGraphics*>(child) || qobject_cast<TChartWindow*>(child) ||
                    (Kept && !Kept->contains(child) && IsStreamMade(child))) {
                    extra = child;
                    break;
                }
            if (!extra)
                break;
            delete extra;
        }
    };
    clear(nullptr);
    const QObjectList before = children();
    const bool reading = FReading;
    FReading = true;
    try {
        TReader reader(Stream);
        reader.ReadRootComponent(this);
    } catch (...) {
        // Nothing of a stream that could not be read stays on the chart.
        clear(&before);
        FReading = reading;
        AlignControls();
        MainChartChanged();
        ForceRepaint();
        throw;
    }
    FReading = reading;
    AlignControls();
    MainChartChanged();
    ForceRepaint();
}
