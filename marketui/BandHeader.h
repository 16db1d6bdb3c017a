#pragma once
// A row of band headers over a grid's column headers: each band spans the
// visible columns that belong to it, follows their resizes and the grid's
// horizontal scrolling, and is painted with the header font, colour and
// alignment of the grid's colour scheme.
//
// Invariant: the columns of a band stay side by side, bands in their given
// order. A column the user drops among another band's columns goes back to
// the nearer end of its own band; inside its band it may go anywhere.
#include <QString>
#include <QWidget>
#include <vector>

class QTreeView;
class TGridColorScheme;

class TBandHeader : public QWidget {
    Q_OBJECT
public:
    // One drawn band: its index and extent in this widget's coordinates.
    struct TSpan {
        int Band;
        int Left, Width;
    };

    // scheme is the window's own and outlives the header. bandOfColumn
    // gives the band of every logical column of the grid.
    TBandHeader(QTreeView* grid, const TGridColorScheme& scheme, QStringList captions, std::vector<int> bandOfColumn,
                QWidget* parent = nullptr);

    const QStringList& Captions() const { return FCaptions; }
    const std::vector<int>& BandOfColumn() const { return FBandOfColumn; }
    std::vector<TSpan> Spans() const;
    // Takes the scheme's header font (and so the height) and repaints.
    void SchemeChanged();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void KeepBandsTogether();

    QTreeView* FGrid;
    const TGridColorScheme& FScheme;
    QStringList FCaptions;
    std::vector<int> FBandOfColumn;
    bool FMoving = false;
};
