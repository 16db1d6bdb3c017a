#pragma once
// The program's exception display, installed for HandleException while it
// lives. A failure handed over from any thread goes to standard error at
// once, and from the GUI thread's loop to the main data module's journal and
// to the user: a message box with its reason. One box at a time, shown
// without holding the caller (modal only to a modal dialog that is open, so
// that it can be answered): a failure that comes while a box is up waits
// until it is closed; the same reason is not shown again while it waits or
// is shown; at most MaxWaiting reasons wait, and the failures past them are
// counted in the last box. A box that goes with its dialog (deleted or
// hidden with it) before it was answered is shown again on its own. A
// failure without a message says where it came from (its class).
#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <exception>
#include <memory>
#include <string>

class TExceptionDisplay : public QObject {
    Q_OBJECT
public:
    // Made on the GUI thread; the display it replaced comes back when it goes.
    TExceptionDisplay();
    ~TExceptionDisplay() override;
    TExceptionDisplay(const TExceptionDisplay&) = delete;
    TExceptionDisplay& operator=(const TExceptionDisplay&) = delete;

    static constexpr size_t MaxWaiting = 8;
    // The box shown now; nullptr when none is.
    QMessageBox* Box() const { return FBox; }

protected:
    // Follows the dialog under the box: hidden, it takes the box along.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TQueue;
    void ShowNext();
    // The box is no longer up: answered, or gone with its dialog (then its
    // failure is first in line again); the next is shown.
    void BoxGone(bool answered);

    std::shared_ptr<TQueue> FQueue;
    QPointer<QMessageBox> FBox;
    QPointer<QWidget> FDialog; // the modal dialog under the box, if any
    struct TShowing {
        std::string Reason;
        size_t LeftOut = 0;
    } FShowing; // what the box up shows
};
