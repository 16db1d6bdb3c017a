#pragma once
// The splash window shown while the program starts: borderless, centred on
// the screen, its picture with the program's version at its top right.
#include <QWidget>

class QLabel;

class TSplashForm : public QWidget {
    Q_OBJECT
public:
    explicit TSplashForm(QWidget* parent = nullptr);
    QLabel* VersionLabel() const { return lblVersion; }
    QLabel* Picture() const { return Image2; }

private:
    QLabel* Image2;
    QLabel* lblVersion;
};
