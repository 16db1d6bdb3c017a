/*
 * Lets the user pick one market from the list the online feed sends. The constructor builds the
 * grid, installs the container handler and asks for the markets. The answer comes in through
 * ContainerReceiveMarkets, which refills the rows and focuses the row of the market already held
 * in FMarket. OK and a double click both go through SetMarketFromFocus, which copies the focused
 * row back into FMarket for the caller to read after Execute.
 */
#include "marketui/GainLosePropForm.h"

#include "core/host/DataFeedContainer.h"
#include "marketui/NewsKit.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

TGainLosePropForm::TGainLosePropForm(QWidget* owner)
    : QDialog(owner), FRows(new QStandardItemModel(0, 2, this)), FContainer(new TDataFeedContainer(this))
{
    setObjectName("GainLosePropForm");
    setWindowTitle("Leaders Properties");
    resize(342, 366);
    auto* layout = new QVBoxLayout(this);
    auto* pages = new QTabWidget(this);
    auto* general = new QWidget(pages);
    general->setObjectName("tsGeneral");
    pages->addTab(general, "General");
    layout->addWidget(pages, 1);
    auto* page = new QVBoxLayout(general);
    page->addWidget(new QLabel("Markets:", general));
    FRows->setHorizontalHeaderLabels({"Ident", "Description"});
    grdMarkets = new QTreeView(general);
    grdMarkets->setObjectName("grdMarkets");
    grdMarkets->setModel(FRows);
    grdMarkets->setRootIsDecorated(false);
    grdMarkets->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdMarkets->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdMarkets->setSortingEnabled(true);
    grdMarkets->sortByColumn(0, Qt::AscendingOrder);
    grdMarkets->setColumnWidth(0, 54);
    grdMarkets->setColumnWidth(1, 243);
    page->addWidget(grdMarkets, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName("btnOk");
    // Nothing is focused until the markets arrive, so OK starts disabled and follows the grid's
    // current row.
    ok->setEnabled(false);
    connect(grdMarkets->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, ok] { ok->setEnabled(grdMarkets->currentIndex().isValid()); });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (SetMarketFromFocus())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(grdMarkets, &QTreeView::doubleClicked, this, [this] {
        if (SetMarketFromFocus())
            accept();
    });
    // The handler is set before the request goes out, so an early answer finds it in place.
    FContainer->OnReceiveMarkets = [this](TDataFeedContainer*, const std::string&, const std::string& text) {
        ContainerReceiveMarkets(text);
    };
    FContainer->RequestMarkets(OnlineFeedName());
}

TGainLosePropForm::~TGainLosePropForm()
{
    // Deleted here although the dialog is its parent: Qt would delete it only in the base
    // destructor, when the members its handler uses are gone.
    delete FContainer;
}

void TGainLosePropForm::ContainerReceiveMarkets(const std::string& text)
{
    FRows->removeRows(0, FRows->rowCount());
    for (const QString& raw : QString::fromLatin1(text).split('\n', Qt::SkipEmptyParts)) {
        const QString line = raw.trimmed();
        const int eq = line.indexOf('=');
        // Drops lines without "=" and lines with an empty code. The first "=" divides, so
        // "AB=One=Two" gives code "AB" and name "One=Two".
        if (eq <= 0)
            continue;
        FRows->appendRow({new QStandardItem(line.left(eq)), new QStandardItem(line.mid(eq + 1))});
    }
    // Focusing the row also enables OK through currentChanged. SetMarket has to be called before
    // the answer arrives to have an effect on the focus.
    const QString current = QString::fromLatin1(FMarket.GetCode());
    for (int r = 0; r < FRows->rowCount(); ++r)
        if (FRows->item(r, 0)->text().compare(current, Qt::CaseInsensitive) == 0)
            grdMarkets->setCurrentIndex(FRows->index(r, 0));
}

bool TGainLosePropForm::SetMarketFromFocus()
{
    const QModelIndex at = grdMarkets->currentIndex();
    if (!at.isValid())
        return false;
    FMarket.Set(FRows->item(at.row(), 0)->text().toLatin1().toStdString(),
                FRows->item(at.row(), 1)->text().toLatin1().toStdString());
    return true;
}

bool TGainLosePropForm::Execute()
{
    grdMarkets->setFocus();
    return exec() == QDialog::Accepted && FMarket.CodeLength > 0;
}
