#pragma once
// The program's exception display, installed for HandleException while it
// lives. A failure handed over from any thread goes to standard error at
// once, and from the GUI thread's loop to the main data module's journal and
// to the user: a message box with its reason. One box at a time, shown
// without holding the caller (modal only to a modal dialog that is open, so
// that it can be answered): a failure that comes while a box is up waits
// until it is closed; the same reason is not shown again while it waits or
// is shown; at most MaxWaiting reasons wait, and the failures past them are
// counted in the last box.
#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <exception>
#include <memory>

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

private:
    struct TQueue;
    void ShowNext();

    std::shared_ptr<TQueue> FQueue;
    QPointer<QMessageBox> FBox;
};
