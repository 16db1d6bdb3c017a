/*
 * Shows a portfolio in two grids, the journal of transactions and the open positions worked out
 * from it, with cash and gains in a status bar. A command runs a dialog, adds to FData.Portfolio,
 * appends a transaction row and rebuilds the position grid from scratch. Ticks and symbol info
 * arrive through the callbacks of FContainer and update the cells in place. FPositionRows runs
 * parallel to the top-level rows of FPositions, so both must be cleared and filled together.
 * FLastPrices outlives a rebuild, which lets new rows show a value at once. The models hold plain
 * numbers as text; scaling and colours are added only when a cell is drawn.
 */
#include "marketui/PortfolioForm.h"

#include "base/Carrier.h"
#include "base/Conversions.h"
#include "base/VdfUtils.h"
#include "base/controls/QvPaintStyle.h"
#include "base/controls/QvPrinter.h"
#include "base/controls/QvSpinEdit.h"
#include "chartui/ChartMainWindow.h"
#include "core/host/DataFeedContainer.h"
#include "core/MainDataModule.h"
#include "core/Symbols.h"
#include "core/Workspace.h"
#include "marketui/BandHeader.h"
#include "marketui/MarketKit.h"
#include "marketui/PortfolioDialogs.h"
#include "marketui/SchemeGrid.h"
#include "platform/CodePage.h"
#include "platform/Colors.h"

#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// Columns of the transaction grid.
enum { tcDescription, tcSymbol, tcIdent, tcDataFeed, tcDate, tcQuantity, tcPrice, tcCommission, tcTotal, tcType };
// Columns of the position grid.
enum {
    // These numbers also index PositionWidths, PositionVisible and PositionBandOf, and they follow
    // the header labels in BuildControls; a new or moved column has to change in all of these
    // places.
    pcIdent,
    pcDataFeed,
    pcDescription,
    pcSymbol,
    pcQuantity,
    pcKind,
    pcPrice,
    pcCommission,
    pcMediumPrice,
    pcCurrentPrice,
    pcCurrentValue,
    pcTotal,
    pcGain,
    pcGainPercent
};

// The width and visibility tables are read by column number, one entry for each model column, so
// they need 10 entries for transactions and 14 for positions.
const int TransactionWidths[] = {140, 185, 103, 103, 90, 76, 76, 76, 76, 70};
const bool TransactionVisible[] = {true, false, false, false, true, true, true, true, true, true};
const int PositionWidths[] = {90, 90, 90, 90, 60, 60, 70, 80, 90, 80, 80, 80, 80, 80};
const bool PositionVisible[] = {false, false, true, false, true, true, true, true, true, true, true, true, true, true};
// Bands of the position grid and the band of each of its columns.
const char* const PositionBandCaptions[] = {"Common", "Base", "Current"};
// Each value is an index into PositionBandCaptions. pcKind stands between two "Base" columns but
// belongs to band 0, "Common"; it is hidden at first.
const int PositionBandOf[] = {0, 0, 0, 0, 1, 0, 1, 1, 0, 2, 2, 1, 2, 2};

// Currency arithmetic: 4 decimals, rounded half to even.
double Round4(double v)
{
    // Half to even is the default rounding mode that nearbyint follows. For example 0.03125 gives
    // 312.5, which goes to the even 312 and so to 0.0312.
    return std::nearbyint(v * 10000) / 10000;
}

QString CurrencyText(double v)
{
    return FloatToStr(Round4(v));
}

// A gain in percent, worked out in single precision, as text.
QString PercentText(float percent)
{
    // Seven digits are about what a float holds; more would print the noise of widening it to
    // double. 12.3f is 12.30000019 as a double but prints as "12.3".
    return QString::number(double(percent), 'g', 7);
}

// Zero takes the neutral menu text colour, so a position without gain or loss is neither green nor
// red.
QColor GainColor(double gain)
{
    if (gain > 0)
        return QColor(0x00, 0x80, 0x00);
    if (gain < 0)
        return QColor(0xFF, 0x00, 0x00);
    return ColorToQColor(clMenuText);
}

// Without a parent the cell is in a top-level row. Writing to a row or column the model does not
// have does nothing, so rows must be inserted, and child rows and columns sized, beforehand.
void SetText(QStandardItemModel& model, int row, int column, const QString& text, const QModelIndex& parent = {})
{
    model.setData(model.index(row, column, parent), text);
}

QString Text(const QStandardItemModel& model, int row, int column, const QModelIndex& parent = {})
{
    return model.index(row, column, parent).data().toString();
}

// widths and visible must have at least as many entries as the model has columns, as the loop has
// no other bound.
QTreeView* MakeGrid(QWidget* parent, QStandardItemModel* model, const TGridColorScheme& scheme,
                    TSchemeGridDelegate** delegate, const int* widths, const bool* visible, const char* name)
{
    QTreeView* grid = MakeSchemeGrid(parent, model, scheme, delegate);
    grid->setObjectName(name);
    for (int c = 0; c < model->columnCount(); ++c) {
        grid->setColumnWidth(c, widths[c]);
        grid->setColumnHidden(c, !visible[c]);
    }
    return grid;
}

} // namespace

// One handler shared by all portfolio windows. While it is unset, a right click only raises the
// window.
std::function<void(TPortfolioForm* form, QPoint at)> TPortfolioForm::ShowPopup;

void TPortfolioForm::Register()
{
    RegisterWorkspaceWindowClass<TPortfolioForm>();
}

TPortfolioForm::TPortfolioForm(QWidget* owner) : TWorkspaceForm(owner), FContainer(new TDataFeedContainer(this))
{
    setObjectName("PortfolioForm");
    setWindowTitle("Portfolio");
    // Closing the window deletes it, so it must be created with new and pointers to it are void
    // after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(813, 486);
    if (IChartMainWindow* m = ChartMainWindow())
        setWindowIcon(m->GetNewWindowIcon(2));
    // The schemes are set before BuildControls, which hands them to the grids, their delegates and
    // the band header.
    TGridColorScheme& ts = *FData.TransactionGrid.GetColorScheme();
    ts.FirstColor = OffsetColor(clWhite, -20, -20, -20);
    ts.SecondColor = clWhite;
    TGridColorScheme& ps = *FData.PositionGrid.GetColorScheme();
    ps.FirstColor = MakeColor(15005916);
    ps.SecondColor = MakeColor(0xC4F0B3);
    // Only the transaction grid takes a stored scheme here; the position grid keeps the two
    // colours above until SetColorScheme or a loaded workspace replaces them.
    if (MainDataModule)
        LoadGridColorScheme(MainDataModule->stColorScheme(), "TPortfolioForm", ts);
    BuildControls();
    // Ticks and snapshots share one handler, which does without the bool argument, so a price
    // counts the same whichever way it came.
    auto tick = [this](TDataFeedContainer*, const std::string& feed, const std::string& ident, bool,
                       const TTickData& data) { ContainerReceiveTick(feed, ident, data); };
    FContainer->OnReceiveTick = tick;
    FContainer->OnReceiveTickSnapshot = tick;
    FContainer->OnReceiveSymbolInfo = [this](TDataFeedContainer*, const std::string& feed, const std::string& ident,
                                             const TSymbolInfo& info) {
        ContainerReceiveSymbolInfo(feed, ident, info);
    };
    SetPage(1);
    RebuildPositionGrid();
    // Cleared last, so that a header resize during the set-up does not count as a change by the
    // user.
    FModified = false;
}

TPortfolioForm::~TPortfolioForm()
{
    // Deleted here, while the members that its callbacks reach through this still exist.
    delete FContainer;
}

void TPortfolioForm::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The 10 columns here and the 14 of FPositions must match the tc and pc enums, and the labels
    // must stand in the same order.
    FTransactions = new QStandardItemModel(0, 10, this);
    FTransactions->setHorizontalHeaderLabels(
        {"Description", "Symbol", "Ident", "Data Feed", "Date", "Quantity", "Price", "Com", "Total", "Type"});
    FPositions = new QStandardItemModel(0, 14, this);
    FPositions->setHorizontalHeaderLabels({"Ident", "DataFeed", "Description", "Symbol", "Quantity", "Kind", "Price",
                                           "Commission", "Medium Price", "Last Price", "Value", "Base Cost", "Gain",
                                           "% Gain "});
    FPages = new QStackedWidget(this);
    FPages->setObjectName("Panel1");
    // MakeGrid also fills the delegate pointer, so the OnCustomDraw handlers can be set only after
    // both calls.
    FTransactionGrid = MakeGrid(FPages, FTransactions, *FData.TransactionGrid.GetColorScheme(), &FTransactionDelegate,
                                TransactionWidths, TransactionVisible, "trvTransaction");
    FPositionGrid = MakeGrid(FPages, FPositions, *FData.PositionGrid.GetColorScheme(), &FPositionDelegate,
                             PositionWidths, PositionVisible, "trvPosition");
    FPositionGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FPositionGrid->setItemsExpandable(false); // position rows stay expanded
    FTransactionDelegate->OnCustomDraw = [this](const QModelIndex& i, TCellStyle& s) { StyleTransactionCell(i, s); };
    FPositionDelegate->OnCustomDraw = [this](const QModelIndex& i, TCellStyle& s) { StylePositionCell(i, s); };
    // The position grid under its band headers.
    auto* banded = new QWidget(FPages);
    auto* bandedLayout = new QVBoxLayout(banded);
    bandedLayout->setContentsMargins(0, 0, 0, 0);
    bandedLayout->setSpacing(0);
    // The band header gets the grid, its scheme and the band of each column; the tables are copied
    // into lists for it.
    FPositionBands = new TBandHeader(FPositionGrid, *FData.PositionGrid.GetColorScheme(),
                                     {PositionBandCaptions[0], PositionBandCaptions[1], PositionBandCaptions[2]},
                                     {std::begin(PositionBandOf), std::end(PositionBandOf)}, banded);
    FPositionBands->setObjectName("trvPositionBands");
    // The grid was made as a child of FPages. It moves into banded so that header and grid form
    // one page of the stack.
    FPositionGrid->setParent(banded);
    bandedLayout->addWidget(FPositionBands);
    bandedLayout->addWidget(FPositionGrid, 1);
    // The order of the pages must match the order of the tabs below, since the tab index is passed
    // on unchanged as the page index: 0 for transactions, 1 for positions.
    FPages->addWidget(FTransactionGrid);
    FPages->addWidget(banded);
    layout->addWidget(FPages, 1);
    for (QTreeView* grid : {FTransactionGrid, FPositionGrid}) {
        // A column width changed by the user is part of the saved workspace and marks the window
        // modified. FitNames sets FFitting around its own widening to stay out of this.
        connect(grid->header(), &QHeaderView::sectionResized, this, [this] {
            if (!FFitting)
                FModified = true;
        });
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        // For a scroll area such as QTreeView the point is in viewport coordinates, so it is the
        // viewport that maps it to the screen.
        connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](QPoint at) {
            raise();
            if (ShowPopup)
                ShowPopup(this, grid->viewport()->mapToGlobal(at));
        });
    }

    FTabs = new QTabBar(this);
    FTabs->setObjectName("TabSet");
    FTabs->setShape(QTabBar::RoundedSouth);
    FTabs->setDrawBase(false);
    FTabs->addTab("Transactions");
    FTabs->addTab("Active Positions");
    connect(FTabs, &QTabBar::currentChanged, this, [this](int index) { FPages->setCurrentIndex(index); });
    layout->addWidget(FTabs);

    auto* status = new QStatusBar(this);
    status->setObjectName("StatusBar");
    status->setSizeGripEnabled(false);
    QFont bold = status->font();
    bold.setBold(true);
    status->setFont(bold);
    // Adds a fixed caption and a value label to the status bar and returns the value label, whose
    // text is set later. The minimum width keeps the panes from jumping as short values change.
    auto pane = [&](const char* name, const QString& caption) {
        status->addWidget(new QLabel(caption, status));
        auto* l = new QLabel(status);
        l->setObjectName(name);
        l->setMinimumWidth(90);
        status->addWidget(l);
        return l;
    };
    pnlCash = pane("pnlCash", "Available Cash:");
    pnlTotalGain = pane("pnlTotalGain", "Total Gain:");
    pnlActiveGain = pane("pnlActiveGain", "Active Gain: ");
    layout->addWidget(status);
}

int TPortfolioForm::PageIndex() const
{
    // The tab bar is the one source for the current page; the commands and the print methods ask
    // it and not FPages.
    return FTabs->currentIndex();
}

void TPortfolioForm::SetPage(int index)
{
    FTabs->setCurrentIndex(index);
    // The stack is set directly as well, because QTabBar sends currentChanged only when the index
    // really changes.
    FPages->setCurrentIndex(index);
}

const QTreeView* TPortfolioForm::PrintedGrid() const
{
    return PageIndex() == 1 ? FPositionGrid : FTransactionGrid;
}

QString TPortfolioForm::PrintedTitle() const
{
    return windowTitle() + " - " + FTabs->tabText(PageIndex() == 1 ? 1 : 0);
}

TGridBands TPortfolioForm::PrintedBands() const
{
    // Only the position grid has bands; the transaction grid is printed with an empty set.
    if (PrintedGrid() != FPositionGrid)
        return {};
    return {FPositionBands->Captions(), FPositionBands->BandOfColumn()};
}

QString TPortfolioForm::CashText() const
{
    return pnlCash->text();
}

QString TPortfolioForm::ActiveGainText() const
{
    return pnlActiveGain->text();
}

QColor TPortfolioForm::ActiveGainColor() const
{
    return pnlActiveGain->palette().color(QPalette::WindowText);
}

void TPortfolioForm::Changed()
{
    FModified = true;
}

// ---- commands

void TPortfolioForm::OpenPosition()
{
    // The dialog runs modally and gives Accepted for a buy and mrYes for a short. Any other result
    // is a cancel and leaves the portfolio untouched.
    TPortfolioItem2Form dialog(this, false);
    const int result = dialog.exec();
    TTransactionKind kind;
    if (result == QDialog::Accepted)
        kind = TTransaction::tkBuy;
    else if (result == TPortfolioItem2Form::mrYes)
        kind = TTransaction::tkShort;
    else
        return;
    // The values are read from the dialog after it has closed but while it still exists. The date
    // is taken at the start of the day, so the transaction carries no time.
    const TTransaction& t = FData.Portfolio.AddTransaction(
        dialog.Ident(), dialog.DataFeed(), kind, dialog.GetCommission(), dialog.spePrice()->Value(),
        dialog.speQuantity()->IntValue(), QDateTimeToDateTime(dialog.dtpExecuted()->date().startOfDay()));
    AddTransactionRow(t);
    RebuildPositionGrid();
    Changed();
}

void TPortfolioForm::ClosePosition()
{
    TPortfolioItem2Form dialog(this, true);
    if (dialog.exec() != TPortfolioItem2Form::mrYes)
        return;
    // The position is looked up by the symbol chosen in the dialog, not by the grid's selection,
    // which may differ. p is read only for the arguments, before AddTransaction can change the
    // positions it points into.
    const TPosition* p = FData.Portfolio.Positions().Find(dialog.Ident(), dialog.DataFeed());
    if (!p)
        return;
    const TTransaction& t = FData.Portfolio.AddTransaction(
        dialog.Ident(), dialog.DataFeed(), p->Short ? TTransaction::tkCover : TTransaction::tkSell,
        dialog.GetCommission(), dialog.spePrice()->Value(), dialog.speQuantity()->IntValue(),
        QDateTimeToDateTime(dialog.dtpExecuted()->date().startOfDay()));
    AddTransactionRow(t);
    RebuildPositionGrid();
    Changed();
}

void TPortfolioForm::CashTransaction(TTransactionKind kind)
{
    TCashTransactionForm dialog(this);
    dialog.setWindowTitle(TransactionKindName(kind));
    // A withdrawal is limited to the available cash and proposes all of it; a deposit starts at
    // 1000.
    if (kind == TTransaction::tkTakeCash) {
        dialog.QvSpinEdit1()->SetMax(FData.Portfolio.Cash());
        dialog.QvSpinEdit1()->SetValue(FData.Portfolio.Cash());
    } else {
        dialog.QvSpinEdit1()->SetValue(1000);
    }
    if (dialog.exec() != QDialog::Accepted)
        return;
    // A cash transaction has no symbol, price or commission; its amount travels in the quantity
    // argument.
    AddTransactionRow(
        FData.Portfolio.AddTransaction("", "", kind, 0, 0, dialog.QvSpinEdit1()->Value(),
                                       QDateTimeToDateTime(dialog.DateTimePicker1()->date().startOfDay())));
    RebuildPositionGrid();
    Changed();
}

void TPortfolioForm::DeleteLastTransaction()
{
    if (FData.Portfolio.Transactions().Count() == 0)
        return;
    FData.Portfolio.DeleteLastTransaction();
    // Rows are appended in journal order and only the last is ever removed, so the last row is the
    // transaction just deleted.
    FTransactions->removeRow(FTransactions->rowCount() - 1);
    Changed();
    RebuildPositionGrid();
}

// ---- grids

void TPortfolioForm::FillSymbolCells(QStandardItemModel& model, int row, const QModelIndex& parent,
                                     const QString& ident, const QString& dataFeed, int symbolColumn,
                                     int descriptionColumn)
{
    // When the container does not know the symbol yet, the cells stay as they are and
    // ContainerReceiveSymbolInfo fills in the description later.
    TSymbolInfo info{};
    if (!FContainer->GetSymbolInfo(QStringToCodePage(dataFeed), QStringToCodePage(ident), info))
        return;
    // The scale comes from the feed as a number, so it is checked against the range before the
    // cast; a value out of range shows prices as they are.
    SetPriceScale(ident, dataFeed, info.PriceScale < PriceScaleCount ? TPriceScale(info.PriceScale) : psAsIs);
    SetText(model, row, symbolColumn, FixedText(info.Ident), parent);
    const QString description = FixedText(info.Description);
    // An empty description is not written; the cell drawing then falls back to the symbol and
    // after that to the ident.
    if (!description.isEmpty()) {
        SetText(model, row, descriptionColumn, description, parent);
        FitNames(&model == FPositions ? FPositionGrid : FTransactionGrid, descriptionColumn);
    }
}

void TPortfolioForm::FitNames(QTreeView* grid, int column)
{
    // sizeHintForColumn is protected in QTreeView but public in its base class, hence the cast.
    // The column only ever grows, and to 300 at most: with a wish of 420 a width of 140 becomes
    // 300, while a width of 350 stays.
    const int wanted = std::min(static_cast<QAbstractItemView*>(grid)->sizeHintForColumn(column), 300);
    if (wanted <= grid->columnWidth(column))
        return;
    // Tells the sectionResized handler that this is not a change by the user.
    FFitting = true;
    grid->setColumnWidth(column, wanted);
    FFitting = false;
}

void TPortfolioForm::AddTransactionRow(const TTransaction& t)
{
    const int row = FTransactions->rowCount();
    FTransactions->insertRow(row);
    SetText(*FTransactions, row, tcQuantity, FloatToStr(t.Quantity));
    SetText(*FTransactions, row, tcType, TransactionKindName(t.Kind));
    SetText(*FTransactions, row, tcDate, DateToStr(t.Executed));
    // The kind is kept as a number on column 0, where StyleTransactionCell reads it to tell cash
    // rows from trades.
    FTransactions->setData(FTransactions->index(row, 0), int(t.Kind), Qt::UserRole);
    // A cash row leaves its ident empty, and GetSelectedSymbols relies on that to pass it over.
    if (IsCashKind(t.Kind)) {
        SetText(*FTransactions, row, tcDescription, "Cash");
        return;
    }
    SetText(*FTransactions, row, tcIdent, t.Ident);
    SetText(*FTransactions, row, tcDataFeed, t.DataFeed);
    SetText(*FTransactions, row, tcPrice, FloatToStr(t.Price));
    SetText(*FTransactions, row, tcCommission, FloatToStr(t.Commission));
    SetText(*FTransactions, row, tcTotal, FloatToStr(t.GetTotal()));
    // Fills in what is known now; the request that follows asks for the info that arrives through
    // ContainerReceiveSymbolInfo.
    FillSymbolCells(*FTransactions, row, {}, t.Ident, t.DataFeed, tcSymbol, tcDescription);
    FContainer->RequestSymbolInfo(QStringToCodePage(t.DataFeed), QStringToCodePage(t.Ident));
}

void TPortfolioForm::RebuildPositionGrid()
{
    TPaintLock lock(FPositionGrid);
    // The grid rows and FPositionRows are emptied together, as the same index is used for both.
    FPositions->removeRows(0, FPositions->rowCount());
    FPositionRows.clear();
    const TTransactions& journal = FData.Portfolio.Transactions();
    for (const TPosition& p : FData.Portfolio.Positions()) {
        const std::string feed = QStringToCodePage(p.DataFeed), ident = QStringToCodePage(p.Ident);
        FContainer->RequestSnapshot(feed, ident);
        FContainer->RequestTick(feed, ident);
        const int row = FPositions->rowCount();
        FPositions->insertRow(row);
        SetText(*FPositions, row, pcIdent, p.Ident);
        SetText(*FPositions, row, pcDataFeed, p.DataFeed);
        SetText(*FPositions, row, pcKind, p.Short ? "Short" : "Long");
        FillSymbolCells(*FPositions, row, {}, p.Ident, p.DataFeed, pcSymbol, pcDescription);
        const QModelIndex parent = FPositions->index(row, 0);
        QStandardItem* item = FPositions->itemFromIndex(parent);
        // The child rows and all their columns must exist before the loop below writes to them, or
        // the text would be lost.
        item->setColumnCount(FPositions->columnCount());
        item->setRowCount(int(p.Items.size()));
        TPositionRow data{p.Ident, p.DataFeed, p.Short, 0, 0, {}};
        // Sums in fixed point of 4 decimals, as currency adds.
        qint64 cost = 0, commission = 0, quantity = 0;
        int child = 0;
        // The commission adds to what a purchase cost and takes from what a
        // short sale brought.
        const double charged = p.Short ? -1 : 1;
        for (const TPositionItem& item : p.Items) {
            const TTransaction* o = journal.GetItem(item.TransactionIndex);
            // For 10 at 20 with a commission of 5 the base is 205 for a long position and 195 for
            // a short one.
            const double base = Round4(item.Quantity * o->Price + charged * o->Commission);
            // In a child row the description column holds the date of the opening transaction, not
            // a name.
            SetText(*FPositions, child, pcDescription, DateToStr(o->Executed), parent);
            SetText(*FPositions, child, pcQuantity, FloatToStr(item.Quantity), parent);
            SetText(*FPositions, child, pcPrice, FloatToStr(o->Price), parent);
            SetText(*FPositions, child, pcCommission, FloatToStr(o->Commission), parent);
            SetText(*FPositions, child, pcTotal, FloatToStr(base), parent);
            cost += qint64(std::nearbyint(base * 10000));
            commission += qint64(std::nearbyint(o->Commission * 10000));
            quantity += qint64(std::nearbyint(item.Quantity * 10000));
            data.Tranches.push_back({item.Quantity, base});
            ++child;
        }
        data.Quantity = quantity / 10000.0;
        data.Base = cost / 10000.0;
        // Takes the commission back out of the base: 205 - 5 for a long, 195 + 5 for a short, both
        // 200. Divided by the quantity of 10 this gives the medium price of 20.
        const double value = (cost - qint64(charged) * commission) / 10000.0; // quantity x price
        const double medium = data.Quantity != 0 ? Round4(value / data.Quantity) : 0;
        SetText(*FPositions, row, pcTotal, FloatToStr(data.Base));
        SetText(*FPositions, row, pcCommission, FloatToStr(commission / 10000.0));
        SetText(*FPositions, row, pcQuantity, FloatToStr(data.Quantity));
        SetText(*FPositions, row, pcMediumPrice, FloatToStr(medium));
        // Must come before ValuePosition, which reads the row's quantity, base and tranches from
        // FPositionRows.
        FPositionRows.push_back(std::move(data));
        FPositionGrid->expand(parent);
        // A price from an earlier tick values the new row at once; without one its value and gain
        // cells stay empty until a tick arrives.
        if (auto last = FLastPrices.find({p.Ident, p.DataFeed}); last != FLastPrices.end())
            ValuePosition(row, last->second);
    }
    pnlCash->setText(CurrencyText(FData.Portfolio.Cash()));
    UpdateActiveGain();
}

void TPortfolioForm::ContainerReceiveTick(const std::string& dataFeed, const std::string& ident, const TTickData& data)
{
    // A missing or zero last price is no value.
    if (!HasValue(data.Last))
        return;
    const QString id = CodePageToQString(ident), feed = CodePageToQString(dataFeed);
    int row = -1;
    // Ident and feed must both match, as the same ident can come from two feeds.
    for (size_t i = 0; i < FPositionRows.size(); ++i)
        if (FPositionRows[i].Ident == id && FPositionRows[i].DataFeed == feed)
            row = int(i);
    // A tick for a symbol without an open position is dropped and its price is not kept.
    if (row < 0)
        return;
    // Stored before UpdateActiveGain, which goes on to the total gain and looks the price up
    // there.
    FLastPrices[{id, feed}] = data.Last;
    ValuePosition(row, data.Last);
    UpdateActiveGain();
}

void TPortfolioForm::ValuePosition(int row, double last)
{
    const TPositionRow& p = FPositionRows[size_t(row)];
    // A long gains what its value is above its cost, a short what it
    // brought above what covering it costs now.
    const double sign = p.Short ? -1 : 1;
    // Serves the position row and each of its tranches. A short of 10 with base 195 and a last
    // price of 18 is worth 180, so it gains 15, or 7.692 percent.
    const auto value = [&](const QModelIndex& parent, int r, double quantity, double base) {
        const double worth = Round4(last * quantity);
        const double gain = Round4(sign * (worth - base));
        SetText(*FPositions, r, pcCurrentPrice, FloatToStr(last), parent);
        SetText(*FPositions, r, pcCurrentValue, FloatToStr(worth), parent);
        SetText(*FPositions, r, pcGain, FloatToStr(gain), parent);
        // With a base of zero there is no percentage, and the cell is left empty instead of
        // dividing by zero.
        SetText(*FPositions, r, pcGainPercent,
                base != 0 ? PercentText(RoundDecimals(3, float(gain * 100 / base))) : QString(), parent);
    };
    value({}, row, p.Quantity, p.Base);
    const QModelIndex parent = FPositions->index(row, 0);
    for (size_t i = 0; i < p.Tranches.size(); ++i)
        value(parent, int(i), p.Tranches[i].Quantity, p.Tranches[i].Base);
}

void TPortfolioForm::UpdateActiveGain()
{
    double sum = 0;
    for (int r = 0; r < FPositions->rowCount(); ++r) {
        double gain = 0;
        // The gains are added up from the cell texts. A position without a price has an empty gain
        // cell and adds nothing.
        if (ParseNumber(Text(*FPositions, r, pcGain), gain))
            sum += gain;
    }
    // The colour follows the rounded sum, so a remainder such as 0.00001, shown as 0, is drawn in
    // the neutral colour.
    FActiveGain = Round4(sum);
    pnlActiveGain->setText(CurrencyText(sum));
    QPalette pal = pnlActiveGain->palette();
    pal.setColor(QPalette::WindowText, GainColor(FActiveGain));
    pnlActiveGain->setPalette(pal);
    // A tick and a rebuild both end in UpdateActiveGain, so the total gain is refreshed from this
    // one place.
    UpdateTotalGain();
}

// The Total Gain: what the cash and the open positions at their last prices
// are above the cash added; empty while a position has no last price.
void TPortfolioForm::UpdateTotalGain()
{
    // In fixed point of 4 decimals: the cash, less what was added, and the
    // open positions as closing them at the last price would move the cash.
    const TPortfolio& portfolio = FData.Portfolio;
    // For example, with 1000 added, 795 in cash and 10 held long at a last price of 21, the sum is
    // -205 + 210 = 5.
    qint64 sum = qint64(std::nearbyint((portfolio.Cash() - portfolio.Deposits()) * 10000));
    for (const TPositionRow& p : FPositionRows) {
        auto last = FLastPrices.find({p.Ident, p.DataFeed});
        if (last == FLastPrices.end()) {
            // One position without a price empties the whole figure, since a partial sum would
            // pass for the total.
            pnlTotalGain->clear();
            return;
        }
        const qint64 worth = qint64(std::nearbyint(last->second * p.Quantity * 10000));
        // Covering a short takes cash, so its worth is subtracted.
        sum += p.Short ? -worth : worth;
    }
    const double gain = sum / 10000.0;
    pnlTotalGain->setText(CurrencyText(gain));
    QPalette pal = pnlTotalGain->palette();
    pal.setColor(QPalette::WindowText, GainColor(gain));
    pnlTotalGain->setPalette(pal);
}

void TPortfolioForm::ContainerReceiveSymbolInfo(const std::string& dataFeed, const std::string& ident,
                                                const TSymbolInfo& info)
{
    const QString id = CodePageToQString(ident), feed = CodePageToQString(dataFeed);
    SetPriceScale(id, feed, info.PriceScale < PriceScaleCount ? TPriceScale(info.PriceScale) : psAsIs);
    const QString description = FixedText(info.Description);
    // Updates every transaction of the symbol, as one symbol can have many rows. Unlike
    // FillSymbolCells it writes an empty description too, and the drawing then falls back to
    // symbol or ident.
    for (int r = 0; r < FTransactions->rowCount(); ++r)
        if (Text(*FTransactions, r, tcIdent) == id && Text(*FTransactions, r, tcDataFeed) == feed)
            SetText(*FTransactions, r, tcDescription, description);
    // Only top-level rows are searched; the dates in the description column of the child rows stay
    // untouched.
    for (int r = 0; r < FPositions->rowCount(); ++r)
        if (Text(*FPositions, r, pcIdent) == id && Text(*FPositions, r, pcDataFeed) == feed)
            SetText(*FPositions, r, pcDescription, description);
    FitNames(FTransactionGrid, tcDescription);
    FitNames(FPositionGrid, pcDescription);
}

void TPortfolioForm::SetPriceScale(const QString& ident, const QString& dataFeed, TPriceScale scale)
{
    FPriceScales[{ident, dataFeed}] = scale;
}

TPriceScale TPortfolioForm::GetPriceScale(const QString& ident, const QString& dataFeed) const
{
    auto it = FPriceScales.find({ident, dataFeed});
    // Until info for the symbol has arrived its prices are shown with the ps10000th scale.
    return it == FPriceScales.end() ? ps10000th : it->second;
}

// ---- cell drawing

void TPortfolioForm::StyleTransactionCell(const QModelIndex& index, TCellStyle& s)
{
    const int row = index.row();
    switch (index.column()) {
    case tcPrice:
    case tcCommission:
    case tcTotal:
        // Only trades are scaled, as a cash row has no symbol to take a scale from. The test
        // relies on the trade kinds coming before tkAddCash in the enum.
        if (FTransactions->index(row, 0).data(Qt::UserRole).toInt() < TTransaction::tkAddCash)
            s.Text = PriceCellText(
                s.Text, GetPriceScale(Text(*FTransactions, row, tcIdent), Text(*FTransactions, row, tcDataFeed)),
                false);
        break;
    case tcDescription:
        // Falls back from description to symbol to ident. This changes the drawn text only; the
        // model's cell stays empty, so a later description still takes its place.
        if (s.Text.isEmpty())
            s.Text = Text(*FTransactions, row, tcSymbol);
        if (s.Text.isEmpty())
            s.Text = Text(*FTransactions, row, tcIdent);
        break;
    case tcDataFeed: {
        std::string caption;
        // Shows the feed's caption where one is known, else the stored name. The model keeps the
        // name, which the lookups by symbol compare.
        if (MainDataModule && MainDataModule->GetDataFeedCaption(QStringToCodePage(s.Text), caption))
            s.Text = CodePageToQString(caption);
        break;
    }
    default: break;
    }
}

void TPortfolioForm::StylePositionCell(const QModelIndex& index, TCellStyle& s)
{
    // The model has two levels: rows without a parent are positions, their children the tranches.
    const bool positionRow = !index.parent().isValid();
    const int positionIndex = positionRow ? index.row() : index.parent().row();
    // Read from the position row, because the child rows have no ident or feed of their own.
    const QString ident = Text(*FPositions, positionIndex, pcIdent);
    const QString feed = Text(*FPositions, positionIndex, pcDataFeed);
    if (positionRow) {
        s.Font.setBold(true);
        if (!s.Selected)
            s.Background = ColorToQColor(OffsetColor(clWindow, -20, -20, -20));
    }
    s.Alignment = index.column() == pcDescription ? (Qt::AlignLeft | Qt::AlignVCenter) : Qt::AlignCenter;
    switch (index.column()) {
    case pcGain:
    case pcGainPercent: {
        double v = 0;
        // The sign is read before the price formatting below replaces the text, which need not
        // parse as a plain number afterwards. A selected cell keeps its selection colour.
        if (!s.Selected && ParseNumber(s.Text, v))
            s.TextColor = GainColor(v);
        if (index.column() == pcGain)
            s.Text = PriceCellText(s.Text, GetPriceScale(ident, feed), false);
        break;
    }
    case pcPrice:
    case pcCommission:
    case pcMediumPrice:
    case pcCurrentPrice:
    case pcCurrentValue:
    case pcTotal: s.Text = PriceCellText(s.Text, GetPriceScale(ident, feed), false); break;
    case pcDescription:
        // Only position rows fall back to symbol or ident; a child row has its date here.
        if (positionRow && s.Text.isEmpty())
            s.Text = Text(*FPositions, positionIndex, pcSymbol);
        if (positionRow && s.Text.isEmpty())
            s.Text = ident;
        break;
    case pcDataFeed: {
        std::string caption;
        if (MainDataModule && MainDataModule->GetDataFeedCaption(QStringToCodePage(s.Text), caption))
            s.Text = CodePageToQString(caption);
        break;
    }
    default: break;
    }
}

// ---- window interfaces

bool TPortfolioForm::CanDeleteSelection()
{
    return PageIndex() == 0 && FTransactionGrid->selectionModel()->selectedRows().size() > 0;
}

void TPortfolioForm::GetSelectedSymbols(TSymbols& symbols)
{
    auto add = [&](const QString& ident, const QString& feed) {
        TSymbol& s = symbols.Add();
        s.Ident = QStringToCodePage(ident);
        s.DataFeed = QStringToCodePage(feed);
    };
    // Adds one entry for each selected trade, so a symbol selected in two rows appears twice. Cash
    // rows have no ident and are left out.
    if (PageIndex() == 0) {
        for (const QModelIndex& i : FTransactionGrid->selectionModel()->selectedRows())
            if (!Text(*FTransactions, i.row(), tcIdent).isEmpty())
                add(Text(*FTransactions, i.row(), tcIdent), Text(*FTransactions, i.row(), tcDataFeed));
        return;
    }
    const QModelIndexList rows = FPositionGrid->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    // A selected tranche stands for the position it belongs to.
    const int row = rows.first().parent().isValid() ? rows.first().parent().row() : rows.first().row();
    add(Text(*FPositions, row, pcIdent), Text(*FPositions, row, pcDataFeed));
}

void TPortfolioForm::GetColorScheme(TGridColorScheme& scheme)
{
    scheme.Assign(*(PageIndex() == 0 ? FData.TransactionGrid : FData.PositionGrid).GetColorScheme());
}

void TPortfolioForm::SetColorScheme(const TGridColorScheme& scheme)
{
    // The scheme goes to the grid of the current page only; the other grid keeps its own.
    TGridSettings& settings = PageIndex() == 0 ? FData.TransactionGrid : FData.PositionGrid;
    settings.SetColorScheme(scheme);
    // Applies the copy held in the settings, not the caller's scheme, as the grid's colours are to
    // come from what is saved.
    ApplySchemeToGrid(PageIndex() == 0 ? *FTransactionGrid : *FPositionGrid, *settings.GetColorScheme());
    FPositionBands->SchemeChanged();
    Changed();
}

// ---- workspace

void TPortfolioForm::JournalSkipped()
{
    if (!MainDataModule)
        return;
    // The index counts from 0 and the message from 1, so index 0 is reported as transaction 1.
    for (const auto& [index, reason] : FData.Portfolio.Skipped())
        MainDataModule->AddJournalMessage("Portfolio: transaction " + std::to_string(index + 1) +
                                          " of the journal: " + reason);
}

void TPortfolioForm::LoadFromStream(TStream& stream)
{
    // The base class part comes first and FData second, the same order in which SaveToStream
    // writes them.
    TWorkspaceForm::LoadFromStream(stream);
    ReadPersistent(stream, &FData);
    ApplyGridParams(FTransactionGrid, FData.TransactionGrid.Params());
    ApplyGridParams(FPositionGrid, FData.PositionGrid.Params());
    ApplySchemeToGrid(*FTransactionGrid, *FData.TransactionGrid.GetColorScheme());
    ApplySchemeToGrid(*FPositionGrid, *FData.PositionGrid.GetColorScheme());
    FPositionBands->SchemeChanged();
    {
        TPaintLock lock(FTransactionGrid);
        FTransactions->removeRows(0, FTransactions->rowCount());
        // Must run before RebuildPositionGrid reads positions and cash and before JournalSkipped
        // reads the skipped entries.
        FData.Portfolio.Recalculate();
        for (int i = 0; i < FData.Portfolio.Transactions().Count(); ++i)
            AddTransactionRow(*FData.Portfolio.Transactions().GetItem(i));
    }
    RebuildPositionGrid();
    JournalSkipped();
    // Setting the saved column widths sends sectionResized, which marks the window modified; a
    // freshly loaded window must not count as changed.
    FModified = false;
}

void TPortfolioForm::SaveToStream(TStream& stream)
{
    TWorkspaceForm::SaveToStream(stream);
    // Column changes made by the user live only in the grids until this point, so they are read
    // back into FData before it is written.
    ReadGridParams(FTransactionGrid, FData.TransactionGrid.Params());
    ReadGridParams(FPositionGrid, FData.PositionGrid.Params());
    WritePersistent(stream, &FData);
}

void TPortfolioForm::resizeEvent(QResizeEvent* event)
{
    TWorkspaceForm::resizeEvent(event);
    // Size and position belong to the saved window just as the column widths do, so resizing or
    // moving it counts as a change.
    FModified = true;
}

void TPortfolioForm::moveEvent(QMoveEvent* event)
{
    TWorkspaceForm::moveEvent(event);
    FModified = true;
}
