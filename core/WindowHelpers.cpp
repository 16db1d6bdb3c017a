/*
 * Switches captions through window flags, carries a check box from tab page to tab page, and lays
 * a drag grip over workspace windows. Caption and grip code both go through WindowFrame(), so a
 * form inside an MDI child acts on that child. Hook() makes a THookInfo, whose timer later
 * installs the grip and an event filter; from then on events on the form, or UpdateAll(), ask
 * OnQueryCaptionHidden and show or hide the grip.
 */
#include "core/WindowHelpers.h"

#include "core/WindowIntf.h"
#include "platform/CodePage.h"

#include <QCheckBox>
#include <QEvent>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>

// ---- Caption

QWidget* WindowFrame(QWidget* form)
{
    if (!form)
        return nullptr;
    auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget());
    return sub ? static_cast<QWidget*>(sub) : form;
}

bool IsCaptionVisible(const QWidget* control)
{
    // The cast only lets WindowFrame() take the pointer; nothing is changed. The control must not
    // be null.
    control = WindowFrame(const_cast<QWidget*>(control));
    const Qt::WindowFlags f = control->windowFlags();
    if (f & Qt::FramelessWindowHint)
        return false;
    // Without CustomizeWindowHint the default decorations apply, caption included; with it only an
    // explicit title hint gives a caption.
    return !(f & Qt::CustomizeWindowHint) || (f & Qt::WindowTitleHint);
}

void SetCaptionVisible(QWidget* control, bool visible)
{
    control = WindowFrame(control);
    if (!control || IsCaptionVisible(control) == visible)
        return;
    // Changing a window's flags can hide it, so its visibility is noted here and restored at the
    // end.
    const bool shown = control->isVisible();
    auto* sub = qobject_cast<QMdiSubWindow*>(control);
    // The client area in the parent's coordinates, which must stay put.
    const QMargins before = sub ? sub->contentsMargins() : QMargins();
    const QRect client = control->geometry().marginsRemoved(before);
    Qt::WindowFlags f = control->windowFlags();
    const Qt::WindowFlags captionBits =
        Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
    if (visible)
        f = (f & ~(Qt::FramelessWindowHint | Qt::CustomizeWindowHint)) | captionBits;
    else
        f = (f & ~captionBits) | Qt::CustomizeWindowHint | Qt::FramelessWindowHint;
    control->setWindowFlags(f);
    // An MDI child's frame holds the caption: its new margins decide where
    // the frame goes. A top-level window's geometry is its client area.
    const QMargins after = sub ? sub->contentsMargins() : QMargins();
    // Example: a frame at (10, 50) of 200 by 150 with margins of 4 has its client area at (14,
    // 54), 192 by 142. If the top margin becomes 28, the frame goes to (10, 26) and is 174 high,
    // and the client area has not moved.
    control->setGeometry(client.marginsAdded(after));
    if (shown)
        control->show();
}

// ---- TPageHooker

TPageHooker::TPageHooker(QObject* owner, QTabWidget* pageControl, QCheckBox* checkBox)
    : QObject(owner), FPageControl(pageControl), FCheckBox(checkBox)
{
    FChange = connect(pageControl, &QTabWidget::currentChanged, this, [this] { Place(); });
    connect(pageControl, &QObject::destroyed, this, [this] { Forget(); });
    connect(checkBox, &QObject::destroyed, this, [this] { Forget(); });
    Place();
}

TPageHooker::~TPageHooker() { Forget(); }

void TPageHooker::Forget()
{
    // May run more than once, as when a control goes first and the hooker later; disconnecting a
    // dead connection does nothing.
    QObject::disconnect(FChange);
    FPageControl = nullptr;
    FCheckBox = nullptr;
}

void TPageHooker::Place()
{
    if (!FPageControl || !FCheckBox)
        return;
    QWidget* page = FPageControl->currentWidget();
    // There is no current page while the tab control is empty; the box then stays where it is.
    if (!page || FCheckBox->parentWidget() == page)
        return;
    QWidget* from = FCheckBox->parentWidget();
    const bool onPage = from && FPageControl->indexOf(from) >= 0;
    // On a page: the same place within the next page. Elsewhere: the same
    // place on screen.
    const QPoint pos = onPage || !from ? FCheckBox->pos() : page->mapFromGlobal(from->mapToGlobal(FCheckBox->pos()));
    FCheckBox->setParent(page);
    FCheckBox->move(pos);
    // setParent() hides a widget, so the box must be shown again.
    FCheckBox->show();
}

// ---- Grip

namespace {

// The small area by which a caption-less window is dragged; painted in the
// active caption colour.
class TCaptionGrip : public QWidget {
public:
    TCaptionGrip(QWidget* form) : QWidget(form), FForm(form)
    {
        setObjectName("CaptionGrip");
        setCursor(Qt::PointingHandCursor);
        // Both corners of the rectangle are inclusive: (4, -10) to (24, 8) is 21 wide with its
        // bottom at 8, so the grip lies at (4, 0) and measures 21 by 9.
        const QRect r = THookInfo::GripRect();
        // The part of the grip rectangle that lies in the client area.
        setGeometry(QRect(r.left(), 0, r.width(), r.bottom() + 1));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Active, QPalette::Highlight));
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() != Qt::LeftButton)
            return;
        // Global positions are needed because the grip moves along with the window. Pressed at
        // (100, 100) with the window at (40, 30), a pointer at (112, 95) puts the window at (52,
        // 25).
        FDragStart = e->globalPosition().toPoint();
        FFormStart = Frame()->pos();
        FDragging = true;
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (FDragging)
            Frame()->move(FFormStart + (e->globalPosition().toPoint() - FDragStart));
    }
    void mouseReleaseEvent(QMouseEvent*) override { FDragging = false; }

private:
    QWidget* Frame() const { return WindowFrame(FForm); }

    QWidget* FForm;
    QPoint FDragStart;
    QPoint FFormStart;
    bool FDragging = false;
};

} // namespace

THookInfo::THookInfo(TFormWndProcHooker* hooker, QWidget* form)
    : QObject(hooker), FHooker(hooker), FForm(form), FTimer(new QTimer(this))
{
    FTimer->setSingleShot(true);
    // The grip is installed 100 ms after hooking, once the event loop runs; until then Hooked() is
    // false and Update() does nothing.
    FTimer->setInterval(100);
    connect(FTimer, &QTimer::timeout, this, &THookInfo::Install);
    FTimer->start();
}

THookInfo::~THookInfo()
{
    if (FForm)
        FForm->removeEventFilter(this);
    // The grip is the form's child and may have gone with it; the guarded pointer is then null and
    // the delete has no effect.
    delete FGrip.data();
}

void THookInfo::Install()
{
    if (!FForm || FHooked)
        return;
    IWorkspaceWindow* ww = FormSupports<IWorkspaceWindow>(FForm);
    // Asked before the grip is added, so a window with real unsaved changes keeps its modified
    // state.
    const bool wasModified = ww && ww->IsModified();
    FGrip = new TCaptionGrip(FForm);
    FForm->installEventFilter(this);
    FHooked = true;
    Update();
    // Rebuilding the frame is no change of the window's own.
    if (ww && !wasModified)
        ww->ClearModified();
}

void THookInfo::Update()
{
    if (!FGrip)
        return;
    const bool hidden = FHooker->QueryCaptionHidden(*this);
    FGrip->setVisible(hidden);
    if (hidden)
        FGrip->raise();
}

bool THookInfo::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FForm) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Resize:
        case QEvent::WindowActivate:
        case QEvent::ChildAdded:
            // A child added later would lie above the grip; Update() raises it again.
            Update();
            break;
        default:
            break;
        }
    }
    // Events are only observed here and still reach the form.
    return QObject::eventFilter(watched, event);
}

TFormWndProcHooker::TFormWndProcHooker(QObject* owner) : QObject(owner) {}

TFormWndProcHooker::~TFormWndProcHooker()
{
    // The infos are also QObject children of the hooker; deleting one takes it off that list, so
    // it is not deleted twice.
    for (auto& [form, info] : FHooks)
        delete info;
    FHooks.clear();
}

void TFormWndProcHooker::Hook(QWidget* form)
{
    if (!form || !FormSupports<IWorkspaceWindow>(form) || FHooks.count(form))
        return;
    FHooks[form] = new THookInfo(this, form);
    // The form is used only as a map key here, since it is already being destroyed.
    connect(form, &QObject::destroyed, this, [this, form] {
        const auto it = FHooks.find(form);
        if (it != FHooks.end()) {
            delete it->second;
            FHooks.erase(it);
        }
    });
}

void TFormWndProcHooker::Unhook(QWidget* form)
{
    const auto it = FHooks.find(form);
    if (it == FHooks.end())
        return;
    // Cuts the destroyed link, so hooking the same form again does not leave two of them.
    QObject::disconnect(form, nullptr, this, nullptr);
    delete it->second;
    FHooks.erase(it);
}

THookInfo* TFormWndProcHooker::Find(const QWidget* form) const
{
    const auto it = FHooks.find(form);
    return it == FHooks.end() ? nullptr : it->second;
}

void TFormWndProcHooker::UpdateAll()
{
    for (auto& [form, info] : FHooks)
        info->Update();
}

bool TFormWndProcHooker::QueryCaptionHidden(THookInfo& info)
{
    bool hidden = false;
    if (OnQueryCaptionHidden)
        OnQueryCaptionHidden(info, hidden);
    return hidden;
}

// ---- Rich edit

void SetRichEditText(QTextEdit* edit, const std::string& text, int charSet)
{
    if (charSet == 222 || charSet == 1) {
        const TCodePage cp = charSet == 222 ? TCodePage::Thai874 : TCodePage::Windows1252;
        // textCursor() returns a copy, but inserting through it changes the edit's document.
        edit->textCursor().insertText(CodePageToQString(text, cp));
        return;
    }
    // Latin-1 turns each byte into the character of the same value; passing the size keeps text
    // after a zero byte.
    edit->setPlainText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}
