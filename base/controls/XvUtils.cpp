/*
 * Helpers that adjust existing widgets or ask Qt for icons and font sizes. They keep no state
 * between calls, so a result such as a fitted width has to be requested again when its inputs
 * change.
 */
#include "base/controls/XvUtils.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QScrollBar>
#include <QStyle>
#include <QTreeView>
#include <QWidget>

#include <algorithm>

void SetControlEnabled(QWidget* control, bool enabled)
{
    if (!control)
        return;
    control->setEnabled(enabled);
    const QPalette standard = QApplication::palette(control);
    QPalette palette = control->palette();
    // Only the Base role is replaced, in all colour groups, so the control's other palette colours
    // survive. The colour comes from the application palette, which lets enabling restore the
    // background after an earlier disabling.
    palette.setColor(QPalette::Base, standard.color(QPalette::Active, enabled ? QPalette::Base : QPalette::Button));
    control->setPalette(palette);
}

void SetControlsEnabled(const QList<QWidget*>& controls, bool enabled)
{
    for (QWidget* control : controls)
        SetControlEnabled(control, enabled);
}

bool SetWindowOpacity(QWidget* window, int percent)
{
    if (!window)
        return false;
    if (percent > 0) {
        // Integer division drops the fraction: 50 percent gives alpha 127, an opacity of about
        // 0.498.
        const int alpha = (percent > 100 ? 100 : percent) * 255 / 100;
        window->setWindowOpacity(alpha / 255.0);
    } else {
        window->setWindowOpacity(1.0);
    }
    return true;
}

QIcon GetFileSmallIcon(const QString& fileName)
{
    const QFileInfo info(fileName);
    QIcon icon = QFileIconProvider().icon(info);
    // Without an icon theme the desktop has no icon of its own: take the style's.
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(info.isDir() ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
    return icon;
}

int GetFontHeight(const QFont& font)
{
    return QFontMetrics(font).height();
}

void FitNameColumn(QTreeView* grid, int cap)
{
    QHeaderView* header = grid->header();
    const auto contents = [&](int column) {
        // The cast is needed because sizeHintForColumn is public in QAbstractItemView but
        // protected in QTreeView.
        return std::max(static_cast<QAbstractItemView*>(grid)->sizeHintForColumn(column),
                        header->sectionSizeHint(column));
    };
    // The cap limits column 0 only: a need of 340 with a cap of 300 counts as 300, and the other
    // columns are added in full.
    int width = std::min(contents(0), cap);
    for (int c = 1; c < header->count(); ++c)
        if (!header->isSectionHidden(c))
            width +=
                header->sectionResizeMode(c) == QHeaderView::ResizeToContents ? contents(c) : header->sectionSize(c);
    width += 2 * grid->frameWidth();
    // Room is kept even while the bar is hidden, so its appearance doesn't squeeze the columns.
    if (grid->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        width += grid->verticalScrollBar()->sizeHint().width();
    grid->setMinimumWidth(width);
}
