#pragma once
// The alert windows over the application's alerts: TAlert2Form, the one
// "Alert List" window where alerts are added (for symbols dropped on it or
// given by the lookup), edited in the properties dialog and deleted; and
// TAlertFrame, the task pane's compact "Active Alerts" page, reloaded
// whenever the alert collection changes. Alerts live in the application
// data and outlive both.
#include "core/ColorSchemes.h"
#include "core/WindowIntf.h"
#include "marketui/SchemeGrid.h"
#include "platform/Persistent.h"

#include <QWidget>
#include <functional>
#include <memory>

class QStandardItemModel;
class QTreeView;
class TAlert;
class TAlerts;
class TDataFeedContainer;
class TSchemeGridDelegate;
class TSymbolDropFilter;
struct TSymbolInfo;

class TAlertData : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(TGridColorScheme* ColorScheme READ GetColorScheme)
public:
    using TPersistent::TPersistent;
    TGridColorScheme* GetColorScheme() { return &ColorScheme; }
    TGridColorScheme ColorScheme;
};

class TAlert2Form : public QWidget, public IEditableWindow, public ISymbolListWindow, public TGridPrintWindow {
    Q_OBJECT
public:
    // alerts are the application's; they outlive the window.
    TAlert2Form(QWidget* owner, TAlerts& alerts);
    ~TAlert2Form() override;

    // The open list, nullptr when none.
    static TAlert2Form* Instance();
    // The main window's popup menu of the list, shown at a screen point.
    static std::function<void(TAlert2Form* form, QPoint at)> ShowPopup;
    // Adds alerts for symbols through the properties dialog (the main data
    // module's AddAlerts); empty: nothing is added.
    static std::function<void(const TSymbols& symbols)> AddAlerts;
    // Stops a playing alert sound (the list is shown, the pop-up closed).
    static std::function<void()> StopSound;

    QTreeView* Grid() const { return FGrid; }
    // ---- printed: the list of alerts (File > Print and Preview)
    const QTreeView* PrintedGrid() const override { return FGrid; }
    QStandardItemModel& Model() const { return *FModel; }
    TSchemeGridDelegate& Delegate() const { return *FDelegate; }
    TDataFeedContainer& Container2() const { return *FContainer; }
    TAlertData& Data() { return FData; }
    // The alert of a row.
    TAlert* RowAlert(int row) const;
    // One row per alert in collection order, with a symbol-information
    // request for each.
    void Reload();
    // Repaints the rows (an alert fired).
    void RefreshRows();
    // The properties dialog for the first selected alert.
    void EditAlert(int row);

    // ---- IEditableWindow
    bool CanDeleteSelection() override { return GetSelectedCount() > 0; }
    void DeleteSelection() override { DeleteSelected(); }
    void FormatSelection() override;
    // ---- ISymbolListWindow
    void AddSymbols(const TSymbols& symbols) override;
    int GetSelectedCount() override;
    void DeleteSelected() override;
    void GetSelectedSymbols(TSymbols&) override {}
    void ShowSymbolProperties() override {}
    int GetSymbolCount() override { return 0; }

    void Container2ReceiveSymbolInfo(const std::string& dataFeed, const std::string& ident, const TSymbolInfo& info);

protected:
    void showEvent(QShowEvent* event) override;

private:
    TAlerts& FAlerts;
    TAlertData FData;
    TDataFeedContainer* FContainer;
    QStandardItemModel* FModel;
    QTreeView* FGrid;
    TSchemeGridDelegate* FDelegate;
    TSymbolDropFilter* FDrop;
};

// The text of an alert's condition and of its last firing (empty when never).
QString AlertConditionText(const TAlert& alert);
QString AlertFoundText(const TAlert& alert);

class TAlertFrame : public QWidget {
    Q_OBJECT
public:
    TAlertFrame(QWidget* owner, TAlerts& alerts);
    ~TAlertFrame() override;
    QTreeView* Grid() const { return FGrid; }
    QStandardItemModel& Model() const { return *FModel; }
    void Reload();

private:
    struct TListener;
    TAlerts& FAlerts;
    std::shared_ptr<TListener> FListener;
    QStandardItemModel* FModel;
    QTreeView* FGrid;
};
