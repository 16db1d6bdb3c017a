/*
 * Announces this program over UDP every two seconds and lists the senders it hears, one row per
 * address. Datagrams go from the listening socket through ReadPending, which bounds their size, to
 * DatagramReceived, which adds a row or renews the tick of an existing one. RemoveStale later
 * deletes rows whose tick is too old. The tree is the only record of the senders: hidden columns
 * hold the address, used as key, and the tick as text.
 */
#include "app/WorkgroupFrame.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>
#include <QUdpSocket>
#include <QVBoxLayout>

namespace {

enum TColumn { colUser = 0, colAddress = 1, colTick = 2 };

QTreeWidget* Grid(QWidget* parent, const char* name)
{
    auto* t = new QTreeWidget(parent);
    t->setObjectName(name);
    t->setColumnCount(3);
    t->setHeaderLabels({"User", "Address", "Tick"});
    t->setHeaderHidden(true);
    t->setRootIsDecorated(false);
    t->setSelectionMode(QAbstractItemView::ExtendedSelection);
    t->setColumnHidden(colAddress, true);
    t->setColumnHidden(colTick, true);
    t->setSortingEnabled(true);
    t->sortByColumn(colUser, Qt::AscendingOrder);
    return t;
}

// Printable text only: control characters go, the length is capped.
QString Clean(const QString& text, int maxLength)
{
    // Characters are dropped before the cut, so maxLength counts only those kept: with 2, a tab
    // followed by "abc" gives "ab".
    QString out;
    for (QChar c : text)
        if (!c.isNull() && c.category() != QChar::Other_Control && c.category() != QChar::Other_Format)
            out += c;
    return out.left(maxLength);
}

} // namespace

TWorkgroupFrame::TWorkgroupFrame(QWidget* parent, TWorkgroupOptions options)
    : QWidget(parent), FOptions(std::move(options))
{
    setObjectName("WorkgroupFrame");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    trvWorkgroup = Grid(splitter, "trvWorkgroup");
    dxTreeList1 = Grid(splitter, "dxTreeList1");
    splitter->addWidget(trvWorkgroup);
    splitter->addWidget(dxTreeList1);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter);

    UDPServer = new QUdpSocket(this);
    UDPServer->setObjectName("UDPServer");
    // readyRead comes in the GUI thread, where the rows live.
    connect(UDPServer, &QUdpSocket::readyRead, this, &TWorkgroupFrame::ReadPending);
    UDPClient = new QUdpSocket(this);
    UDPClient->setObjectName("UDPClient");

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    connect(Timer1, &QTimer::timeout, this, &TWorkgroupFrame::Announce);
    Timer2 = new QTimer(this);
    Timer2->setObjectName("Timer2");
    connect(Timer2, &QTimer::timeout, this, &TWorkgroupFrame::RemoveStale);
}

void TWorkgroupFrame::Start()
{
    // showEvent calls this at every showing; the running timer tells that the start was already
    // made.
    if (Timer1->isActive())
        return;
    // Sharing the port lets several copies on one machine bind it at the same time.
    UDPServer->bind(FOptions.Listen, FOptions.Port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint);
    Timer1->start(2000);
    Timer2->start(10000);
}

void TWorkgroupFrame::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    Start();
}

TWorkgroupFrame::~TWorkgroupFrame() = default;

bool TWorkgroupFrame::Listening() const
{
    return UDPServer->state() == QAbstractSocket::BoundState;
}

int64_t TWorkgroupFrame::Now() const
{
    if (FOptions.Now)
        return FOptions.Now();
    // Started at the first call and shared by all frames; only differences between ticks count, so
    // its zero point does not matter.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

QString TWorkgroupFrame::UserCellText(const QString& user, const QString& address)
{
    return user.isEmpty() ? address : user + " (" + address + ")";
}

void TWorkgroupFrame::ReadPending()
{
    while (UDPServer->hasPendingDatagrams()) {
        const qint64 size = UDPServer->pendingDatagramSize();
        QHostAddress from;
        // Even an unwanted datagram has to be read: it would stay pending otherwise, and the loop
        // would meet it again without end.
        if (size < 0 || size > MaxDatagram) {
            UDPServer->readDatagram(nullptr, 0); // dropped unread
            continue;
        }
        QByteArray data(size, '\0');
        if (UDPServer->readDatagram(data.data(), size, &from) < 0)
            continue;
        bool ok = false;
        // An IPv4 address reported in its IPv6-mapped form is turned back to plain IPv4, so both
        // forms give the same row key.
        const QHostAddress v4(from.toIPv4Address(&ok));
        DatagramReceived(data, (ok ? v4 : from).toString());
    }
}

void TWorkgroupFrame::DatagramReceived(const QByteArray& data, const QString& address)
{
    if (data.size() > MaxDatagram)
        return;
    QString user;
    bool found = false;
    for (const QByteArray& line : data.split('\n')) {
        const QString text = QString::fromLatin1(line.endsWith('\r') ? line.chopped(1) : line);
        const int eq = text.indexOf('=');
        // The first "=" ends the key, so "username=a=b" yields the name "a=b". The first matching
        // line wins, and an empty name is still accepted.
        if (eq < 0 || text.left(eq).compare("UserName", Qt::CaseInsensitive) != 0)
            continue;
        user = Clean(text.mid(eq + 1), MaxUserName);
        found = true;
        break;
    }
    if (!found)
        return;
    const QString addr = Clean(address, 64);
    const QString now = QString::number(Now());
    for (int i = 0; i < trvWorkgroup->topLevelItemCount(); ++i)
        if (QTreeWidgetItem* row = trvWorkgroup->topLevelItem(i); row->text(colAddress) == addr) {
            row->setText(colTick, now);
            return;
        }
    // The cap stops new addresses only: known ones have already returned from the loop above,
    // their tick renewed and their name unchanged.
    if (trvWorkgroup->topLevelItemCount() >= MaxRows)
        return;
    // Filled before it is added, so the sorted tree can place it by its user text.
    auto* row = new QTreeWidgetItem;
    row->setText(colUser, UserCellText(user, addr));
    row->setData(colUser, Qt::UserRole, user);
    row->setText(colAddress, addr);
    row->setText(colTick, now);
    row->setIcon(colUser, style()->standardIcon(QStyle::SP_ComputerIcon));
    trvWorkgroup->addTopLevelItem(row);
}

void TWorkgroupFrame::RemoveStale()
{
    const int64_t now = Now();
    // Runs backwards because taking a row shifts the ones after it. With a tick of 1000 and MaxAge
    // 8000, a row stays at 9000 and goes at the first check from 9001 on.
    for (int i = trvWorkgroup->topLevelItemCount() - 1; i >= 0; --i)
        if (now - trvWorkgroup->topLevelItem(i)->text(colTick).toLongLong() > MaxAge)
            delete trvWorkgroup->takeTopLevelItem(i);
}

QByteArray TWorkgroupFrame::Announcement() const
{
    // Without a UserName callback the name is sent empty, and a receiving page then shows the
    // address alone.
    const std::string user = FOptions.UserName ? FOptions.UserName() : std::string();
    return "Product=Halvern\r\nUserName=" + QByteArray::fromStdString(user) + "\r\n";
}

void TWorkgroupFrame::Announce()
{
    UDPClient->writeDatagram(Announcement(), FOptions.AnnounceTo, FOptions.AnnouncePort);
}
