#pragma once
// The task pages of the main window's pane: workspace inspector, start
// page, search, analysis tools, journal and calendar. RegisterAppTaskPages
// registers them under stable ids.
#include <QList>
#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QTreeView;
class QTreeWidget;
class TJournalMessages;
class TJournalModel;
class TWorkspaceTabs;

// Ids of the task pages (the alerts and workgroup pages are registered
// with their own windows).
inline constexpr const char* WorkspaceInspectorPage = "WorkspaceInspector";
inline constexpr const char* ChartInspectorPage = "ChartInspector";
inline constexpr const char* StartWithPage = "StartWith";
inline constexpr const char* SearchPage = "Search";
inline constexpr const char* AnalysisToolsPage = "AnalysisTools";
inline constexpr const char* JournalPage = "Journal";
inline constexpr const char* CalendarPage = "Calendar";
inline constexpr const char* ActiveAlertsPage = "ActiveAlerts";
inline constexpr const char* WorkgroupPage = "Workgroup";

// The order of the pages in the pane, whichever unit registers one first.
inline constexpr const char* TaskPageOrder[] = {
    WorkspaceInspectorPage, ChartInspectorPage, ActiveAlertsPage, StartWithPage, SearchPage,
    AnalysisToolsPage,      JournalPage,        CalendarPage,     WorkgroupPage};

// tabs and journal are kept by the pages that need them and must outlive them.
void RegisterAppTaskPages(TWorkspaceTabs* tabs, TJournalMessages* journal);

// "Start With": the New commands and one link per recent workspace.
class TStartWithFrame : public QWidget {
    Q_OBJECT
public:
    TStartWithFrame(QWidget* owner, TWorkspaceTabs* tabs);
    // Rebuilds the "Last Used" links from the recent files.
    void FillLastUsed();

private:
    TWorkspaceTabs* FTabs;
    QWidget* FLastUsed;
};

// The grid of the journal messages, in the journal's order, kept current
// on every change (new messages go on top, dropped ones go, without a
// refill): the task page "Journal" (the message column alone), or the
// content of the journal window (date and message under a header, sorted
// by a click on a header, several rows selectable). The grid is a view
// over a model of the messages shown.
enum TJournalLayout { jlPage, jlWindow };

class TJournalFrame : public QWidget {
    Q_OBJECT
public:
    TJournalFrame(QWidget* owner, TJournalMessages* journal, TJournalLayout layout = jlPage);
    ~TJournalFrame() override;
    // Every message again.
    void Fill();
    // Follows a change of the journal.
    void Update();
    QTreeView* Grid() const { return trvJournal; }

private:
    struct TListener;
    TJournalMessages* FJournal;
    std::shared_ptr<TListener> FListener;
    TJournalModel* FModel;
    QTreeView* trvJournal;
};

// The journal window: a window of the main window's area, outside every
// workspace, captioned "Journal", holding the journal grid. Its context
// menu shows the actions popupActions gives (the main window's journal
// menu: Format Grid, Clear, Close Window, Help).
class TJournalForm : public QWidget {
    Q_OBJECT
public:
    TJournalForm(QWidget* owner, TJournalMessages* journal, std::function<QList<QAction*>()> popupActions = {});
    TJournalFrame* Frame() const { return FFrame; }
    // The context menu as it would open now.
    std::unique_ptr<QMenu> PopupMenu() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TJournalFrame* FFrame;
    std::function<QList<QAction*>()> FPopupActions;
};
