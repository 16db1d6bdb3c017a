#pragma once
// The banners at the bottom of the task pane. The list is a text file of
// lines "hint|second field|image address without scheme"; when a banner host
// is set, the list is fetched from "http://<host>/banners.dat" and replaces
// the file. Each Next takes the following line (wrapping) and fetches its
// image in the background; an image Qt decodes goes into the banner label
// with the line's hint as its tool tip, anything else leaves the old one.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QLabel;
class QNetworkAccessManager;
class QNetworkReply;

struct TBannerSettings {
    QString Host; // empty: no banners, nothing is fetched
    bool UseProxy = false;
    QString ProxyHost;
    int ProxyPort = 80;
    QString ListFile;
};

class TTaskBanner : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 MaxListBytes = 256 * 1024;
    static constexpr qint64 MaxImageBytes = 2 * 1024 * 1024;

    TTaskBanner(QLabel* image, const TBannerSettings& settings, QObject* parent = nullptr);
    ~TTaskBanner() override;

    // Takes the next banner and starts the fetch of its image.
    void Next();

    const QStringList& Lines() const { return FLines; }
    int Index() const { return FIndex; }
    const QString& Hint() const { return FHint; }
    const QString& SecondField() const { return FSecond; }
    // Fetches still running (the list's and the image's).
    int Pending() const { return FPending; }

private:
    void ReadList();
    // GETs the address; done gets the body of a complete 200 answer of at
    // most maxBytes. A fetch over the cap is aborted.
    QNetworkReply* Fetch(const QString& address, qint64 maxBytes, std::function<void(const QByteArray&)> done);

    QLabel* FImage;
    TBannerSettings FSettings;
    QNetworkAccessManager* FManager;
    QNetworkReply* FImageReply = nullptr;
    QStringList FLines;
    int FIndex = -1;
    int FPending = 0;
    QString FHint;
    QString FSecond;
};
