// Chart templates: the chart's component stream written in template mode
// (no symbol, nothing standing on another symbol) and read back into a
// chart that keeps its own symbol and data settings.
//
// A template is tried on a scratch chart before this chart loses anything,
// so a damaged template leaves the chart as it was.
#include "chart/ChartDataSource.h"
#include "chart/ChartGraphics.h"
#include "chart/ChartTool.h"
#include "chart/ChartWindow.h"
#include "chart/DateAxis.h"
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "platform/Exception.h"
#include "platform/Stream.h"

#include <QPointer>
#include <memory>

void TOrvelChart::SaveTemplate(TStream& Stream)
{
    struct TModeGuard {
        bool& Mode;
        ~TModeGuard() { Mode = false; }
    } guard{FTemplateMode};
    FTemplateMode = true;
    SaveToStream(Stream);
}

void TOrvelChart::LoadTemplate(TStream& Stream)
{
    const int64_t left = Stream.GetSize() - Stream.GetPosition();
    if (left <= 0)
        throw EReadError("The chart template is empty");
    TMemoryStream bytes;
    bytes.CopyFrom(Stream, left);
    {
        TOrvelChart scratch;
        scratch.OnCreateChartDataSource = [this](QObject*, TChartDataSource*& Source) {
            if (OnCreateChartDataSource)
                OnCreateChartDataSource(this, Source);
        };
        bytes.SetPosition(0);
        scratch.LoadFromStream(bytes);
    }

    const TDateTime first = DisplayedFirst(), last = DisplayedLast();
    FActiveChart = nullptr;
    FSelectedTool = nullptr;
    TMainChart* m = FMainChart;
    // The old main chart's data source outlives it until the new main chart
    // asked for the same bars, so that they are not loaded again; it goes
    // (releasing its bars) when this returns, also after an error.
    std::unique_ptr<TChartDataSource> keep;
    bool realTime = false, lastAvailable = true;
    int lastBars = 0;
    TDateTime loadedFirst = 0, loadedLast = 0;
    QString symbolListName;
    std::string provider, symbol;
    TChartPeriodicity periodicity = FPeriodicity;
    int interval = FInterval;
    TChartSessions sessions{};
    if (m) {
        realTime = m->RealTime();
        lastAvailable = m->LastAvailable();
        lastBars = m->LastBars();
        loadedFirst = m->LoadedFirst();
        loadedLast = m->LoadedLast();
        symbolListName = m->SymbolListName();
        provider = m->Provider();
        symbol = m->Symbol();
        periodicity = m->Periodicity();
        interval = m->Interval();
        if (TChartDataSource* source = m->DataSource()) {
            sessions = source->GetSessions();
            source->setParent(nullptr);
            keep.reset(source);
        }
    }
    // Should the template still fail here, the chart gets back what it had.
    TMemoryStream backup;
    SaveToStream(backup);
    bytes.SetPosition(0);
    try {
        LoadFromStream(bytes);
    } catch (...) {
        backup.SetPosition(0);
        LoadFromStream(backup);
        throw;
    }
    for (int i = GetWindowCount() - 1; i >= 0; --i)
        if (GetWindowCount() > 1 && GetWindow(i)->GetGraphicsCount() == 0) {
            TChartWindow* pane = GetWindow(i);
            RemoveWindow(pane);
            delete pane;
        }
    if (TMainChart* main = FMainChart; main && m) {
        main->SetSymbolListName(symbolListName);
        main->SelectSymbol(provider, symbol, false);
        main->LoadHistory(realTime, lastAvailable, lastBars, loadedFirst, loadedLast, periodicity, interval, sessions);
    }
    // Shown now when the bars are there, else once they arrive.
    FPendingFirst = FPendingLast = 0;
    if (FDateAxis->GetDateCount() > FMargin)
        SetDisplayedDates(first, last);
    else
        FPendingFirst = first, FPendingLast = last;
    AlignControls();
}

void TOrvelChart::ValidateRename(QObject* Component, const QString& CurName, const QString& NewName)
{
    if (!Component || Component->parent() != this || CurName.compare(NewName, Qt::CaseInsensitive) == 0 ||
        NewName.isEmpty())
        return;
    // Only the classes a chart stream holds give way to a newcomer.
    const auto replaceable = [](QObject* c) {
        return qobject_cast<TChartWindow*>(c) || qobject_cast<TCustomChartGraphics*>(c) ||
               qobject_cast<TCustomChartTool*>(c);
    };
    for (QObject* child : children())
        if (child != Component && replaceable(child) &&
            child->objectName().compare(NewName, Qt::CaseInsensitive) == 0) {
            // A pane goes with its objects, and may go by itself with its
            // last one.
            QPointer<QObject> older(child);
            if (auto* pane = qobject_cast<TChartWindow*>(child)) {
                while (older && pane->GetGraphicsCount() > 0)
                    delete pane->GetGraphics(0);
                if (older && IndexOfWindow(pane) >= 0)
                    RemoveWindow(pane);
            }
            delete older.data();
            return;
        }
}
