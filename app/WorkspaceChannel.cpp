#include "app/WorkspaceChannel.h"

#include "app/SingleInstance.h"
#include "platform/Paths.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <algorithm>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The peer's user, from the socket's credentials.
bool SameUser(QLocalSocket* socket)
{
    struct ucred cred {};
    socklen_t len = sizeof(cred);
    if (::getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == ::getuid();
}

} // namespace

TOpenWorkspaceServer::TOpenWorkspaceServer(QObject* parent) : QObject(parent), FServer(new QLocalServer(this))
{
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(FServer, &QLocalServer::newConnection, this, &TOpenWorkspaceServer::Accept);
}

TOpenWorkspaceServer::~TOpenWorkspaceServer() = default;

std::string TOpenWorkspaceServer::DefaultName()
{
    return RuntimeDir() + "console.sock";
}

bool TOpenWorkspaceServer::Listen(const std::string& name)
{
    QLocalServer::removeServer(QString::fromStdString(name));
    return FServer->listen(QString::fromStdString(name));
}

void TOpenWorkspaceServer::Accept()
{
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!SameUser(socket)) {
            socket->abort();
            continue;
        }
        FReceived[socket];
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Take(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { Finish(socket); });
    }
}

void TOpenWorkspaceServer::Take(QLocalSocket* socket)
{
    QByteArray& got = FReceived[socket];
    got += socket->read(std::max<qint64>(0, MaxMessage - got.size()));
    socket->readAll(); // anything past the limit is dropped
}

void TOpenWorkspaceServer::Finish(QLocalSocket* socket)
{
    Take(socket);
    const QByteArray got = FReceived[socket];
    FReceived.erase(socket);
    if (!OnLine)
        return;
    for (const QByteArray& line : got.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            OnLine(QString::fromUtf8(trimmed).toStdString());
    }
}

bool SendWorkspaceFiles(const std::string& name, const QStringList& files, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(name));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(files.join('\n').toUtf8() + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    socket.disconnectFromServer();
    return true;
}

THandOver TakeLockOrHandOver(TSingleInstanceLock& lock, const std::string& name, const QStringList& files, int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        if (SendWorkspaceFiles(name, files, 1000))
            return THandOver::hoHandedOver;
        if (lock.Acquire(int(std::clamp<qint64>(deadline.remainingTime(), 0, 200))))
            return THandOver::hoStart;
        if (deadline.hasExpired())
            return THandOver::hoNoAnswer;
    }
}
