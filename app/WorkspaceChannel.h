#pragma once
// The channel through which a second copy of the program hands its
// workspace files to the running one: a local socket in the user's runtime
// folder that accepts only processes of the same user. A client writes one
// file name a line and closes.
#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <functional>
#include <map>
#include <string>

class QLocalServer;
class QLocalSocket;

class TOpenWorkspaceServer : public QObject {
    Q_OBJECT
public:
    // The longest message taken; the rest of a longer one is dropped.
    static constexpr int MaxMessage = 64 * 1024;

    explicit TOpenWorkspaceServer(QObject* parent = nullptr);
    ~TOpenWorkspaceServer() override;
    // Listens on name (a path); a stale socket of that name is removed first,
    // since only the holder of the instance lock listens. False on failure.
    bool Listen(const std::string& name);

    // Called with each line of a message.
    std::function<void(const std::string& line)> OnLine;

    static std::string DefaultName();

private:
    void Accept();
    void Take(QLocalSocket* socket);
    void Finish(QLocalSocket* socket);

    QLocalServer* FServer;
    std::map<QLocalSocket*, QByteArray> FReceived; // per connection, at most MaxMessage bytes
};

class TSingleInstanceLock;

// Sends the lines to the running copy; false when none listens.
bool SendWorkspaceFiles(const std::string& name, const QStringList& files, int timeoutMs = 5000);

// For a start that found the instance lock held: until waitMs have passed,
// hands the files to the copy that holds it once that copy listens on name,
// or takes the lock once that copy has ended (a copy that is ending no
// longer listens).
enum class THandOver { hoStart, hoHandedOver, hoNoAnswer };
THandOver TakeLockOrHandOver(TSingleInstanceLock& lock, const std::string& name, const QStringList& files, int waitMs);
