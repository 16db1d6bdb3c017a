#pragma once
// The base of the news workspace windows: what each sets up alike (name,
// caption, size, gallery icon, a client area in the window colour) and the
// modified flag that moving and resizing set.
#include "core/WorkspaceForm.h"

class QLabel;
class QTextEdit;

// A caption label of plain text, and the read-only plain-text pane of a
// news body (Courier New 10 pt, no frame), as the news windows show them.
QLabel* NewNewsLabel(QWidget* parent, const char* name, const QFont& font, const QColor& color);
QTextEdit* NewNewsBody(QWidget* parent, bool wrap = false);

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
