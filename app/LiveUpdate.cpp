/*
 * Decides whether an update is on offer, asks the user in a small frameless prompt, and starts the
 * update program. The prompt only returns accept or reject; starting the program is left to its
 * caller. Starts go through one process-wide starter function, with QProcess as the fallback while
 * none is set.
 */
#include "app/LiveUpdate.h"

#include "platform/Paths.h"
#include "platform/SettingsStore.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>

namespace {

TProgramStarter& Starter()
{
    static TProgramStarter starter;
    return starter;
}

} // namespace

bool LookForUpdate(const std::string& productName)
{
    if (productName.empty())
        return false;
    const TSettingsStore common(HKEY_LOCAL_MACHINE, "Software\\Orvel\\Halvern\\2.0\\Common", raMachineOnly);
    return !common.ReadString("Live Update").empty();
}

bool StartLiveUpdate()
{
    return StartUpdateProgram();
}

bool StartUpdateProgram()
{
    // The name is appended directly, so ProgramDir has to end with a separator.
    const QString program = QString::fromStdString(ProgramDir() + "update");
    if (Starter())
        return Starter()(program, {});
    return QProcess::startDetached(program, {});
}

void SetProgramStarter(TProgramStarter starter)
{
    Starter() = std::move(starter);
}

TLiveUpdateForm::TLiveUpdateForm(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Dialog)
{
    setObjectName("LiveUpdateForm");
    setFixedSize(292, 162);
    Label1 = new QLabel("Status: A new version is available to download", this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(32, 86, 250, 16);
    Button2 = new QPushButton("Yes", this);
    Button2->setObjectName("Button2");
    Button2->setGeometry(60, 124, 75, 25);
    // Makes Enter accept the update.
    Button2->setDefault(true);
    Button2->setFocus();
    connect(Button2, &QPushButton::clicked, this, &QDialog::accept);
    Button1 = new QPushButton("No", this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(156, 124, 75, 25);
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
    // On a 1920 by 1080 screen at the origin the centres are (959, 539) and (145, 80), so the
    // prompt goes to (814, 459).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}
