/*
 * Holds one unowned pointer, null until set, that chart windows query.
 */
#include "chartui/ChartMainWindow.h"

namespace {
IChartMainWindow* TheMainWindow = nullptr;
}

void SetChartMainWindow(IChartMainWindow* mainWindow)
{
    TheMainWindow = mainWindow;
}

IChartMainWindow* ChartMainWindow()
{
    return TheMainWindow;
}
