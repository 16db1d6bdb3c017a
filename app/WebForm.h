#pragma once
// "Web Browser": a workspace window that shows web pages (http and https,
// fetched with Qt's network access) with an address box, Back, Forward, Stop
// and Refresh, and its own history of visited addresses.
#include "core/WindowIntf.h"

#include <QWidget>

#include <string>
#include <vector>

class QAction;
class QComboBox;
class QMenuBar;
class QNetworkAccessManager;
class QNetworkReply;
class QStatusBar;
class QTextBrowser;
class QUrl;

class TWebForm : public QWidget, public IWorkspaceWindow {
    Q_OBJECT
public:
    static void Register();

    explicit TWebForm(QWidget* owner, const QString& address = {});
    ~TWebForm() override;

    // IWorkspaceWindow
    void GetWindowClassName(std::string& name) override { name = "TWebForm"; }
    bool IsModified() override { return FModified; }
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    void ClearModified() override { FModified = false; }
    void AfterLoad() override;

    // Navigates to the address box's text (a user navigation).
    void Navigate();
    void Back();
    void Forward();
    void Stop();
    void Refresh();
    // The address box's Enter.
    void AddressEntered();

    const std::vector<QString>& History() const { return FHistory; }
    int HistoryIndex() const { return FCurrent; }
    QStringList RecentAddresses() const;
    QString Address() const;
    void SetAddress(const QString& address);
    QTextBrowser* Browser() const { return WebBrowser1; }
    QAction* BackAction() const { return actBack; }
    QAction* ForwardAction() const { return actForward; }
    bool Loading() const { return FReply != nullptr; }

signals:
    void PageLoaded(const QString& address, bool ok);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void BeforeNavigate(const QString& address);
    void Fetch(const QUrl& url);
    void UpdateActions();

    QTextBrowser* WebBrowser1;
    QComboBox* URLs;
    QStatusBar* StatusBar1;
    QMenuBar* FMenu;
    QAction *actBack, *actForward, *actStop, *actRefresh;
    QNetworkAccessManager* FNetwork;
    QNetworkReply* FReply = nullptr;
    std::vector<QString> FHistory;
    int FCurrent = -1;
    bool FModified = false;
    bool FUserNavigation = false;
    bool FSilent = false;
    bool FLoaded = false; // set once shown, so resizes before that are no edits
};
