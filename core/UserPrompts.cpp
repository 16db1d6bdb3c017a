/*
 * Shows prompts as Qt message boxes titled with the application's name; 8-bit text is converted
 * from the code page, while QString text reaches the box unconverted.
 */
#include "core/UserPrompts.h"

#include "platform/CodePage.h"

#include <QApplication>
#include <QMessageBox>

namespace {

QString Title()
{
    return QCoreApplication::applicationName();
}

} // namespace

void IUserPrompts::ShowWarningText(const QString& text)
{
    ShowWarning(QStringToCodePage(text));
}

void TMessageBoxPrompts::ShowWarningText(const QString& text)
{
    QMessageBox::warning(nullptr, Title(), text);
}

void TMessageBoxPrompts::ShowError(const std::string& text)
{
    QMessageBox::critical(nullptr, Title(), CodePageToQString(text));
}

void TMessageBoxPrompts::ShowWarning(const std::string& text)
{
    QMessageBox::warning(nullptr, Title(), CodePageToQString(text));
}

void TMessageBoxPrompts::ShowInformation(const std::string& text)
{
    QMessageBox::information(nullptr, Title(), CodePageToQString(text));
}

bool TMessageBoxPrompts::Confirm(const std::string& text)
{
    // Escape counts as No, the only button with a refusing role, so true needs an explicit Yes.
    return QMessageBox::warning(nullptr, Title(), CodePageToQString(text), QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}
