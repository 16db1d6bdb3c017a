#pragma once
// The task pages of the main window's pane: workspace inspector, start
// page, search, analysis tools, journal and calendar. RegisterAppTaskPages
// registers them in their page order under stable ids.
#include <QWidget>
#include <memory>

class QTreeWidget;
class TJournalMessages;
class TWorkspaceTabs;

// Ids of the pages of this program part (the alerts and workgroup pages
// come with their own windows).
inline constexpr const char* WorkspaceInspectorPage = "WorkspaceInspector";
inline constexpr const char* ChartInspectorPage = "ChartInspector";
inline constexpr const char* StartWithPage = "StartWith";
inline constexpr const char* SearchPage = "Search";
inline constexpr const char* AnalysisToolsPage = "AnalysisTools";
inline constexpr const char* JournalPage = "Journal";
inline constexpr const char* CalendarPage = "Calendar";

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

// The grid of the journal messages, in the journal's order, refreshed on
// every change: the task page "Journal" (the message column alone), or the
// content of the journal window (date and message under a header, sorted
// by a click on a header, several rows selectable).
enum TJournalLayout { jlPage, jlWindow };

class TJournalFrame : public QWidget {
    Q_OBJECT
public:
    TJournalFrame(QWidget* owner, TJournalMessages* journal, TJournalLayout layout = jlPage);
    ~TJournalFrame() override;
    void Fill();
    QTreeWidget* Grid() const { return trvJournal; }

private:
    struct TListener;
    TJournalMessages* FJournal;
    std::shared_ptr<TListener> FListener;
    QTreeWidget* trvJournal;
    int FDateColumn, FMessageColumn;
};

// The journal window: a window of the main window's area, outside every
// workspace, captioned "Journal", holding the journal grid.
class TJournalForm : public QWidget {
    Q_OBJECT
public:
    TJournalForm(QWidget* owner, TJournalMessages* journal);
    TJournalFrame* Frame() const { return FFrame; }

private:
    TJournalFrame* FFrame;
};
