#include "app/WorkspaceChannel.h"

#include "app/SingleInstance.h"
#include "platform/Paths.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <algorithm>
#include <vector>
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

void TOpenWorkspaceServer::Close()
{
    FServer->close();
    std::vector<QLocalSocket*> pending;
    for (const auto& [socket, received] : FReceived)
        pending.push_back(socket);
    FReceived.clear();
    for (QLocalSocket* socket : pending)
        socket->abort();
}

bool TOpenWorkspaceServer::Listening() const
{
    return FServer->isListening();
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
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { FReceived.erase(socket); });
    }
}

void TOpenWorkspaceServer::Take(QLocalSocket* socket)
{
    const QByteArray chunk = socket->readAll();
    const auto it = FReceived.find(socket);
    if (it == FReceived.end())
        return; // answered already, or dropped by Close
    TReceived& got = it->second;
    for (const char c : chunk) {
        if (c == '\n' && got.AfterNewline) {
            const QByteArray message = std::move(got.Bytes);
            FReceived.erase(it);
            Answer(socket, message);
            return;
        }
        got.AfterNewline = c == '\n';
        if (got.Bytes.size() >= MaxMessage) {
            // Taking part of it would open a cut name and leave the rest
            // to nobody: the sender keeps every file.
            FReceived.erase(it);
            socket->abort();
            return;
        }
        got.Bytes += c;
    }
}

void TOpenWorkspaceServer::Answer(QLocalSocket* socket, const QByteArray& message)
{
    // Opening a file runs a loop of its own, in which the connection may end
    // or the server be closed. Each file taken is answered at once to a
    // client that reads such answers: should the next be refused (a close
    // began meanwhile), the sender knows which ones are this copy's. A sender
    // that stopped waiting counts the file it was opening as this copy's, and
    // the ones after it as its own.
    const QPointer<QLocalSocket> alive(socket);
    const bool eachFile = message.startsWith(EachFileLine);
    for (const QByteArray& line : message.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        const bool taken = OnLine && OnLine(QString::fromUtf8(trimmed).toStdString());
        if (!alive || alive->state() != QLocalSocket::ConnectedState)
            return;
        if (!taken) {
            alive->disconnectFromServer(); // after the answers written so far
            return;
        }
        if (eachFile) {
            alive->write("+\n");
            alive->flush();
        }
    }
    alive->write("OK\n");
    alive->flush();
}

namespace {

// Sends one message of files to the running copy: true once it answered that
// it took them all. taken counts the files it took.
bool SendMessage(const std::string& name, const QStringList& files, int connectMs, int answerMs, int& taken)
{
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(name));
    if (!socket.waitForConnected(connectMs))
        return false;
    QByteArray message = TOpenWorkspaceServer::EachFileLine;
    for (const QString& file : files)
        message += file.toUtf8() + '\n';
    socket.write(message + '\n');
    if (!socket.waitForBytesWritten(connectMs))
        return false;
    // The copy opens each file before it answers it.
    QDeadlineTimer deadline(answerMs);
    for (;;) {
        while (socket.canReadLine()) {
            const QByteArray line = socket.readLine();
            if (line == "OK\n")
                return true;
            if (line == "+\n") {
                ++taken;
                deadline.setRemainingTime(answerMs);
            }
        }
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            break;
    }
    // Answers that came with the close.
    while (socket.canReadLine())
        if (socket.readLine() == "+\n")
            ++taken;
    // Still connected: the copy is opening the next file, and it is its own.
    if (socket.state() == QLocalSocket::ConnectedState && taken < files.size())
        ++taken;
    return false;
}

} // namespace

bool SendWorkspaceFiles(const std::string& name, const QStringList& files, int connectMs, int answerMs, int* taken)
{
    int count = 0;
    if (!taken)
        taken = &count;
    *taken = 0;
    QStringList names;
    for (const QString& file : files)
        if (!file.trimmed().isEmpty())
            names << file;
    // In messages that fit: the first line, each name with its newline,
    // within the limit.
    const qsizetype room = TOpenWorkspaceServer::MaxMessage - qsizetype(sizeof TOpenWorkspaceServer::EachFileLine - 1);
    // At least one message, also without files: a start that hands nothing
    // over still learns whether the copy listens and takes.
    do {
        QStringList part;
        qsizetype size = 0;
        for (qsizetype i = *taken; i < names.size(); ++i) {
            const qsizetype bytes = names[i].toUtf8().size() + 1;
            if (size + bytes > room)
                break;
            part << names[i];
            size += bytes;
        }
        if (part.isEmpty() && *taken < names.size())
            return false; // a name longer than a message
        int took = 0;
        const bool all = SendMessage(name, part, connectMs, answerMs, took);
        *taken += took;
        if (!all)
            return false;
    } while (*taken < names.size());
    return true;
}

THandOver TakeLockOrHandOver(TSingleInstanceLock& lock, const std::string& name, QStringList& files, int waitMs,
                             int answerMs)
{
    files.removeIf([](const QString& file) { return file.trimmed().isEmpty(); });
    QDeadlineTimer deadline(waitMs);
    for (;;) {
        int taken = 0;
        const bool all = SendWorkspaceFiles(name, files, 1000, answerMs, &taken);
        files.remove(0, std::min<qsizetype>(taken, files.size()));
        if (all)
            return THandOver::hoHandedOver;
        if (taken > 0)
            deadline.setRemainingTime(waitMs);
        if (lock.Acquire(int(std::clamp<qint64>(deadline.remainingTime(), 0, 200))))
            return THandOver::hoStart;
        if (deadline.hasExpired())
            return THandOver::hoNoAnswer;
    }
}
