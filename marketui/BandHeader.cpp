/*
 * Paints a caption strip over a grid's columns and keeps the columns grouped by band. Signals from
 * the grid's header and scroll bar drive it: a moved column first goes through KeepBandsTogether,
 * while other changes only repaint. Each paint asks Spans for fresh positions, so no geometry is
 * stored that could go stale.
 */
#include "marketui/BandHeader.h"

#include "base/controls/QvPaintStyle.h"
#include "core/ColorSchemes.h"
#include "marketui/SchemeGrid.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QTreeView>
#include <algorithm>
#include <climits>

namespace {

// The band of a logical column; columns without one sort after every band.
int BandOf(const std::vector<int>& bands, int logical)
{
    // The negative check comes first, since the cast would turn -1 into a huge index.
    return logical >= 0 && size_t(logical) < bands.size() ? bands[size_t(logical)] : INT_MAX;
}

} // namespace

TBandHeader::TBandHeader(QTreeView* grid, const TGridColorScheme& scheme, QStringList captions,
                         std::vector<int> bandOfColumn, QWidget* parent)
    : QWidget(parent), FGrid(grid), FScheme(scheme), FCaptions(std::move(captions)),
      FBandOfColumn(std::move(bandOfColumn))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QHeaderView* header = grid->header();
    auto repaint = [this] { update(); };
    connect(header, &QHeaderView::sectionResized, this, repaint);
    connect(header, &QHeaderView::sectionCountChanged, this, repaint);
    connect(header, &QHeaderView::geometriesChanged, this, repaint);
    connect(header, &QHeaderView::sectionMoved, this, [this] {
        KeepBandsTogether();
        update();
    });
    // Spans depend on the scrolled position of the columns, so scrolling has to repaint them too.
    connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
    KeepBandsTogether();
    SchemeChanged();
}

void TBandHeader::KeepBandsTogether()
{
    if (FMoving)
        return;
    // moveSection emits sectionMoved, whose handler calls this method again; the flag keeps that
    // call from sorting a half-finished order.
    FMoving = true;
    QHeaderView* header = FGrid->header();
    std::vector<int> order;
    for (int v = 0; v < header->count(); ++v)
        order.push_back(header->logicalIndex(v));
    // The stable sort keeps the user's order inside a band. With bands 0, 0, 1, 1, dragging column
    // 0 to the end gives 1, 2, 3, 0, which sorts to 1, 0, 2, 3.
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return BandOf(FBandOfColumn, a) < BandOf(FBandOfColumn, b); });
    // Fills positions from the left. The wanted column is then at v or to its right, so moving it
    // leaves the finished positions alone.
    for (int v = 0; v < int(order.size()); ++v)
        if (header->logicalIndex(v) != order[size_t(v)])
            header->moveSection(header->visualIndex(order[size_t(v)]), v);
    FMoving = false;
}

std::vector<TBandHeader::TSpan> TBandHeader::Spans() const
{
    const QHeaderView* header = FGrid->header();
    // Converts from the header's x to this widget's, as the two may start at different places on
    // the screen.
    const int offset = header->mapToGlobal(QPoint()).x() - mapToGlobal(QPoint()).x();
    std::vector<TSpan> spans;
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (header->isSectionHidden(logical))
            continue;
        const int band = BandOf(FBandOfColumn, logical);
        if (band == INT_MAX)
            continue;
        const int left = header->sectionViewportPosition(logical) + offset;
        const int width = header->sectionSize(logical);
        // Stretches the band to this column's right edge: a span at 100 of width 50, followed by a
        // column at 150 of width 30, becomes 80 wide. Hidden columns are skipped above and don't
        // split a band.
        if (!spans.empty() && spans.back().Band == band)
            spans.back().Width = left + width - spans.back().Left;
        else
            spans.push_back({band, left, width});
    }
    return spans;
}

void TBandHeader::SchemeChanged()
{
    setFont(FScheme.HeaderFont.ToQFont());
    // The font sets the height in sizeHint, so the layout must ask for it again.
    updateGeometry();
    update();
}

QSize TBandHeader::sizeHint() const
{
    return {FGrid->header()->length(), QFontMetrics(font()).height() + 6};
}

void TBandHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    const QColor face = ColorToQColor(FScheme.HeaderColor);
    const QColor text = ColorToQColor(FScheme.HeaderFont.Color);
    const Qt::Alignment alignment = SchemeAlignment(FScheme.HeaderAlignment);
    p.setFont(font());
    for (const TSpan& s : Spans()) {
        const QRect r(s.Left, 0, s.Width, height());
        // Bands scrolled wholly out of view are not drawn.
        if (r.right() < 0 || r.left() >= width())
            continue;
        p.fillRect(r, face);
        p.setPen(face.lighter(125));
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(face.darker(160));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        // A band without a caption is still drawn, with no text.
        const QString caption = s.Band < FCaptions.size() ? FCaptions[s.Band] : QString();
        const QRect t = r.adjusted(3, 0, -3, 0);
        p.setPen(text);
        p.drawText(t, int(alignment) | Qt::TextSingleLine,
                   QFontMetrics(font()).elidedText(caption, Qt::ElideRight, t.width()));
    }
}
