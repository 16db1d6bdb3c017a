#pragma once
// The sample pictures of the chart types shown by the chart properties
// dialog. Each picture is drawn once in five key colours (black background,
// dark red vertical grid, red down, blue up, white wick, as TColor values 0,
// $000080, $0000FF, $FF0000 and $FFFFFF) and then recoloured with the
// chart's own colours, so one picture serves every colour choice.
#include "platform/Colors.h"

#include <QImage>

struct TChartSampleColors {
    TColor Background;
    TColor Grid;
    TColor Down;
    TColor Up;
    TColor Wick;
};

// The picture of chart type style (TChartStyle) with its key colours
// replaced; a null image for a style without a picture.
QImage ChartTypeSample(int style, const TChartSampleColors& colors);
