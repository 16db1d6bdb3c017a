/*
 * Shows the reports of one strategy in a window of ten tabs: nine tree grids filled from
 * TStrategyReportPages and SettingsPage, and a graph tab drawn with Qt Charts. SetStrategy
 * attaches the window to a strategy as a report listener, and a recalculation then refreshes the
 * visible tab through ShowTab, which leads to FillPage or DrawGraph. DrawGraph builds a new chart
 * each time and records hits, the points with their descriptions, which the graph view and HintAt
 * use to write the foot line while the mouse is dragged. A module-wide list of open windows backs
 * Find. For a workspace, LoadFromStream reads only the geometry and the strategy's ID, and
 * AfterLoad must follow to look up the strategy and attach it.
 */
#include "chartui/StrategyReportForm.h"

#include "chart/ChartRoutines.h"
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "chartui/ChartForm.h"
#include "chartui/ChartMainWindow.h"
#include "chartui/StrategyReportPages.h"
#include "core/Workspace.h"
#include "base/controls/QvPaintStyle.h"
#include "platform/Colors.h"
#include "platform/Stream.h"

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QGraphicsLineItem>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QScatterSeries>
#include <QStackedBarSeries>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

// Indexed by graph number, so entry 0 is a filler that keeps graph 1 at index 1. Category counts
// from 1 and belongs to Categories[Category - 1]. The numbers are also the case labels in
// DrawGraph and the item data of cmbChart, so moving a row here without changing the switch pairs
// a title with the wrong drawing.
const TStrategyChartInfo StrategyCharts[22] = {
    {0, "", "", ""},
    {1, "Equity Curve Line", "Equity ($)", "Trade Number"},
    {1, "Equity Curve Area", "Equity ($)", "Trade Number"},
    {1, "Detailed Equity Curve", "Equity ($)", "Time (bars)"},
    {1, "Underwater Equity Curve", "Equity Drawdown ($)", "Time (months)"},
    {1, "Monthly Net Profit", "Net Profit ($)", "Time (months)"},
    {1, "Monthly Rolling Net Profit", "Net Profit ($)", "Time (months)"},
    {1, "Average Profit by Month", "Profit ($)", "Month"},
    {2, "Total Trades", "Profit ($)", "Trade Number"},
    {2, "Winning Trades", "Profit ($)", "Winning Trade Number"},
    {2, "Losing Trades", "Profit ($)", "Losing Trade Number"},
    {3, "Entry Efficiency", "Efficiency", "Trade Number"},
    {3, "Exit Efficiency", "Efficiency", "Trade Number"},
    {3, "Total Efficiency", "Efficiency", "Trade Number"},
    {4, "Drawdown", "Drawdown ($)", "Trade Number"},
    {4, "Drawdown Profit and Loss", "Drawdown ($)", "Trade Number"},
    {4, "Maximum Adverse Excursion", "Profit/Loss ($)", "Drawdown ($)"},
    {4, "Maximum Adverse Excursion by Percentage", "Profit/Loss (%)", "Drawdown (%)"},
    {4, "Run-Up", "Run-Up ($)", "Trade Number"},
    {4, "Run-Up Profit and Loss", "Run-Up ($)", "Trade Number"},
    {4, "Maximum Favorable Excursion", "Profit/Loss ($)", "Run-Up ($)"},
    {4, "Maximum Favorable Excursion by Percentage", "Profit/Loss (%)", "Run-Up (%)"},
};

// SaveToStream and LoadFromStream copy the ID as raw bytes by its sizeof, so a different size
// would change the layout of the record.
static_assert(sizeof(TGUID) == 16, "the workspace record keeps the strategy's 16-byte GUID");

namespace {

// In category order: the position in this array is the combo box index, one less than the Category
// stored in StrategyCharts.
const char* const Categories[] = {"Equity Graphs", "Trade Graphs", "Efficiency Graphs", "Drawdown/Run-up Graphs"};

// The open report windows, not owned here: the constructor adds a window and the destructor takes
// it out, so Find does not meet a deleted one. A static inside the function is built on first use,
// whatever the order in which other statics are initialised.
std::vector<TfrmStratReport*>& ReportWindows()
{
    static std::vector<TfrmStratReport*> windows;
    return windows;
}

const QColor Lime(0, 255, 0), Red(255, 0, 0), AverageColor = ColorToQColor(TColor(13959168));

// Draws the arrow head used as a marker image, outlined in black on a transparent ground. The
// picture is 11 pixels square to match the marker size that Marked passes to Points.
QImage Triangle(const QColor& color, bool down)
{
    QImage image(11, 11, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::black);
    p.setBrush(color);
    const QPolygonF shape =
        down ? QPolygonF{{0.5, 1.5}, {10.5, 1.5}, {5.5, 10.5}} : QPolygonF{{0.5, 9.5}, {10.5, 9.5}, {5.5, 0.5}};
    p.drawPolygon(shape);
    return image;
}

QChart* NewChart()
{
    auto* chart = new QChart;
    chart->setObjectName("StrategyChart");
    chart->setBackgroundBrush(Qt::white);
    chart->legend()->setAlignment(Qt::AlignBottom);
    return chart;
}

QLineSeries* Line(const QString& name, const QColor& color, int width)
{
    auto* s = new QLineSeries;
    s->setName(name);
    QPen pen(color);
    pen.setWidth(width);
    s->setPen(pen);
    return s;
}

QScatterSeries* Points(const QString& name, const QColor& color, qreal size)
{
    auto* s = new QScatterSeries;
    s->setName(name);
    s->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    s->setMarkerSize(size);
    s->setColor(color);
    s->setBorderColor(color);
    return s;
}

// The light marker image is drawn in place of the series' rectangle, while the colour set by
// Points stays on the series itself.
QScatterSeries* Marked(const QString& name, const QColor& color, bool down)
{
    QScatterSeries* s = Points(name, color, 11);
    s->setLightMarker(Triangle(color, down));
    return s;
}

// An exit date of zero stands for a position that is still open. The graphs leave such positions
// out, but their place in the numbering remains, so trade numbers on the axis can have gaps.
bool IsClosed(const TStrategyPosition& p)
{
    return p.ExitDate != 0;
}

// Open result of the position if it were valued at price. With an average price of 50 and a price
// of 53 this gives 3 for Side 1 and -3 for any other side.
double MarkAt(const TStrategyPosition& p, double price)
{
    return p.Side == 1 ? price - p.AveragePrice : p.AveragePrice - price;
}

// QDateTimeAxis measures in milliseconds since the epoch, so dates must be converted this way
// before they are used as x values. HintAt turns them back with fromMSecsSinceEpoch.
qreal DateX(TDateTime d)
{
    return static_cast<qreal>(DateTimeToQDateTime(d).toMSecsSinceEpoch());
}

} // namespace

// The graph with its crosshair: a press starts tracking, each move draws
// the crosshair and asks the window for the foot line, a release ends it.
class TStrategyGraphView : public QChartView {
public:
    // The two crosshair lines are added to the scene, not to the chart, so they survive when
    // DrawGraph replaces the chart. The scene owns them from addItem on, and the high Z value
    // keeps them above the series.
    TStrategyGraphView(QChart* chart, TfrmStratReport* form) : QChartView(chart), FForm(form)
    {
        setRenderHint(QPainter::Antialiasing);
        QPen pen(QColor(255, 255, 0));
        pen.setWidth(1);
        FVertical = new QGraphicsLineItem;
        FHorizontal = new QGraphicsLineItem;
        for (QGraphicsLineItem* l : {FVertical, FHorizontal}) {
            l->setPen(pen);
            l->setZValue(1000);
            l->hide();
            scene()->addItem(l);
        }
    }
    // One point that can be described in the foot line. Value is in axis units. Series is the
    // series whose axes map it to pixels; null means that HintAt uses the first series of the
    // chart, as the profit and loss bars do. A hit with an empty Text is passed over by HintAt.
    struct THit {
        QPointF Value;
        QAbstractSeries* Series;
        QString Text;
    };
    // Filled by DrawGraph and also read there to set the horizontal range. The series pointers
    // belong to the current chart, so the list has to be emptied before that chart is deleted.
    std::vector<THit> Hits;
    // Ends a drag and hides the crosshair. DrawGraph calls it too, because a crosshair left over
    // from the previous graph would point at values that are gone.
    void ClearTracking()
    {
        FTracking = false;
        FVertical->hide();
        FHorizontal->hide();
    }

protected:
    // Tracking starts only with the left button inside the plot area, where pixels correspond to
    // axis values. The event still goes to the base class afterwards, as in the other two
    // handlers.
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && chart()->plotArea().contains(e->position())) {
            FTracking = true;
            setCursor(Qt::BlankCursor);
            Track(e->position());
        }
        QChartView::mousePressEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (FTracking)
            Track(e->position());
        QChartView::mouseMoveEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (FTracking) {
            ClearTracking();
            unsetCursor();
        }
        QChartView::mouseReleaseEvent(e);
    }

private:
    // The position is clamped to the plot area, so dragging beyond the edge holds the crosshair at
    // the border, and HintAt is asked about that border point and not about the mouse position
    // itself.
    void Track(QPointF pos)
    {
        const QRectF area = chart()->plotArea();
        pos.setX(std::clamp(pos.x(), area.left(), area.right()));
        pos.setY(std::clamp(pos.y(), area.top(), area.bottom()));
        FVertical->setLine(pos.x(), area.top(), pos.x(), area.bottom());
        FHorizontal->setLine(area.left(), pos.y(), area.right(), pos.y());
        FVertical->show();
        FHorizontal->show();
        FForm->lblFoot->setText(FForm->HintAt(pos));
    }

    // The window that receives the foot line. Its constructor passes itself in and places this
    // view on its graph page.
    TfrmStratReport* FForm;
    QGraphicsLineItem* FVertical;
    QGraphicsLineItem* FHorizontal;
    bool FTracking = false;
};

// Registers a maker for this window under its class name. The maker only creates an empty report;
// geometry and strategy come later through LoadFromStream and AfterLoad.
void TfrmStratReport::Register()
{
    RegisterWorkspaceWindowClass("TfrmStratReport",
                                 [](QWidget* owner) -> QWidget* { return new TfrmStratReport(owner); });
}

// Answers the first open report of the strategy, or null when there is none. Passing null finds a
// window without a strategy, since the pointers are simply compared.
TfrmStratReport* TfrmStratReport::Find(const TStrategy* Strategy)
{
    for (TfrmStratReport* w : ReportWindows())
        if (w->FStrategy == Strategy)
            return w;
    return nullptr;
}

TfrmStratReport::TfrmStratReport(QWidget* owner) : QWidget(owner)
{
    setObjectName("frmStratReport");
    setWindowTitle(QStringLiteral("Strategy reports"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The report of a chart's strategy carries the chart windows' icon.
    if (IChartMainWindow* m = ChartMainWindow())
        setWindowIcon(m->GetNewWindowIcon(ChartWindowIconIndex));
    ReportWindows().push_back(this);

    // Both name tables are indexed by the tab constants, so their order must follow those
    // constants. The empty grid name is the place of the graph page, which has no grid; FGrids
    // stays null there.
    static const char* const Tabs[] = {"Summary", "Trades", "Analysis",   "Yearly", "Monthly",
                                       "Weekly",  "Daily",  "Win | Loss", "Graphs", "Settings"};
    static const char* const GridNames[] = {"tlSummary", "tlTrades", "tlAnalysis", "tlYearly", "tlMonthly",
                                            "tlWeekly",  "tlDaily",  "tlWinLoss",  "",         "tlSettings"};
    nbPages = new QStackedWidget;
    FGrids.assign(10, nullptr);
    FFilled.assign(10, false);
    // Pages are added in tab order, because ShowTab uses the tab number directly as the index into
    // nbPages. The graph branch must therefore add its page before it continues.
    for (int t = 0; t < 10; ++t) {
        if (t == tabGraphs) {
            auto* page = new QWidget;
            auto* top = new QHBoxLayout;
            cmbChartCategory = new QComboBox;
            cmbChartCategory->setObjectName("cmbChartCategory");
            for (const char* c : Categories)
                cmbChartCategory->addItem(QString::fromLatin1(c));
            cmbChart = new QComboBox;
            cmbChart->setObjectName("cmbChart");
            cmbChart->setMinimumContentsLength(30);
            chbShowMarks = new QCheckBox(QStringLiteral("Show Marks"));
            chbShowMarks->setObjectName("chbShowMarks");
            rbXValue = new QRadioButton(QStringLiteral("X-value"));
            rbYValue = new QRadioButton(QStringLiteral("Y-value"));
            rbYValue->setChecked(true);
            // The X/Y choice only matters for the marks drawn at the points, so both buttons stay
            // disabled until "Show Marks" is checked.
            rbXValue->setEnabled(false);
            rbYValue->setEnabled(false);
            top->addWidget(cmbChartCategory);
            top->addWidget(cmbChart, 1);
            top->addWidget(chbShowMarks);
            top->addWidget(rbXValue);
            top->addWidget(rbYValue);
            FView = new TStrategyGraphView(NewChart(), this);
            FView->setObjectName("StrategyChartView");
            lblFoot = new QLabel;
            lblFoot->setObjectName("lblFoot");
            auto* l = new QVBoxLayout(page);
            l->addLayout(top);
            l->addWidget(FView, 1);
            l->addWidget(lblFoot);
            nbPages->addWidget(page);
            // Connected after the boxes were filled, so that adding the categories does not set
            // off drawing. The combo index counts from 0 and the category from 1, hence i + 1.
            connect(cmbChartCategory, &QComboBox::currentIndexChanged, this, [this](int i) { FillCategory(i + 1); });
            connect(cmbChart, &QComboBox::currentIndexChanged, this, [this] { DrawGraph(); });
            connect(chbShowMarks, &QCheckBox::toggled, this, [this](bool on) {
                rbXValue->setEnabled(on);
                rbYValue->setEnabled(on);
                DrawGraph();
            });
            // One connection covers both radio buttons: choosing either one toggles rbXValue, so
            // the graph is redrawn once per change and not twice.
            connect(rbXValue, &QRadioButton::toggled, this, [this] { DrawGraph(); });
            continue;
        }
        auto* grid = new QTreeWidget;
        grid->setObjectName(QString::fromLatin1(GridNames[t]));
        grid->setFrameShape(QFrame::NoFrame);
        grid->setAlternatingRowColors(false);
        grid->setUniformRowHeights(t != tabTrades);
        // The header decides the number of columns that FillPage later formats. The range test
        // relies on the tab constants from tabYearly to tabDaily being consecutive; the pages that
        // reach the last branch show two name and value pairs side by side.
        if (t == tabTrades)
            grid->setHeaderLabels({"Trade #\nType", "Date", "Price", "Shares\nProfit", "% profit\nCum profit",
                                   "Runup\nDrawdown", "Entry efficiency\nExit efficiency", "Total efficiency"});
        else if (t >= tabYearly && t <= tabDaily)
            grid->setHeaderLabels({"Period", "Net Profit", "% Gain", "Profit Factor", "# Trades", "% Profitable"});
        else if (t == tabSettings)
            grid->setHeaderLabels({"Name", "Value"});
        else
            grid->setHeaderLabels({"Param", "Value", "Param", "Value"});
        grid->header()->setStyleSheet(QStringLiteral("QHeaderView::section { background-color: %1; }")
                                          .arg(ColorToQColor(TColor(14806249)).name()));
        grid->setRootIsDecorated(t != tabTrades);
        FGrids[size_t(t)] = grid;
        nbPages->addWidget(grid);
    }

    tsPages = new QTabBar;
    tsPages->setObjectName("tsPages");
    for (const char* t : Tabs)
        tsPages->addTab(QString::fromLatin1(t));
    tsPages->setStyleSheet(QStringLiteral("QTabBar::tab:selected { font-weight: bold; }"));
    tsPages->setExpanding(false);
    // Connected after the tabs were added, because a tab bar reports a current tab as soon as the
    // first one is inserted. The first page is shown by the explicit ShowTab call at the end of
    // the constructor.
    connect(tsPages, &QTabBar::currentChanged, this, [this](int t) { ShowTab(t); });
    // Makes a navigation button whose target is worked out at each click, since it depends on the
    // tab that is current then. The click only moves the tab bar; its currentChanged signal brings
    // the page through ShowTab. Previous and next are clamped, so on tab 0 the previous tab is 0
    // again.
    const auto button = [this](const char* name, Qt::ArrowType arrow, std::function<int()> target) {
        auto* b = new QToolButton;
        b->setObjectName(QString::fromLatin1(name));
        b->setArrowType(arrow);
        connect(b, &QToolButton::clicked, this, [this, target] { tsPages->setCurrentIndex(target()); });
        return b;
    };
    btnFirst = button("btnFirst", Qt::UpArrow, [] { return 0; });
    btnPrior = button("btnPrior", Qt::LeftArrow, [this] { return std::max(0, tsPages->currentIndex() - 1); });
    btnNext = button("btnNext", Qt::RightArrow,
                     [this] { return std::min(tsPages->count() - 1, tsPages->currentIndex() + 1); });
    btnLast = button("btnLast", Qt::DownArrow, [this] { return tsPages->count() - 1; });
    btnFirst->setToolTip(QStringLiteral("First page"));
    btnLast->setToolTip(QStringLiteral("Last page"));
    auto* bottom = new QHBoxLayout;
    for (QToolButton* b : {btnFirst, btnPrior, btnNext, btnLast})
        bottom->addWidget(b);
    bottom->addWidget(tsPages, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(nbPages, 1);
    layout->addLayout(bottom);
    // Needs FView and lblFoot to exist, as it ends in DrawGraph. With no strategy yet, this leaves
    // an empty first graph of category 1.
    FillCategory(1);
    ShowTab(tabSummary);
    resize(720, 520);
}

// A strategy that is still attached must forget this listener, or its next recalculation would
// call a deleted window. StrategyDestroyed sets FStrategy to null, so a strategy that went first
// is not touched here.
TfrmStratReport::~TfrmStratReport()
{
    if (FStrategy)
        FStrategy->RemoveReportListener(this);
    auto& list = ReportWindows();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// Moves the listener registration from the old strategy to the new one and refreshes the window.
// Null detaches it and leaves the pages empty. Setting the same strategy again does nothing, so it
// cannot be used to force a refresh; StrategyRecalculated does that.
void TfrmStratReport::SetStrategy(TStrategy* Strategy)
{
    if (FStrategy == Strategy)
        return;
    if (FStrategy)
        FStrategy->RemoveReportListener(this);
    FStrategy = Strategy;
    if (FStrategy)
        FStrategy->AddReportListener(this);
    // Summary and Trades would otherwise keep the rows of the previous strategy, because FillPage
    // skips them once they are marked as filled.
    FFilled.assign(10, false);
    UpdateCaption();
    ShowTab(CurrentTab());
}

// Once the close is accepted, the window that holds the strategy's chart is brought forward. After
// StrategyDestroyed there is no strategy to ask, and this step is left out.
void TfrmStratReport::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted() && FStrategy)
        ActivateWindowHolding(*this, FStrategy->Chart());
}

void TfrmStratReport::UpdateCaption()
{
    QString caption = QStringLiteral("Strategy reports");
    if (FStrategy) {
        const TCustomChartGraphics* source = FStrategy->GetSource(0);
        caption += QStringLiteral(" - ") + FStrategy->FStrategyName + QStringLiteral(" (") +
                   (source ? source->GetCaption() : QString()) + QStringLiteral(")");
    }
    setWindowTitle(caption);
}

int TfrmStratReport::CurrentTab() const
{
    return tsPages->currentIndex();
}

// Null for a number outside 0 to 9 and for the graph tab, so callers have to test the result.
QTreeWidget* TfrmStratReport::Grid(int Tab) const
{
    return Tab >= 0 && Tab < 10 ? FGrids[size_t(Tab)] : nullptr;
}

// The one way to change pages, for code as well as for the tab bar. If the tab bar is elsewhere,
// it is moved first and its signal calls this method again; that second call finds the indexes
// equal and does the work. This way the tab bar and the page cannot disagree, and the page is
// filled once. Calling it with the current tab refreshes that page.
void TfrmStratReport::ShowTab(int Tab)
{
    if (Tab < 0 || Tab >= 10)
        return;
    if (tsPages->currentIndex() != Tab) {
        tsPages->setCurrentIndex(Tab); // comes back here
        return;
    }
    nbPages->setCurrentIndex(Tab);
    if (Tab == tabGraphs)
        DrawGraph();
    else
        FillPage(Tab);
    UpdateButtons();
}

void TfrmStratReport::UpdateButtons()
{
    const int t = tsPages->currentIndex();
    btnFirst->setEnabled(t > 0);
    btnPrior->setEnabled(t > 0);
    btnNext->setEnabled(t < tsPages->count() - 1);
    btnLast->setEnabled(t < tsPages->count() - 1);
}

// Rebuilds one grid from the strategy: it asks the report pages for a flat list of rows, turns
// their levels into a tree and colours the cells. Analysis, the period pages, Win | Loss and
// Settings are rebuilt each time they are shown. The graph tab has no grid and returns at once.
void TfrmStratReport::FillPage(int Tab)
{
    QTreeWidget* grid = Grid(Tab);
    if (!grid)
        return;
    // Summary and Trades are filled once per recalculation.
    if ((Tab == tabSummary || Tab == tabTrades) && FFilled[size_t(Tab)])
        return;
    // Remembers the row at the top of the view before the grid is cleared, so that a recalculation
    // does not throw the reader back to the first trade. An empty grid gives -1, which the test at
    // the end rejects.
    const int top = grid->indexOfTopLevelItem(grid->itemAt(0, 0));
    grid->clear();
    // Set even when there is no strategy. The empty page then counts as filled until SetStrategy
    // or StrategyRecalculated resets the marks.
    FFilled[size_t(Tab)] = true;
    if (!FStrategy)
        return;
    const TStrategyReportPages pages(ReportInputOf(*FStrategy));
    TReportRows rows;
    switch (Tab) {
    case tabSummary: rows = pages.Summary(); break;
    case tabTrades: rows = pages.Trades(); break;
    case tabAnalysis: rows = pages.Analysis(); break;
    case tabYearly: rows = pages.PeriodPage(rpYearly); break;
    case tabMonthly: rows = pages.PeriodPage(rpMonthly); break;
    case tabWeekly: rows = pages.PeriodPage(rpWeekly); break;
    case tabDaily: rows = pages.PeriodPage(rpDaily); break;
    case tabWinLoss: rows = pages.WinLoss(); break;
    case tabSettings: rows = SettingsPage(*FStrategy); break;
    default: break;
    }
    const QColor base = palette().color(QPalette::Base);
    // A shade 20 steps darker than the palette's base colour, so a white base of 255 becomes 235.
    // The lower limit of 0 keeps a dark palette within the valid range.
    const QColor shaded(std::max(0, base.red() - 20), std::max(0, base.green() - 20), std::max(0, base.blue() - 20));
    const QString dash(QChar(0x2014));
    QTreeWidgetItem *section = nullptr, *heading = nullptr;
    int index = 0;
    // Level 0 opens a section, level 1 a heading in it, and deeper rows go under the latest
    // heading, or under the section if it has none. A row without a possible parent becomes a
    // top-level row, so no row is lost. A new section clears the heading; otherwise its first
    // detail rows would land under a heading of the section before.
    for (const TReportRow& r : rows) {
        QTreeWidgetItem* item;
        if (r.Level == 0) {
            item = section = new QTreeWidgetItem(grid, r.Cells);
            heading = nullptr;
        } else if (r.Level == 1) {
            item = heading = section ? new QTreeWidgetItem(section, r.Cells) : new QTreeWidgetItem(grid, r.Cells);
        } else {
            QTreeWidgetItem* parent = heading ? heading : section;
            item = parent ? new QTreeWidgetItem(parent, r.Cells) : new QTreeWidgetItem(grid, r.Cells);
        }
        // On the Trades page every second row is bold and shaded, by position in the list and not
        // by level. On the other pages sections and headings are.
        const bool strong = Tab == tabTrades ? index % 2 == 1 : r.Level < 2;
        for (int c = 0; c < grid->columnCount(); ++c) {
            if (strong) {
                QFont f = item->font(c);
                f.setBold(true);
                item->setFont(c, f);
                item->setBackground(c, shaded);
            }
            const QString text = item->text(c);
            if (Tab == tabTrades) {
                // A hyphen marks a negative number here, so the first two columns are left out:
                // they hold the trade number or type and the date, where a hyphen is no minus
                // sign. The long dash used for missing values is a different character and does
                // not turn a cell red.
                if (text.contains(u'-') && c > 1)
                    item->setForeground(c, Qt::red);
                else if (c == 3 && text != dash && !text.isEmpty()) {
                    item->setForeground(c, QColor(0, 128, 0));
                    QFont f = item->font(c);
                    f.setBold(true);
                    item->setFont(c, f);
                }
            } else if (r.Level == 2 && c % 2 == 1 && text.trimmed().startsWith(u'-')) {
                item->setForeground(c, Qt::red);
            } else if (r.Level == 2 && text == dash) {
                item->setTextAlignment(c, Qt::AlignCenter);
            }
        }
        ++index;
    }
    grid->expandAll();
    for (int c = 0; c < grid->columnCount(); ++c)
        grid->resizeColumnToContents(c);
    // Only Trades restores its position, and only if the new list is long enough to have that row.
    if (Tab == tabTrades && top > 0 && top < grid->topLevelItemCount())
        grid->scrollToItem(grid->topLevelItem(top), QAbstractItemView::PositionAtTop);
}

// Lists the graphs of one category and draws the first. Signals are blocked because clearing and
// refilling the box would otherwise draw a graph for each change of index; the explicit DrawGraph
// replaces them. The graph number is kept as item data, as the row in the box says nothing about
// it.
void TfrmStratReport::FillCategory(int Category)
{
    const QSignalBlocker block(cmbChart);
    cmbChart->clear();
    for (int g = 1; g < 22; ++g)
        if (StrategyCharts[g].Category == Category)
            cmbChart->addItem(QString::fromLatin1(StrategyCharts[g].Name), g);
    cmbChart->setCurrentIndex(0);
    DrawGraph();
}

// Selects a graph by number and ignores numbers outside 1 to 21. For 16 the category is 4, so the
// category box goes to index 3, the list is filled with graphs 14 to 21 and row 2 is chosen. The
// category box is blocked since its signal would run FillCategory a second time.
void TfrmStratReport::ShowGraph(int Index)
{
    if (Index < 1 || Index > 21)
        return;
    {
        const QSignalBlocker block(cmbChartCategory);
        cmbChartCategory->setCurrentIndex(StrategyCharts[Index].Category - 1);
    }
    FillCategory(StrategyCharts[Index].Category);
    cmbChart->setCurrentIndex(cmbChart->findData(Index));
    DrawGraph();
}

// The graph number stored with the selected row. An empty box has no data, which converts to 0,
// and DrawGraph treats that as no graph.
int TfrmStratReport::CurrentGraph() const
{
    return cmbChart->currentData().toInt();
}

QChart* TfrmStratReport::Chart() const
{
    return FView->chart();
}

// Describes a trade for the foot line. TradeNumber counts from 1 over all positions, open ones
// included, exactly like the x values of the trade graphs. Answers an empty string without a
// strategy or for a number out of range.
QString TfrmStratReport::TradeText(int TradeNumber) const
{
    if (!FStrategy || TradeNumber < 1 || TradeNumber > FStrategy->GetPositionCount())
        return {};
    const TStrategyPosition& p = FStrategy->Positions()[size_t(TradeNumber - 1)];
    const QLocale l;
    // The number is filled in first, which leaves %2 and %3 for the two dates. These go in
    // together, so text from one date cannot be taken for a place marker.
    return QStringLiteral("trade %1 from %2 to %3")
        .arg(TradeNumber)
        .arg(l.toString(DateTimeToQDateTime(p.EntryDate).date(), QLocale::ShortFormat),
             l.toString(DateTimeToQDateTime(p.ExitDate).date(), QLocale::ShortFormat));
}

// Draws the selected graph from scratch. The switch creates the series, collects them in a list,
// chooses the horizontal axis and records hits. The common part after it adds axes and series to
// the chart, attaches them to each other and sets the ranges. A new graph needs a row in
// StrategyCharts and a case that sets xAxis.
void TfrmStratReport::DrawGraph()
{
    if (!FView)
        return;
    // Tracking and hits must go before the old chart does, because the hits point at its series.
    FView->ClearTracking();
    FView->Hits.clear();
    // A fresh chart for every graph: series and axes of the last one go.
    QChart* old = FView->chart();
    auto* chart = NewChart();
    FView->setChart(chart);
    // setChart hands the previous chart back to the caller, so it has to be deleted here. Its
    // series and axes go with it.
    delete old;
    lblFoot->setText(QStringLiteral(" "));
    const int g = CurrentGraph();
    if (g < 1 || g > 21) {
        chart->setTitle({});
        return;
    }
    const TStrategyChartInfo& info = StrategyCharts[g];
    chart->setTitle(QStringLiteral("%1<br>%2")
                        .arg(QString::fromLatin1(info.Name), FStrategy ? FStrategy->FStrategyName : QString()));
    const bool marks = chbShowMarks->isChecked();
    const QString markFormat = rbXValue->isChecked() ? QStringLiteral("@xPoint") : QStringLiteral("@yPoint");
    const auto hit = [this](qreal x, qreal y, QAbstractSeries* s, const QString& text) {
        FView->Hits.push_back({QPointF(x, y), s, text});
    };
    const auto f4 = [](double v) { return QString::asprintf("%.4f", v); };
    QAbstractAxis* xAxis = nullptr;
    auto* yAxis = new QValueAxis;
    std::vector<QAbstractSeries*> series;
    // Collects a series for the common part below; one that does not pass through here never
    // reaches the chart. The order counts, as the first series is the one HintAt uses to convert
    // positions. Point marks exist only for line and scatter series, so bar graphs switch on their
    // labels themselves.
    const auto add = [&](QAbstractSeries* s) {
        if (auto* xy = qobject_cast<QXYSeries*>(s)) {
            xy->setPointLabelsVisible(marks);
            xy->setPointLabelsFormat(markFormat);
            xy->setPointLabelsClipping(true);
        }
        series.push_back(s);
        return s;
    };
    const auto valueAxis = [&] {
        auto* a = new QValueAxis;
        a->setLabelFormat(QStringLiteral("%.0f"));
        xAxis = a;
    };

    const TPositions empty;
    const TPositions& positions = FStrategy ? FStrategy->Positions() : empty;
    const TReportInput input = FStrategy ? ReportInputOf(*FStrategy) : TReportInput{};
    const auto months = [&] {
        return FStrategy ? TStrategyReportPages(input).BuildPeriods(rpMonthly) : TPeriodResults{};
    };
    // Without any months, one blank category is used so that the axis is not empty. Categories sit
    // at 0, 1, 2 and so on, which is why the month graphs use the plain index as x.
    const auto categoryAxis = [&](const QStringList& labels) {
        auto* a = new QBarCategoryAxis;
        a->append(labels.isEmpty() ? QStringList{QString()} : labels);
        if (labels.size() > 12)
            a->setLabelsAngle(-90); // month labels stay readable side by side
        xAxis = a;
    };
    // Graphs of one value per closed position, with their average line.
    const auto tradePoints = [&](const QString& title, auto value, auto keep) {
        valueAxis();
        QScatterSeries* points = Points(title, Qt::black, 4);
        double sum = 0, minX = 0, maxX = 0;
        int n = 0;
        for (size_t i = 0; i < positions.size(); ++i) {
            const TStrategyPosition& p = positions[i];
            if (!IsClosed(p) || !keep(p))
                continue;
            // The x value stays the position's number even when keep drops trades before it. The
            // callers turn it back into a trade through TradeText, so a running count of the kept
            // points would describe the wrong trades.
            const double x = double(i + 1), y = value(p);
            points->append(x, y);
            sum += y;
            minX = n == 0 ? x : minX;
            maxX = x;
            ++n;
            // The text is left empty because it differs between the graphs. The cases that use
            // this helper have to fill it in, or the points are ignored by HintAt.
            hit(x, y, points, QString());
        }
        add(points);
        QLineSeries* average = Line(QStringLiteral("Average Points Values"), AverageColor, 2);
        if (n > 0) {
            average->append(minX, sum / n);
            average->append(maxX, sum / n);
        }
        add(average);
    };

    switch (g) {
    case 1:
    case 2: {
        valueAxis();
        QLineSeries* line = Line(QStringLiteral("Equity"), Qt::black, 2);
        double e = 0;
        for (size_t i = 0; i < positions.size(); ++i) {
            const TStrategyPosition& p = positions[i];
            if (!IsClosed(p))
                continue;
            // A position with an entry price of zero adds nothing to the equity but still gets its
            // point, so the line runs level there.
            if (p.EntryPrice != 0)
                e += p.Profit;
            line->append(double(i + 1), e);
            hit(double(i + 1), e, line, QStringLiteral("Equity at %1 during %2").arg(f4(e), TradeText(int(i + 1))));
        }
        if (g == 1) {
            add(line);
        } else {
            auto* area = new QAreaSeries(line);
            line->setParent(area); // the area does not own its border line
            area->setName(QStringLiteral("Equity"));
            area->setColor(Qt::black);
            area->setBorderColor(Qt::black);
            add(area);
        }
        break;
    }
    case 3: {
        auto* dates = new QDateTimeAxis;
        dates->setFormat(QLocale().dateFormat(QLocale::ShortFormat));
        dates->setTickCount(6);
        xAxis = dates;
        QLineSeries* high = Line(QStringLiteral("Equity High"), Lime, 2);
        QLineSeries* low = Line(QStringLiteral("Equity Low"), Red, 2);
        QLineSeries* close = Line(QStringLiteral("Equity"), Qt::black, 2);
        const auto point = [&](TDateTime d, double h, double c, double l) {
            const qreal x = DateX(d);
            high->append(x, h);
            close->append(x, c);
            low->append(x, l);
            hit(x, c, close,
                QStringLiteral("On %1 equity high was %2, equity low was %3 and equity close was %4")
                    .arg(QLocale().toString(DateTimeToQDateTime(d), QLocale::ShortFormat), f4(h), f4(l), f4(c)));
        };
        // Follows equity bar by bar. base is the equity brought forward from earlier positions and
        // last the equity at the latest close. If a Side 1 position with average price 50 closes
        // bars 10 and 11 at 52 and 55, last becomes 2 and then 5. If the next position begins on
        // bar 14, bars 12 and 13 are drawn at 5, and its own results are added to 5.
        if (FStrategy && input.Dates && !FStrategy->BarsData().empty()) {
            const auto& items = FStrategy->BarsData();
            const TSymbolDataList* data = FStrategy->PriceSeries() ? &FStrategy->PriceSeries()->Data() : nullptr;
            const int bars = data ? data->Count() : 0;
            double base = 0, last = 0;
            int prevBar = -1, prevPosition = -1;
            for (size_t k = 0; k < items.size() && data; ++k) {
                const TStrategyBarData& it = items[k];
                // Checks both indexes before they are used on the price arrays and positions. The
                // curve ends at the first record that does not fit, or that belongs to an open
                // position, and does not skip over it, since later values build on the equity
                // reached so far.
                if (it.Bar < 0 || it.Bar >= bars || it.Position < 0 || size_t(it.Position) >= positions.size())
                    break;
                const TStrategyPosition& p = positions[size_t(it.Position)];
                if (!IsClosed(p))
                    break;
                const size_t b = size_t(it.Bar);
                const TDateTime date = data->Dates[b];
                // Starts the curve at zero one day before the first bar.
                if (k == 0)
                    point(date - 1, 0, 0, 0);
                // On a bar after the exit the position no longer moves, so its last equity is
                // fixed as the base and drawn as a level point.
                if (p.ExitDate < date) {
                    base = last;
                    point(date, base, base, base);
                } else {
                    // A change of position takes over the equity reached so far and fills the bars
                    // between the two positions with it. prevBar is -1 for the first record, which
                    // prevents filling from the start of the data.
                    if (k == 0 || prevPosition != it.Position) {
                        base = last;
                        for (int m = prevBar + 1; prevBar >= 0 && m < it.Bar; ++m)
                            point(data->Dates[size_t(m)], base, base, base);
                    }
                    // The best price within the bar is the high for Side 1 and the low otherwise,
                    // and the worst price is the opposite, so the high curve does not fall below
                    // the low one for either side.
                    const double best = MarkAt(p, p.Side == 1 ? data->High[b] : data->Low[b]);
                    const double worst = MarkAt(p, p.Side == 1 ? data->Low[b] : data->High[b]);
                    last = base + MarkAt(p, data->Close[b]);
                    point(date, base + best, last, base + worst);
                }
                prevBar = it.Bar;
                prevPosition = it.Position;
            }
        }
        add(high);
        add(close);
        add(low);
        break;
    }
    case 4: {
        // Running total of monthly profits against its highest value so far. Months of 100, -40
        // and 70 give totals of 100, 60 and 130 and so a drawdown of 0, -40 and 0. The peak starts
        // at zero, so a loss in the first month already counts as drawdown.
        const TPeriodResults periods = months();
        QStringList labels;
        QLineSeries* drawdown = Line(QStringLiteral("Equity Drawdown"), Red, 3);
        auto* peaks = new QBarSet(QStringLiteral("New Equity Peak"));
        peaks->setColor(Qt::black);
        double k = 0, peak = 0, deepest = 0;
        std::vector<bool> isPeak;
        for (size_t i = 0; i < periods.size(); ++i) {
            k += periods[i].NetProfit;
            const QString label = MonthLabel(periods[i].PeriodStart);
            labels << label;
            if (k >= peak) {
                peak = k;
                drawdown->append(double(i), 0);
                isPeak.push_back(true);
                hit(double(i), 0, drawdown, QStringLiteral("Equity peaked during %1").arg(label));
            } else {
                drawdown->append(double(i), k - peak);
                isPeak.push_back(false);
                deepest = std::max(deepest, std::fabs(k - peak));
                hit(double(i), k - peak, drawdown,
                    QStringLiteral("Drawdown during %1 was %2 below the previous peak").arg(label, f4(k - peak)));
            }
        }
        // Every peak bar has the same height: a fifteenth of the deepest drawdown.
        for (bool p : isPeak)
            peaks->append(p ? deepest / 15 : 0);
        auto* bars = new QStackedBarSeries;
        bars->append(peaks);
        bars->setBarWidth(0.5);
        categoryAxis(labels);
        add(bars);
        add(drawdown);
        break;
    }
    case 5:
    case 7: {
        const TPeriodResults periods = months();
        QStringList labels;
        std::vector<double> values;
        if (g == 5) {
            for (const TPeriodResult& p : periods) {
                labels << MonthLabel(p.PeriodStart);
                values.push_back(p.NetProfit);
            }
        } else {
            // Adds up the months of all years by calendar month. A month that does not occur keeps
            // a count of 0 and is shown as 0, which also avoids a division by zero.
            double sum[12] = {};
            int count[12] = {};
            for (const TPeriodResult& p : periods) {
                int y, m, d;
                DecodeDate(p.PeriodStart, y, m, d);
                sum[m - 1] += p.NetProfit;
                ++count[m - 1];
            }
            for (int m = 0; m < 12; ++m) {
                labels << QLocale().monthName(m + 1, QLocale::ShortFormat);
                values.push_back(count[m] ? sum[m] / count[m] : 0);
            }
        }
        auto* profit = new QBarSet(QStringLiteral("Net Profit"));
        auto* loss = new QBarSet(QStringLiteral("Net Loss"));
        profit->setColor(Lime);
        loss->setColor(Red);
        // Each month has an entry in both sets, with 0 in the one that does not apply: 120 becomes
        // 120 and 0, and -40 becomes 0 and -40. Stacking them puts the visible bar in the middle
        // of its category, with its own colour and legend entry.
        for (size_t i = 0; i < values.size(); ++i) {
            const double v = values[i];
            profit->append(v >= 0 ? v : 0);
            loss->append(v >= 0 ? 0 : v);
            const QString kind = v >= 0 ? QStringLiteral("Profit") : QStringLiteral("Loss");
            hit(double(i), v, nullptr,
                g == 5 ? QStringLiteral("%1 was %2 during %3").arg(kind, f4(std::fabs(v)), labels[int(i)])
                       : QStringLiteral("Average %1 during the month of %2 was %3")
                             .arg(kind.toLower(), QLocale().monthName(int(i) + 1), f4(v)));
        }
        auto* bars = new QStackedBarSeries;
        bars->append(profit);
        bars->append(loss);
        bars->setBarWidth(0.6);
        bars->setLabelsVisible(marks);
        categoryAxis(labels);
        add(bars);
        break;
    }
    case 6: {
        const TPeriodResults periods = months();
        QStringList labels;
        QLineSeries* line = Line(QStringLiteral("Net Profit"), Qt::black, 2);
        line->setPointsVisible(true);
        double sum = 0;
        // Plots the running sum from the first month on, not the profit of a moving span of
        // months. Months of 100, -40 and 70 give 100, 60 and 130.
        for (size_t i = 0; i < periods.size(); ++i) {
            sum += periods[i].NetProfit;
            labels << MonthLabel(periods[i].PeriodStart);
            line->append(double(i), sum);
            hit(double(i), sum, line, QStringLiteral("Cumulative profit was %1 during %2").arg(f4(sum), labels.back()));
        }
        categoryAxis(labels);
        add(line);
        break;
    }
    case 8:
    case 9:
    case 10: {
        const QString title = g == 8   ? QStringLiteral("Profit/Loss")
                              : g == 9 ? QStringLiteral("Profit")
                                       : QStringLiteral("Loss");
        // Graph 8 takes all closed trades, graph 9 only those above zero and graph 10 only those
        // below. A trade that ends at exactly zero therefore appears in graph 8 alone.
        tradePoints(
            title, [](const TStrategyPosition& p) { return p.Profit; },
            [g](const TStrategyPosition& p) { return g == 8 || (g == 9 ? p.Profit > 0 : p.Profit < 0); });
        for (auto& h : FView->Hits)
            h.Text = QStringLiteral("%1 is %2 during %3")
                         .arg(h.Value.y() >= 0 ? QStringLiteral("Profit") : QStringLiteral("Loss"),
                              f4(std::fabs(h.Value.y())), TradeText(int(h.Value.x())));
        break;
    }
    case 11:
    case 12:
    case 13:
    case 14:
    case 18: {
        // The default branch stands for graph 18, the one remaining number that reaches this case.
        const auto field = [g](const TStrategyPosition& p) {
            switch (g) {
            case 11: return p.EntryEfficiency;
            case 12: return p.ExitEfficiency;
            case 13: return p.TotalEfficiency;
            case 14: return p.Drawdown;
            default: return p.Runup;
            }
        };
        const QString title = g == 14   ? QStringLiteral("Drawdown")
                              : g == 18 ? QStringLiteral("Run-Up")
                                        : QStringLiteral("Efficiency");
        tradePoints(title, field, [](const TStrategyPosition&) { return true; });
        const char* text = g == 14   ? "Drawdown was %1 during %2"
                           : g == 18 ? "Run-up was %1 during %2"
                                     : "Efficiency is %1 during %2";
        for (auto& h : FView->Hits)
            h.Text = QString::fromLatin1(text).arg(f4(h.Value.y()), TradeText(int(h.Value.x())));
        break;
    }
    case 15:
    case 19: {
        valueAxis();
        const bool runup = g == 19;
        // Heads point from the excursion to the close P/L; the named series
        // (heads pointing up) carry the legend.
        QScatterSeries* heads[2][2] = {
            {Marked(runup ? QStringLiteral("Run-Up on Profitable Trade")
                          : QStringLiteral("Drawdown on Profitable Trade"),
                    Lime, false),
             Marked(QString(), Lime, true)},
            {Marked(runup ? QStringLiteral("Run-Up on Losing Trade") : QStringLiteral("Drawdown on Losing Trade"), Red,
                    false),
             Marked(QString(), Red, true)}};
        for (auto& pair : heads)
            for (QScatterSeries* h : pair)
                add(h);
        for (size_t i = 0; i < positions.size(); ++i) {
            const TStrategyPosition& p = positions[i];
            if (!IsClosed(p))
                continue;
            const double from = runup ? p.Runup : p.Drawdown, x = double(i + 1);
            // The two graphs split trades differently: run-up is green only if neither profit nor
            // run-up is negative, drawdown is red only if both are. A drawdown of -30 with a
            // profit of 20 gives a green shaft from -30 to 20 with its head pointing up; a run-up
            // of 40 with a profit of -10 gives a red one pointing down.
            const bool green = runup ? p.Profit >= 0 && p.Runup >= 0 : !(p.Profit < 0 && p.Drawdown < 0);
            // Each trade has its own shaft series, since a single line series would join the
            // shafts of neighbouring trades.
            QLineSeries* shaft = Line(QString(), green ? Lime : Red, 4);
            shaft->append(x, from);
            shaft->append(x, p.Profit);
            add(shaft);
            heads[green ? 0 : 1][p.Profit < from ? 1 : 0]->append(x, p.Profit);
            hit(x, p.Profit, shaft,
                QString::fromLatin1(runup ? "On %1, run-up was %2 and close P/L was %3"
                                          : "On %1, drawdown was %2 and close P/L was %3")
                    .arg(TradeText(int(i + 1)), f4(from), f4(p.Profit)));
        }
        break;
    }
    case 16:
    case 17:
    case 20:
    case 21: {
        xAxis = new QValueAxis;
        QScatterSeries* winning = Marked(QStringLiteral("Winning"), Lime, false);
        QScatterSeries* losing = Marked(QStringLiteral("Losing"), Red, true);
        // Relies on the numbering in StrategyCharts, where 17 and 21 are the percentage graphs and
        // 20 and 21 the run-up ones.
        const bool percent = g == 17 || g == 21, runup = g >= 20;
        for (size_t i = 0; i < positions.size(); ++i) {
            const TStrategyPosition& p = positions[i];
            if (!IsClosed(p))
                continue;
            // Both values are plotted as magnitudes, so losses lie above zero too and are told
            // apart by colour and arrow. With an entry price of 50, an excursion of -2 and a
            // profit of 5, the percentage graph shows the point (4, 10). An entry price of zero
            // gives 0 in place of a division.
            const double excursion = runup ? p.Runup : p.Drawdown;
            const double x =
                percent ? (p.EntryPrice != 0 ? std::fabs(excursion / p.EntryPrice * 100) : 0) : std::fabs(excursion);
            const double y =
                percent ? (p.EntryPrice != 0 ? std::fabs(p.Profit / p.EntryPrice * 100) : 0) : std::fabs(p.Profit);
            QScatterSeries* s = p.Profit >= 0 ? winning : losing;
            s->append(x, y);
            const QString kind = p.Profit >= 0 ? QStringLiteral("Profit") : QStringLiteral("Loss");
            // QString::arg has no escape for a percent sign, so the doubled signs are reduced to
            // one before the values are filled in.
            const QString format = QString::fromLatin1(percent ? "%1 was %2%% and %3 was %4%% during %5"
                                                               : "%1 was %2 and %3 was %4 during %5")
                                       .replace(QStringLiteral("%%"), QStringLiteral("%"));
            hit(x, y, s,
                format.arg(kind, f4(y), runup ? QStringLiteral("run-up") : QStringLiteral("drawdown"), f4(x),
                           TradeText(int(i + 1))));
        }
        add(winning);
        add(losing);
        break;
    }
    default: break;
    }

    // Reached only with a graph number from 1 to 21, and each of these cases has set xAxis by now.
    xAxis->setTitleText(QString::fromLatin1(info.HorizontalAxis));
    yAxis->setTitleText(QString::fromLatin1(info.VerticalAxis));
    QColor grid = ColorToQColor(TColor(13158600));
    for (QAbstractAxis* a : {xAxis, static_cast<QAbstractAxis*>(yAxis)})
        a->setGridLineColor(grid);
    // A series can be attached only to an axis that the chart already has, so the axes go in
    // before the series. The chart owns both from then on.
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);
    double minY = 0, maxY = 0;
    bool any = false;
    for (QAbstractSeries* s : series) {
        chart->addSeries(s);
        s->attachAxis(xAxis);
        s->attachAxis(yAxis);
        // Widens the vertical range over the values of the collected series. The first value
        // replaces the starting zeros, and any tells whether there was one at all.
        const auto grow = [&](double v) {
            minY = any ? std::min(minY, v) : v;
            maxY = any ? std::max(maxY, v) : v;
            any = true;
        };
        if (auto* xy = qobject_cast<QXYSeries*>(s))
            for (const QPointF& p : xy->points())
                grow(p.y());
        else if (auto* area = qobject_cast<QAreaSeries*>(s))
            for (const QPointF& p : area->upperSeries()->points())
                grow(p.y());
        else if (auto* bars = qobject_cast<QAbstractBarSeries*>(s))
            for (QBarSet* set : bars->barSets())
                for (int i = 0; i < set->count(); ++i)
                    grow(set->at(i));
    }
    // Unnamed series (the arrows' shafts) stay out of the legend.
    for (QLegendMarker* m : chart->legend()->markers())
        if (m->label().isEmpty())
            m->setVisible(false);
    if (any) {
        // Leaves 5 percent of room above and below and always includes the zero line. Values from
        // 100 to 300 give a pad of 10 and a range from 0 to 310, before rounding to even ticks.
        // The tiny minimum keeps the range from collapsing when all values are zero.
        const double pad = std::max(1e-9, (maxY - minY) * 0.05);
        yAxis->setRange(std::min(0.0, minY - pad), std::max(0.0, maxY + pad));
        yAxis->applyNiceNumbers();
    }
    // Only numeric axes are ranged here, from the recorded hits. The extra half on either side
    // keeps the first and last points off the frame and gives a single point a range of its own.
    // Without hits the range starts from 0 to 1.
    if (auto* values = qobject_cast<QValueAxis*>(xAxis)) {
        double minX = 0, maxX = 1;
        bool anyX = false;
        for (const auto& h : FView->Hits) {
            minX = anyX ? std::min(minX, h.Value.x()) : h.Value.x();
            maxX = anyX ? std::max(maxX, h.Value.x()) : h.Value.x();
            anyX = true;
        }
        values->setRange(minX - 0.5, maxX + 0.5);
        values->applyNiceNumbers();
    }
}

// Answers the text of the nearest described point, or the plain axis values if none is close
// enough. Distances are measured in pixels, not in axis units, so that the reach is the same in
// both directions whatever the scales. Without any series the answer is empty.
QString TfrmStratReport::HintAt(const QPointF& Pos) const
{
    QChart* chart = FView->chart();
    const auto& hits = FView->Hits;
    QAbstractSeries* anchor = chart->series().isEmpty() ? nullptr : chart->series().front();
    const TStrategyGraphView::THit* best = nullptr;
    // Shrinks with each closer hit, so it serves as the limit at first and as the best distance
    // after that. A point exactly 8 pixels away does not count.
    double bestDistance = 8; // pixels
    for (const auto& h : hits) {
        QAbstractSeries* s = h.Series ? h.Series : anchor;
        if (!s)
            continue;
        const QPointF at = chart->mapToPosition(h.Value, s);
        const double d = std::hypot(at.x() - Pos.x(), at.y() - Pos.y());
        if (d < bestDistance && !h.Text.isEmpty()) {
            bestDistance = d;
            best = &h;
        }
    }
    if (best)
        return best->Text;
    if (!anchor)
        return {};
    const QPointF v = chart->mapToValue(Pos, anchor);
    QString x;
    const QList<QAbstractAxis*> horizontal = chart->axes(Qt::Horizontal);
    if (auto* c = horizontal.isEmpty() ? nullptr : qobject_cast<QBarCategoryAxis*>(horizontal.front())) {
        // Each category is centred on its index, so rounding finds the one under the crosshair:
        // 2.3 belongs to category 2. Outside the list the name stays empty.
        const int i = int(std::lround(v.x()));
        x = i >= 0 && i < c->count() ? c->at(i) : QString();
    } else if (!horizontal.isEmpty() && qobject_cast<QDateTimeAxis*>(horizontal.front())) {
        x = QLocale().toString(QDateTime::fromMSecsSinceEpoch(qint64(v.x())), QLocale::ShortFormat);
    } else {
        x = QString::number(v.x(), 'f', 2);
    }
    return QStringLiteral("(X: %1; Y: %2)").arg(x, QString::number(v.y(), 'f', 2));
}

// Marks all pages as out of date but refreshes only the visible one; the others follow when they
// are opened. The caption is renewed as well, since the strategy's name or source may have
// changed.
void TfrmStratReport::StrategyRecalculated(TStrategy*)
{
    FFilled.assign(10, false);
    UpdateCaption();
    ShowTab(CurrentTab());
}

void TfrmStratReport::StrategyDestroyed(TStrategy* Strategy)
{
    if (Strategy != FStrategy)
        return;
    // Cleared first, so that neither the queued close nor the destructor calls into the strategy
    // again. Until the close arrives, hide keeps the window out of sight.
    FStrategy = nullptr;
    FFilled.assign(10, false);
    // Closed later: the strategy is still being destroyed.
    QMetaObject::invokeMethod(
        this, [this] { close(); }, Qt::QueuedConnection);
    hide();
}

void TfrmStratReport::resizeEvent(QResizeEvent* event)
{
    FModified = true;
    QWidget::resizeEvent(event);
}

void TfrmStratReport::moveEvent(QMoveEvent* event)
{
    FModified = true;
    QWidget::moveEvent(event);
}

// Writes the four edges as 32-bit integers and then the strategy's 16-byte ID, in the order
// LoadFromStream expects. Inside an MDI area the geometry is that of the surrounding subwindow, as
// that is the frame the user moves.
void TfrmStratReport::SaveToStream(TStream& stream)
{
    QWidget* frame = parentWidget() && parentWidget()->inherits("QMdiSubWindow") ? parentWidget() : this;
    const QRect r = frame->geometry();
    // QRect gives the last pixel inside as right and bottom, so 1 is added to store the outer
    // edge. A window at 10 with a width of 720 has right() 729 and stores 730, and loading gets
    // 730 - 10 = 720 back.
    for (int32_t v : {r.left(), r.top(), r.right() + 1, r.bottom() + 1})
        stream.WriteValue<int32_t>(v);
    // Without a strategy the ID read at loading is written again, so a report whose strategy was
    // not found keeps its link when the workspace is saved.
    const TGUID id = FStrategy ? FStrategy->ID() : FLoadedID;
    stream.WriteBuffer(&id, sizeof id);
}

// Reads the record and places the window, but only remembers the ID. AfterLoad does the lookup. An
// empty or negative size leaves the geometry as it is, while the ID is taken in either case.
void TfrmStratReport::LoadFromStream(TStream& stream)
{
    int32_t b[4];
    for (int32_t& v : b)
        v = stream.ReadValue<int32_t>();
    stream.ReadBuffer(&FLoadedID, sizeof FLoadedID);
    QWidget* frame = parentWidget() && parentWidget()->inherits("QMdiSubWindow") ? parentWidget() : this;
    // The size is taken in 64 bits, so that no record overflows it, and
    // everything is clamped to what a widget can take.
    const auto clamp = [](int64_t v) { return int(std::clamp<int64_t>(v, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)); };
    const int64_t width = int64_t(b[2]) - b[0], height = int64_t(b[3]) - b[1];
    if (width > 0 && height > 0)
        frame->setGeometry(clamp(b[0]), clamp(b[1]), clamp(width), clamp(height));
}

// Attaches the strategy with the remembered ID. If nothing has that ID, or the tool found is not a
// TStrategy, the cast gives null and the report stays empty. The modified mark is cleared last,
// because placing the window during loading sets it through the resize and move events.
void TfrmStratReport::AfterLoad()
{
    SetStrategy(qobject_cast<TStrategy*>(FindAnalisysToolByID(FLoadedID)));
    FModified = false;
}
