/*
 * Shows simple web pages in a text browser, with an address box, a visit history and one download
 * at a time. Typed addresses, list picks, clicked links, Back, Forward and Refresh all work
 * through the text of the address box and end in Navigate, which records it through BeforeNavigate
 * and downloads it through Fetch. FReply is set while a download runs and drives the Stop action;
 * the handler of its finished signal shows the result and emits PageLoaded. A restored window
 * calls Fetch straight from AfterLoad and so bypasses the history.
 */
#include "app/WebForm.h"

#include "app/WindowIcons.h"
#include "core/Workspace.h"
#include "core/WindowHelpers.h"
#include "platform/ClassRegistry.h"
#include "platform/ComponentStream.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStatusBar>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// A page larger than this is cut off: the viewer is for simple pages.
constexpr qint64 MaxPageSize = 16 << 20;

// QUrl keeps the scheme in lower case, so the plain comparisons also accept an address typed as
// HTTP.
bool IsWebAddress(const QUrl& url)
{
    return url.isValid() && (url.scheme() == "http" || url.scheme() == "https") && !url.host().isEmpty();
}

} // namespace

void TWebForm::Register()
{
    // The name must equal the one GetWindowClassName returns, as that is how a saved window is
    // matched to its class.
    RegisterWorkspaceWindowClass("TWebForm", [](QWidget* owner) { return new TWebForm(owner); });
}

TWebForm::TWebForm(QWidget* owner, const QString& address) : QWidget(owner), FNetwork(new QNetworkAccessManager(this))
{
    setObjectName("WebForm");
    setWindowTitle("Web Browser");
    setWindowIcon(GetNewWindowIcon(5));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    actBack = new QAction(style()->standardIcon(QStyle::SP_ArrowBack), "Back", this);
    actBack->setObjectName("actBack");
    actForward = new QAction(style()->standardIcon(QStyle::SP_ArrowForward), "Forward", this);
    actForward->setObjectName("actForward");
    actStop = new QAction(style()->standardIcon(QStyle::SP_BrowserStop), "Stop", this);
    actStop->setObjectName("actStop");
    actRefresh = new QAction(style()->standardIcon(QStyle::SP_BrowserReload), "Refresh", this);
    actRefresh->setObjectName("actRefresh");
    connect(actBack, &QAction::triggered, this, &TWebForm::Back);
    connect(actForward, &QAction::triggered, this, &TWebForm::Forward);
    connect(actStop, &QAction::triggered, this, &TWebForm::Stop);
    connect(actRefresh, &QAction::triggered, this, &TWebForm::Refresh);

    FMenu = new QMenuBar(this);
    QMenu* file = FMenu->addMenu("&File");
    file->addAction("E&xit", this, [this] { WindowFrame(this)->close(); });
    QMenu* view = FMenu->addMenu("&View");
    QAction* toolbar = view->addAction("&Toolbar");
    toolbar->setCheckable(true);
    toolbar->setChecked(true); // only its own check mark
    QAction* statusBar = view->addAction("Status &Bar");
    statusBar->setCheckable(true);
    statusBar->setChecked(true);
    view->addSeparator();
    view->addAction(actStop);
    view->addAction(actRefresh);
    QMenu* go = FMenu->addMenu("&Go");
    go->addAction(actBack);
    go->addAction(actForward);
    QMenu* help = FMenu->addMenu("&Help");
    help->addAction("&About...")->setEnabled(false);
    layout->setMenuBar(FMenu);

    auto* standard = new QToolBar("Standard", this);
    standard->setObjectName("Standard");
    standard->addAction(actBack);
    standard->addAction(actForward);
    standard->addSeparator();
    standard->addAction(actStop);
    standard->addAction(actRefresh);
    auto* addressBar = new QToolBar("Address", this);
    addressBar->setObjectName("Address");
    URLs = new QComboBox(addressBar);
    URLs->setObjectName("URLs");
    URLs->setEditable(true);
    URLs->setToolTip("URL");
    // BeforeNavigate alone maintains the list; the box must not add typed text by itself.
    URLs->setInsertPolicy(QComboBox::NoInsert);
    URLs->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    addressBar->addWidget(URLs);
    auto* bars = new QHBoxLayout;
    bars->setContentsMargins(0, 0, 0, 0);
    bars->addWidget(standard);
    bars->addWidget(addressBar, 1);
    layout->addLayout(bars);
    connect(URLs->lineEdit(), &QLineEdit::returnPressed, this, &TWebForm::AddressEntered);
    connect(URLs, &QComboBox::activated, this, [this](int index) {
        URLs->setEditText(URLs->itemText(index));
        Navigate();
    });

    WebBrowser1 = new QTextBrowser(this);
    WebBrowser1->setObjectName("WebBrowser1");
    // The browser must not follow links itself: each click goes through Navigate, so that Fetch
    // does the download and the history learns of it.
    WebBrowser1->setOpenLinks(false);
    connect(WebBrowser1, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        // Relative links need a base: the current history entry, or the address box while the
        // history is empty, as after a restore. With a full base address whose path is /a/b.html,
        // the link c.html becomes /a/c.html.
        const QUrl base(FCurrent >= 0 ? FHistory[size_t(FCurrent)] : Address());
        SetAddress(base.resolved(link).toString());
        Navigate();
    });
    layout->addWidget(WebBrowser1, 1);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->hide();
    layout->addWidget(StatusBar1);
    connect(statusBar, &QAction::toggled, StatusBar1, &QWidget::setVisible);
    toolbar->setVisible(true);

    SetAddress(address);
    UpdateActions();
    resize(640, 480);
    // From here on a resize of the visible window counts as a modification; the sizing done by
    // this constructor does not.
    FLoaded = true;
}

TWebForm::~TWebForm()
{
    // Aborting emits finished, so the handler set in Fetch still runs. The child widgets it writes
    // to exist until the QWidget destructor deletes them.
    if (FReply)
        FReply->abort();
}

QString TWebForm::Address() const
{
    return URLs->currentText();
}

void TWebForm::SetAddress(const QString& address)
{
    URLs->setEditText(address);
}

QStringList TWebForm::RecentAddresses() const
{
    QStringList list;
    for (int i = 0; i < URLs->count(); ++i)
        list << URLs->itemText(i);
    return list;
}

void TWebForm::UpdateActions()
{
    actBack->setEnabled(!FHistory.empty() && FCurrent > 0);
    // The size is cast to int before the subtraction: with an empty history this compares -1 < -1,
    // which is false, where an unsigned size would wrap to a huge number.
    actForward->setEnabled(FCurrent < int(FHistory.size()) - 1);
    actStop->setEnabled(FReply != nullptr);
}

void TWebForm::AddressEntered()
{
    // Apart from a resize, only Enter in the address box marks the window as modified; links, list
    // picks, Back and Forward call Navigate directly.
    FModified = true;
    Navigate();
}

void TWebForm::Navigate()
{
    FUserNavigation = true;
    const QString address = Address().trimmed();
    if (address.isEmpty())
        return;
    BeforeNavigate(address);
    // The history keeps the text as typed, while fromUserInput completes it for the download, for
    // example by adding a missing scheme.
    Fetch(QUrl::fromUserInput(address));
}

void TWebForm::Back()
{
    UpdateActions();
    if (!actBack->isEnabled())
        return;
    // FCurrent is not moved here. Navigate passes the address to BeforeNavigate, which finds it in
    // the history and sets FCurrent to its index; this works because the history holds no address
    // twice.
    SetAddress(FHistory[size_t(FCurrent - 1)]);
    Navigate();
}

void TWebForm::Forward()
{
    UpdateActions();
    if (!actForward->isEnabled())
        return;
    SetAddress(FHistory[size_t(FCurrent + 1)]);
    Navigate();
}

void TWebForm::Stop()
{
    // The abort ends in the finished handler, which clears FReply and replaces the page with the
    // error text.
    if (FReply)
        FReply->abort();
}

void TWebForm::Refresh()
{
    // Loads what the address box holds now, which may be edited text and not the page on show.
    Navigate();
}

void TWebForm::BeforeNavigate(const QString& address)
{
    if (FSilent)
        return;
    // An address already visited, compared without regard to case, gets no second entry: FCurrent
    // just moves to the existing one, and the entries after it stay reachable with Forward.
    const auto it = std::find_if(FHistory.begin(), FHistory.end(),
                                 [&](const QString& a) { return a.compare(address, Qt::CaseInsensitive) == 0; });
    if (it != FHistory.end()) {
        FCurrent = int(it - FHistory.begin());
    } else {
        // A new address visited after going back drops the entries ahead. With A, B, C and
        // FCurrent at 0, visiting D cuts the list to A, then gives A, D with FCurrent at 1.
        if (FCurrent < int(FHistory.size()) - 1)
            FHistory.resize(size_t(FCurrent + 1));
        FHistory.push_back(address);
        FCurrent = int(FHistory.size()) - 1;
    }
    if (FUserNavigation) {
        FUserNavigation = false;
        // An earlier entry of the same address is removed first, so the list stays free of
        // duplicates with the latest address on top.
        const int at = URLs->findText(address, Qt::MatchFixedString);
        if (at >= 0)
            URLs->removeItem(at);
        URLs->insertItem(0, address);
    }
    // Changing the items of an editable box can change its edit text, so the address is written
    // back after the list is updated.
    SetAddress(address);
    StatusBar1->showMessage(address);
    UpdateActions();
}

void TWebForm::Fetch(const QUrl& url)
{
    if (FReply) {
        // abort emits finished at once. Disconnecting first keeps the old download from showing an
        // error page or emitting PageLoaded, but its handler then no longer deletes the reply, so
        // that is done here.
        FReply->disconnect(this);
        FReply->abort();
        FReply->deleteLater();
        FReply = nullptr;
    }
    if (!IsWebAddress(url)) {
        WebBrowser1->setHtml("<p>Only http and https addresses are opened.</p>");
        emit PageLoaded(url.toString(), false);
        return;
    }
    QNetworkRequest request(url);
    // Redirects are followed, except from https to http, which ends the download with an error.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    FReply = FNetwork->get(request);
    UpdateActions();
    // Passing the limit of 16 << 20 = 16777216 bytes aborts the download, so the finished handler
    // takes its error branch.
    connect(FReply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        if (received > MaxPageSize && FReply)
            FReply->abort();
    });
    connect(FReply, &QNetworkReply::finished, this, [this, reply = FReply] {
        // The reply is still emitting its signal, so it may only be deleted later, not here.
        reply->deleteLater();
        if (FReply != reply)
            return;
        FReply = nullptr;
        const bool ok = reply->error() == QNetworkReply::NoError;
        // After redirects this differs from the requested address. The status bar and PageLoaded
        // report the final one; the history and the address box keep the requested one.
        const QUrl finalUrl = reply->url();
        if (ok) {
            const QByteArray body = reply->read(MaxPageSize);
            const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString();
            // A reply without a content type is treated as HTML; other types, images included, are
            // shown as plain text.
            if (type.startsWith("text/html") || type.isEmpty())
                WebBrowser1->setHtml(QString::fromUtf8(body));
            else
                WebBrowser1->setPlainText(QString::fromUtf8(body));
            StatusBar1->showMessage(finalUrl.toString());
        } else {
            WebBrowser1->setHtml("<p>" + reply->errorString().toHtmlEscaped() + "</p>");
            StatusBar1->showMessage(reply->errorString());
        }
        FSilent = false;
        UpdateActions();
        emit PageLoaded(finalUrl.toString(), ok);
    });
}

void TWebForm::keyPressEvent(QKeyEvent* e)
{
    if (e->modifiers() == Qt::AltModifier && (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right)) {
        e->key() == Qt::Key_Left ? Back() : Forward();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TWebForm::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (FLoaded && isVisible())
        FModified = true;
}

void TWebForm::SaveToStream(TStream& stream)
{
    QWidget* frame = WindowFrame(this);
    TWriter w(stream);
    // The order is fixed, as LoadFromStream reads the same sequence: state (0 normal, 1 minimized,
    // 2 maximized), left, top, width, height, address.
    w.WriteInteger(int32_t(frame->isMinimized() ? 1 : frame->isMaximized() ? 2 : 0));
    // For a minimized or maximized window the normal geometry is stored, so that the size to
    // return to is not lost.
    const QRect r = frame->isMaximized() || frame->isMinimized() ? frame->normalGeometry() : frame->geometry();
    for (int v : {r.left(), r.top(), r.width(), r.height()})
        w.WriteInteger(int32_t(v));
    w.WriteString(Address().toStdString());
}

void TWebForm::LoadFromStream(TStream& stream)
{
    TReader r(stream);
    const int32_t state = r.ReadInteger();
    int32_t b[4];
    for (int32_t& v : b)
        v = r.ReadInteger();
    const std::string address = r.ReadString();
    QWidget* frame = WindowFrame(this);
    if (state == 1)
        frame->showMinimized();
    else if (state == 2)
        frame->showMaximized();
    // Width and height have lower limits, so a stored size of 40 by 30 becomes 100 by 80.
    frame->setGeometry(b[0], b[1], std::max(b[2], 100), std::max(b[3], 80));
    SetAddress(QString::fromStdString(address));
}

void TWebForm::AfterLoad()
{
    // A restored window opens only web addresses, and silently: the address
    // joins neither the history nor the drop-down list.
    const QString address = Address().trimmed();
    // The text is parsed as it stands, without fromUserInput: a stored address without a scheme
    // stays in the box but is not loaded.
    if (address.isEmpty() || !IsWebAddress(QUrl(address)))
        return;
    FSilent = true;
    Fetch(QUrl(address));
}
