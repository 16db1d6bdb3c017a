/*
 * Rotates through banner lines kept in a local file and loads each one's image over HTTP into a
 * label. The constructor reads the stored list and then starts a download that rewrites it, so
 * Next can already work from the old list. List and image share Fetch, which counts running
 * requests and calls its handler only for a complete answer within the size cap. Handlers run
 * later from the event loop, and failures are dropped silently.
 */
#include "app/TaskBanner.h"

#include "platform/Exception.h"
#include "platform/Paths.h"
#include "platform/Stream.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPixmap>
#include <QUrl>

TTaskBanner::TTaskBanner(QLabel* image, const TBannerSettings& settings, QObject* parent)
    : QObject(parent), FImage(image), FSettings(settings), FManager(new QNetworkAccessManager(this))
{
    // Setting NoProxy explicitly keeps an application-wide proxy from being used for the banners.
    if (FSettings.UseProxy && !FSettings.ProxyHost.isEmpty())
        FManager->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, FSettings.ProxyHost,
                                         static_cast<quint16>(FSettings.ProxyPort)));
    else
        FManager->setProxy(QNetworkProxy::NoProxy);
    if (FSettings.Host.isEmpty())
        return;
    ReadList();
    Fetch(FSettings.Host + "/banners.dat", MaxListBytes, [this](const QByteArray& body) {
        ForceDirectories(ExtractFileDir(FSettings.ListFile.toStdString()));
        try {
            SaveFileAtomically(FSettings.ListFile.toStdString(), body.constData(), size_t(body.size()));
        } catch (const Exception&) {
            // The list kept from before stays in use.
        }
        ReadList();
    });
}

// Replies still running go before the members their handlers use.
TTaskBanner::~TTaskBanner()
{
    delete FManager;
}

void TTaskBanner::ReadList()
{
    FLines.clear();
    QFile file(FSettings.ListFile);
    if (!file.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray& line : file.read(MaxListBytes).split('\n'))
        if (!line.trimmed().isEmpty())
            FLines << QString::fromUtf8(line).trimmed();
    if (FIndex >= FLines.size())
        FIndex = -1;
}

void TTaskBanner::Next()
{
    if (FSettings.Host.isEmpty() || FLines.isEmpty())
        return;
    FIndex = (FIndex + 1) % static_cast<int>(FLines.size());
    // value() gives an empty string for a missing field; without an address, Fetch returns nullptr
    // and the old picture stays, though FHint has changed.
    const QStringList fields = FLines[FIndex].split('|');
    FHint = fields.value(0);
    FSecond = fields.value(1);
    if (FImageReply)
        FImageReply->abort(); // a slow image never lands over a newer banner
    // Copied so that the tool tip matches the image that arrives.
    const QString hint = FHint;
    FImageReply = Fetch(fields.value(2), MaxImageBytes, [this, hint](const QByteArray& body) {
        QImage image;
        if (!image.loadFromData(body))
            return;
        FImage->setPixmap(QPixmap::fromImage(image));
        FImage->setToolTip(hint);
    });
}

QNetworkReply* TTaskBanner::Fetch(const QString& address, qint64 maxBytes,
                                  std::function<void(const QByteArray&)> done)
{
    const QUrl url("http://" + address, QUrl::StrictMode);
    if (address.isEmpty() || !url.isValid() || url.host().isEmpty())
        return nullptr;
    QNetworkRequest request(url);
    request.setTransferTimeout(30000);
    QNetworkReply* reply = FManager->get(request);
    ++FPending;
    // total is -1 while the length is unknown, so the bytes received are checked too.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes](qint64 received, qint64 total) {
        if (received > maxBytes || total > maxBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, maxBytes, done = std::move(done)] {
        reply->deleteLater();
        --FPending;
        // Cleared before any early return, so Next never aborts a reply already due for deletion;
        // the list's reply leaves it alone.
        if (reply == FImageReply)
            FImageReply = nullptr;
        if (reply->error() != QNetworkReply::NoError ||
            reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
            return;
        const QByteArray body = reply->read(maxBytes + 1); // the whole body may come before any abort
        if (body.size() <= maxBytes)
            done(body);
    });
    return reply;
}
