#pragma once
// What the one-symbol grid windows (market depth, times and sales) share as
// workspace windows: the symbol interfaces that take one symbol at a time,
// the grid colour scheme they keep, and the modified flag that moving and
// resizing set except while the window loads itself from a workspace.
#include "core/ColorSchemes.h"
#include "core/WindowIntf.h"

#include <QWidget>

class TSymbolGridForm : public QWidget,
                        public IWorkspaceWindow,
                        public ISymbolListWindow,
                        public ISymbolSource,
                        public IReplaceSymbolWindow,
                        public IGridColorSchemeForm {
    Q_OBJECT
public:
    using QWidget::QWidget;

    bool Modified() const { return FModified; }
    void SetModified() { FModified = true; }

    // ---- ISymbolListWindow: the one symbol is always the selection
    int GetSelectedCount() override { return 1; }
    void DeleteSelected() override {}
    // ---- IWorkspaceWindow
    bool IsModified() override { return FModified; }
    void ClearModified() override { FModified = false; }
    void AfterLoad() override {}
    // ---- IGridColorSchemeForm
    bool HasGridColorScheme() override { return true; }

protected:
    // Marks the window loading for its lifetime.
    class TLoading {
    public:
        explicit TLoading(TSymbolGridForm& form) : FForm(form) { FForm.FLoading = true; }
        ~TLoading() { FForm.FLoading = false; }
        TLoading(const TLoading&) = delete;
        TLoading& operator=(const TLoading&) = delete;

    private:
        TSymbolGridForm& FForm;
    };

    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    // Marks the window modified unless it is loading.
    void Changed()
    {
        if (!FLoading)
            FModified = true;
    }

    bool FModified = false;
    bool FLoading = false;
};
