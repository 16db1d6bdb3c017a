#pragma once
// Whether a grid shows the texts of a column whole: each cell, as the view
// places it (past a tree's indentation), is at least as wide as its text in
// its font and the item view's text margins.
#include <QAbstractItemModel>
#include <QFont>
#include <QFontMetrics>
#include <QStyle>
#include <QTreeView>

#include <functional>
#include <gtest/gtest.h>

inline void ExpectWholeTexts(const QTreeView& view, int column)
{
    const QAbstractItemModel& model = *view.model();
    const int margins = 2 * (view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1);
    const std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int r = 0; r < model.rowCount(parent); ++r) {
            const QModelIndex at = model.index(r, column, parent);
            const QVariant font = at.data(Qt::FontRole);
            const QString text = at.data().toString();
            const int wanted = QFontMetrics(font.isValid() ? font.value<QFont>() : view.font()).horizontalAdvance(text);
            if (!text.isEmpty()) {
                EXPECT_GE(view.visualRect(at).width(), wanted + margins) << text.toStdString();
            }
            if (view.isExpanded(model.index(r, 0, parent)))
                walk(model.index(r, 0, parent));
        }
    };
    walk({});
}
