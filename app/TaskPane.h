#pragma once
// The task pane of the main window: one task page at a time under a header
// naming it, Back and Next over a history of the pages shown (at most 10),
// and a Menu button. Pages are registered at start-up under a stable id,
// which is how they are found; the caption is only shown.
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QStackedWidget;
class QTimer;
class TTaskBanner;
struct TBannerSettings;
class QToolButton;

struct TTaskPageClass {
    std::string Id;
    QString Caption;
    std::function<QWidget*(QWidget* owner)> Create;
};

// Adds a page class: the pages of TaskPageOrder (TaskPages.h) come in that
// order, any other after them in registration order; an id registered again
// replaces its entry.
void RegisterTaskPage(const std::string& id, const QString& caption, std::function<QWidget*(QWidget*)> create);
void UnRegisterTaskPage(const std::string& id);
const std::vector<TTaskPageClass>& TaskPageList();

class TTaskFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int MaxHistory = 10;

    // Creates one page of every registered class, then shows the page
    // registered second (the first when there is only one).
    explicit TTaskFrame(QWidget* owner = nullptr, QMenu* taskMenu = nullptr);
    ~TTaskFrame() override;

    // Selects the page and records it in the history, dropping the entries
    // after the current one; nothing when it is the current page already.
    void ShowPage(const std::string& id);
    // Selects the page without touching the history.
    void SelectPage(const std::string& id);
    void Back();
    void Next();

    std::string CurrentPage() const;
    QWidget* Page(const std::string& id) const;
    const std::vector<std::string>& History() const { return FHistory; }
    int HistoryPosition() const { return FPosition; }
    QString HeaderText() const;
    QAction* BackAction() const { return actBack; }
    QAction* NextAction() const { return actNext; }
    // The menu the Menu button opens (the main window's task-pane menu);
    // without one the button is disabled.
    void SetTaskMenu(QMenu* menu);
    void UpdateActions();

    // Starts the banners (a new set replaces the old); with no host nothing
    // is fetched and the timer stays off.
    void StartBanners(const TBannerSettings& settings);
    TTaskBanner* Banner() const { return FBanner; }

    // Called after ShowPage so the owner shows the pane.
    std::function<void()> OnShowPane;
    // Called by the header button so the owner hides the pane.
    std::function<void()> OnHidePane;

private:
    std::vector<std::pair<std::string, QWidget*>> FPages;
    int FCurrent = -1;
    std::vector<std::string> FHistory;
    int FPosition = -1;
    QLabel* pnlTask;
    QStackedWidget* FStack;
    QAction* actBack;
    QAction* actNext;
    QToolButton* btnMenu;
    QMenu* FTaskMenu;
    QWidget* pnlBanner; // the banner area; hidden
    QLabel* Image1;
    QTimer* Timer1; // takes the next banner
    TTaskBanner* FBanner = nullptr;
};
