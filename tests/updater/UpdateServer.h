#pragma once
// A loopback HTTPS update server for the tests: Python's http.server in TLS
// with a certificate that openssl makes for 127.0.0.1, serving a folder laid
// out by the publisher's tool.
#include "tests/TempFolder.h"

#include <QProcess>
#include <QStringList>

#include <arpa/inet.h>
#include <filesystem>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

// Makes a self-signed certificate and key for the address (or DNS name) in
// subjectAltName; returns false when openssl fails.
inline bool MakeCertificate(const std::string& cert, const std::string& key, const std::string& altName)
{
    QProcess p;
    p.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                        "-keyout", QString::fromStdString(key), "-out", QString::fromStdString(cert), "-days", "2",
                        "-subj", "/CN=halvern-test", "-addext", QString::fromStdString("subjectAltName=" + altName)});
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class TUpdateServer {
public:
    // Serves root; cut, throttled and trickled are paths below it that are
    // served cut short, slowly, or at two bytes a second.
    TUpdateServer(const std::string& root, const std::string& cert, const std::string& key, const QStringList& cut = {},
                  const QStringList& throttled = {}, const QStringList& trickled = {})
    {
        QStringList args{HV_UPDATE_SERVER_SCRIPT,      "--root", QString::fromStdString(root), "--cert",
                         QString::fromStdString(cert), "--key",  QString::fromStdString(key)};
        for (const QString& c : cut)
            args << "--cut" << c;
        for (const QString& t : throttled)
            args << "--throttle" << t;
        for (const QString& t : trickled)
            args << "--trickle" << t;
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start("python3", args);
        if (!FProcess.waitForStarted(10000))
            throw std::runtime_error("python3 does not start");
        while (!FProcess.canReadLine())
            if (!FProcess.waitForReadyRead(20000))
                throw std::runtime_error("the update server does not report its port");
        const QString line = QString::fromUtf8(FProcess.readLine()).trimmed();
        FPort = line.section(' ', 1).toInt();
        if (!line.startsWith("PORT ") || FPort <= 0)
            throw std::runtime_error("the update server reports " + line.toStdString());
    }
    ~TUpdateServer()
    {
        FProcess.closeWriteChannel();
        if (!FProcess.waitForFinished(5000)) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }
    TUpdateServer(const TUpdateServer&) = delete;
    TUpdateServer& operator=(const TUpdateServer&) = delete;

    std::string BaseUrl() const { return "https://127.0.0.1:" + std::to_string(FPort) + "/"; }

private:
    QProcess FProcess;
    int FPort = 0;
};

// An update server never reached: a port on loopback whose connections wait
// in its backlog, never accepted, so no TLS handshake ever comes.
class TUnreachedServer {
public:
    TUnreachedServer()
    {
        FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(FListen, 8) != 0 || ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &length) != 0)
            throw std::runtime_error("no loopback port to listen on");
        FPort = ntohs(a.sin_port);
    }
    ~TUnreachedServer() { ::close(FListen); }
    TUnreachedServer(const TUnreachedServer&) = delete;
    TUnreachedServer& operator=(const TUnreachedServer&) = delete;

    std::string BaseUrl() const { return "https://127.0.0.1:" + std::to_string(FPort) + "/"; }

private:
    int FListen = -1;
    int FPort = 0;
};
