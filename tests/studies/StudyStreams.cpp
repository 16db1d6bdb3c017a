/*
 * Turns a chart into the bytes of its component stream, and reads such bytes into a new chart
 * whose data sources are fakes made on request. PatchBytes can alter the bytes between the two
 * steps. Load has to come before Feed, which reaches only the sources that the chart has asked for
 * by then.
 */
#include "StudyStreams.h"

#include "chart/ChartWindow.h"
#include "platform/Stream.h"

#include <algorithm>
#include <gtest/gtest.h>

std::vector<uint8_t> SaveChart(TOrvelChart& Chart)
{
    TMemoryStream stream;
    Chart.SaveToStream(stream);
    return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.GetSize());
}

TLoadChart::TLoadChart()
{
    chart->resize(800, 600);
    // Set before any Load, since the sources are collected here. The QPointer turns null when a
    // source is destroyed, and Feed then skips it.
    chart->OnCreateChartDataSource = [this](QObject*, TChartDataSource*& ds) {
        auto* source = new TFakeDataSource;
        sources.emplace_back(source);
        ds = source;
    };
}

void TLoadChart::Load(const std::vector<uint8_t>& Bytes)
{
    TMemoryStream stream(Bytes);
    chart->LoadFromStream(stream);
}

void TLoadChart::Feed(const std::vector<TFakeBar>& Bars)
{
    for (const QPointer<TFakeDataSource>& source : sources)
        if (source) {
            source->bars = Bars;
            source->DoDataLoaded(-1);
        }
}

std::vector<TChartIndicator*> TLoadChart::Studies() const
{
    std::vector<TChartIndicator*> list;
    for (QObject* c : chart->children())
        if (auto* s = qobject_cast<TChartIndicator*>(c))
            list.push_back(s);
    return list;
}

int TLoadChart::PlottedCount() const
{
    int count = chart->GetWindowCount();
    for (QObject* c : chart->children())
        count += qobject_cast<TCustomChartGraphics*>(c) != nullptr;
    return count;
}

void PatchBytes(std::vector<uint8_t>& Bytes, const std::string& From, const std::string& To)
{
    auto it = std::search(Bytes.begin(), Bytes.end(), From.begin(), From.end());
    // A failed assertion returns from this function only: the caller goes on with Bytes unchanged.
    ASSERT_NE(it, Bytes.end()) << From;
    it = Bytes.erase(it, it + static_cast<std::ptrdiff_t>(From.size()));
    Bytes.insert(it, To.begin(), To.end());
}
