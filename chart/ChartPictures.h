#pragma once
// The picture formats a chart is saved in, by file extension: ".bmp",
// ".dib" and ".rle" a plain 24-bit bitmap, ".jpg" and ".jpeg" a JPEG of
// quality 100, ".gif" a GIF of one frame whose comment names the service.
// Extensions compare ignoring case; any other extension has no format.
#include "platform/Exception.h"

#include <QImage>
#include <QString>

class TOrvelChart;
class TStream;

HV_DECLARE_EXCEPTION(EPictureError, Exception);

// The filter of the save dialog, GIF first, then bitmaps, then JPEG.
QString GetImageSaveFilter();

// Whether Extension (with its dot) names a picture format.
bool IsPictureExtension(const QString& Extension);

// Writes Image in the format of Extension; false (nothing written) when
// Extension names no format. Raises EPictureError when encoding fails.
bool WritePicture(TStream& Stream, const QImage& Image, const QString& Extension);

// The comment of an exported GIF and the footer under exported and printed
// charts: "A service of <Name>, " and the current year.
QString ServiceLine(const QString& Name);

// Saves the chart as a picture (TOrvelChart::SaveImageToStream) in the
// format of FileName's extension, through a temporary file renamed over the
// old one; false, writing nothing, for an extension of no format.
bool SaveChartImage(TOrvelChart& Chart, const QString& FileName);
