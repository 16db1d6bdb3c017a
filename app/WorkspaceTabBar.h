#pragma once
// The tab strip of the workspaces: each tab as wide as its caption plus 4
// pixels, the caption centred on one line inside the tab shrunk by 2 pixels.
#include <QTabBar>

class TWorkspaceTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit TWorkspaceTabBar(QWidget* parent = nullptr);

protected:
    QSize tabSizeHint(int index) const override;
    void paintEvent(QPaintEvent* event) override;
};
