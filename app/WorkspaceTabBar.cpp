/*
 * Lays out and paints the strip of workspace tabs. The size hint gives each tab a width measured
 * from its own caption, and the painting then draws the style's bare tab shape with the caption
 * over it.
 */
#include "app/WorkspaceTabBar.h"

#include <QStyleOptionTab>
#include <QStylePainter>

TWorkspaceTabBar::TWorkspaceTabBar(QWidget* parent) : QTabBar(parent)
{
    setObjectName("tsWorkspaces");
    setExpanding(false);
    setSelectionBehaviorOnRemove(QTabBar::SelectRightTab);
    setElideMode(Qt::ElideNone);
    // The strip keeps its height in the workspace bar also while it has no tab.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setMinimumHeight(fontMetrics().height() + 8);
}

QSize TWorkspaceTabBar::tabSizeHint(int index) const
{
    const QSize base = QTabBar::tabSizeHint(index);
    // The height stays the style's own. A caption 50 pixels wide gives a tab of 54, which leaves
    // the 2 pixels a side that paintEvent cuts off.
    return QSize(fontMetrics().horizontalAdvance(tabText(index)) + 4, base.height());
}

void TWorkspaceTabBar::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    for (int i = 0; i < count(); ++i) {
        QStyleOptionTab opt;
        initStyleOption(&opt, i);
        // The option goes to the style without text, so the caption comes from drawText alone.
        opt.text.clear();
        p.drawControl(QStyle::CE_TabBarTabShape, opt);
        p.drawText(tabRect(i).adjusted(2, 2, -2, -2), Qt::AlignCenter | Qt::TextSingleLine, tabText(i));
    }
}
