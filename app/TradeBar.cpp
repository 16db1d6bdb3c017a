/*
 * Builds the order entry with its four order buttons beside a positions view, and turns a complete
 * entry into a TTradeOrder handed to TradeOrders. Changes to an entry field lead to UpdateButtons,
 * which enables the order buttons or puts the reason in their tooltips. A listener on
 * TradeAccounts keeps two account boxes in step; both store the account ID as item data, and the
 * GUID is looked up when needed. The lock lives in the check state of btnLockTradeBar: it disables
 * the controls and makes the symbol, quantity and limit price setters do nothing, while a click on
 * a position still fills the order.
 */
#include "app/TradeBar.h"

#include "base/controls/QvSpinEdit.h"
#include "core/trading/TradeCollections.h"
#include "core/trading/TradeOrders.h"
#include "marketui/TradePositionsFrame.h"
#include "platform/DateTime.h"

#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStringList>
#include <QToolButton>
#include <QWidgetAction>
#include <cstring>

namespace {

// The text of a fixed character field, up to its first zero.
template <size_t N> QString FieldText(const char (&field)[N])
{
    return QString::fromLatin1(field, int(strnlen(field, N)));
}

template <size_t N> void SetField(char (&field)[N], const QString& text)
{
    // At most N - 1 bytes are copied over a zeroed field, so a terminating zero remains: with N =
    // 8 a ten-letter text keeps its first seven letters.
    std::memset(field, 0, N);
    const QByteArray bytes = text.toLatin1().left(int(N) - 1);
    std::memcpy(field, bytes.constData(), size_t(bytes.size()));
}

int IndexOfId(const QComboBox* box, int id)
{
    return box->findData(id);
}

const char* const NoBackEnd = "No trading back end is attached";

} // namespace

TTradeBar::TTradeBar(QWidget* parent)
    : QWidget(parent), lblTradeOrderInfo(new QLabel("Order Information", this)), pnlOrderControls(new QWidget(this)),
      edtTradeOrderSymbol(new QComboBox(pnlOrderControls)), edtTradeOrderQuantity(new TQvSpinEdit(pnlOrderControls)),
      edtTradeOrderLimitPrice(new TQvSpinEdit(pnlOrderControls)),
      edtTradeOrderStopPrice(new TQvSpinEdit(pnlOrderControls)),
      cmbTradeOrderPriceType(new QComboBox(pnlOrderControls)),
      cmbTradeOrderDurationType(new QComboBox(pnlOrderControls)), cmbTradeOrderAccount(new QComboBox(pnlOrderControls)),
      btnLockTradeBar(new QToolButton(pnlOrderControls)), TradePositionsFrame(new TTradePositionsFrame(this)),
      pmnOpenPositionsFrame(new QMenu(this)), cmbOpenPositionsFrameAccount(new QComboBox),
      FAccounts(std::make_unique<TTradeAccountsListener>())
{
    setObjectName("pnlTrade");
    lblTradeOrderInfo->setObjectName("lblTradeOrderInfo");
    // A label does not paint its background by default; without this the colours SetLocked gives
    // it would not show.
    lblTradeOrderInfo->setAutoFillBackground(true);
    pnlOrderControls->setObjectName("pnlOrderControls");
    edtTradeOrderSymbol->setObjectName("edtTradeOrderSymbol");
    edtTradeOrderSymbol->setEditable(true);
    edtTradeOrderSymbol->setMinimumWidth(80);
    const struct {
        TQvSpinEdit* Edit;
        const char* Name;
        const char* Format;
    } spins[] = {{edtTradeOrderQuantity, "edtTradeOrderQuantity", "#,0"},
                 {edtTradeOrderLimitPrice, "edtTradeOrderLimitPrice", "#,0.00##"},
                 {edtTradeOrderStopPrice, "edtTradeOrderStopPrice", "#,0.00"}};
    for (const auto& s : spins) {
        s.Edit->setObjectName(s.Name);
        s.Edit->SetFormat(s.Format);
        s.Edit->SetIncrement(1);
        s.Edit->SetMin(0);
        s.Edit->SetMax(1000000000);
        s.Edit->SetValue(0);
        s.Edit->setMinimumWidth(80);
        // Connected last, so a signal raised by the setup above cannot reach UpdateButtons before
        // the order buttons exist.
        connect(s.Edit, &TQvSpinEdit::OnChanged, this, &TTradeBar::UpdateButtons);
    }
    // The order vocabulary of the trading model.
    cmbTradeOrderPriceType->setObjectName("cmbTradeOrderPriceType");
    // PlaceOrder stores the selected index as the order type, so the items must stay in the order
    // of OrderTypeNames; sorting or filtering them would send another type. The durations below
    // follow the same rule.
    for (const char* name : OrderTypeNames)
        cmbTradeOrderPriceType->addItem(name);
    cmbTradeOrderDurationType->setObjectName("cmbTradeOrderDurationType");
    for (const char* name : OrderDurationNames)
        cmbTradeOrderDurationType->addItem(name);
    for (QComboBox* box : {cmbTradeOrderPriceType, cmbTradeOrderDurationType, cmbTradeOrderAccount}) {
        box->setMaxVisibleItems(20);
        // A box that is not editable selects its first item when it is filled; clearing that makes
        // the user choose a type and a duration.
        box->setCurrentIndex(-1);
        connect(box, qOverload<int>(&QComboBox::currentIndexChanged), this, &TTradeBar::UpdateButtons);
    }
    cmbTradeOrderAccount->setObjectName("cmbTradeOrderAccount");
    cmbTradeOrderAccount->setMinimumWidth(100);
    connect(cmbTradeOrderAccount, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this] { TradePositionsFrame->SetAccount(GetSelectedTradeAccount()); });
    connect(edtTradeOrderSymbol, &QComboBox::editTextChanged, this, &TTradeBar::UpdateButtons);

    auto* grid = new QGridLayout(pnlOrderControls);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    const struct {
        const char* Caption;
        QWidget* Control;
        int Row, Column;
    } fields[] = {{"Symbol", edtTradeOrderSymbol, 0, 0},          {"Quantity", edtTradeOrderQuantity, 0, 2},
                  {"Limit Price", edtTradeOrderLimitPrice, 0, 4}, {"Price Type", cmbTradeOrderPriceType, 1, 0},
                  {"Duration", cmbTradeOrderDurationType, 1, 2},  {"Stop Price", edtTradeOrderStopPrice, 1, 4},
                  {"Account", cmbTradeOrderAccount, 2, 0}};
    for (const auto& f : fields) {
        grid->addWidget(new QLabel(f.Caption, pnlOrderControls), f.Row, f.Column);
        grid->addWidget(f.Control, f.Row, f.Column + 1);
    }
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    // Side is the value stored in the order and the index into FOrderButtons, not the place in the
    // row: Sell stands second but has slot 2, Sell Short stands last and has slot 1.
    const struct {
        const char* Name;
        const char* Caption;
        int Side;
    } orders[] = {{"actBuy", "Buy", 0},
                  {"actSell", "Sell", 2},
                  {"actByToCover", "Buy To Cover", 3},
                  {"actSellShort", "Sell Short", 1}};
    for (const auto& o : orders) {
        auto* b = new QToolButton(pnlOrderControls);
        b->setObjectName(o.Name);
        b->setText(o.Caption);
        FOrderButtons[o.Side] = b;
        connect(b, &QToolButton::clicked, this, [this, side = o.Side] { PlaceOrder(side); });
        buttons->addWidget(b);
    }
    // Cancelling and the advanced entry have no order back end to talk to.
    for (const char* caption : {"Cancel...", "Default", "Advanced..."}) {
        // These have no object name, which is what makes SetLocked pass them over; with one,
        // unlocking would enable them.
        auto* b = new QToolButton(pnlOrderControls);
        b->setText(caption);
        b->setToolTip(QString(NoBackEnd) + ".");
        b->setEnabled(false);
        buttons->addWidget(b);
    }
    btnLockTradeBar->setObjectName("btnLockTradeBar");
    btnLockTradeBar->setText("Lock");
    btnLockTradeBar->setCheckable(true);
    connect(btnLockTradeBar, &QToolButton::toggled, this, &TTradeBar::SetLocked);
    buttons->addWidget(btnLockTradeBar);
    buttons->addStretch();
    grid->addLayout(buttons, 2, 2, 1, 4);

    auto* order = new QWidget(this);
    order->setObjectName("pnlOrder");
    auto* orderLayout = new QVBoxLayout(order);
    orderLayout->setContentsMargins(2, 2, 2, 2);
    orderLayout->addWidget(lblTradeOrderInfo);
    orderLayout->addWidget(pnlOrderControls);

    // The positions: a click on a gauge fills the order; the right-click
    // menu picks the account they show.
    TradePositionsFrame->setMinimumWidth(226);
    TradePositionsFrame->setFixedHeight(order->sizeHint().height());
    TradePositionsFrame->OnPositionClick = [this](const TTradePosition& p) { ShowPosition(p); };
    pmnOpenPositionsFrame->setObjectName("pmnOpenPositionsFrame");
    // Ownership runs down from the menu: it owns the action, the action takes over picker, and
    // adding the box to picker's layout makes picker its parent.
    auto* picker = new QWidget;
    auto* pickerLayout = new QHBoxLayout(picker);
    pickerLayout->setContentsMargins(4, 2, 4, 2);
    pickerLayout->addWidget(new QLabel("Account:", picker));
    cmbOpenPositionsFrameAccount->setObjectName("cmbOpenPositionsFrameAccount");
    cmbOpenPositionsFrameAccount->setMinimumWidth(120);
    pickerLayout->addWidget(cmbOpenPositionsFrameAccount);
    auto* pick = new QWidgetAction(pmnOpenPositionsFrame);
    pick->setObjectName("actSetOpenPositionsFrameAccount");
    pick->setDefaultWidget(picker);
    pmnOpenPositionsFrame->addAction(pick);
    // activated comes only from a user's choice, so the setCurrentIndex in the context menu
    // handler and changes to the list do not switch the account shown.
    connect(cmbOpenPositionsFrameAccount, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        TTradeAccountItem* item =
            index < 0 ? nullptr : TradeAccounts().ItemByID(cmbOpenPositionsFrameAccount->itemData(index).toInt());
        TradePositionsFrame->SetAccount(item ? item->GUID() : TGUID{});
    });
    TradePositionsFrame->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TradePositionsFrame, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        int index = -1;
        if (TTradeAccountItem* item = TradeAccounts().ItemByGUID(TradePositionsFrame->Account()))
            index = IndexOfId(cmbOpenPositionsFrameAccount, item->ID);
        cmbOpenPositionsFrameAccount->setCurrentIndex(index);
        pmnOpenPositionsFrame->popup(TradePositionsFrame->mapToGlobal(at));
    });
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(order);
    layout->addWidget(TradePositionsFrame, 1);

    FAccounts->OnAdded = [this](TTradeAccountItem* item) { AccountAdded(item); };
    FAccounts->OnChanged = [this](TTradeAccountItem* item) { AccountChanged(item); };
    FAccounts->OnDeleted = [this](TTradeAccountItem* item) { AccountDeleted(item); };
    FAccounts->SetCollection(&TradeAccounts());
    // Accounts that already exist are added here; AccountAdded skips a listed id, so one that was
    // also reported by the listener appears once.
    for (int i = 0; i < TradeAccounts().Count(); ++i)
        AccountAdded(TradeAccounts().GetItem(i));
    SetLocked(false);
    UpdateButtons();
}

TTradeBar::~TTradeBar() = default;

void TTradeBar::AccountAdded(TTradeAccountItem* item)
{
    for (QComboBox* box : {cmbTradeOrderAccount, cmbOpenPositionsFrameAccount}) {
        if (IndexOfId(box, item->ID) < 0)
            box->addItem(FieldText(item->Data.Name), item->ID);
        // Qt selects the first item added to an empty box; this undoes it, so an account has to be
        // chosen before an order can go out.
        if (box->count() == 1)
            box->setCurrentIndex(-1);
    }
    UpdateButtons();
}

// Only the text changes: the id and so the selection stay, and no button depends on the name.
void TTradeBar::AccountChanged(TTradeAccountItem* item)
{
    for (QComboBox* box : {cmbTradeOrderAccount, cmbOpenPositionsFrameAccount})
        if (int i = IndexOfId(box, item->ID); i >= 0)
            box->setItemText(i, FieldText(item->Data.Name));
}

void TTradeBar::AccountDeleted(TTradeAccountItem* item)
{
    for (QComboBox* box : {cmbTradeOrderAccount, cmbOpenPositionsFrameAccount})
        if (int i = IndexOfId(box, item->ID); i >= 0)
            box->removeItem(i);
    // Needed when the last account goes while none is selected: the index stays -1 and sends no
    // signal, but the tooltip must now say that there is no account.
    UpdateButtons();
}

void TTradeBar::SetTradeLimitPrice(double price)
{
    if (!Locked())
        edtTradeOrderLimitPrice->SetValue(price);
}

double TTradeBar::LimitPrice() const
{
    return edtTradeOrderLimitPrice->Value();
}

void TTradeBar::SetTradeSymbol(const std::string& symbol)
{
    if (!Locked())
        edtTradeOrderSymbol->setEditText(QString::fromStdString(symbol));
}

void TTradeBar::SetTradeQuantity(int quantity)
{
    if (!Locked())
        edtTradeOrderQuantity->SetValue(quantity);
}

// An empty or unknown GUID clears the selection. The lock is not checked here, which ShowPosition
// relies on; a changed index also moves the positions view to the account.
void TTradeBar::SelectTradeAccount(const TGUID& account)
{
    int index = -1;
    if (account != TGUID{})
        if (TTradeAccountItem* item = TradeAccounts().ItemByGUID(account))
            index = IndexOfId(cmbTradeOrderAccount, item->ID);
    cmbTradeOrderAccount->setCurrentIndex(index);
}

TGUID TTradeBar::GetSelectedTradeAccount() const
{
    if (cmbTradeOrderAccount->currentIndex() < 0)
        return TGUID{};
    // The id is looked up again rather than a pointer kept, so an account that has gone gives the
    // empty GUID.
    TTradeAccountItem* item = TradeAccounts().ItemByID(cmbTradeOrderAccount->currentData().toInt());
    return item ? item->GUID() : TGUID{};
}

bool TTradeBar::CanPlaceOrder() const
{
    // The limit price is required whatever the price type, while the stop price is not looked at.
    // A symbol with quantity 100 and limit price 0 gives false. The lock is left to the callers.
    return !edtTradeOrderSymbol->currentText().trimmed().isEmpty() && edtTradeOrderQuantity->Value() > 0 &&
           edtTradeOrderLimitPrice->Value() != 0 && cmbTradeOrderPriceType->currentIndex() >= 0 &&
           cmbTradeOrderDurationType->currentIndex() >= 0 && cmbTradeOrderAccount->currentIndex() >= 0;
}

void TTradeBar::UpdateButtons()
{
    const bool can = CanPlaceOrder() && !Locked();
    // A grey order button says why it is grey.
    QString why;
    // The reasons are tried from the broadest down: the lock hides the rest, and with no accounts
    // the missing fields are not listed.
    if (Locked()) {
        why = "The trade bar is locked.";
    } else if (cmbTradeOrderAccount->count() == 0) {
        why = QString(NoBackEnd) + ": there is no account to place an order with.";
    } else if (!can) {
        // These tests repeat CanPlaceOrder's one by one; a condition added there needs its line
        // here, or the list could come out empty. With only quantity and account missing the text
        // is "An order needs a quantity, an account."
        QStringList missing;
        if (edtTradeOrderSymbol->currentText().trimmed().isEmpty())
            missing << "a symbol";
        if (edtTradeOrderQuantity->Value() <= 0)
            missing << "a quantity";
        if (edtTradeOrderLimitPrice->Value() == 0)
            missing << "a limit price";
        if (cmbTradeOrderPriceType->currentIndex() < 0)
            missing << "a price type";
        if (cmbTradeOrderDurationType->currentIndex() < 0)
            missing << "a duration";
        if (cmbTradeOrderAccount->currentIndex() < 0)
            missing << "an account";
        why = "An order needs " + missing.join(", ") + ".";
    }
    for (QToolButton* b : FOrderButtons) {
        b->setEnabled(can);
        b->setToolTip(can ? b->text() : why);
    }
}

bool TTradeBar::Locked() const
{
    return btnLockTradeBar->isChecked();
}

void TTradeBar::SetLocked(bool locked)
{
    // The nested call finds the two states equal and does the work below, so this one returns to
    // avoid doing it twice. A click on the button arrives by the same signal.
    if (btnLockTradeBar->isChecked() != locked) {
        btnLockTradeBar->setChecked(locked); // comes back here through toggled
        return;
    }
    // Only named direct children are switched: the lock button must stay usable to unlock, and the
    // parts inside a control follow their parent's state.
    for (QWidget* w : pnlOrderControls->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w != btnLockTradeBar && !w->objectName().isEmpty())
            w->setEnabled(!locked);
    // The captions have no object names, so the loop above passed them over.
    for (QLabel* l : pnlOrderControls->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        l->setEnabled(!locked);
    const QColor face = palette().color(QPalette::Button);
    const QColor light(std::min(255, face.red() + 10), std::min(255, face.green() + 10),
                       std::min(255, face.blue() + 10));
    QPalette p = lblTradeOrderInfo->palette();
    p.setColor(QPalette::Window, locked ? light : QColor(Qt::white));
    p.setColor(QPalette::WindowText, locked ? palette().color(QPalette::Dark) : palette().color(QPalette::Text));
    lblTradeOrderInfo->setPalette(p);
    // Must come last: on unlocking, the first loop enabled all four order buttons, whatever the
    // entry holds.
    UpdateButtons();
}

void TTradeBar::PlaceOrder(int side)
{
    // Also keeps the casts below in range: an index of -1 would turn into 255.
    if (!CanPlaceOrder() || Locked())
        return;
    TTradeOrder order{};
    order.OrderGUID = CreateGUID();
    order.AccountGUID = GetSelectedTradeAccount();
    SetField(order.Symbol, edtTradeOrderSymbol->currentText().trimmed().toUpper());
    order.Side = uint8_t(side);
    order.OrderType = uint8_t(cmbTradeOrderPriceType->currentIndex());
    order.Duration = uint8_t(cmbTradeOrderDurationType->currentIndex());
    order.Price = edtTradeOrderLimitPrice->Value();
    order.StopPrice = edtTradeOrderStopPrice->Value();
    order.Quantity = edtTradeOrderQuantity->Value();
    order.Status = osNew;
    order.OrderTime = QDateTimeToDateTime(QDateTime::currentDateTimeUtc());
    TradeOrders().IssueOrder(order);
}

void TTradeBar::ShowPosition(const TTradePosition& position)
{
    // The lock guards against other windows, not against this choice.
    edtTradeOrderSymbol->setEditText(FieldText(position.Symbol));
    // The position's quantity and average price become the starting values; price type and
    // duration keep what was chosen before.
    edtTradeOrderQuantity->SetValue(position.Quantity);
    edtTradeOrderLimitPrice->SetValue(position.AveragePrice);
    SelectTradeAccount(position.AccountGUID);
}
