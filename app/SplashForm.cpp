#include "app/SplashForm.h"

#include "base/XvVersionInfo.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

TSplashForm::TSplashForm(QWidget* parent) : QWidget(parent, Qt::FramelessWindowHint | Qt::SplashScreen)
{
    setObjectName("SplashForm");
    setFixedSize(514, 280);
    setFont(QFont("Tahoma", 8));
    setStyleSheet("background-color: #20304a;");
    lblVersion = new QLabel(this);
    lblVersion->setObjectName("lblVersion");
    lblVersion->setStyleSheet("color: white; background: transparent;");
    lblVersion->setText("Version " + QString::fromStdString(TXvVersionInfo().FileVersion()));
    lblVersion->adjustSize();
    lblVersion->move(width() - lblVersion->width() - 10, 16);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}
