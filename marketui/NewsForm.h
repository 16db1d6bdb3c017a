#pragma once
// The base of the news workspace windows: what each sets up alike (name,
// caption, size, gallery icon, a client area in the window colour) and the
// modified flag that moving and resizing set.
#include "core/WorkspaceForm.h"

class TNewsForm : public TWorkspaceForm {
    Q_OBJECT
public:
    using TWorkspaceForm::TWorkspaceForm;

    bool IsModified() override { return FModified; }
    void ClearModified() override { FModified = false; }

protected:
    void SetUpForm(const char* name, const char* caption, QSize size, int iconIndex);
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

    bool FModified = false;
};
