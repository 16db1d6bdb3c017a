/*
 * Builds two dialogs: one that opens or closes a portfolio position, and a small one that takes a
 * date and a cash amount. In the position dialog Prepare fills the symbol list on the first show;
 * a choice from the list, the lookup or typed text then ends in SelectSymbol. That method asks the
 * data container for ticks and sets which buttons and quantities the current position permits, and
 * the first usable tick fills in the price. Confirm checks quantity and cash against the owner
 * form's portfolio and closes with a result code; the portfolio itself is only read here.
 */
#include "marketui/PortfolioDialogs.h"

#include "base/controls/QvSpinEdit.h"
#include "core/host/DataFeedContainer.h"
#include "core/MainDataModule.h"
#include "marketui/MarketKit.h"
#include "marketui/PortfolioForm.h"
#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/ExceptionHandler.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Doubles as the mark for "no maximum": the quantity box compares its Max() with it exactly, which
// works because a double holds this whole number without rounding.
constexpr double NoLimit = 2147483647;
const char* const SNoCash = "You have not so muck cash";

TQvSpinEdit* Spin(QWidget* parent, const char* name, const QString& format, double value)
{
    auto* s = new TQvSpinEdit(parent);
    s->setObjectName(name);
    s->SetFormat(format);
    s->SetValue(value);
    return s;
}

QDateEdit* DatePicker(QWidget* parent, const char* name)
{
    auto* d = new QDateEdit(QDate::currentDate(), parent);
    d->setObjectName(name);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    return d;
}

// Falls back to the ident when there is no data module, the lookup fails or the text is empty.
// ChooseNew relies on this: a result equal to the ident means the description is still unknown.
QString Description(const QString& ident, const QString& dataFeed)
{
    std::string text;
    if (MainDataModule &&
        MainDataModule->GetSymbolDescription(QStringToCodePage(ident), QStringToCodePage(dataFeed), text) &&
        !text.empty())
        return CodePageToQString(text);
    return ident;
}

} // namespace

// Hook that shows a symbol picker; false or an empty list means nothing was chosen. The
// constructor enables the lookup button only if the hook is set by then, so it must be assigned
// before the dialog is created.
std::function<bool(QWidget* owner, TSymbols& symbols)> TPortfolioItem2Form::LookupSymbols;
// Hook that turns typed text, passed in upper case, into a symbol. When it is unset or returns
// false, the typed text is refused with a message.
std::function<bool(const QString& ident, TSymbol& symbol)> TPortfolioItem2Form::TypedSymbol;

TPortfolioItem2Form::TPortfolioItem2Form(TPortfolioForm* owner, bool closeMode)
    : QDialog(owner), FOwner(owner), FContainer(new TDataFeedContainer(this)), FCloseMode(closeMode)
{
    setObjectName("PortfolioItem2Form");
    setWindowTitle(closeMode ? "Close Position" : "Open Position");
    resize(352, 200);
    auto* layout = new QVBoxLayout(this);

    auto* symbolBox = new QGroupBox("Symbol", this);
    symbolBox->setObjectName("GroupBox3");
    auto* sl = new QHBoxLayout(symbolBox);
    sl->addWidget(new QLabel("Symbol:", symbolBox));
    FSymbol = new QComboBox(symbolBox);
    FSymbol->setObjectName("cbxSymbol");
    if (!closeMode) {
        // A symbol may be typed as well as looked up: the box takes it when
        // the typing ends (Tab, Enter, a click elsewhere).
        FSymbol->setEditable(true);
        // By default Enter would add the raw text as an entry without the ident and feed pair that
        // the other entries carry; TakeTypedSymbol adds the entries instead.
        FSymbol->setInsertPolicy(QComboBox::NoInsert);
        // The built-in completer would finish a short ident inline into an existing entry, so a
        // different symbol could be taken than the one typed.
        FSymbol->setCompleter(nullptr);
        // The box has the focus and hands keys to its line edit itself, so
        // Enter is watched on both.
        FSymbol->installEventFilter(this);
        FSymbol->lineEdit()->installEventFilter(this);
        connect(FSymbol->lineEdit(), &QLineEdit::editingFinished, this, [this] { TakeTypedSymbol(); });
    }
    sl->addWidget(FSymbol, 1);
    FLookup = new QPushButton("...", symbolBox);
    FLookup->setObjectName("btnLookup");
    FLookup->setFixedWidth(24);
    // A speed button: it takes no focus, so Enter never means the lookup.
    FLookup->setFocusPolicy(Qt::NoFocus);
    FLookup->setAutoDefault(false);
    FLookup->setEnabled(!closeMode && bool(LookupSymbols));
    sl->addWidget(FLookup);
    layout->addWidget(symbolBox);

    auto* row = new QHBoxLayout;
    auto* common = new QGroupBox("Common", this);
    common->setObjectName("GroupBox1");
    auto* cg = new QGridLayout(common);
    FQuantity = Spin(common, "speQuantity", "#,0' %s'", 1);
    FQuantity->SetMin(0);
    FQuantity->SetMax(NoLimit);
    // With a real maximum the box shows "value of maximum"; without one the text made from the
    // format stands.
    FQuantity->OnGetText = [this](TQvSpinEdit*, double value, const QString&, QString& text) {
        if (FQuantity->Max() != NoLimit)
            text = QuantityText(value);
    };
    FPrice = Spin(common, "spePrice", "#,0.00####' %s'", 1);
    FExecuted = DatePicker(common, "dtpExecuted");
    cg->addWidget(new QLabel("Quantity:", common), 0, 0);
    cg->addWidget(FQuantity, 0, 1);
    cg->addWidget(new QLabel("Price:", common), 1, 0);
    cg->addWidget(FPrice, 1, 1);
    cg->addWidget(new QLabel("Date:", common), 2, 0);
    cg->addWidget(FExecuted, 2, 1);
    row->addWidget(common, 3);
    auto* commission = new QGroupBox("Commission", this);
    commission->setObjectName("GroupBox2");
    auto* mg = new QGridLayout(commission);
    FCommissionType = new QComboBox(commission);
    FCommissionType->setObjectName("cbxCommissionType");
    // The order matters: index 1 is tested as the percentage both in GetCommission and where the
    // unit name is set.
    FCommissionType->addItems({"Fixed", "Percents"});
    FCommission = Spin(commission, "speCommission", "#,0.00' %s'", 0);
    FCommission->SetMin(0);
    mg->addWidget(new QLabel("Type:", commission), 0, 0);
    mg->addWidget(FCommissionType, 0, 1);
    mg->addWidget(new QLabel("Value:", commission), 1, 0);
    mg->addWidget(FCommission, 1, 1);
    mg->setRowStretch(2, 1);
    row->addWidget(commission, 2);
    layout->addLayout(row);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    FBuy = new QPushButton("Buy", this);
    FBuy->setObjectName("Button1");
    // Both confirm buttons stay disabled until SelectSymbol has run, so neither a click nor Enter
    // can confirm without a symbol.
    FBuy->setEnabled(false);
    FShort = new QPushButton(closeMode ? "OK" : "Short", this);
    FShort->setObjectName("Button3");
    FShort->setEnabled(false);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("Button2");
    buttons->addWidget(FBuy);
    buttons->addWidget(FShort);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    FBuy->setVisible(!closeMode);
    UpdateDefaultButton();

    connect(FBuy, &QPushButton::clicked, this, [this] { Confirm(QDialog::Accepted); });
    // The result code tells the caller which button was used: Accepted for "Buy", mrYes for
    // "Short" and also for "OK" when closing.
    connect(FShort, &QPushButton::clicked, this, [this] { Confirm(mrYes); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(FLookup, &QPushButton::clicked, this, &TPortfolioItem2Form::Lookup);
    // A price the user types stands: neither a tick arriving later nor a
    // symbol chosen afterwards sets it.
    connect(FPrice->InnerEdit(), &QLineEdit::textEdited, this, [this] { FPriceTyped = true; });
    connect(FCommissionType, &QComboBox::currentIndexChanged, this,
            [this](int index) { FCommission->SetUnitName(index == 1 ? "%" : ""); });
    connect(FSymbol, &QComboBox::currentIndexChanged, this, [this](int index) {
        // While FLookingUp is set the code itself is changing the list and calls SelectSymbol on
        // its own where needed; reacting here too would choose the symbol twice. A negative index
        // means the list was cleared or nothing is chosen.
        if (FLookingUp || index < 0)
            return;
        const QStringList symbol = FSymbol->itemData(index).toStringList();
        if (symbol.size() == 2)
            SelectSymbol(symbol[0], symbol[1]);
    });
    FContainer->OnReceiveTick = [this](TDataFeedContainer*, const std::string&, const std::string& ident, bool,
                                       const TTickData& data) { ContainerReceiveTick(ident, data); };
    FContainer->OnReceiveSymbolInfo = [this](TDataFeedContainer*, const std::string&, const std::string& ident,
                                             const TSymbolInfo& info) { ContainerReceiveSymbolInfo(ident, info); };
}

TPortfolioItem2Form::~TPortfolioItem2Form()
{
    // As a child object the container would otherwise be deleted by the QObject base, after the
    // form's own members are gone, while its callbacks still point to this form.
    delete FContainer;
}

void TPortfolioItem2Form::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog can be shown more than once; preparing again would throw away what the user has
    // entered.
    if (FPrepared)
        return;
    Prepare();
    // With a symbol chosen the quantity comes next; without one, the symbol.
    if (FIdent.isEmpty())
        FSymbol->setFocus();
    else
        FQuantity->InnerEdit()->setFocus();
}

// Reads the enabled state of "Buy", so it has to be called after the buttons were enabled or
// disabled, as SelectSymbol does.
void TPortfolioItem2Form::UpdateDefaultButton()
{
    // Enter confirms: "Buy" where it is offered, else "Short" ("OK" when
    // closing).
    QPushButton* confirm = !FCloseMode && FBuy->isEnabled() ? FBuy : FShort;
    (confirm == FBuy ? FShort : FBuy)->setDefault(false);
    confirm->setDefault(true);
}

void TPortfolioItem2Form::Prepare()
{
    FPrepared = true;
    FLookingUp = true; // the list is filled without choosing
    FSymbol->clear();
    for (const TPosition& p : FOwner->Data().Portfolio.Positions())
        FSymbol->addItem(Description(p.Ident, p.DataFeed), QStringList{p.Ident, p.DataFeed});
    // Adding the first entry to an empty box makes it current. Without this reset the box would
    // show a symbol that SelectSymbol never received.
    FSymbol->setCurrentIndex(-1);
    FLookingUp = false;
    TSymbols selected;
    FOwner->GetSelectedSymbols(selected);
    if (selected.Count() == 0)
        return;
    const QString ident = CodePageToQString(selected.GetItem(0).Ident);
    const QString feed = CodePageToQString(selected.GetItem(0).DataFeed);
    // The pair of ident and feed is compared, so the same ident from two feeds counts as two
    // symbols.
    const int at = FSymbol->findData(QStringList{ident, feed});
    // Blocks the index handler, since SelectSymbol is called once below for both branches.
    FLookingUp = true;
    if (at >= 0)
        FSymbol->setCurrentIndex(at);
    else {
        FSymbol->addItem(Description(ident, feed), QStringList{ident, feed});
        FSymbol->setCurrentIndex(FSymbol->count() - 1);
    }
    FLookingUp = false;
    SelectSymbol(ident, feed);
}

void TPortfolioItem2Form::SelectSymbol(const QString& ident, const QString& dataFeed)
{
    // Ends the tick request of the symbol chosen before; on the first choice FIdent is empty and
    // there is nothing to cancel.
    if (!FIdent.isEmpty())
        FContainer->CancelTick(QStringToCodePage(FDataFeed), QStringToCodePage(FIdent));
    FIdent = ident;
    FDataFeed = dataFeed;
    FPriceFromTick = false;
    FContainer->RequestTick(QStringToCodePage(dataFeed), QStringToCodePage(ident));
    // Drops the limit set for a symbol chosen earlier, which would otherwise carry over to one
    // that cannot be closed.
    FQuantity->SetMax(NoLimit);
    const TPortfolio& portfolio = FOwner->Data().Portfolio;
    const TPosition* p = portfolio.Positions().Find(ident, dataFeed);
    // Closing sells a long position and covers a short one. The amount reported by CanTransact
    // becomes both the maximum and the proposed quantity: with 100 the box reads "100 of 100".
    // Without a position "OK" stays disabled.
    if (FCloseMode) {
        double amount = 0;
        const bool open = p && portfolio.CanTransact(ident, dataFeed, amount,
                                                     p->Short ? TTransaction::tkCover : TTransaction::tkSell);
        FShort->setEnabled(open);
        if (open) {
            FQuantity->SetMax(amount);
            FQuantity->SetValue(amount);
        }
    } else {
        // A position can only be extended in its own direction: a long one leaves just "Buy", a
        // short one just "Short", and no position leaves both.
        FBuy->setEnabled(!p || !p->Short);
        FShort->setEnabled(!p || p->Short);
    }
    UpdateDefaultButton();
    // The text depends on the maximum as well as on the value, so it is rebuilt once both are
    // final.
    FQuantity->UpdateText();
}

double TPortfolioItem2Form::GetCommission() const
{
    if (FCommissionType->currentIndex() == 1)
        return FQuantity->IntValue() * FPrice->Value() * FCommission->Value() / 100;
    return FCommission->Value();
}

QString TPortfolioItem2Form::QuantityText(double value) const
{
    return QString("%1 of %2").arg(qint64(value)).arg(qint64(FQuantity->Max()));
}

void TPortfolioItem2Form::ContainerReceiveTick(const std::string& ident, const TTickData& data)
{
    // Takes one price per chosen symbol, from the first tick that has a last price. The ident is
    // compared because a tick of the symbol chosen before may still arrive.
    if (FPriceFromTick || FPriceTyped || CodePageToQString(ident) != FIdent || !HasValue(data.Last))
        return;
    FPriceFromTick = true;
    FPrice->SetValue(data.Last);
    FContainer->CancelTick(QStringToCodePage(FDataFeed), ident);
}

void TPortfolioItem2Form::ContainerReceiveSymbolInfo(const std::string& ident, const TSymbolInfo& info)
{
    const QString id = CodePageToQString(ident);
    const QString description = FixedText(info.Description);
    const int at = FSymbol->currentIndex();
    // Replaces the text only while the current entry still shows its bare ident. An answer for a
    // symbol no longer current, or one without a description, changes nothing.
    if (at >= 0 && !description.isEmpty() && FSymbol->itemText(at) == id &&
        FSymbol->itemData(at).toStringList().value(0) == id)
        FSymbol->setItemText(at, description);
}

void TPortfolioItem2Form::Lookup()
{
    if (!LookupSymbols)
        return;
    TSymbols symbols;
    if (!LookupSymbols(this, symbols) || symbols.Count() == 0)
        return;
    // Only the first symbol is used, even if the picker returns several.
    ChooseNew(symbols.GetItem(0));
}

// Returns true only when another symbol was chosen; empty, unchanged or refused text gives false.
// The event filter uses this to decide whether Enter is used up. It also runs whenever editing
// ends, so unchanged text must have no effect.
bool TPortfolioItem2Form::TakeTypedSymbol()
{
    if (FCloseMode || FLookingUp)
        return false;
    const QString typed = FSymbol->currentText().trimmed();
    const int current = FSymbol->currentIndex();
    if (typed.isEmpty() || (current >= 0 && typed == FSymbol->itemText(current)))
        return false;
    // Either the shown text or the ident may match, ignoring case: "msft" finds an entry shown as
    // "Microsoft" whose ident is "MSFT". The first match wins.
    for (int i = 0; i < FSymbol->count(); ++i)
        if (FSymbol->itemText(i).compare(typed, Qt::CaseInsensitive) == 0 ||
            FSymbol->itemData(i).toStringList().value(0).compare(typed, Qt::CaseInsensitive) == 0) {
            // The current symbol was typed in another form, so only its shown text is restored and
            // its price and quantity stay as they are.
            if (i == current)
                FSymbol->setEditText(FSymbol->itemText(i));
            else
                FSymbol->setCurrentIndex(i); // chooses its symbol
            return i != current;
        }
    TSymbol symbol;
    if (!TypedSymbol || !TypedSymbol(typed.toUpper(), symbol)) {
        HandleException(std::make_exception_ptr(
            Exception("The symbol " + QStringToCodePage(typed) + " cannot be taken: there is no data feed to ask")));
        return false;
    }
    ChooseNew(symbol);
    return true;
}

bool TPortfolioItem2Form::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in the symbol box takes what was typed and goes on to the
    // quantity; only an Enter after that confirms.
    if ((watched == FSymbol || watched == FSymbol->lineEdit()) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // When no new symbol was taken the key goes on to the normal handling, where Enter presses
        // the default button.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && TakeTypedSymbol()) {
            FQuantity->InnerEdit()->setFocus();
            FQuantity->InnerEdit()->selectAll();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TPortfolioItem2Form::ChooseNew(const TSymbol& s)
{
    const QString ident = CodePageToQString(s.Ident), feed = CodePageToQString(s.DataFeed);
    const QString text = Description(ident, feed);
    // The entry is made current with the handler blocked, and SelectSymbol is called at the end
    // instead.
    FLookingUp = true;
    FSymbol->addItem(text, QStringList{ident, feed});
    FSymbol->setCurrentIndex(FSymbol->count() - 1);
    FLookingUp = false;
    // No description is known yet, so it is requested; ContainerReceiveSymbolInfo puts it into the
    // entry when it arrives.
    if (text == ident)
        FContainer->RequestSymbolInfo(s.DataFeed, s.Ident);
    SelectSymbol(ident, feed);
}

// Each refusal reports a message and returns without closing, so the entries stay for correction.
void TPortfolioItem2Form::Confirm(int result)
{
    // Enter in a number box confirms what it shows, as leaving the box does.
    for (TQvSpinEdit* edit : {FQuantity, FPrice, FCommission})
        if (focusWidget() == edit->InnerEdit())
            edit->ApplyText();
    // A sale brings cash; buying, short selling and covering must be covered.
    bool needsCash = true;
    // Only closing a long position is exempt from the cash check; a short one, or a position that
    // is not found, keeps it.
    if (FCloseMode)
        if (const TPosition* p = FOwner->Data().Portfolio.Positions().Find(FIdent, FDataFeed); p && !p->Short)
            needsCash = false;
    if (!FCloseMode && FQuantity->IntValue() <= 0) {
        HandleException(std::make_exception_ptr(Exception(SNoUnits)));
        return;
    }
    // 100 units at 25.5 with a commission of 51 cost 2601: cash of 2600 is refused, while exactly
    // 2601 is enough.
    const double cost = GetCommission() + FQuantity->IntValue() * FPrice->Value();
    if (needsCash && cost > FOwner->Data().Portfolio.Cash()) {
        HandleException(std::make_exception_ptr(Exception(SNoCash)));
        return;
    }
    done(result);
}

// Collects input only: "OK" accepts without further checks, and the amount is kept between 0 and
// 1000000000 by the box. It carries no sign, so the dialog does not say whether cash comes in or
// goes out.
TCashTransactionForm::TCashTransactionForm(QWidget* owner) : QDialog(owner)
{
    setObjectName("CashTransactionForm");
    resize(176, 120);
    auto* layout = new QVBoxLayout(this);
    auto* params = new QGroupBox("Params", this);
    auto* g = new QGridLayout(params);
    FDate = DatePicker(params, "DateTimePicker1");
    FValue = Spin(params, "QvSpinEdit1", "#,0.00' %s'", 0);
    FValue->SetMin(0);
    FValue->SetMax(1000000000);
    g->addWidget(new QLabel("Date:", params), 0, 0);
    g->addWidget(FDate, 0, 1);
    g->addWidget(new QLabel("Value:", params), 1, 0);
    g->addWidget(FValue, 1, 1);
    layout->addWidget(params);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("btnOk");
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("btnCancel");
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}
