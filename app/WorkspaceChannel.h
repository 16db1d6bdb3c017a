#pragma once
// The channel through which a second copy of the program hands its
// workspace files to the running one: a local socket in the user's runtime
// folder that accepts only processes of the same user. A client writes one
// file name a line, then an empty line, in a message of at most MaxMessage
// bytes (a longer hand-over takes several). A client that reads an answer per
// file begins its message with a line holding one blank, which copies of
// older builds skip as empty. The server answers such a client each line it
// took with "+" as it takes it, and every client "OK" once it took them all;
// a line it refuses, or a message past the limit, ends the connection
// without "OK". So each file is either open in the running copy or still the
// client's to open, file by file; a copy of an older build, which reads the
// first answer line alone, is answered "OK" or nothing.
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
    // The longest message taken (its closing empty line left out); none of a
    // longer one is taken.
    static constexpr int MaxMessage = 64 * 1024;
    // The first line of a client that reads an answer per file.
    static constexpr char EachFileLine[] = " \n";

    explicit TOpenWorkspaceServer(QObject* parent = nullptr);
    ~TOpenWorkspaceServer() override;
    // Listens on name (a path); a stale socket of that name is removed first,
    // since only the holder of the instance lock listens. False on failure.
    bool Listen(const std::string& name);
    // Stops listening and drops the messages not yet answered: a start that
    // tries now finds nobody and keeps its files.
    void Close();
    bool Listening() const;

    // Called with each line of a message; false when the line was not taken
    // (the message then gets no answer).
    std::function<bool(const std::string& line)> OnLine;

    static std::string DefaultName();

private:
    // What a connection has sent so far: at most MaxMessage bytes of it.
    struct TReceived {
        QByteArray Bytes;
        bool AfterNewline = true; // the empty line that ends a message may be its first
    };
    void Accept();
    void Take(QLocalSocket* socket);
    void Answer(QLocalSocket* socket, const QByteArray& message);

    QLocalServer* FServer;
    std::map<QLocalSocket*, TReceived> FReceived;
};

class TSingleInstanceLock;

// Sends the files (the empty names left out) to the running copy; true once
// it answered that it took them all, false when none listens (within
// connectMs), it refused one, a name does not fit in a message, or it
// answered no file within answerMs of the one before. taken, if given, is
// set to how many of them, in order, it took: they are its own. A file it
// was still opening when the wait ran out counts as taken: the copy opens
// it, and a start that opened it too would have it twice.
bool SendWorkspaceFiles(const std::string& name, const QStringList& files, int connectMs = 5000, int answerMs = 60000,
                        int* taken = nullptr);

// How long a start waits for the running copy to open each file it handed
// over: a copy that stops taking them drops the connection at once.
constexpr int HandOverAnswerMs = 60000;

// For a start that found the instance lock held: until waitMs have passed,
// hands the files to the copy that holds it once that copy listens on name
// and takes them, or takes the lock once that copy has ended (a copy that is
// closing no longer listens). files keeps those the copy did not take (a
// copy whose close began while it took them takes the first ones only); the
// wait starts again whenever the copy took some.
enum class THandOver { hoStart, hoHandedOver, hoNoAnswer };
THandOver TakeLockOrHandOver(TSingleInstanceLock& lock, const std::string& name, QStringList& files, int waitMs,
                             int answerMs = HandOverAnswerMs);
