#pragma once
// The "Workgroup" task page: every running copy of the program announces
// itself with a small text datagram ("Product=...", "UserName=..." lines);
// the page lists one row per sender address while announcements keep coming.
//
// The page listens and announces from its first showing (or Start) until it
// is destroyed, so a program whose page is never opened stays off the
// network. A datagram over 1 KB is dropped, control characters are stripped,
// names and rows are capped.
#include <QHostAddress>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class QTimer;
class QTreeWidget;
class QUdpSocket;

struct TWorkgroupOptions {
    uint16_t Port = 6788; // listened on
    QHostAddress Listen = QHostAddress::AnyIPv4;
    QHostAddress AnnounceTo = QHostAddress::Broadcast;
    uint16_t AnnouncePort = 6788;
    std::function<std::string()> UserName; // the environment's "User Name"
    std::function<int64_t()> Now;          // ms; a monotonic clock when empty
};

class TWorkgroupFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int MaxDatagram = 1024;
    static constexpr int MaxUserName = 64;
    static constexpr int MaxRows = 256;
    static constexpr int64_t MaxAge = 8000;

    TWorkgroupFrame(QWidget* parent, TWorkgroupOptions options);
    ~TWorkgroupFrame() override;

    // Binds the listener and starts the announcements; once.
    void Start();
    // One received datagram from address.
    void DatagramReceived(const QByteArray& data, const QString& address);
    // Removes the rows whose last announcement is older than MaxAge (Timer2).
    void RemoveStale();
    // The announcement the page sends (Timer1).
    QByteArray Announcement() const;
    void Announce();
    QTreeWidget* Rows() const { return trvWorkgroup; }
    // "user (address)", or the address alone.
    static QString UserCellText(const QString& user, const QString& address);
    bool Listening() const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void ReadPending();
    int64_t Now() const;

    TWorkgroupOptions FOptions;
    QTreeWidget* trvWorkgroup;
    QTreeWidget* dxTreeList1;
    QUdpSocket* UDPServer;
    QUdpSocket* UDPClient;
    QTimer* Timer1;
    QTimer* Timer2;
};
