#pragma once
// The alert pop-up ("Alert Window"): a small frameless stay-on-top window
// that slides up from the bottom-right corner of the screen's work area,
// without taking the focus, to announce a cross alert of a chart, a new
// strategy signal or a price alert. At most one is open: a further cross or
// price alert is ignored while it is, a strategy signal appends its rows.
// "Open Chart" brings the alert's chart window to front; it and the close
// button fade the window out. The program closes it at once.
#include "chart/CrossAlert.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QTimer;
class QTreeWidget;

class TfrmCrossAlerts : public QWidget {
    Q_OBJECT
public:
    // Hooks of the main window: the name of the workspace holding a window
    // (empty when none), bringing a workspace window to front, and the
    // alert sound (play once, stop).
    static std::function<QString(QWidget* form)> WorkspaceName;
    static std::function<void(QWidget* form)> ShowWorkspaceWindow;
    static std::function<void()> PlaySound;
    static std::function<void()> StopSound;
    // The open pop-up, nullptr when none.
    static TfrmCrossAlerts* Instance();
    // The owner of new pop-ups (the main window), which frees one still
    // open when it goes; none: the pop-up frees itself once closed.
    static QPointer<QWidget> Owner;

    explicit TfrmCrossAlerts(QWidget* owner = nullptr);
    ~TfrmCrossAlerts() override;

    QLabel* lblDescription() const { return FDescription; }
    QTreeWidget* tlCurAlert() const { return FRows; }
    QLabel* OpenChartLink() const { return FOpenChart; }
    QTimer* SlideTimer() const { return FTimer1; }
    // The row texts, "label:|value" each.
    QStringList RowTexts() const;

    void AddAlert(const TCrossAlert& alert);
    // One step of the slide-in.
    void Slide();
    // Brings the alert's chart window to front (when it still exists) and fades out.
    void GotoChart();
    // Fades the window out, then closes it; the next alert makes a new one.
    void FadeOut();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void AddRow(const QString& label, const QString& value);

    QLabel* FDescription;
    QTreeWidget* FRows;
    QLabel* FOpenChart;
    QTimer* FTimer1;
    QTimer* FFade;
    int FFullHeight = 149;
    int FLeft = 0; // at the work area's right edge
    int FFadeLevel = 100;
    QRect FWorkArea;
    TCrossAlert FLast;
    QPointer<QObject> FChart; // the chart of the last alert; null once it is gone
};

// Shows an alert (kind 0 cross or price alert, 1 strategy signal) unless
// the environment's "Show alerts dialog" is off. GUI thread only.
void ShowCrossAlert(const TCrossAlert& alert, int kind);
