/*
 * Paints the splash picture in memory and lays it out as a fixed-size, frameless window. The
 * picture decides the window's size, and the version label and the centring are worked out from
 * that size, so the constructor's steps depend on their order.
 */
#include "app/SplashForm.h"

#include "base/XvVersionInfo.h"

#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>

#include <cmath>

namespace {

// The program's picture, drawn here: a dark blue field, a price line over a
// faint grid, and the program's name.
QPixmap SplashPicture()
{
    QPixmap picture(514, 280);
    QPainter p(&picture);
    QLinearGradient field(0, 0, 0, picture.height());
    field.setColorAt(0, QColor(0x20, 0x30, 0x4a));
    field.setColorAt(1, QColor(0x0d, 0x16, 0x26));
    p.fillRect(picture.rect(), field);
    p.setPen(QColor(0x2c, 0x40, 0x60));
    for (int x = 0; x < picture.width(); x += 32)
        p.drawLine(x, 0, x, picture.height());
    for (int y = 0; y < picture.height(); y += 32)
        p.drawLine(0, y, picture.width(), y);
    QPainterPath line;
    for (int x = 0; x <= picture.width(); x += 6) {
        // Pixel y grows downwards, so the falling base draws a rising line: it goes from 200 at x
        // = 0 to 108.2 at x = 510, with the two waves adding at most 20 either way.
        const double y = 200 - x * 0.18 + 14 * std::sin(x / 23.0) + 6 * std::sin(x / 7.0);
        x == 0 ? line.moveTo(x, y) : line.lineTo(x, y);
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x5c, 0xb8, 0xff), 2));
    p.drawPath(line);
    p.setPen(Qt::white);
    p.setFont(QFont("DejaVu Sans", 30, QFont::Bold));
    p.drawText(QRect(32, 96, 450, 60), Qt::AlignLeft | Qt::AlignVCenter, QGuiApplication::applicationName());
    return picture;
}

} // namespace

TSplashForm::TSplashForm(QWidget* parent) : QWidget(parent, Qt::FramelessWindowHint | Qt::SplashScreen)
{
    setObjectName("SplashForm");
    setFont(QFont("Tahoma", 8));
    Image2 = new QLabel(this);
    Image2->setObjectName("Image2");
    Image2->setPixmap(SplashPicture());
    Image2->adjustSize();
    // Must come before the label is placed and the window centred, as both read the window's size.
    setFixedSize(Image2->size());
    lblVersion = new QLabel(this);
    lblVersion->setObjectName("lblVersion");
    lblVersion->setStyleSheet("color: white; background: transparent;");
    lblVersion->setText("Version " + QString::fromStdString(TXvVersionInfo().FileVersion()));
    lblVersion->adjustSize();
    // Needs the label's adjusted width: a label 80 wide lands at x = 514 - 80 - 10 = 424.
    lblVersion->move(width() - lblVersion->width() - 10, 16);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}
