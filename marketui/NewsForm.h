#pragma once
// The base of the news workspace windows: what each sets up alike (name,
// caption, size, gallery icon, a client area in the window colour) and the
// modified flag that moving and resizing set.
#include "core/WorkspaceForm.h"

#include <QString>
#include <cstddef>
#include <string>

class QLabel;
class QTextEdit;

// A caption label of plain text, and the read-only plain-text pane of a
// news body (Courier New 10 pt, no frame), as the news windows show them.
QLabel* NewNewsLabel(QWidget* parent, const char* name, const QFont& font, const QColor& color);
QTextEdit* NewNewsBody(QWidget* parent, bool wrap = false);

// A body pane shows at most this many characters of a body, in lines of at
// most MaxShownLineChars (a longer line goes on in the next), and then says
// how many characters it does not show: a body of megabytes in one line is
// neither decoded nor laid out whole on the GUI thread.
constexpr size_t MaxShownBodyChars = 200000;
constexpr int MaxShownLineChars = 2000;
// The text a body pane shows of the body's bytes in the character set.
QString ShownNewsBody(const std::string& bytes, int charSet);
void SetNewsBodyText(QTextEdit* body, const std::string& bytes, int charSet);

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
