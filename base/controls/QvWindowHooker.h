#pragma once
// Watches the application for system setting changes (a new palette or
// style) and marks the XP palette of the paint styles dirty, so every XP
// frame takes the new colours at its next paint. Events pass on unhandled.
#include <QObject>

class TQvWindowHooker : public QObject {
    Q_OBJECT
public:
    // Installs itself on the application; removed when destroyed.
    explicit TQvWindowHooker(QObject* parent = nullptr);
    ~TQvWindowHooker() override;

    // The process's instance, created on first use (an application must exist).
    static TQvWindowHooker* Instance();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// A popup menu that only reports where it was asked to appear: forms set it
// as a control's menu and show their own menu from OnPopup.
class TQvMenuAdapter : public QObject {
    Q_OBJECT
public:
    explicit TQvMenuAdapter(QObject* parent = nullptr);
    void Popup(int x, int y);

signals:
    void OnPopup(QObject* sender, int x, int y);
};
