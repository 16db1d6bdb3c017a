/*
 * Shows one symbol's details and live quote in a window. A new ident leads to ShowSymbol, which
 * requests symbol information, a snapshot and ticks; the answers arrive through handlers set in
 * the constructor. Symbol information fills the left column and swaps the loading text for the
 * content, while ticks fill the right column and colour what moved. The labels are shared state,
 * found by name in FLabels, and their text is the record of the last quote shown. The feed name
 * must be set before the ident, because ShowSymbol does nothing without both.
 */
#include "marketui/SymbolDetailForm.h"

#include "base/Carrier.h"
#include "base/VdfUtils.h"
#include "base/Conversions.h"
#include "base/XvTimeZone.h"
#include "chartui/ChartMainWindow.h"
#include "core/host/DataFeedContainer.h"
#include "core/Symbols.h"
#include "core/Workspace.h"
#include "marketui/MarketKit.h"
#include "platform/CodePage.h"
#include "platform/ExceptionHandler.h"
#include "platform/Stream.h"

#include <QEvent>
#include <QFrame>
#include <QMouseEvent>
#include <QGridLayout>
#include <QScrollArea>
#include <QLabel>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {

// How long a label keeps its colour after a tick. FadeLabels looks every 300 ms, so the colour
// really goes at the first look after this age, roughly 1 to 1.3 seconds after the tick.
constexpr uint64_t FadeAfter = 1000; // ms

// Session times are minutes since midnight: 570 and 960 give "09:30 - 16:00".
QString SessionText(int16_t start, int16_t end)
{
    auto hm = [](int m) { return QString::asprintf("%2.2d:%2.2d", m / 60, m % 60); };
    return hm(start) + " - " + hm(end);
}

} // namespace

TSymbolDetailData::TSymbolDetailData(TSymbolDetailForm* form) : FForm(form)
{
}

// An ident that differs only in case counts as the same symbol and starts no new requests. A new
// one is stored before ShowSymbol runs, which reads it back through GetIdent.
void TSymbolDetailData::SetIdent(const QString& ident)
{
    if (ident.compare(FIdent, Qt::CaseInsensitive) == 0)
        return;
    FIdent = ident;
    if (FForm)
        FForm->ShowSymbol();
}

void TSymbolDetailForm::Register()
{
    RegisterWorkspaceWindowClass<TSymbolDetailForm>();
}

TSymbolDetailForm::TSymbolDetailForm(QWidget* owner)
    : TWorkspaceForm(owner), FData(this), FContainer(new TDataFeedContainer(this)), FTimer(new QTimer(this))
{
    setObjectName("SymbolDetailForm");
    setWindowTitle("Symbol Details");
    setAttribute(Qt::WA_DeleteOnClose);
    // Wide enough for the date and time of the last quote beside the
    // fixed left column, with no scroll bar at the size it opens with.
    resize(430, 343);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    if (IChartMainWindow* m = ChartMainWindow())
        setWindowIcon(m->GetNewWindowIcon(18));
    BuildControls();
    TDataFeedContainer& c = *FContainer;
    auto tick = [this](TDataFeedContainer*, const std::string&, const std::string&, bool, const TTickData& data) {
        ContainerReceiveTick(data);
    };
    // Snapshots and ticks share one handler: both carry TTickData, and fields without a value
    // leave their labels alone, so it doesn't matter which comes first.
    c.OnReceiveTick = tick;
    c.OnReceiveTickSnapshot = tick;
    c.OnReceiveSymbolInfo = [this](TDataFeedContainer*, const std::string&, const std::string&,
                                   const TSymbolInfo& info) { ContainerReceiveSymbolInfo(info); };
    // A symbol the feed does not know (or whose information it could not
    // read) is shown by its name, with the price scale the window holds.
    c.OnSymbolNotFound = [this](TDataFeedContainer*, const std::string&, const std::string& ident) {
        TSymbolInfo none{};
        StringToFixedField(ident, none.Ident, sizeof none.Ident);
        StringToFixedField(ident, none.Description, sizeof none.Description);
        none.TimeZone = -1;
        none.PriceScale = FData.PriceScale;
        ContainerReceiveSymbolInfo(none);
    };
    c.OnReceiveMarkets = [this](TDataFeedContainer*, const std::string&, const std::string& markets) {
        ContainerReceiveMarkets(markets);
    };
    FTimer->setObjectName("Timer1");
    FTimer->setInterval(300);
    connect(FTimer, &QTimer::timeout, this, &TSymbolDetailForm::FadeLabels);
    FTimer->start();
}

TSymbolDetailForm::~TSymbolDetailForm()
{
    // The container goes first, while the labels and FData still exist, because its handlers reach
    // them through this.
    delete FContainer;
}

// Puts a caption in column 0 and its value label in column 1, and files only the value label in
// FLabels. The name is the key, so it must be unique within the window: a second label of the same
// name would take the first one's place there.
QLabel* TSymbolDetailForm::AddValue(QWidget* parent, const char* caption, const char* name, QGridLayout* grid, int row)
{
    auto* c = new QLabel(caption, parent);
    auto* v = new QLabel(parent);
    v->setObjectName(name);
    // Texts from the feed are shown literally; without this QLabel would guess the format and
    // could render a description as rich text.
    v->setTextFormat(Qt::PlainText);
    grid->addWidget(c, row, 0);
    grid->addWidget(v, row, 1);
    FLabels[name] = v;
    return v;
}

void TSymbolDetailForm::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    // The loading label and the scroll area share the layout, and one of them is hidden at a time.
    // ContainerReceiveSymbolInfo makes the switch.
    FLoading = new QLabel("Loading...", this);
    FLoading->setAlignment(Qt::AlignCenter);
    layout->addWidget(FLoading, 1);
    // A window made smaller than its rows scrolls them instead of drawing
    // them over each other.
    FContentArea = new QScrollArea(this);
    FContentArea->setObjectName("sbxContent");
    FContentArea->setFrameShape(QFrame::NoFrame);
    FContentArea->setWidgetResizable(true);
    FContentArea->hide();
    layout->addWidget(FContentArea, 1);
    FContent = new QWidget;
    FContentArea->setWidget(FContent);
    auto* content = new QVBoxLayout(FContent);
    content->setContentsMargins(0, 0, 0, 0);
    auto header = [&](const char* name, QColor color, bool bold) {
        auto* l = new QLabel(FContent);
        l->setObjectName(name);
        l->setTextFormat(Qt::PlainText);
        QFont f = l->font();
        f.setBold(bold);
        l->setFont(f);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, color);
        l->setPalette(p);
        FLabels[name] = l;
        content->addWidget(l);
    };
    header("lblSymbol", QColor(0x00, 0x00, 0xA0), true);
    header("lblExchange", QColor(0xFF, 0x80, 0x00), true);
    header("lblTimeZone", palette().color(QPalette::WindowText), false);
    auto* rule = new QFrame(FContent);
    rule->setFrameShape(QFrame::HLine);
    content->addWidget(rule);
    auto* columns = new QHBoxLayout;
    content->addLayout(columns, 1);

    auto* left = new QWidget(FContent);
    left->setFixedWidth(185);
    auto* lg = new QGridLayout(left);
    lg->setContentsMargins(0, 0, 0, 0);
    auto* common = new QLabel("Common ", left);
    QFont bold = common->font();
    bold.setBold(true);
    common->setFont(bold);
    lg->addWidget(common, 0, 0, 1, 2);
    int row = 1;
    for (auto [caption, name] : {std::pair{"Category:", "lblCategory"},
                                 {"ISIN:", "lblIsin"},
                                 {"Session 1:", "lblSession1"},
                                 {"Session 2:", "lblSession2"},
                                 {"Price Scale:", "lblPriceScale"},
                                 {"Point Value:", "lblPointValue"},
                                 {"Min Mov.:", "lblMinMove"}})
        AddValue(left, caption, name, lg, row++);
    // The order in which pages are added is their index: 0 none, 1 future, 2 option.
    // ContainerReceiveSymbolInfo selects them by these numbers, so a new page belongs at the end.
    FNotebook = new QStackedWidget(left);
    FNotebook->setObjectName("Notebook");
    auto* none = new QWidget(FNotebook);
    none->setObjectName("None");
    FNotebook->addWidget(none);
    auto* future = new QWidget(FNotebook);
    future->setObjectName("Future");
    auto* fg = new QGridLayout(future);
    fg->setContentsMargins(0, 0, 0, 0);
    AddValue(future, "Exp. Date:", "lblFutureExpDate", fg, 0);
    FNotebook->addWidget(future);
    auto* option = new QWidget(FNotebook);
    option->setObjectName("Option");
    auto* og = new QGridLayout(option);
    og->setContentsMargins(0, 0, 0, 0);
    AddValue(option, "Opt Type:", "lblOptionType", og, 0);
    AddValue(option, "Exp. Date:", "lblOptionExpDate", og, 1);
    AddValue(option, "Strike Price:", "lblStrikePrice", og, 2);
    QLabel* base = AddValue(option, "Base Smbl:", "lblBaseSymbol", og, 3);
    // The symbol is put together at the moment of the click, so it follows whatever base symbol
    // and feed the window holds by then.
    OpenDetailsOnClick(base, [this, base] {
        return TSymbol{base->text().trimmed().toStdString(), FData.DataFeed.toStdString()};
    });
    FNotebook->addWidget(option);
    lg->addWidget(FNotebook, row++, 0, 1, 2);
    QLabel* root = AddValue(left, "Root:", "lblRoot", lg, row++);
    // AddValue returns only the value label, so the caption is fetched from the grid. The row
    // counter has already moved on, hence row - 1. The caption is needed because it is hidden and
    // shown together with the root.
    FRootCaption = qobject_cast<QLabel*>(lg->itemAtPosition(row - 1, 0)->widget());
    FRootCaption->setObjectName("lblRoot1");
    root->hide();
    FRootCaption->hide();
    lg->setRowStretch(row, 1);
    columns->addWidget(left);

    auto* right = new QWidget(FContent);
    right->setObjectName("pnlRealTime");
    auto* rg = new QGridLayout(right);
    rg->setContentsMargins(0, 0, 0, 0);
    row = 0;
    for (auto [caption, name] : {std::pair{"Last:", "lblLast"},
                                 {"Open:", "lblOpen"},
                                 {"High:", "lblHigh"},
                                 {"Low:", "lblLow"},
                                 {"Prv Close:", "lblPrevClose"},
                                 {"Volume:", "lblVolume"},
                                 {"Change:", "lblChange"},
                                 {"Change %:", "lblChangePercent"},
                                 {"Bid Vol:", "lblBidSize"},
                                 {"Bid:", "lblBid"},
                                 {"Ask:", "lblAsk"},
                                 {"Ask Vol:", "lblAskSize"},
                                 {"Date/Time:", "lblDateTime"}})
        AddValue(right, caption, name, rg, row++);
    rg->setRowStretch(row, 1);
    columns->addWidget(right, 1);
}

// Callers use the result without a test, so a name passed here has to match one given in
// BuildControls exactly; an unknown name yields nullptr.
QLabel* TSymbolDetailForm::Label(const char* name) const
{
    auto it = FLabels.find(name);
    return it == FLabels.end() ? nullptr : it->second;
}

QString TSymbolDetailForm::Page() const
{
    return FNotebook->currentWidget()->objectName();
}

// isHidden tells whether the area itself was hidden, so the answer is right even while the whole
// window is not on screen.
bool TSymbolDetailForm::ContentShown() const
{
    return !FContentArea->isHidden();
}

TSymbolDetailForm* TSymbolDetailForm::CreateForSymbol(QWidget* owner, const TSymbol& symbol)
{
    auto* form = new TSymbolDetailForm(owner);
    // The feed goes in first: SetIdent calls ShowSymbol at once, and that returns early while the
    // feed is empty.
    form->FData.DataFeed = QString::fromStdString(symbol.DataFeed);
    form->FData.SetIdent(QString::fromStdString(symbol.Ident));
    return form;
}

void TSymbolDetailForm::ShowSymbol()
{
    const std::string feed = FData.DataFeed.toStdString(), ident = FData.GetIdent().toStdString();
    if (feed.empty() || ident.empty())
        return;
    setWindowTitle("Symbol Details - (" + FData.GetIdent() + ")");
    FContainer->RequestSymbolInfo(feed, ident);
    try {
        // The old ticks are cancelled before the new ones are requested; the other way round the
        // new request would be cancelled too. ContainerReceiveTick is not told the ident, so ticks
        // of the previous symbol would end up in this one's labels.
        FContainer->CancelTicks(feed);
    } catch (...) {
        // The feed may be gone; the new requests are made all the same.
    }
    FContainer->RequestSnapshot(feed, ident);
    FContainer->RequestTick(feed, ident);
}

void TSymbolDetailForm::SetLabelColor(QLabel* label, const QColor& color)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

// Colours a label and writes its value in one of two ways. In change mode the sign decides: green
// above zero, red below, plain at zero, and the colour stays. Otherwise the value is compared with
// the number still in the label, and the colour fades. The comparison must come before setText,
// which overwrites the old number.
void TSymbolDetailForm::SetQuoteLabel(QLabel* label, double value, bool changeMode, bool volume)
{
    QColor color = palette().color(QPalette::WindowText);
    if (changeMode) {
        if (value > 0)
            color = QColor(0x00, 0x80, 0x00);
        else if (value < 0)
            color = Qt::red;
    } else if (!label->text().isEmpty()) {
        QString text = label->text();
        text.remove(' ').remove('+');
        double old = 0;
        if (!ParseNumber(text, old))
            old = 0;
        color = value > old ? QColor(0x00, 0x80, 0x00) : value < old ? QColor(Qt::red) : QColor(0x80, 0x80, 0x80);
        // Stamping again on every tick restarts the fade, so a label that keeps receiving values
        // keeps its colour.
        FColoured[label] = MarketTickCount();
    }
    SetLabelColor(label, color);
    label->setText(volume ? VolumeText(value) : QString::fromStdString(FormatPrice(FData.PriceScale, false, value)));
}

// Writes the fields that carry a value, then works out the change and percentage. A tick may bring
// only some fields, so a missing last price or previous close is taken back from its label, which
// is why the labels are filled first.
void TSymbolDetailForm::ContainerReceiveTick(const TTickData& data)
{
    struct TField {
        double Value;
        const char* Name;
        bool Volume;
        bool Price;
    };
    // Price selects the test for a value, not the format: the total volume is marked as a price
    // because zero means no value there, whereas a bid or ask size of zero is shown.
    const TField fields[] = {
        {data.TotalVolume, "lblVolume", true, true},
        {data.Last, "lblLast", false, true},
        {data.PreviousClose, "lblPrevClose", false, true},
        {data.Open, "lblOpen", false, true},
        {data.Low, "lblLow", false, true},
        {data.High, "lblHigh", false, true},
        {data.Bid, "lblBid", false, true},
        {data.BidSize, "lblBidSize", true, false},
        {data.Ask, "lblAsk", false, true},
        {data.AskSize, "lblAskSize", true, false},
    };
    // Prices and the total volume count only when not zero; sizes when present.
    for (const TField& f : fields)
        if (f.Price ? HasValue(f.Value) : Present(f.Value))
            SetQuoteLabel(Label(f.Name), f.Value, false, f.Volume);
    if (HasValue(data.DateTime)) {
        const TDateTime t = UTCToZoneTime(-1, data.DateTime);
        Label("lblDateTime")->setText(DateToStr(t) + " " + TimeToStr(t));
    }
    // With 100 shown as previous close, a tick that brings only a last price of 102 still gives a
    // change of 2 and a percentage of 2.
    double last = data.Last, prev = data.PreviousClose;
    if (!HasValue(last) && !ParseNumber(Label("lblLast")->text(), last))
        return; // a last-price text that is not a number skips the change
    // A zero previous close counts when no other was shown.
    const bool zeroClose = Present(prev) && prev == 0;
    // The label's number wins over a zero in the tick. Only when the label holds no number does
    // the zero stand, and without either there is nothing to compute from.
    if (!HasValue(prev) && !ParseNumber(Label("lblPrevClose")->text(), prev)) {
        if (!zeroClose)
            return;
        prev = 0;
    }
    if (!HasValue(last) || !Present(prev))
        return;
    // Adds a plus to a text without a minus, so a change of zero gets one as well. SetQuoteLabel
    // strips spaces and plus signs before it parses a label.
    auto sign = [](QLabel* l) {
        if (!l->text().contains('-'))
            l->setText("+ " + l->text());
    };
    SetQuoteLabel(Label("lblChange"), last - prev, true);
    sign(Label("lblChange"));
    // A previous close of 0 gives a change but no percentage.
    if (prev == 0) {
        Label("lblChangePercent")->clear();
        return;
    }
    SetQuoteLabel(Label("lblChangePercent"), (last - prev) / prev * 100, true);
    sign(Label("lblChangePercent"));
}

void TSymbolDetailForm::FadeLabels()
{
    const uint64_t now = MarketTickCount();
    // erase returns the next entry, so the iterator is advanced by hand only when the entry stays;
    // a plain loop increment would skip entries or use an erased one.
    for (auto it = FColoured.begin(); it != FColoured.end();)
        if (now - it->second > FadeAfter) {
            SetLabelColor(it->first, palette().color(QPalette::WindowText));
            it = FColoured.erase(it);
        } else {
            ++it;
        }
}

// Fills the fixed details, both for a known symbol and for the record OnSymbolNotFound makes up.
// It can run again for another symbol, so the root and the notebook page are set either way
// instead of being left as they were.
void TSymbolDetailForm::ContainerReceiveSymbolInfo(const TSymbolInfo& info)
{
    const QString description = FixedText(info.Description);
    setWindowTitle("Symbol Details - (" + FData.GetIdent() + ") " + description);
    Label("lblSymbol")->setText("(" + FixedText(info.Ident) + ") " + description);
    // Holds the bare exchange code until the markets list arrives. It is set before RequestMarkets
    // below, since ContainerReceiveMarkets searches for it.
    FExchangeText = FixedText(info.Exchange);
    Label("lblExchange")->setText(FExchangeText);
    Label("lblCategory")->setText(QString::fromStdString(SymbolCategoryName(info.Category)));
    Label("lblIsin")->setText(FixedText(info.Isin));
    const QString root = FixedText(info.Root);
    Label("lblRoot")->setText(root);
    Label("lblRoot")->setVisible(!root.isEmpty());
    FRootCaption->setVisible(!root.isEmpty());
    Label("lblTimeZone")->setText(QString::fromStdString(GetTimeZoneName(info.TimeZone)));
    Label("lblSession1")->setText(SessionText(info.Session1Start, info.Session1End));
    Label("lblSession2")->setText(SessionText(info.Session2Start, info.Session2End));
    Label("lblPriceScale")->setText(QString::fromStdString(PriceScaleName(info.PriceScale)));
    // A number outside the known scales becomes psAsIs before the cast, so FormatPrice never
    // receives an invalid enum value from here. Later ticks are formatted with this scale.
    FData.PriceScale = info.PriceScale < PriceScaleCount ? TPriceScale(info.PriceScale) : psAsIs;
    Label("lblPointValue")->setText(FloatToStr(info.PointValue));
    Label("lblMinMove")->setText(FloatToStr(info.MinMove));
    switch (info.Category) {
    case scFuture:
        // An expiration date of 0 means none and leaves the label blank instead of showing the
        // calendar's day zero.
        Label("lblFutureExpDate")->setText(info.ExpirationDate != 0 ? DateToStr(info.ExpirationDate) : QString());
        FNotebook->setCurrentIndex(1);
        break;
    case scFutureOption:
    case scIndexOption:
    case scStockOption:
        Label("lblStrikePrice")->setText(QString::number(info.StrikePrice, 'f', 2));
        Label("lblOptionType")->setText(info.OptionType != 0 ? "CALL" : "PUT");
        Label("lblOptionExpDate")->setText(info.ExpirationDate != 0 ? DateToStr(info.ExpirationDate) : QString());
        Label("lblBaseSymbol")->setText(FixedText(info.BaseSymbol));
        FNotebook->setCurrentIndex(2);
        break;
    default: FNotebook->setCurrentIndex(0); break;
    }
    FContainer->RequestMarkets(FData.DataFeed.toStdString());
    FLoading->hide();
    FContentArea->show();
}

// Looks up the exchange's full name in a list of code=name lines. With the code ABC, the line
// "ABC=Abc Market" gives "(ABC) Abc Market". If no line matches, the bare code stays on show.
void TSymbolDetailForm::ContainerReceiveMarkets(const std::string& markets)
{
    if (FExchangeText.isEmpty())
        return;
    std::vector<std::string> lines;
    SplitDelimited(markets, lines, '\n');
    // The equals sign is part of the key, so AB does not match a line that begins with "ABC=". The
    // key is converted to the code page because the list is compared as raw bytes.
    const std::string key = QStringToCodePage(FExchangeText) + "=";
    for (const std::string& line : lines)
        if (line.compare(0, key.size(), key) == 0) {
            FExchangeText = "(" + FExchangeText + ") " + CodePageToQString(line.substr(key.size()));
            Label("lblExchange")->setText(FExchangeText);
            return;
        }
}

// The window holds one symbol, so only the first of the list is taken; an empty list changes
// nothing.
void TSymbolDetailForm::AddSymbols(const TSymbols& symbols)
{
    if (symbols.Count() == 0)
        return;
    FData.DataFeed = QString::fromStdString(symbols.GetItem(0).DataFeed);
    FData.SetIdent(QString::fromStdString(symbols.GetItem(0).Ident));
    FModified = true;
}

void TSymbolDetailForm::GetSelectedSymbols(TSymbols& symbols)
{
    if (FData.GetIdent().isEmpty())
        return;
    TSymbol& s = symbols.Add();
    s.Ident = FData.GetIdent().toStdString();
    s.DataFeed = FData.DataFeed.toStdString();
}

void TSymbolDetailForm::resizeEvent(QResizeEvent* event)
{
    TWorkspaceForm::resizeEvent(event);
    FModified = true;
}

void TSymbolDetailForm::moveEvent(QMoveEvent* event)
{
    TWorkspaceForm::moveEvent(event);
    FModified = true;
}

// The base window's data comes first and FData after it; LoadFromStream reads in the same order,
// so the two must change together.
void TSymbolDetailForm::SaveToStream(TStream& stream)
{
    TWorkspaceForm::SaveToStream(stream);
    WritePersistent(stream, &FData);
}

void TSymbolDetailForm::LoadFromStream(TStream& stream)
{
    TWorkspaceForm::LoadFromStream(stream);
    ReadPersistent(stream, &FData);
    // The requests are made here explicitly, once the whole of FData has been read and both feed
    // and ident are in place.
    ShowSymbol();
    // Cleared last, because restoring the window can move or resize it, and those events set the
    // flag.
    FModified = false;
}

// Opens a details window for the symbol, inside the workspace when the main window owns one, else
// as a window of its own. Blanks around the ident are dropped, and an empty feed or ident opens
// nothing and returns nullptr.
TSymbolDetailForm* TSymbolDetailForm::OpenFor(const QString& dataFeed, const QString& ident)
{
    if (dataFeed.isEmpty() || ident.trimmed().isEmpty())
        return nullptr;
    const TSymbol symbol{ident.trimmed().toStdString(), dataFeed.toStdString()};
    // The cast down is valid because the window comes from the factory passed here, which makes a
    // TSymbolDetailForm. The factory holds symbol by reference, so it has to run before this call
    // returns.
    if (auto* owner = dynamic_cast<IWorkspaceOwner*>(ChartMainWindow()))
        return static_cast<TSymbolDetailForm*>(owner->CreateWorkspaceWindow(
            {"TSymbolDetailForm", [&symbol](QWidget* o) -> QWidget* { return CreateForSymbol(o, symbol); }}));
    TSymbolDetailForm* form = CreateForSymbol(nullptr, symbol);
    form->show();
    return form;
}

namespace {

// Runs its action on a left click of the watched label.
class TLabelClick : public QObject {
public:
    // The label is the parent, so the filter is destroyed with it and needs no other owner.
    TLabelClick(QLabel* label, std::function<void()> action) : QObject(label), FAction(std::move(action))
    {
        label->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // Exceptions must not travel through Qt's event loop, so a failure to open the window
            // is reported here and the click ends normally.
            try {
                FAction();
            } catch (...) {
                HandleException(std::current_exception());
            }
            // The left release is consumed and does not reach the label; other events pass on
            // untouched.
            return true;
        }
        return false;
    }

private:
    std::function<void()> FAction;
};

} // namespace

void TSymbolDetailForm::OpenDetailsOnClick(QLabel* label, std::function<TSymbol()> symbol)
{
    label->setCursor(Qt::PointingHandCursor);
    // The callback is moved into the filter and runs at each click, so what it captures must live
    // as long as the label.
    new TLabelClick(label, [symbol = std::move(symbol)] {
        const TSymbol s = symbol();
        OpenFor(QString::fromStdString(s.DataFeed), QString::fromStdString(s.Ident));
    });
}
