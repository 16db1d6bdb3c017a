#pragma once
// Small helpers for the windows of every subsystem: showing or hiding a
// window's caption bar without moving its client area, keeping a check box
// on the active page of a tab control, a drag grip for caption-less
// workspace windows, and setting text of a non-Western character set.
#include <QObject>
#include <QPointer>
#include <QRect>
#include <functional>
#include <map>
#include <string>

class QCheckBox;
class QTabWidget;
class QTextEdit;
class QTimer;
class QWidget;

// The window that carries a form's frame: the MDI child around it, or the
// form itself when it is not inside one.
QWidget* WindowFrame(QWidget* form);

// Adds or removes the caption bar of a window (an MDI child or a top-level
// window; a form inside an MDI child acts on that child). An MDI child's frame moves up and grows by the caption height
// when the caption is added, and down and shrinks when it is removed, so its client area keeps its place.
void SetCaptionVisible(QWidget* control, bool visible);
bool IsCaptionVisible(const QWidget* control);

// Keeps a check box on the active page of a tab control, at the same place.
// Owned by a form; restores nothing on the tab control but its own
// connection when destroyed or when either control goes away.
class TPageHooker : public QObject {
    Q_OBJECT
public:
    TPageHooker(QObject* owner, QTabWidget* pageControl, QCheckBox* checkBox);
    ~TPageHooker() override;

private:
    void Place();
    void Forget();

    QPointer<QTabWidget> FPageControl;
    QPointer<QCheckBox> FCheckBox;
    QMetaObject::Connection FChange;
};

class TFormWndProcHooker;

// One hooked workspace window: its grip, shown while the window has no
// caption, by which the window can still be dragged.
class THookInfo : public QObject {
    Q_OBJECT
public:
    THookInfo(TFormWndProcHooker* hooker, QWidget* form);
    ~THookInfo() override;
    QWidget* Form() const { return FForm; }
    QWidget* Grip() const { return FGrip; }
    // The grip rectangle in the form's client coordinates.
    static QRect GripRect() { return QRect(QPoint(4, -10), QPoint(24, 8)); }
    bool Hooked() const { return FHooked; }
    // Shows or hides the grip as the hooker's owner answers.
    void Update();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Install();

    TFormWndProcHooker* FHooker;
    QPointer<QWidget> FForm;
    QPointer<QWidget> FGrip;
    QTimer* FTimer;
    bool FHooked = false;
};

// Gives every workspace window hooked to it a drag grip that shows while its
// owner answers that captions are hidden.
class TFormWndProcHooker : public QObject {
    Q_OBJECT
public:
    explicit TFormWndProcHooker(QObject* owner);
    ~TFormWndProcHooker() override;

    // Hooks a window that implements IWorkspaceWindow (others are ignored);
    // the hook goes when the window is unhooked or destroyed.
    void Hook(QWidget* form);
    void Unhook(QWidget* form);
    THookInfo* Find(const QWidget* form) const;
    // Asks OnQueryCaptionHidden again for every hooked window.
    void UpdateAll();

    // Whether the hooked window's caption is hidden now; false when unset.
    std::function<void(THookInfo& sender, bool& hidden)> OnQueryCaptionHidden;
    bool QueryCaptionHidden(THookInfo& info);

private:
    std::map<const QWidget*, THookInfo*> FHooks;
};

// Sets a rich-edit control's text from 8-bit bytes: character set 222 (Thai)
// through code page 874 and 1 (default) through 1252, each replacing the
// selection; any other character set sets the text unchanged (as Latin-1).
void SetRichEditText(QTextEdit* edit, const std::string& text, int charSet);
