#pragma once
// The chart the drawing-tool tests place their tools on, driven through the
// chart's real pane mouse.
#include "ChartFakes.h"

#include "chart/ChartWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <vector>

// 60 daily bars (open 10 + i, close 10.5 + i, high 11 + i, low 9 + i) on a
// 600 x 400 chart, with a second pane below.
struct ToolChart : SeriesChart {
    TTestGraphics* lower = nullptr;
    int propertiesShown = 0;

    ToolChart()
    {
        chart->SetMouseMode(mmNormal);
        chart->resize(600, 400);
        chart->SetPeriodicity(cpDaily);
        std::vector<TDateTime> dates;
        for (int i = 0; i < 60; ++i)
            dates.push_back(EncodeDate(2021, 3, 1) + i);
        Load(dates);
        lower = new TTestGraphics(chart.get());
        lower->SetWindow(chart->AddWindow(false));
        chart->AlignControls();
        chart->OnShowProperties = [this](QObject*) { ++propertiesShown; };
        Render();
    }
    ~ToolChart() { chart->SetMouseMode(mmNormal); }

    // The chart painted as on the screen: the tools keep this mapping for
    // their hit maps.
    QImage Render(TPaintMode mode = pmScreen)
    {
        QImage image(chart->size(), QImage::Format_RGB32);
        image.fill(Qt::white); // paper
        QPainter painter(&image);
        chart->PaintChart(painter, chart->rect(), mode);
        return image;
    }
    TDateAxis* Axis() const { return chart->DateAxis(); }
    TChartAxis* ValueAxis() const { return series->GetScaleAxis(); }
    QPoint At(int bar, double value) const { return {Axis()->IndexToX(bar), ValueAxis()->ValueToY(value)}; }
    int BarOf(TDateTime date) const { return Axis()->DateToIndex(true, date); }
    QPoint NodePoint(TCustomChartTool* tool, int i) const
    {
        int x, y;
        tool->GetHandlePoint(Axis(), ValueAxis(), i, x, y);
        return {x, y};
    }

    void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, QPointF(at), chart->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(chart.get(), &event);
    }
    void Press(QPoint at) { Send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton); }
    void Release(QPoint at) { Send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }
    void Move(QPoint at, Qt::MouseButtons buttons = Qt::LeftButton)
    {
        Send(QEvent::MouseMove, at, Qt::NoButton, buttons);
    }
    void Drag(QPoint from, QPoint to)
    {
        Press(from);
        Move(to);
        Release(to);
        Render();
    }
    void Key(int key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(chart.get(), &event);
    }
    // The tool placed by a press at from and a drag to to.
    template <class T> T* Place(QPoint from, QPoint to)
    {
        auto* tool = new T(chart.get());
        chart->BeginToolPlacement(tool);
        Drag(from, to);
        return tool;
    }
    // Nodes by bar and value, set as they are (no node rules run).
    void SetNodes(TCustomChartTool* tool, const std::vector<std::pair<int, double>>& nodes)
    {
        for (size_t i = 0; i < nodes.size(); ++i) {
            tool->SetNodeDate(int(i), series->GetDate(nodes[i].first));
            tool->SetNodeValue(int(i), nodes[i].second);
        }
    }
    // Value Index of a tool at bar.
    double ValueAt(TCustomChartTool* tool, int index, int bar)
    {
        return dynamic_cast<IChartValuesProvider*>(static_cast<QObject*>(tool))
            ->GetValueAt(index, series->GetDate(bar));
    }
    // The tool alone painted in mode over the price pane, on white.
    QImage PaintAlone(TCustomChartTool* tool, TPaintMode mode = pmPrintBlack)
    {
        QImage image(chart->size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        tool->Paint(painter, chart->GetWindow(0)->PlotRect(), mode, ValueAxis(), Axis());
        return image;
    }
    bool Hits(TCustomChartTool* tool, QPoint at)
    {
        bool onHandle;
        return tool->HitTest(at.x(), at.y(), onHandle);
    }
};
