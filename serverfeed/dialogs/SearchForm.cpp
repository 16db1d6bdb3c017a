/*
 * Turns the user's text and filters into a TSearchRequest and shows the rows that come back.
 * Search clears the grid, shows the busy label and passes the request to OnSearch; the answer
 * arrives through SetRows, which fills the grid and hides the label. Selected symbols are read
 * back with GetSelectedSymbols, and a double click tells the listener to confirm the selection.
 * Markets come from a callback that is asked again as long as it has supplied none.
 */
#include "serverfeed/dialogs/SearchForm.h"

#include "base/VdfTypes.h"
#include "core/contract/DataFeedIntf.h"
#include "platform/DateTime.h"
#include "platform/Translator.h"

#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString Tr(const char* text)
{
    return TranslateText("TSearchForm", text);
}

// Categories 0 to 13 are offered, which stays inside the 0 to 15 that Request can put into its
// 16-bit mask.
constexpr int FirstCategories = 14; // the categories a search can filter by

// A combo box that asks for its items when it drops down.
class TMarketBox : public QComboBox {
public:
    // Runs before the list opens, so items added by it already show in this popup. May be left
    // empty.
    std::function<void()> BeforeDropDown;
    void showPopup() override
    {
        if (BeforeDropDown)
            BeforeDropDown();
        QComboBox::showPopup();
    }
};

// Written as a negated comparison so that NaN gives "n/a" too, along with zero and negative dates.
QString DateText(double date)
{
    if (!(date > 0))
        return QStringLiteral("n/a");
    return QLocale().toString(DateTimeToQDateTime(date).date(), QLocale::ShortFormat);
}

} // namespace

TSearchForm::TSearchForm(ILookupListener* listener, std::function<std::vector<std::string>()> markets, QWidget* parent)
    : QWidget(parent), FListener(listener), FMarkets(std::move(markets))
{
    setObjectName("SearchForm");
    FText = new QLineEdit;
    FText->setObjectName("edtText");
    FText->installEventFilter(this);
    FSearch = new QPushButton(Tr("Search"));
    FSearch->setObjectName("btnSearch");
    // Matches the empty text box at the start; the textChanged handler below enables the button
    // once there is text.
    FSearch->setEnabled(false);

    // Radio buttons exclude each other among siblings, so the two group boxes let the field and
    // the way of matching be chosen independently.
    auto* field = new QGroupBox(Tr("Field"));
    FByDescription = new QRadioButton(Tr("&Description"));
    FBySymbol = new QRadioButton(Tr("&Symbol"));
    FByDescription->setChecked(true);
    auto* fieldLayout = new QVBoxLayout(field);
    fieldLayout->addWidget(FByDescription);
    fieldLayout->addWidget(FBySymbol);
    auto* options = new QGroupBox(Tr("Options"));
    FStartWith = new QRadioButton(Tr("Start with"));
    FInclude = new QRadioButton(Tr("Include"));
    FInclude->setChecked(true);
    auto* optionsLayout = new QVBoxLayout(options);
    optionsLayout->addWidget(FStartWith);
    optionsLayout->addWidget(FInclude);

    auto* additional = new QGroupBox(Tr("Additional"));
    FCategory = new QComboBox;
    FCategory->setObjectName("cbxCategory");
    // Sorted by name for display, so a row's position no longer equals its category number. The
    // number travels as item data, and Request reads that instead of the index.
    std::vector<std::pair<QString, int>> categories;
    for (int c = 0; c < FirstCategories; ++c)
        categories.emplace_back(QString::fromStdString(SymbolCategoryName(c)), c);
    std::sort(categories.begin(), categories.end());
    FCategory->addItem(Tr("<All Categories>"), AllCategories);
    for (const auto& [name, number] : categories)
        FCategory->addItem(name, number);
    // Never narrower than its longest name ("Commodity Root"): a squeezed
    // dialog cuts the box's text otherwise.
    FCategory->setMinimumWidth(FCategory->sizeHint().width());
    auto* marketBox = new TMarketBox;
    marketBox->BeforeDropDown = [this] {
        // A count of 1 means that only "<All Markets>" is present, so the first fill below brought
        // nothing and is tried again. Without this test each drop-down would append the markets
        // once more.
        if (FMarket->count() == 1)
            FillMarkets();
    };
    FMarket = marketBox;
    FMarket->setObjectName("cbxMarket");
    FMarket->addItem(Tr("<All Markets>"));
    FillMarkets();
    auto* additionalLayout = new QGridLayout(additional);
    additionalLayout->addWidget(new QLabel(Tr("Category:")), 0, 0);
    additionalLayout->addWidget(FCategory, 0, 1);
    additionalLayout->addWidget(new QLabel(Tr("Market:")), 1, 0);
    additionalLayout->addWidget(FMarket, 1, 1);

    FBusy = new QLabel(Tr("Searching..."));
    FBusy->setObjectName("Animate1");
    FBusy->setVisible(false);
    FGrid = new QTreeWidget;
    FGrid->setObjectName("SearchGrid");
    FGrid->setRootIsDecorated(false);
    FGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->setHeaderLabels(
        {Tr("Description"), Tr("First date"), Tr("LastDate"), Tr("Symbol"), Tr("Category"), Tr("Market")});
    FGrid->header()->setSectionsMovable(true);
    FGrid->setSortingEnabled(true);
    FGrid->sortByColumn(colSymbol, Qt::AscendingOrder);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(Tr("Search For:")));
    top->addWidget(FText, 1);
    top->addWidget(FSearch);
    auto* filters = new QHBoxLayout;
    filters->addWidget(field);
    filters->addWidget(options);
    filters->addWidget(additional, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(filters);
    layout->addWidget(FBusy);
    layout->addWidget(FGrid, 1);

    connect(FText, &QLineEdit::textChanged, this,
            [this](const QString& text) { FSearch->setEnabled(!text.isEmpty()); });
    connect(FSearch, &QPushButton::clicked, this, &TSearchForm::Search);
    connect(FGrid, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (FListener)
            FListener->ConfirmSelection();
    });
}

// Each line is split at its first '=': "X1=Main" is shown as "X1 (Main)" with "X1" as item data. A
// line without '=' is taken whole as the id, with empty brackets behind it. Items are appended and
// nothing is cleared.
void TSearchForm::FillMarkets()
{
    if (!FMarkets)
        return;
    for (const std::string& line : FMarkets()) {
        const size_t eq = line.find('=');
        const std::string id = line.substr(0, eq);
        const std::string description = eq == std::string::npos ? std::string() : line.substr(eq + 1);
        FMarket->addItem(QString::fromStdString(id + " (" + description + ")"), QString::fromStdString(id));
    }
}

// Options is a set of bits: 2 for symbol or 4 for description, plus 1 for "Start with", 0x80 with
// a market and 0x10 with a category. Symbol, "Start with", a chosen market and category 3 give 2 +
// 1 + 0x80 + 0x10 = 0x93 and the mask 1 << 3 = 8. The pattern is cut to 14 characters and the
// market id to 9.
TSearchRequest TSearchForm::Request() const
{
    TSearchRequest r;
    r.Pattern = FText->text().left(14).toStdString();
    r.Options = FBySymbol->isChecked() ? 2 : 4;
    if (FStartWith->isChecked())
        r.Options |= 1;
    // Index 0 is "<All Markets>", which has no id behind it and sets no market bit.
    if (FMarket->currentIndex() > 0) {
        r.Options |= 0x80;
        r.Exchange = FMarket->currentData().toString().left(9).toStdString();
    }
    const int category = FCategory->currentData().toInt();
    // Numbers outside 0 to 15 add no category filter; the range also keeps the shifted bit inside
    // the 16-bit mask.
    if (category >= 0 && category < 16) {
        r.Options |= 0x10;
        r.CategoryMask = static_cast<uint16_t>(1u << category);
    }
    return r;
}

void TSearchForm::Search()
{
    if (FText->text().isEmpty())
        return;
    FGrid->clear();
    // Shown before OnSearch is called, so a handler that answers at once through SetRows still
    // leaves the label hidden.
    FBusy->setVisible(true);
    if (OnSearch)
        OnSearch(Request());
}

// No separate flag is kept: the answer is read from the label that Search shows and SetRows hides.
bool TSearchForm::Searching() const
{
    return FBusy->isVisible();
}

void TSearchForm::SetRows(const std::vector<TSearchRow>& rows)
{
    // With sorting on, the grid could move an item as soon as its sort column is set, once for
    // every row. Switching it back on at the end sorts the finished rows once, by the column the
    // header currently marks.
    FGrid->setSortingEnabled(false);
    FGrid->clear();
    for (const TSearchRow& row : rows) {
        // Constructing the item with the grid as parent adds it and hands over ownership; clear
        // deletes it.
        auto* item = new QTreeWidgetItem(FGrid);
        item->setText(colDescription, QString::fromStdString(row.Description));
        item->setText(colFirstDate, DateText(row.FirstDate));
        item->setText(colLastDate, DateText(row.LastDate));
        item->setText(colSymbol, QString::fromStdString(row.Symbol));
        item->setText(colCategory, QString::fromStdString(SymbolCategoryName(row.Category)));
        item->setText(colMarket, QString::fromStdString(row.Market));
    }
    FGrid->setSortingEnabled(true);
    FBusy->setVisible(false);
}

// Appends to list without clearing it. selectedRows yields one index per selected row, in the
// symbol column, and the column number is logical, so it still fits after the user has dragged the
// headers around.
void TSearchForm::GetSelectedSymbols(std::vector<std::string>& list) const
{
    for (const QModelIndex& index : FGrid->selectionModel()->selectedRows(colSymbol))
        list.push_back(index.data().toString().toStdString());
}

bool TSearchForm::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in the text box searches and moves on to the grid.
    if (watched == FText && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The search waits for the release, but the press is swallowed as well, so Enter does
            // not travel on to a surrounding dialog and trigger its default button. With an empty
            // text the Search button is disabled and click does nothing, though the focus still
            // moves to the grid.
            if (event->type() == QEvent::KeyRelease) {
                FSearch->click();
                FGrid->setFocus();
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
