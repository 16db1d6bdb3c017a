// The chart leaving the screen as a picture or a printed page.
#include "base/controls/QvPaintStyle.h"
#include "base/controls/QvPrinter.h"
#include "chart/ChartPictures.h"
#include "chart/OrvelChart.h"
#include "platform/Stream.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

// The text goes through ServiceLine into both the saved picture and the printed page, so the two
// carry the same mark.
QString TOrvelChart::GetFooterText() const
{
    return FMark.isEmpty() ? QGuiApplication::applicationDisplayName() : FMark;
}

// Grabs the client area and adds a strip one text line high for the footer: 800 x 600 with a line
// height of 16 gives an 800 x 616 picture. An extension that is not a picture's leaves the stream
// untouched and reports nothing.
void TOrvelChart::SaveImageToStream(TStream& Stream, const QString& Extension)
{
    if (!IsPictureExtension(Extension))
        return;
    const QFontMetrics fm(font());
    const int h = fm.height();
    const QRect client = ClientRect();
    QImage picture(client.width(), client.height() + h, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        // The enclosing block ends the painter before the picture is handed to WritePicture.
        QPainter canvas(&picture);
        // What the screen shows, in logical pixels.
        QPixmap shown = grab(client);
        if (shown.devicePixelRatio() != 1.0)
            shown = shown.scaled(client.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        canvas.drawPixmap(0, 0, shown);
        canvas.fillRect(QRect(0, client.height(), client.width(), h), Qt::white);
        canvas.setFont(font());
        canvas.setPen(Qt::black);
        canvas.drawText(QRect(0, client.height(), client.width(), h),
                        Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, ServiceLine(GetFooterText()));
    }
    WritePicture(Stream, picture, Extension);
}

// Works inwards from the margin rectangle: footer, frame, top text and bottom text each take their
// share, and PaintChart gets the rest. The chart's own resolution is changed meanwhile, so this
// must not overlap with painting to the screen.
void TOrvelChart::PrintPage(QPainter& Canvas, bool Monochrome, bool Framed, const QString& TopText,
                            const QString& BottomText, const TQvPageSettings& PageInfo)
{
    // On a light background the shown colours already stand out against the
    // paper; swapping black and white would print black text white.
    const bool light = ContrastColor(Color()) == clBlack;
    const TPaintMode mode = Monochrome ? pmPrintBlack : light ? pmPrintLight : pmPrintColor;
    const int screenPixelsPerInch = FPixelsPerInch;
    // Every measure of the page is in printer pixels; the screen's come
    // back afterwards, whatever happens.
    struct TRestore {
        TOrvelChart& Chart;
        int PixelsPerInch;
        ~TRestore()
        {
            // The resolution goes back first, so that the metrics and the repaint after it work
            // with the screen's value.
            Chart.FPixelsPerInch = PixelsPerInch;
            Chart.UpdateMetrics();
            Chart.ForceRepaint();
        }
    } restore{*this, screenPixelsPerInch};
    // Without a usable printer resolution the screen's stays in force.
    if (PageInfo.PixelsPerInch.y() > 0)
        FPixelsPerInch = PageInfo.PixelsPerInch.y();

    Canvas.save();
    const QFont f = ScaleFont(font());
    Canvas.setFont(f);
    Canvas.setPen(Qt::black);
    Canvas.setBrush(Qt::NoBrush);
    const QFontMetrics fm(f);
    const int h = fm.height();
    const QRect page = PageInfo.MarginRect;
    // right and bottom lie one past the last pixel, unlike QRect::right() and bottom(). The
    // footer's height is taken off at once, so its band starts exactly at bottom.
    int left = page.left(), top = page.top(), right = page.left() + page.width(),
        bottom = page.top() + page.height() - h;
    const auto band = [&](int y, Qt::Alignment align, const QString& text) {
        Canvas.drawText(QRect(left, y, right - left, h), align | Qt::AlignTop | Qt::TextSingleLine, text);
    };
    band(bottom, Qt::AlignRight, ServiceLine(GetFooterText()));
    if (Framed) {
        Canvas.drawRect(left, top, right - left - 1, bottom - top - 1);
        ++left, ++top, --right, --bottom;
    }
    if (!TopText.isEmpty()) {
        band(top, Qt::AlignHCenter, TopText);
        top += h;
        if (Framed)
            Canvas.drawLine(left, top, right - 1, top);
    }
    if (!BottomText.isEmpty()) {
        bottom -= h;
        band(bottom, Qt::AlignHCenter, BottomText);
        if (Framed)
            Canvas.drawLine(left, bottom, right - 1, bottom);
    }
    Canvas.restore();
    UpdateMetrics();
    // Example without a frame: margins at (100, 100) sized 1000 x 800 and a line height of 20,
    // with both texts, leave the chart 1000 x 740 at (100, 120).
    PaintChart(Canvas, QRect(left, top, right - left, bottom - top), mode);
}

// The picture is completed in memory before the file is touched. Only the part after the last dot
// counts, so "a.b.png" is judged as ".png".
bool SaveChartImage(TOrvelChart& Chart, const QString& FileName)
{
    const QString extension = QLatin1Char('.') + QFileInfo(FileName).suffix();
    if (!IsPictureExtension(extension))
        return false;
    TMemoryStream picture;
    Chart.SaveImageToStream(picture, extension);
    picture.SaveToFile(FileName.toStdString());
    return true;
}
