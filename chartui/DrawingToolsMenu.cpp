/*
 * Fills a menu with placement commands for the drawing tools and paints the glyph for that menu.
 * Each row of the Commands table ties an object name and a menu text to a function that makes one
 * tool class, so a new tool needs only a new row. The chart is asked for through a callback when
 * the menu opens and again when an action fires, never kept, so the commands follow whichever
 * chart is current.
 */
#include "chartui/DrawingToolsMenu.h"

#include "chart/CycleTools.h"
#include "chart/GannTools.h"
#include "chart/LevelTools.h"
#include "chart/LineTools.h"
#include "chart/OrvelChart.h"
#include "chart/PeriodTools.h"
#include "chart/RectTools.h"
#include "chart/TrendLine.h"
#include "chartui/ChartDataModule.h"

#include <QAction>
#include <QCoreApplication>
#include <QPainter>
#include <QPixmap>

namespace {

struct TToolCommand {
    const char* Name;
    const char* Text;
    TCustomChartTool* (*Create)(TOrvelChart* Chart);
};

// Gives each tool constructor the same plain function type, so that the table can hold its
// address.
template <class T> TCustomChartTool* Make(TOrvelChart* Chart)
{
    return new T(Chart);
}

// Row order is menu order. QT_TRANSLATE_NOOP only marks the texts for translation; the lookup
// happens when the menu is filled and must use the same "Chart" context.
const TToolCommand Commands[] = {
    {"actPlaceTrendLine", QT_TRANSLATE_NOOP("Chart", "Trend Line"), &Make<TTrendLine>},
    {"actPlaceHorizontalLine", QT_TRANSLATE_NOOP("Chart", "Horizontal Line"), &Make<THorizontalLine>},
    {"actPlaceVerticalLine", QT_TRANSLATE_NOOP("Chart", "Vertical Line"), &Make<TVerticalLine>},
    {"actPlaceText", QT_TRANSLATE_NOOP("Chart", "Text"), &Make<TChartText>},
    {"actPlaceRectangle", QT_TRANSLATE_NOOP("Chart", "Rectangle"), &Make<TRectTool>},
    {"actPlaceEllipse", QT_TRANSLATE_NOOP("Chart", "Ellipse"), &Make<TEllipseTool>},
    {"actPlaceGannGrid", QT_TRANSLATE_NOOP("Chart", "Gann Grid"), &Make<TGannGrid>},
    {"actPlaceGannFan", QT_TRANSLATE_NOOP("Chart", "Gann Fan"), &Make<TGannFan>},
    {"actPlaceFibonacciCycle", QT_TRANSLATE_NOOP("Chart", "Fibonacci Cycle"), &Make<TFibonacciCycle>},
    {"actPlaceStandartCycle", QT_TRANSLATE_NOOP("Chart", "Standart Cycle"), &Make<TStandartCycle>},
    {"actPlaceSupportResistanceLines", QT_TRANSLATE_NOOP("Chart", "Support/Resistance Lines"),
     &Make<TSupportResistanceLines>},
    {"actPlaceSpeedResistanceFan", QT_TRANSLATE_NOOP("Chart", "Speed/Resistance Fan"), &Make<TSpeedResistanceFan>},
    {"actPlaceFibonacciArcs", QT_TRANSLATE_NOOP("Chart", "Fibonacci Arcs"), &Make<TFibonacciArcs>},
    {"actPlaceFibonacciRetracement", QT_TRANSLATE_NOOP("Chart", "Fibonacci Retracement"), &Make<TFibonacciRetracement>},
    {"actPlaceRaffChannel", QT_TRANSLATE_NOOP("Chart", "Raff Channel"), &Make<TRaffChannel>},
    {"actPlaceStandardDevChannel", QT_TRANSLATE_NOOP("Chart", "Standard Deviation Channel"),
     &Make<TStandardDevChannel>},
    {"actPlaceStandardErrorChannel", QT_TRANSLATE_NOOP("Chart", "Standard Error Channel"),
     &Make<TStandardErrorChannel>},
    {"actPlaceQuadrantLines", QT_TRANSLATE_NOOP("Chart", "Quadrant Lines"), &Make<TQuadrantLines>},
    {"actPlaceTironeLevels", QT_TRANSLATE_NOOP("Chart", "Tirone Levels"), &Make<TTironeLevels>},
};

} // namespace

void FillDrawingToolsMenu(QMenu* menu, std::function<TOrvelChart*()> chart)
{
    for (const TToolCommand& c : Commands) {
        QAction* a = menu->addAction(QCoreApplication::translate("Chart", c.Text));
        a->setObjectName(c.Name);
        // The maker function is copied into the lambda, while the chart is looked up on each
        // trigger.
        QObject::connect(a, &QAction::triggered, menu, [chart, create = c.Create] {
            // The enabled state is only refreshed when the menu shows, so an action fired in
            // another way, or after the chart has changed, is checked again here.
            if (TOrvelChart* target = chart(); target && target->GetWindowCount() > 0) {
                TCustomChartTool* tool = create(target);
                target->BeginToolPlacement(tool);
                // A tool starts with the look stored by "Use As Default".
                dtmMain().LoadToolDefaults(*tool);
            }
        });
    }
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, chart] {
        TOrvelChart* target = chart();
        const bool enabled = target && target->GetWindowCount() > 0;
        // This covers every action in the menu, including those the caller added.
        for (QAction* a : menu->actions())
            a->setEnabled(enabled);
    });
}

QIcon DrawingToolsIcon()
{
    QPixmap pm(12, 10);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(0, 0, 0));
    // The line's ends are the centres of the two 3 x 3 squares, which fill the lower left and
    // upper right corners of the 12 x 10 picture exactly.
    p.drawLine(1, 8, 10, 1);
    p.fillRect(0, 7, 3, 3, Qt::black);
    p.fillRect(9, 0, 3, 3, Qt::black);
    return QIcon(pm);
}
