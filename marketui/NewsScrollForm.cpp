/*
 * Shows the online feed's live headlines as tokens on a scrolling strip and opens the body of the
 * one clicked. The container's callbacks pass headlines to ContainerReceiveNews, which adds tokens
 * to the label; the label calls back for a click and for a token it is about to free, and so the
 * set of known idents follows what is in the strip. Colours, font, mode and speed come from the
 * defaults store, the dialog or the workspace stream and reach the label through ApplyAttributes.
 * The feed is asked for nothing before Start, which the window calls when it is first shown.
 */
#include "marketui/NewsScrollForm.h"

#include "base/Carrier.h"
#include "base/controls/QvPaintStyle.h"
#include "chartui/ChartMainWindow.h"
#include "core/WindowHelpers.h"
#include "core/Workspace.h"
#include "core/host/DataFeedContainer.h"
#include "marketui/MarketKit.h"
#include "marketui/NewsBodyForm.h"
#include "marketui/NewsKit.h"
#include "marketui/NewsScrollLabel.h"
#include "marketui/NewsScrollPropertiesForm.h"
#include "marketui/SchemeGrid.h"
#include "platform/SettingsStore.h"
#include "platform/Stream.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

TNewsScrollAttributes::TNewsScrollAttributes(QObject* parent) : TPersistent(parent)
{
}

void TNewsScrollAttributes::Assign(const TNewsScrollAttributes& source)
{
    BkgColor = source.BkgColor;
    HeadlineColor = source.HeadlineColor;
    Font.Assign(source.Font);
    ScrollMode = source.ScrollMode;
    ScrollSpeed = source.ScrollSpeed;
}

void TNewsScrollAttributes::Assign(const TXvScrollLabel& label)
{
    FontFromQFont(Font, label.font());
    ScrollMode = label.SmoothScroll ? smContinuous : smInterrupted;
    // The label refuses speeds outside 0..100, so a speed set there fits the byte.
    ScrollSpeed = uint8_t(label.ScrollSpeed());
    BkgColor = label.Color();
}

namespace {

// All the ticker's defaults share one prefix: "Font" becomes "NewsTicker\Font".
std::string DefaultsKey(const char* name)
{
    return std::string("NewsTicker\\") + name;
}

} // namespace

bool TNewsScrollAttributes::ReadDefaults(const TSettingsStore& store)
{
    // The speed stands for the whole set: without it no defaults count as kept. WriteDefaults
    // writes it last, so a first write that breaks off halfway is still read as none.
    if (!store.ValueExists(DefaultsKey("ScrollSpeed")))
        return false;
    // The present value is the fallback of each read, so a value missing from the store leaves its
    // field as it was.
    BkgColor = TColor(store.ReadInteger(DefaultsKey("BkgColor"), BkgColor));
    HeadlineColor = TColor(store.ReadInteger(DefaultsKey("HeadlineColor"), HeadlineColor));
    // A number that is no scroll mode is passed over and the present mode stays, so the enum never
    // holds a value the rest cannot handle.
    const int mode = store.ReadInteger(DefaultsKey("ScrollMode"), ScrollMode);
    if (mode == smContinuous || mode == smInterrupted)
        ScrollMode = TScrollMode(mode);
    // Through the setter for its clamp: a stored 300 becomes 100, where a bare cast to the byte
    // would give 44.
    SetScrollSpeed(store.ReadInteger(DefaultsKey("ScrollSpeed"), ScrollSpeed));
    ReadDefaultFont(store, DefaultsKey("Font"), Font);
    return true;
}

void TNewsScrollAttributes::WriteDefaults(TSettingsStore& store) const
{
    store.WriteInteger(DefaultsKey("BkgColor"), BkgColor);
    store.WriteInteger(DefaultsKey("HeadlineColor"), HeadlineColor);
    store.WriteInteger(DefaultsKey("ScrollMode"), ScrollMode);
    WriteDefaultFont(store, DefaultsKey("Font"), Font);
    store.WriteInteger(DefaultsKey("ScrollSpeed"), ScrollSpeed);
}

// ---- frame

TNewsScrollFrame::TNewsScrollFrame(QWidget* parent)
    : QWidget(parent), pnlScrollLabel(new QWidget(this)), XvScrollLabel(new TXvScrollLabel(pnlScrollLabel)),
      FContainer(new TDataFeedContainer(this))
{
    setObjectName("NewsScrollFrame");
    resize(433, 45);
    pnlScrollLabel->setObjectName("pnlScrollLabel");
    XvScrollLabel->setObjectName("XvScrollLabel");
    for (QWidget* w : {static_cast<QWidget*>(this), pnlScrollLabel}) {
        w->setAutoFillBackground(true);
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, Qt::black);
        w->setPalette(pal);
    }
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(pnlScrollLabel);
    auto* inner = new QVBoxLayout(pnlScrollLabel);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(XvScrollLabel);
    XvScrollLabel->SmoothScroll = false;
    XvScrollLabel->SetColorScheme(TXvScrollLabel::csCustom);
    XvScrollLabel->SetAppearance(TXvScrollLabel::apNone);
    XvScrollLabel->SetColor(clBlack);
    QFont f("Tahoma", 9);
    f.setBold(true);
    XvScrollLabel->setFont(f);
    XvScrollLabel->SetScrollSpeed(5);
    XvScrollLabel->AutoPaused = true;
    XvScrollLabel->MouseSensitive = true;
    XvScrollLabel->SetActive(true);
    XvScrollLabel->OnTokenClick = [this](TXvScrollLabel*, TTokenInfo* token) { TokenClick(token); };
    XvScrollLabel->OnTokenRemoved = [this](TXvScrollLabel*, TTokenInfo* token) {
        // The entry must go before the label frees the token, as a later token may get the same
        // address. The ident is removed first because it is read through the iterator that erase
        // ends. Afterwards the same headline may enter the ticker again.
        const auto it = FTokenIdents.constFind(token);
        if (it == FTokenIdents.cend())
            return;
        FIdents.remove(*it);
        FTokenIdents.erase(it);
    };
    // Takes the font, speed and background just set as the frame's attributes, so they and the
    // label agree even when no defaults are kept.
    FAttributes.Assign(*XvScrollLabel);
    ApplyDefaults();

    FContainer->OnReceiveNews = [this](TDataFeedContainer*, const std::string& dataFeed, const TGUID& ident,
                                       const TGUID& category, TDateTime dateTime, const std::string& header) {
        ContainerReceiveNews(dataFeed, ident, category, dateTime, header);
    };
    FContainer->OnReceiveNewsgroups = [this](TDataFeedContainer*, const std::string&,
                                             const std::vector<TNewsgroupItem>& items) { FNewsgroups = items; };
}

TNewsScrollFrame::~TNewsScrollFrame()
{
    // The label is a child widget, destroyed by QWidget's destructor when FIdents and FTokenIdents
    // are already gone; from here on it must not call back into them.
    XvScrollLabel->OnTokenRemoved = nullptr;
}

void TNewsScrollFrame::Start()
{
    // The newsgroups are asked for first because they supply the character set of each headline.
    // One that comes before their list is given character set 0.
    const std::string feed = OnlineFeedName();
    FContainer->RequestNewsgroups(feed);
    FContainer->RequestNews(feed, TNewsParams{});
}

void TNewsScrollFrame::Stop()
{
    // Ends the news subscription only: the newsgroup list and the headlines in the strip stay.
    FContainer->CancelNews(OnlineFeedName());
}

void TNewsScrollFrame::ShowProperties()
{
    TNewsScrollPropertiesForm dialog(this, FAttributes);
    if (dialog.exec() == QDialog::Accepted)
        ApplyAttributes(dialog.Attributes());
}

void TNewsScrollFrame::ApplyAttributes(const TNewsScrollAttributes& a)
{
    TXvScrollLabel& label = *XvScrollLabel;
    // While the label is inactive its setters cannot start the timer, so no step runs on half
    // applied attributes. The local object switches it on again on every way out, also when a call
    // throws, and does so after OnChanged. The label ends up active even if it was not before.
    label.SetActive(false);
    struct TSwitchOn {
        TXvScrollLabel& Label;
        ~TSwitchOn() { Label.SetActive(true); }
    } switchOn{label};
    FAttributes.Assign(a);
    label.SmoothScroll = a.ScrollMode == TNewsScrollAttributes::smContinuous;
    label.SetScrollSpeed(a.ScrollSpeed);
    label.SetColor(a.BkgColor);
    for (QWidget* w : {static_cast<QWidget*>(this), pnlScrollLabel}) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, ColorToQColor(a.BkgColor));
        w->setPalette(pal);
    }
    label.ChangeFont(a.Font.ToQFont());
    // Tag 1 is what ContainerReceiveNews gives its headlines. The repaint ChangeFont asked for
    // runs later from the event loop, so it already draws the new colour.
    for (int i = 0; i < label.TokenCount(); ++i)
        if (label.Token(i)->Tag == 1)
            label.Token(i)->SetColor(a.HeadlineColor);
    if (OnChanged)
        OnChanged(this);
}

void TNewsScrollFrame::ApplyDefaults()
{
    // Reads into a copy, so without kept defaults nothing is applied and OnChanged is not called.
    TNewsScrollAttributes a;
    a.Assign(FAttributes);
    if (a.ReadDefaults(*MarketDefaults()))
        ApplyAttributes(a);
}

int TNewsScrollFrame::GetNewsgroupCharSet(const TGUID& newsgroup) const
{
    // An unknown newsgroup, or a list not yet received, gives 0.
    for (const TNewsgroupItem& item : FNewsgroups)
        if (item.Ident == newsgroup)
            return item.CharSet;
    return 0;
}

void TNewsScrollFrame::ContainerReceiveNews(const std::string& dataFeed, const TGUID& ident, const TGUID& category,
                                            TDateTime dateTime, const std::string& header)
{
    if (QString::fromStdString(dataFeed).compare(QString::fromStdString(OnlineFeedName()), Qt::CaseInsensitive) != 0)
        return;
    // The upper-case form is the key, so idents that differ in letter case alone count as one
    // headline.
    const QString identText = NewsIdentText(ident);
    const QString key = identText.toUpper();
    if (FIdents.contains(key))
        return;
    // When the ticker is full the oldest waiting headline goes, and OnTokenRemoved forgets its
    // ident. If all tokens are already on the strip, the new headline is dropped instead; its
    // ident is not recorded, so it can be taken when it comes again.
    if (XvScrollLabel->TokenCount() >= MaxTokens && !XvScrollLabel->RemoveOldestWaiting())
        return;
    // A long header is cut, so the time stays in view.
    const QString text =
        NewsHeadlineText(header, GetNewsgroupCharSet(category), MaxHeadlineChars) + " (" + NewsTimeText(dateTime) + ")";
    if (TTokenInfo* t = XvScrollLabel->AddToken(text, FAttributes.HeadlineColor, 0, 50, 0, false, 1, true)) {
        t->SetIdent(identText);
        FTokenIdents.insert(t, key);
        FIdents.insert(key);
        t->SetValue(dateTime);
        t->Category = NewsIdentText(category);
    }
}

void TNewsScrollFrame::TokenClick(TTokenInfo* token)
{
    // The ident and the values below were stored in the token by ContainerReceiveNews; a null
    // ident leaves nothing to open.
    const TGUID ident = NewsIdentOf(token->Ident());
    if (ident == TGUID{})
        return;
    if (QWidget* top = window(); top && top->isMinimized())
        top->showNormal();
    // An item whose body window is already open gets that window shown, not a second one. Where
    // the host lists no windows this check is skipped.
    if (NewsWindowHost().Windows)
        if (TNewsBodyForm* open = TNewsBodyForm::Find(NewsWindowHost().Windows(), ident)) {
            ShowNewsWindow(open);
            return;
        }
    // Copied out of the token first, so the window's creation does not depend on a token the label
    // may free once it has scrolled out.
    const int charSet = GetNewsgroupCharSet(NewsIdentOf(token->Category));
    const double dateTime = token->Value();
    const QString header = token->Text();
    CreateNewsWindow("TNewsBodyForm", [&](QWidget* owner) -> QWidget* {
        return TNewsBodyForm::CreateForNews(owner, charSet, ident, dateTime, header);
    });
}

namespace {

// A guarded pointer: it turns null if the frame is destroyed while its menu is open.
QPointer<TNewsScrollFrame> SMenuFrame;

} // namespace

TNewsScrollFrame* TNewsScrollFrame::MenuFrame()
{
    return SMenuFrame;
}

void TNewsScrollFrame::contextMenuEvent(QContextMenuEvent* event)
{
    // The main window's news ticker menu when there is one, also for the
    // desktop bar (a window of its own), else the frame's own. While it is
    // open, this frame is the one its commands act on.
    if (QMenu* shared = SharedMainMenu(*this, "pmnNewsScroll")) {
        // exec runs an event loop in which another frame's menu may open, so the former frame is
        // put back rather than null. After exec no member is used, as this frame may be gone by
        // then.
        const QPointer<TNewsScrollFrame> outer = SMenuFrame;
        SMenuFrame = this;
        shared->exec(event->globalPos());
        SMenuFrame = outer;
        return;
    }
    QMenu menu(this);
    menu.setObjectName("pmnNewsScroll");
    connect(menu.addAction("Format News Ticker..."), &QAction::triggered, this, &TNewsScrollFrame::ShowProperties);
    // Offered only inside the ticker window; in another parent, such as the desktop bar, there is
    // no such window to close.
    if (qobject_cast<TNewsScrollForm*>(parentWidget())) {
        menu.addSeparator();
        connect(menu.addAction("Close Window"), &QAction::triggered, this,
                [this] { WindowFrame(parentWidget())->close(); });
    }
    menu.exec(event->globalPos());
}

// ---- window

void TNewsScrollForm::Register()
{
    RegisterWorkspaceWindowClass<TNewsScrollForm>();
}

TNewsScrollForm::TNewsScrollForm(QWidget* owner) : QWidget(owner), NewsScrollFrame1(new TNewsScrollFrame(this))
{
    setObjectName("NewsScrollForm");
    setWindowTitle("News Ticker");
    setAttribute(Qt::WA_DeleteOnClose);
    if (IChartMainWindow* m = ChartMainWindow())
        setWindowIcon(m->GetNewWindowIcon(11));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(NewsScrollFrame1);
    // The frame's constructor has set speed 5 and applied any kept defaults. The window's 20 goes
    // over that, the attributes are read back from the label, and the defaults are applied once
    // more: with a kept speed of 40 the label ends at 40, with none at 20.
    NewsScrollFrame1->Label().SetScrollSpeed(20);
    NewsScrollFrame1->Attributes().Assign(NewsScrollFrame1->Label());
    NewsScrollFrame1->ApplyDefaults(); // over the window's own speed
    // Fitted to the label's font.
    resize(700, QFontMetrics(NewsScrollFrame1->Label().font()).height() + 5);
    // Set after ApplyDefaults, so that applying the defaults does not mark the new window as
    // modified.
    NewsScrollFrame1->OnChanged = [this](TNewsScrollFrame*) { FModified = true; };
}

TNewsScrollForm::~TNewsScrollForm() = default;

void TNewsScrollForm::showEvent(QShowEvent* event)
{
    // Only the first show starts the feed; showing the window again after hiding it must not
    // subscribe a second time.
    if (!FStarted) {
        FStarted = true;
        NewsScrollFrame1->Start();
    }
    QWidget::showEvent(event);
}

void TNewsScrollForm::SaveToStream(TStream& stream)
{
    // The bounds come first, then the attributes; LoadFromStream has to read them in the same
    // order. The modified flag is left for ClearModified.
    WriteBoundsRect(stream, this);
    WritePersistent(stream, &NewsScrollFrame1->Attributes());
}

void TNewsScrollForm::LoadFromStream(TStream& stream)
{
    ReadBoundsRect(stream, this);
    // Read into a fresh object, so what the stream does not set has the class's initial value,
    // such as speed 10, not the ticker's present one.
    TNewsScrollAttributes attributes;
    ReadPersistent(stream, &attributes);
    NewsScrollFrame1->ApplyAttributes(attributes);
    // Cleared last: ApplyAttributes has just set it through OnChanged, and the new bounds may have
    // done so through move and resize events.
    FModified = false;
}

void TNewsScrollForm::resizeEvent(QResizeEvent* event)
{
    // Size and position are part of the saved state, so a change of either marks the window as
    // modified.
    FModified = true;
    QWidget::resizeEvent(event);
}

void TNewsScrollForm::moveEvent(QMoveEvent* event)
{
    FModified = true;
    QWidget::moveEvent(event);
}
