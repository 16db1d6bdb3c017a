#include "marketui/ExternalScrollForm.h"

#include "core/MainDataModule.h"
#include "core/Symbols.h"
#include "core/host/DataFeedContainer.h"
#include "marketui/NewsKit.h"
#include "marketui/NewsScrollForm.h"
#include "marketui/NewsScrollLabel.h"
#include "marketui/TickerScrollForm.h"
#include "platform/SettingsStore.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QtGui/qguiapplication_platform.h>
#include <QApplication>
#include <QMainWindow>
#include <QMouseEvent>
#include <xcb/xcb.h>

namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

xcb_connection_t* X11Connection()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Declares the window a dock before it is mapped, as window managers read
// the type then. Qt's own dock attribute does not reach a window that is
// created by showing it, and a frameless window is otherwise declared an
// override of a normal window.
void DeclareDock(QWidget& w)
{
    xcb_connection_t* c = X11Connection();
    if (!c)
        return;
    const xcb_atom_t dock = Atom(c, "_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(w.winId()), Atom(c, "_NET_WM_WINDOW_TYPE"),
                        XCB_ATOM_ATOM, 32, 1, &dock);
    xcb_flush(c);
}

// Reserves the strip of the window at the bottom of the screen for a dock.
void ReserveBottomStrip(QWidget& w, const QRect& screen, const QRect& strip)
{
    xcb_connection_t* c = X11Connection();
    if (!c)
        return;
    const auto window = xcb_window_t(w.winId());
    const uint32_t bottom = uint32_t(screen.bottom() + 1 - strip.top());
    // left, right, top, bottom, then the start and end of each side's range.
    const uint32_t partial[12] = {0, 0, 0, bottom, 0, 0, 0, 0, 0, 0, uint32_t(strip.left()), uint32_t(strip.right())};
    const uint32_t plain[4] = {0, 0, 0, bottom};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, Atom(c, "_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32, 12,
                        partial);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, Atom(c, "_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4, plain);
    xcb_flush(c);
}

} // namespace

TExternalScrollForm::TExternalScrollForm(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      TickerScrollFrame1(new TTickerScrollFrame(this)), Bevel1(new QFrame(this)),
      NewsScrollFrame1(new TNewsScrollFrame(this))
{
    setObjectName("ExternalScrollForm");
    setWindowTitle("Scroll Form");
    setAttribute(Qt::WA_X11NetWmWindowTypeDock);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setFont(QFont("Tahoma", 8));
    resize(565, 205);
    Bevel1->setObjectName("Bevel1");
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Raised);
    TickerScrollFrame1->SetKeepsExternalSymbols(true);
    if ((FHostOf = NewsOnlineFeed()))
        FHostOf->AddHost(this);
    ReadSymbols();
    TickerScrollFrame1->OnChanged = [this](TTickerScrollFrame*) { Layout(); };
    NewsScrollFrame1->OnChanged = [this](TNewsScrollFrame*) { Layout(); };
    // The quote ticker takes presses for its own drag, so a double click on
    // it would never reach the bar.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    Layout();
}

TExternalScrollForm::~TExternalScrollForm()
{
    // Once RemoveHost returns no feed thread is inside TickNotify; a call it
    // queued before dies with this object.
    if (FHostOf)
        FHostOf->RemoveHost(this);
}

HRESULT TExternalScrollForm::QueryInterface(const TGUID& iid, void** obj)
{
    if (iid == IDataFeedHost::IID) {
        *obj = static_cast<IDataFeedHost*>(this);
        return S_OK;
    }
    *obj = nullptr;
    return E_NOINTERFACE;
}

void TExternalScrollForm::ReadSymbols()
{
    if (!MainDataModule)
        return;
    const QString text =
        QString::fromStdString(MainDataModule->stEnvironment().ReadString("ExternalQuoteTickerSymbols"));
    QStringList items = text.split(';', Qt::SkipEmptyParts);
    for (QString& item : items)
        if (item.size() >= 2 && item.startsWith('"') && item.endsWith('"'))
            item = item.mid(1, item.size() - 2);
    // A damaged value (an ident without its feed) starts the bar without symbols.
    if (items.isEmpty() || items.size() % 2 != 0)
        return;
    TSymbols symbols;
    for (int i = 0; i + 1 < items.size(); i += 2)
        symbols.Add() = TSymbol{items[i].toStdString(), items[i + 1].toStdString()};
    TickerScrollFrame1->AddSymbols(symbols);
}

void TExternalScrollForm::Layout()
{
    const int t = QFontMetrics(TickerScrollFrame1->Ticker().font()).height();
    const int n = QFontMetrics(NewsScrollFrame1->Label().font()).height();
    const int w = width();
    FDockSize = DockSize(t, n, 1);
    TickerScrollFrame1->setGeometry(0, 2, w, 2 * t + 5);
    Bevel1->setGeometry(0, 2 * t + 7, w, 2);
    NewsScrollFrame1->setGeometry(0, 2 * t + 9, w, n + 8);
    if (isVisible())
        Dock();
}

void TExternalScrollForm::Dock()
{
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    const QRect strip(area.left(), area.bottom() + 1 - FDockSize, area.width(), FDockSize);
    setGeometry(strip);
    setFixedSize(strip.size());
    const int w = strip.width();
    TickerScrollFrame1->resize(w, TickerScrollFrame1->height());
    Bevel1->resize(w, Bevel1->height());
    NewsScrollFrame1->resize(w, NewsScrollFrame1->height());
    if (QGuiApplication::platformName() == "xcb")
        ReserveBottomStrip(*this, area, strip);
}

void TExternalScrollForm::ShowBar()
{
    NewsScrollFrame1->Label().ClearTokens();
    NewsScrollFrame1->Label().SetActive(true);
    TickerScrollFrame1->Ticker().SetActive(true);
    NewsScrollFrame1->Start();
    TickerScrollFrame1->RequestTicks();
    if (QGuiApplication::platformName() == "xcb")
        DeclareDock(*this);
    show(); // the window exists before its strip is reserved
    Layout();
    Dock();
    raise();
}

void TExternalScrollForm::CloseBar()
{
    TickerScrollFrame1->Ticker().SetActive(false);
    NewsScrollFrame1->Label().SetActive(false);
    NewsScrollFrame1->Stop();
    TickerScrollFrame1->CancelTicks();
    hide();
}

void TExternalScrollForm::TickNotify(const char* ident, const TTickData& data)
{
    // The frame's own subscriptions deliver the ticks of its symbols.
    if (TickerScrollFrame1->SymbolCount() != 0)
        return;
    // Carried by value to the GUI thread; dropped if the bar is gone first.
    QMetaObject::invokeMethod(
        this,
        [this, name = std::string(ident), tick = data] {
            if (TickerScrollFrame1->SymbolCount() == 0)
                TickerScrollFrame1->ContainerReceiveTick(OnlineFeedName(), name, true, tick);
        },
        Qt::QueuedConnection);
}

void RestoreFromTaskBar(QWidget& window)
{
    if (!window.isMinimized())
        return;
    // Only the minimised state is taken off: a maximised window comes back
    // maximised.
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

void TExternalScrollForm::RestoreMainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w))
            RestoreFromTaskBar(*w);
}

void TExternalScrollForm::mouseDoubleClickEvent(QMouseEvent* event)
{
    RestoreMainWindow();
    QWidget::mouseDoubleClickEvent(event);
}

bool TExternalScrollForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        RestoreMainWindow();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
