#include "app/ConsoleApplication.h"

#include "core/MainDataModule.h"
#include "platform/ExceptionHandler.h"

#include <QMessageBox>
#include <QPointer>

TConsoleApplication::TConsoleApplication(int& argc, char** argv) : QApplication(argc, argv)
{
}

bool TConsoleApplication::notify(QObject* receiver, QEvent* event)
{
    return DispatchGuarded([&] { return QApplication::notify(receiver, event); });
}

bool DispatchGuarded(const std::function<bool()>& dispatch)
{
    try {
        return dispatch();
    } catch (...) {
        ReportHandlerException(std::current_exception());
        return false;
    }
}

void ReportHandlerException(std::exception_ptr e)
{
    const std::string text = "Exception " + ExceptionClassName(e) + ": " + ExceptionMessage(e);
    try {
        if (MainDataModule)
            MainDataModule->AddJournalMessage(text);
        static QPointer<QMessageBox> box;
        if (box) {
            box->setText(QString::fromStdString(text));
            return;
        }
        box = new QMessageBox(QMessageBox::Warning, QApplication::applicationName(), QString::fromStdString(text),
                              QMessageBox::Ok);
        box->setObjectName("HandlerExceptionBox");
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
    } catch (...) {
        // The report itself failed (no memory, a journal that cannot be
        // saved): the exception display writes both to standard error.
        HandleException(e);
        HandleException(std::current_exception());
    }
}
