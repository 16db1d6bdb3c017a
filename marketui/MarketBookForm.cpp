/*
 * Shows the market depth of one symbol: the book with volume bars, a snapshot strip, the best bid
 * and ask, and an optional list of the last trades. AddSymbols is the way in for a new symbol; it
 * cancels the old requests, empties the views and asks the container for symbol info, book levels
 * and ticks. Levels and ticks are gathered as they arrive and shown once per round, by UpdateBook
 * and UpdateQuote. The models keep plain number text, and the price scale is applied while
 * drawing. FVolumes mirrors the volume cells and feeds the totals, the ratio bar and the level
 * bars.
 */
#include "marketui/MarketBookForm.h"

#include "base/Carrier.h"
#include "base/VdfUtils.h"
#include "base/Conversions.h"
#include "base/controls/QvPaintStyle.h"
#include "chartui/ChartMainWindow.h"
#include "core/host/DataFeedContainer.h"
#include "core/MainDataModule.h"
#include "core/Symbols.h"
#include "core/WindowHelpers.h"
#include "core/Workspace.h"
#include "marketui/MarketKit.h"
#include "marketui/QuoteStrip.h"
#include "marketui/SymbolDrop.h"
#include "marketui/TimeZonePropertiesForm.h"
#include "platform/SettingsStore.h"
#include "platform/Stream.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <numeric>
#include <utility>

namespace {

// Serves as the cap of the trades list, of the trades gathered in a round and of the container's
// tick limit. ShowTrades relies on a round not exceeding it.
constexpr int MaxTrades = 100;
// Rows the book keeps when it is emptied, so that the grid does not collapse between two symbols.
constexpr int KeptBookRows = 5;
const QColor PanelColor = ColorToQColor(MakeColor(0xE1ECE9));

// The ratio bar: the bid share in green on the left, the ask share in red.
class TRatioBar : public QWidget {
public:
    TRatioBar(QWidget* parent, const TMarketBookForm& form) : QWidget(parent), FForm(form)
    {
        setObjectName("XvDrawControl1");
        setFixedHeight(3);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const double share = FForm.BidShare();
        if (!Present(share))
            return; // no volume on either side: the bar keeps its last picture
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Base));
        const QRect r = rect().adjusted(4, 0, -4, 0);
        // Red fills the whole bar and green is laid over its left part: a share of 0.25 on 100
        // pixels leaves 25 green and 75 red.
        p.fillRect(r, Qt::red);
        p.fillRect(QRect(r.left(), r.top(), int(r.width() * share), r.height()), Qt::green);
    }

private:
    const TMarketBookForm& FForm;
};

} // namespace

std::function<void(TMarketBookForm&)> TMarketBookForm::ExecuteProperties = [](TMarketBookForm& form) {
    TTimeZonePropertiesForm d(&form, "Market Depth Properties", int(form.Data().TimeMode));
    d.setObjectName("MarketBookPropertiesForm");
    // Changes take effect here, on apply, which is why the result of exec is not looked at.
    d.OnApply = [&form](TTimeZonePropertiesForm& f) {
        const int index = f.cmbTimeZone()->currentIndex();
        if (index < 0)
            return;
        // The combo index is used directly as the enum value and as the stored number, so the
        // order of the combo's entries must match TQuoteTimeMode.
        form.Data().TimeMode = MarketEnums::TQuoteTimeMode(index);
        if (f.cbxUseAsDefaults()->isChecked())
            MarketDefaults()->WriteInteger("Level2\\TimeZone", index);
    };
    d.exec();
};

TMarketBookData::TMarketBookData(QObject* parent) : TPersistent(parent)
{
    ColorScheme.FirstColor = ColorScheme.SecondColor = clWhite;
    ColorScheme.ShowGrid = false;
    const int mode = MarketDefaults()->ReadInteger("Level2\\TimeZone", 0);
    // A stored number outside 0 to 2 falls back to 0 before the cast.
    TimeMode = MarketEnums::TQuoteTimeMode(mode >= 0 && mode <= 2 ? mode : 0);
}

// Spreads a bar over adjacent columns. The widths together stand for total, and value is used up
// column by column from the first on. With total 100, value 60 and widths 50, 100, 50, a pixel is
// worth 0.5: the first column is covered whole and takes 25, the second takes the remaining 35 as
// 70 pixels, the third stays 0. A value above total covers the columns in full and no more.
std::vector<double> CoveredWidths(double total, double value, const std::vector<double>& widths)
{
    std::vector<double> covered(widths.size(), 0.0);
    const double sum = std::accumulate(widths.begin(), widths.end(), 0.0);
    // Written as negated comparisons so that a NaN also ends here, with nothing covered; it also
    // keeps the division below from a zero sum.
    if (!(total > 0) || !(sum > 0) || !(value > 0))
        return covered;
    const double perPixel = total / sum;
    double left = value;
    for (size_t i = 0; i < widths.size(); ++i) {
        if (perPixel * widths[i] >= left) {
            covered[i] = left / perPixel;
            break;
        }
        covered[i] = widths[i];
        left -= perPixel * widths[i];
    }
    return covered;
}

void TMarketBookForm::Register()
{
    RegisterWorkspaceWindowClass<TMarketBookForm>();
}

TMarketBookForm::TMarketBookForm(QWidget* owner)
    : TSymbolGridForm(owner), FBook(new QStandardItemModel(0, 6, this)), FSnapshot(new QStandardItemModel(0, 7, this)),
      FBidAsk(new QStandardItemModel(0, 4, this)), FTrades(new QStandardItemModel(0, 4, this)),
      FContainer(new TDataFeedContainer(this))
{
    setObjectName("MarketBookForm");
    setWindowTitle("Market Depth");
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(QFont("Tahoma", 8));
    resize(420, 360);
    // The strips and the trades list have a scheme of their own; SetColorScheme changes the book
    // grid alone.
    FStripScheme.FirstColor = FStripScheme.SecondColor = clWhite;
    FStripScheme.DataFont.Color = clBlack;
    FStripScheme.ShowGrid = false;
    if (IChartMainWindow* m = ChartMainWindow())
        setWindowIcon(m->GetNewWindowIcon(8));
    // Comes before the handlers, which write into the widgets and delegates made here.
    BuildControls();
    TDataFeedContainer& c = *FContainer;
    c.OnReceiveBidAsk = [this](TDataFeedContainer*, const std::string&, const std::string&, int index,
                               const TBidAsk& data) { ContainerReceiveBidAsk(index, data); };
    c.OnReceiveBidAskReset = [this](TDataFeedContainer*, const std::string&, const std::string&, int, const TBidAsk&) {
        ContainerReceiveBidAskReset();
    };
    c.OnBidAskTooDeep = [this](TDataFeedContainer*, const std::string&, const std::string&) { ShowBookTooDeep(); };
    // The levels of a round are written to their cells; the book is shown
    // and its totals and bars figured once per round.
    c.AfterReceiveBidAsks = [this](TDataFeedContainer*) { UpdateBook(); };
    // The trades list and the strips are written once per round of ticks:
    // the round's newest trades, the latest quote. A round brings at most the
    // trades the list keeps.
    // A tick of a symbol the window left behind is still on its way.
    c.OnReceiveTick = [this](TDataFeedContainer*, const std::string& feed, const std::string& ident, bool,
                             const TTickData& data) {
        if (Shows(feed, ident))
            ReceiveQuote(data);
    };
    c.AfterReceiveTicks = [this](TDataFeedContainer*) { UpdateQuote(); };
    c.SetTickLimit(MaxTrades);
    c.OnReceiveTickSnapshot = [this](TDataFeedContainer*, const std::string& feed, const std::string& ident, bool,
                                     const TTickData& data) {
        if (!Shows(feed, ident))
            return;
        // A snapshot is shown at once instead of waiting for the end of a tick round.
        ReceiveQuote(data);
        UpdateQuote();
    };
    c.OnReceiveSymbolInfo = [this](TDataFeedContainer*, const std::string&, const std::string&,
                                   const TSymbolInfo& info) { ContainerReceiveSymbolInfo(info); };
}

TMarketBookForm::~TMarketBookForm()
{
    // Goes first, while the models and widgets its handlers write to still exist. Left to the
    // parent's clean-up it would outlive this class's members.
    delete FContainer;
}

void TMarketBookForm::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FHeader = new QLabel(this);
    FHeader->setObjectName("pnlHeader");
    FHeader->setTextFormat(Qt::PlainText);
    FHeader->setFixedHeight(19);
    QFont bold = FHeader->font();
    bold.setBold(true);
    FHeader->setFont(bold);
    FHeader->setAutoFillBackground(true);
    QPalette pal = FHeader->palette();
    pal.setColor(QPalette::Window, PanelColor);
    FHeader->setPalette(pal);
    layout->addWidget(FHeader);

    FHorizontal = new QSplitter(Qt::Horizontal, this);
    FHorizontal->setObjectName("Splitter2");
    layout->addWidget(FHorizontal, 1);
    auto* main = new QWidget(FHorizontal);
    auto* mainLayout = new QVBoxLayout(main);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    FVertical = new QSplitter(Qt::Vertical, main);
    mainLayout->addWidget(FVertical, 1);

    auto* upper = new QWidget(FVertical);
    upper->setObjectName("Panel2");
    auto* upperLayout = new QVBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    upperLayout->setSpacing(0);
    FSnapshot->setHorizontalHeaderLabels({"Last", "Net Chg", "Open", "High", "Low", "Volume", "Prev Close"});
    FSnapshotList = MakeQuoteStrip(upper, FSnapshot, FStripScheme, &FSnapshotDelegate, true);
    FSnapshotList->setObjectName("trvSnapshot");
    // The scale is applied to the drawn text and not to the model, so a scale that arrives later
    // with the symbol info needs no more than a repaint.
    FSnapshotDelegate->OnCustomDraw = [this](const QModelIndex& i, TCellStyle& s) {
        if (i.column() != stVolume)
            s.Text = PriceCellText(s.Text, FData.PriceScale, true);
    };
    upperLayout->addWidget(FSnapshotList);
    FRatioBar = new TRatioBar(upper, *this);
    upperLayout->addWidget(FRatioBar);
    FBidAsk->setHorizontalHeaderLabels({"Bid Size", "Bid", "Ask", "Ask Size"});
    TSchemeGridDelegate* bidAskDelegate = nullptr;
    FBidAskList = MakeQuoteStrip(upper, FBidAsk, FStripScheme, &bidAskDelegate, false);
    FBidAskList->setObjectName("trvBidAsk");
    bidAskDelegate->OnCustomDraw = [this](const QModelIndex& i, TCellStyle& s) {
        s.Font.setBold(true);
        if (i.column() == baBid || i.column() == baAsk)
            s.Text = PriceCellText(s.Text, FData.PriceScale, true);
    };
    upperLayout->addWidget(FBidAskList);
    upperLayout->addStretch(1);
    // The starting height of the upper pane; loading a workspace replaces it with the stored one.
    FData.ChartHeight = upper->sizeHint().height();

    auto* lower = new QWidget(FVertical);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->setSpacing(0);
    auto* bands = new QWidget(lower);
    auto* bandLayout = new QHBoxLayout(bands);
    bandLayout->setContentsMargins(0, 0, 0, 0);
    for (const char* band : {"Bid", "Ask"}) {
        auto* l = new QLabel(band, bands);
        l->setAlignment(Qt::AlignCenter);
        l->setAutoFillBackground(true);
        QPalette p = l->palette();
        p.setColor(QPalette::Window, PanelColor);
        l->setPalette(p);
        bandLayout->addWidget(l, 1);
    }
    lowerLayout->addWidget(bands);
    // The sides mirror each other around the prices. BarWidth and PaintBar take a column up to
    // colBidPrice for a bid, so the bid columns have to stay on the left.
    FBook->setHorizontalHeaderLabels({"Count ", "Volume ", "Price ", "Price", "Volume", "Count"});
    FTreeList = MakeSchemeGrid(lower, FBook, FData.ColorScheme, &FBookDelegate);
    FTreeList->setObjectName("TreeList");
    UseMainPopup(FTreeList, [] { return "pmnMarketBook"; });
    // A bar runs on from the price column through volume to count, and would be torn apart if the
    // user could move columns.
    FTreeList->header()->setSectionsMovable(false);
    const int widths[] = {40, 70, 70, 70, 70, 40};
    for (int c = 0; c < 6; ++c)
        FTreeList->setColumnWidth(c, widths[c]);
    FBookDelegate->OnCustomDraw = [this](const QModelIndex& i, TCellStyle& s) { BookCellDraw(i, s); };
    FBookDelegate->OnPaintOver = [this](QPainter& p, const QRect& r, const QModelIndex& i) { PaintBar(p, r, i); };
    connect(FTreeList, &QTreeView::clicked, this, &TMarketBookForm::BookClicked);
    // The grid stays hidden behind the loading label until UpdateBook sees the first levels.
    FTreeList->hide();
    FLoadingPanel = new QLabel("Loading...", lower);
    FLoadingPanel->setObjectName("pnlLoading");
    FLoadingPanel->setAlignment(Qt::AlignCenter);
    FLoadingPanel->setWordWrap(true);
    lowerLayout->addWidget(FLoadingPanel, 1);
    lowerLayout->addWidget(FTreeList, 1);
    FVertical->setStretchFactor(1, 1);
    FVertical->setCollapsible(0, false);
    FVertical->setSizes({FData.ChartHeight, 1000});
    FBook->setRowCount(KeptBookRows);

    FTimeSalePanel = new QWidget(FHorizontal);
    FTimeSalePanel->setObjectName("pnlTimeSale");
    auto* tsLayout = new QVBoxLayout(FTimeSalePanel);
    tsLayout->setContentsMargins(0, 0, 0, 0);
    FTrades->setHorizontalHeaderLabels({"Date", "Time", "Last", "Volume"});
    FTimeSaleList = MakeSchemeGrid(FTimeSalePanel, FTrades, FStripScheme, &FTradesDelegate);
    FFollower = std::make_unique<TLastRowFollower>(FTimeSaleList, tsClose);
    FTimeSaleList->setObjectName("trvTimeSale");
    UseMainPopup(FTimeSaleList, [] { return "pmnMarketBook"; });
    FTimeSaleList->setColumnHidden(tsDate, true);
    FTimeSaleList->setColumnHidden(tsTime, true);
    FTimeSaleList->setColumnWidth(tsClose, 72);
    FTimeSaleList->setColumnWidth(tsVolume, 72);
    FTradesDelegate->OnCustomDraw = [this](const QModelIndex& i, TCellStyle& s) {
        s.Font.setBold(true);
        // Colours a trade against the one in the row above: 10.5 after 10.25 is green, the same
        // price grey. The first row has nothing to compare with and keeps its colour, as does a
        // row where either text is not a number.
        if (i.column() != tsClose || i.row() == 0)
            return;
        double now = 0, before = 0;
        if (ParseNumber(s.Text, now) && ParseNumber(FTrades->item(i.row() - 1, tsClose)->text(), before))
            s.TextColor = now > before ? QColor(Qt::green) : now < before ? QColor(Qt::red) : QColor(Qt::gray);
    };
    tsLayout->addWidget(FTimeSaleList);
    FTimeSalePanel->hide();
    FHorizontal->setStretchFactor(0, 1);
    // The pane sizes are part of the saved state, so dragging a divider marks the window as
    // changed.
    connect(FHorizontal, &QSplitter::splitterMoved, this, [this] { FModified = true; });
    connect(FVertical, &QSplitter::splitterMoved, this, [this] { FModified = true; });

    auto* bottom = new QWidget(this);
    bottom->setFixedHeight(18);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(2, 0, 2, 0);
    FActiveChart = new QToolButton(bottom);
    FActiveChart->setObjectName("btnActiveChart");
    FActiveChart->setText("Active");
    FActiveChart->setToolTip("Follow the selection of the active quotes window");
    FActiveChart->setCheckable(true);
    // Connected to clicked, which setChecked does not emit. SetActiveMarketBook and LoadFromStream
    // can therefore set the button without coming back here.
    connect(FActiveChart, &QToolButton::clicked, this, [this](bool down) { SetActiveMarketBook(down); });
    FTimeSale = new QToolButton(bottom);
    FTimeSale->setObjectName("btnTimeSale");
    FTimeSale->setText("Trades");
    FTimeSale->setToolTip("Show the last trades");
    FTimeSale->setCheckable(true);
    // Connected to toggled, unlike the button above, so that setChecked in LoadFromStream opens
    // the panel too.
    connect(FTimeSale, &QToolButton::toggled, this, [this](bool down) {
        FTimeSalePanel->setVisible(down);
        // The panel opens at its own width (150 at first), the book keeps
        // the rest; the splitter would give it the trades grid's wish.
        if (down) {
            // With a width of 600 and a panel of 150 the book gets 450. Before the window is laid
            // out the splitter may be narrower than the panel; the total is then 151 and the book
            // still gets 1, not a negative size.
            const int all = std::max(FHorizontal->width(), FData.TimeSaleWidth + 1);
            FHorizontal->setSizes({all - FData.TimeSaleWidth, FData.TimeSaleWidth});
        }
        Changed();
    });
    bottomLayout->addWidget(FActiveChart);
    bottomLayout->addWidget(FTimeSale);
    bottomLayout->addStretch(1);
    layout->addWidget(bottom);

    FDrop = new TSymbolDropFilter(FTreeList, this, [this](const TSymbols& s) { AddSymbols(s); });
    FTimeSaleList->viewport()->setAcceptDrops(true);
}

TMarketBookForm* TMarketBookForm::CreateForSymbol(QWidget* owner, const TSymbol& symbol)
{
    auto* form = new TMarketBookForm(owner);
    if (MainDataModule) {
        LoadGridColorScheme(MainDataModule->stColorScheme(), "TMarketBookForm", form->FData.ColorScheme);
        LoadGridColumns(MainDataModule->stGridColumn(), "TMarketBookFormTreeList", form->FTreeList);
    }
    // Puts the scheme on the grid, whether it was loaded or is still the default one.
    form->SetColorScheme(form->FData.ColorScheme);
    form->FModified = true;
    form->ShowSymbol(symbol.DataFeed, symbol.Ident);
    return form;
}

void TMarketBookForm::ClearModel(QStandardItemModel& model)
{
    // Blanks the texts and keeps the rows. Cells that were not written yet have no item, hence the
    // check.
    for (int r = 0; r < model.rowCount(); ++r)
        for (int c = 0; c < model.columnCount(); ++c)
            if (QStandardItem* item = model.item(r, c))
                item->setText(QString());
}

void TMarketBookForm::SetCaptionText(const QString& text)
{
    const QString symbol = "(" + FData.Ident + ") " + text;
    setWindowTitle(symbol);
    FHeader->setText("Level II  - " + symbol);
}

QString TMarketBookForm::PrintedTitle() const
{
    return FHeader->text();
}

void TMarketBookForm::ShowSymbol(const std::string& dataFeed, const std::string& ident)
{
    // Wraps the symbol in a list so that it takes the same path as a dropped one.
    TSymbols list;
    TSymbol& s = list.Add();
    s.DataFeed = dataFeed;
    s.Ident = ident;
    AddSymbols(list);
}

void TMarketBookForm::AddSymbols(const TSymbols& symbols)
{
    if (symbols.Count() == 0)
        return;
    // An empty feed name means that nothing was requested yet. LoadFromStream clears the name on
    // purpose to skip this block.
    if (!FData.DataFeed.isEmpty()) {
        const std::string feed = FData.DataFeed.toStdString(), ident = FData.Ident.toStdString();
        try {
            FContainer->CancelBidAsk(feed, ident);
            FContainer->CancelTick(feed, ident);
        } catch (...) {
            // The feed may be gone; the window switches all the same.
        }
        ClearModel(*FSnapshot);
        FTrades->removeRows(0, FTrades->rowCount());
        // Trades gathered but not yet shown belong to the old symbol and must not land in the new
        // list.
        FRoundTrades.clear();
        ClearBook();
    }
    // A book given up before waits for the new one's levels.
    FLoadingPanel->setText("Loading...");
    // The window shows one symbol, so the rest of the list is ignored.
    const TSymbol& s = symbols.GetItem(0);
    // Set before the requests, because the tick handlers compare what arrives with the symbol held
    // here.
    FData.Ident = QString::fromStdString(s.Ident);
    FData.DataFeed = QString::fromStdString(s.DataFeed);
    FContainer->RequestSymbolInfo(s.DataFeed, s.Ident);
    FContainer->RequestBidAsk(s.DataFeed, s.Ident);
    FContainer->RequestTick(s.DataFeed, s.Ident);
    // The caption shows the ident alone until the symbol info brings the description.
    SetCaptionText(QString());
    FTreeList->viewport()->update();
}

void TMarketBookForm::GetSelectedSymbols(TSymbols& symbols)
{
    if (FData.Ident.isEmpty())
        return;
    TSymbol& s = symbols.Add();
    s.Ident = FData.Ident.toStdString();
    s.DataFeed = FData.DataFeed.toStdString();
}

// The symbol to be replaced is not looked at, as there is just one in the window.
void TMarketBookForm::ReplaceSymbol(const TSymbol*, const TSymbol& newSymbol)
{
    ShowSymbol(newSymbol.DataFeed, newSymbol.Ident);
}

void TMarketBookForm::ContainerReceiveBidAsk(int index, const TBidAsk& data)
{
    // A level without count, volume and price changes nothing and does not mark the book as
    // changed.
    if (!Present(data.Count) && !Present(data.Volume) && !Present(data.Price))
        return;
    if (index < 0)
        return;
    if (index >= MaxBookLevels) {
        if (!FDeepLevelJournalled && MainDataModule)
            MainDataModule->AddJournalMessage("Market Depth (" + FData.Ident.toStdString() + "): a book level at " +
                                              std::to_string(index) + " beyond the book's " +
                                              std::to_string(MaxBookLevels) + " levels was dropped");
        // Raised with the first level dropped, so that a deep book does not fill the journal.
        FDeepLevelJournalled = true;
        return;
    }
    FBookChanged = true;
    // Levels may come in any order: level 7 in a book of five rows makes it eight, and the rows
    // between stay blank until their own data comes.
    if (index >= FBook->rowCount())
        FBook->setRowCount(index + 1);
    const bool bid = data.IsBid != 0;
    if (Present(data.Volume)) {
        SetItemText(*FBook, index, bid ? colBidVolume : colAskVolume, VolumeText(data.Volume));
        std::vector<double>& side = FVolumes[bid ? 0 : 1];
        // New places are NaN, which marks a level without a volume; RecalcVolumes and BarWidth
        // skip those.
        if (side.size() <= size_t(index))
            side.resize(size_t(FBook->rowCount()), std::nan(""));
        // What the cell shows: the whole volume, none for an infinite one.
        side[size_t(index)] = std::isinf(data.Volume) ? std::nan("") : std::nearbyint(data.Volume);
    }
    // A field the feed left out keeps the text its cell had, so a level can be updated in part.
    if (Present(data.Price))
        SetItemText(*FBook, index, bid ? colBidPrice : colAskPrice, FloatToStr(data.Price));
    if (Present(data.Count))
        SetItemText(*FBook, index, bid ? colBidCount : colAskCount, VolumeText(data.Count));
}

void TMarketBookForm::UpdateBook()
{
    // Reads the mark and lowers it in one step. A round that brought no usable level returns here
    // and leaves the loading label in place.
    if (!std::exchange(FBookChanged, false))
        return;
    FLoadingPanel->hide();
    FTreeList->show();
    RecalcVolumes();
}

// Figured anew from FVolumes instead of being adjusted, since a shrinking level can lower the
// maximum. Bids of 300 and 100 against an ask of 200 give a maximum of 300 and totals of 400 and
// 200, from which BidShare makes 0.67.
void TMarketBookForm::RecalcVolumes()
{
    FMaxVolume = FBidTotal = FAskTotal = 0;
    for (int side = 0; side < 2; ++side)
        for (const double v : FVolumes[side]) {
            if (!Present(v))
                continue;
            FMaxVolume = std::max(FMaxVolume, v);
            (side == 0 ? FBidTotal : FAskTotal) += v;
        }
    FTreeList->viewport()->update();
    FRatioBar->update();
}

double TMarketBookForm::BidShare() const
{
    const double all = FBidTotal + FAskTotal;
    // NaN stands for no volume on either side; the ratio bar tests for it before painting.
    return all > 0 ? FBidTotal / all : std::nan("");
}

void TMarketBookForm::ClearBook()
{
    ClearModel(*FBook);
    if (FBook->rowCount() > KeptBookRows)
        FBook->removeRows(KeptBookRows, FBook->rowCount() - KeptBookRows);
    // The volumes must be emptied along with the cells, or the old bars would be painted on blank
    // rows.
    for (std::vector<double>& side : FVolumes)
        side.assign(size_t(FBook->rowCount()), std::nan(""));
    RecalcVolumes();
}

void TMarketBookForm::ContainerReceiveBidAskReset()
{
    // A reset empties the best bid and ask as well; the next ticks fill them again.
    ClearModel(*FBidAsk);
    ClearBook();
}

void TMarketBookForm::ShowBookTooDeep()
{
    ClearBook();
    // The loading label takes the grid's place and carries the message. Choosing another symbol
    // sets its text back, and the levels of that symbol bring the grid up again.
    FTreeList->hide();
    FLoadingPanel->setText("The market book of " + FData.Ident +
                           " came with more levels than this window can take, also when asked for again; it is no "
                           "longer asked for.");
    FLoadingPanel->show();
}

void TMarketBookForm::BookCellDraw(const QModelIndex& index, TCellStyle& style)
{
    // The book is painted on the palette's base colour, over whatever background the scheme chose
    // for the row.
    style.Background = palette().color(QPalette::Base);
    style.Alignment = Qt::AlignCenter;
    if (index.column() == colBidPrice || index.column() == colAskPrice)
        style.Text = PriceCellText(style.Text, FData.PriceScale, true);
}

// The part of one cell that the level's bar covers, in pixels. The largest volume of both sides
// fills the price, volume and count columns together. With a maximum of 1000, a level of 500 and
// widths of 70, 70 and 40 (counted as 36), the bar is 88 of 176 pixels long: the price cell is
// covered whole, the volume cell by 18, the count cell not at all. A missing volume or an unknown
// row gives 0.
double TMarketBookForm::BarWidth(int row, int column, int cellWidth) const
{
    const bool bid = column <= colBidPrice;
    const std::vector<double>& volumes = FVolumes[bid ? 0 : 1];
    if (row < 0 || size_t(row) >= volumes.size() || !Present(volumes[size_t(row)]))
        return 0;
    const double volume = volumes[size_t(row)];
    // The side's columns from the prices outwards: price, volume, count.
    const int sideColumns[2][3] = {{colBidPrice, colBidVolume, colBidCount}, {colAskPrice, colAskVolume, colAskCount}};
    const int* side = sideColumns[bid ? 0 : 1];
    std::vector<double> widths;
    // The outermost column counts for 4 pixels less, and a very narrow one for 0 instead of a
    // negative width.
    for (int i = 0; i < 3; ++i)
        widths.push_back(std::max(0, FTreeList->columnWidth(side[i]) - (i == 2 ? 4 : 0)));
    const std::vector<double> covered = CoveredWidths(std::nearbyint(FMaxVolume), std::nearbyint(volume), widths);
    for (int i = 0; i < 3; ++i)
        if (side[i] == column)
            return widths[size_t(i)] > 0 ? covered[size_t(i)] * cellWidth / widths[size_t(i)] : 0;
    return 0;
}

void TMarketBookForm::PaintBar(QPainter& painter, const QRect& rect, const QModelIndex& index)
{
    const double w = BarWidth(index.row(), index.column(), rect.width());
    if (w <= 0)
        return;
    const int width = int(std::lround(w));
    const bool bid = index.column() <= colBidPrice;
    // Both bars start at the prices in the middle: a bid grows leftwards from the cell's right
    // edge, an ask rightwards from the left edge. QRect's right is the last pixel inside, hence
    // the + 1: with right 69 and width 18 the bar covers 52 to 69.
    const QRect bar = bid ? QRect(rect.right() - width + 1, rect.bottom() - 1, width, 2)
                          : QRect(rect.left(), rect.bottom() - 1, width, 2);
    painter.fillRect(bar, bid ? Qt::green : Qt::red);
}

void TMarketBookForm::ReceiveQuote(const TTickData& data)
{
    FQuoteRound.Add(data);
    // Quotes without a last price are not trades. The trades are kept one by one beside the
    // gathered quote, as the list shows them singly.
    if (HasValue(data.Last)) {
        // Copied first because emplace_back takes references, which a packed field cannot give
        // reliably.
        const double last = data.Last, volume = data.TradeVolume; // the record is packed
        FRoundTrades.emplace_back(last, volume);
        if (FRoundTrades.size() > size_t(MaxTrades))
            FRoundTrades.pop_front();
    }
}

void TMarketBookForm::ShowTrades()
{
    if (FRoundTrades.empty())
        return;
    // The list follows the newest trade unless the user moved away; the
    // oldest rows go in one removal, so it lays out once per round.
    const bool followed = FFollower->Follows(1);
    // With 95 rows and 12 new trades the 7 oldest go. As a round holds at most MaxTrades, this
    // cannot exceed the rows there are.
    const int drop = FTrades->rowCount() + int(FRoundTrades.size()) - MaxTrades;
    if (drop > 0)
        FTrades->removeRows(0, drop);
    for (const auto& [last, volume] : FRoundTrades)
        FTrades->appendRow({new QStandardItem, new QStandardItem, new QStandardItem(FloatToStr(last)),
                            new QStandardItem(Present(volume) ? VolumeText(volume) : QString())});
    FRoundTrades.clear();
    if (followed)
        FFollower->Follow();
}

void TMarketBookForm::UpdateQuote()
{
    // Trades are shown before the quote is taken, so they appear even when Take has nothing to
    // give.
    ShowTrades();
    TTickData data;
    if (!FQuoteRound.Take(data))
        return;
    ShowQuote(*FSnapshot, data, [](double v) { return FloatToStr(v); });
    auto side = [&](double v, int column, bool volume) {
        // A value the round did not bring leaves the cell as it was. Prices are tested with
        // HasValue, sizes with Present.
        if (volume ? Present(v) : HasValue(v))
            SetItemText(*FBidAsk, 0, column, volume ? VolumeText(v) : FloatToStr(v));
    };
    side(data.Bid, baBid, false);
    side(data.BidSize, baBidSize, true);
    side(data.Ask, baAsk, false);
    side(data.AskSize, baAskSize, true);
}

void TMarketBookForm::ContainerReceiveSymbolInfo(const TSymbolInfo& info)
{
    SetCaptionText(FixedText(info.Description));
    // A scale number outside the known ones is shown unscaled instead of being cast.
    FData.PriceScale = info.PriceScale < PriceScaleCount ? TPriceScale(info.PriceScale) : psAsIs;
    FData.TimeZone = info.TimeZone;
    // The cell texts do not change with the scale, so repainting is enough.
    FTreeList->viewport()->update();
    FSnapshotList->viewport()->update();
}

// Passes a clicked level on to the trade entry. A price cell gives its price, a volume cell the
// price of its side and the volume as quantity. A click on a count sets just the symbol and a
// quantity of 1.
void TMarketBookForm::BookClicked(const QModelIndex& index)
{
    IChartMainWindow* m = ChartMainWindow();
    if (!m || !index.isValid())
        return;
    const int row = index.row();
    auto text = [&](int c) {
        const QStandardItem* item = FBook->item(row, c);
        return item ? item->text() : QString();
    };
    // Reads the model's text, not the scaled text on screen; a blank cell gives a price of 0.
    auto price = [&](int c) { return TextToFloatDef(text(c).toStdString(), '\0', 0); };
    auto quantity = [&](int c) {
        bool ok = false;
        const int q = text(c).toInt(&ok);
        // Text that is not a whole number, such as a blank cell, counts as 1.
        return ok ? q : 1;
    };
    m->SetTradeSymbol(FData.Ident.toStdString());
    // Set first so that a click outside the volume columns does not keep the quantity of an
    // earlier one.
    m->SetTradeQuantity(1);
    switch (index.column()) {
    case colBidPrice: m->SetTradeLimitPrice(price(colBidPrice)); break;
    case colAskPrice: m->SetTradeLimitPrice(price(colAskPrice)); break;
    case colBidVolume:
        m->SetTradeLimitPrice(price(colBidPrice));
        m->SetTradeQuantity(quantity(colBidVolume));
        break;
    case colAskVolume:
        m->SetTradeLimitPrice(price(colAskPrice));
        m->SetTradeQuantity(quantity(colAskVolume));
        break;
    default: break;
    }
}

void TMarketBookForm::SetActiveMarketBook(bool active)
{
    FData.ActiveMarketBook = active;
    FActiveChart->setChecked(active);
    if (!active)
        return;
    // At most one depth window of a workspace follows the quotes.
    if (IChartMainWindow* m = ChartMainWindow())
        if (TWorkspace* w = m->GetActiveWorkspace())
            for (int i = 0; i < w->GetWindowCount(); ++i)
                if (auto* other = qobject_cast<TMarketBookForm*>(w->GetWindow(i)); other && other != this) {
                    // The other window is switched off directly: flag and button together, without
                    // marking it as changed.
                    other->FData.ActiveMarketBook = false;
                    other->FActiveChart->setChecked(false);
                }
}

void TMarketBookForm::SetColorScheme(const TGridColorScheme& scheme)
{
    FData.ColorScheme.Assign(scheme);
    ApplySchemeToGrid(*FTreeList, FData.ColorScheme);
    // Raised on any call, including the one from LoadFromStream, which lowers it again at its end.
    FModified = true;
}

void TMarketBookForm::FormatSelection()
{
    if (ExecuteProperties)
        ExecuteProperties(*this);
}

void TMarketBookForm::SaveToStream(TStream& stream)
{
    // LoadFromStream reads in the same order: first the bounds, then the data object.
    WriteBoundsRect(stream, this);
    FData.Columns2.Clear();
    ReadGridParams(FTreeList, FData.Columns);
    ReadGridLayout(FSnapshotList, FData.Columns3);
    // A window never shown keeps the height it was given.
    if (const int upper = FVertical->sizes().value(0, 0); upper > 0 && FVertical->isVisible())
        FData.ChartHeight = upper;
    FData.TimeSale = FTimeSale->isChecked();
    // A hidden panel has no meaningful width, so the last known one is saved.
    if (FTimeSalePanel->isVisible())
        FData.TimeSaleWidth = FTimeSalePanel->width();
    WritePersistent(stream, &FData);
}

void TMarketBookForm::LoadFromStream(TStream& stream)
{
    const TLoading loading(*this);
    ReadBoundsRect(stream, this);
    ReadPersistent(stream, &FData);
    FData.Columns2.Clear();
    ApplyGridParams(FTreeList, FData.Columns);
    ApplyGridParams(FSnapshotList, FData.Columns3);
    // Copied before the feed name is cleared; ShowSymbol puts both back. A workspace saved without
    // a symbol stays empty.
    const std::string feed = FData.DataFeed.toStdString(), ident = FData.Ident.toStdString();
    FData.DataFeed.clear(); // nothing shown yet: nothing to cancel
    if (!ident.empty())
        ShowSymbol(feed, ident);
    SetColorScheme(FData.ColorScheme);
    FActiveChart->setChecked(FData.ActiveMarketBook);
    // A window not laid out yet may be lower than the stored pane: height 80 with a stored 120
    // gives 121, so the book gets 1 instead of a negative size.
    const int total = std::max(FVertical->height(), FData.ChartHeight + 1);
    FVertical->setSizes({FData.ChartHeight, total - FData.ChartHeight});
    FTimeSale->setChecked(FData.TimeSale); // the panel at its stored width
    // Must stay last, since restoring the scheme above marks the window as changed.
    FModified = false;
}

// Finds the first depth window that already shows the symbol, with feed and ident compared
// exactly, or null. Windows that follow the quotes are passed over, because their symbol changes
// with the next selection.
TMarketBookForm* FindMarketBookForm(const std::vector<QWidget*>& workspaceWindows, const TSymbol& symbol)
{
    for (QWidget* w : workspaceWindows)
        if (auto* f = qobject_cast<TMarketBookForm*>(w); f && !f->Data().ActiveMarketBook)
            if (f->Data().Ident.toStdString() == symbol.Ident && f->Data().DataFeed.toStdString() == symbol.DataFeed)
                return f;
    return nullptr;
}
