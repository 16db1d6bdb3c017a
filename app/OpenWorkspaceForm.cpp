/*
 * Runs a caller-supplied load while a dialog naming the file is on screen. Showing the dialog
 * posts a request to the activator, whose OnExecute calls Execute. Execute fills in the label,
 * runs the load, keeps the returned pointer and accepts the dialog, so the caller reads
 * Workspace() afterwards.
 */
#include "app/OpenWorkspaceForm.h"

#include "base/threads/XvActivator.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

TOpenWorkspacePorceesForm::TOpenWorkspacePorceesForm(QWidget* owner, std::string fileName,
                                                     std::function<TWorkspace*(const std::string&)> load)
    : QDialog(owner), FFileName(std::move(fileName)), FLoad(std::move(load))
{
    setObjectName("OpenWorkspacePorceesForm");
    setWindowTitle("Open Workspace");
    setFixedSize(303, 94);
    Label1 = new QLabel("Opening", this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(8, 8, 287, 16);
    Label1->setAlignment(Qt::AlignCenter);
    lblFile = new QLabel(this);
    lblFile->setObjectName("lblFile");
    lblFile->setGeometry(8, 28, 287, 16);
    lblFile->setAlignment(Qt::AlignCenter);
    Button1 = new QPushButton("Cancel", this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(114, 58, 75, 25);
    // The load cannot be interrupted; the button is there as the dialog's only control.
    XvActivator1 = new TXvActivator(this);
    XvActivator1->setObjectName("XvActivator1");
    XvActivator1->OnExecute = [this](TXvActivator*) { Execute(); };
}

TOpenWorkspacePorceesForm::~TOpenWorkspacePorceesForm() = default;

void TOpenWorkspacePorceesForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Posted, not called, so the show event returns before the load starts.
    XvActivator1->PostExecute();
}

void TOpenWorkspacePorceesForm::Execute()
{
    // A long path is shortened in its middle.
    const QString path = QString::fromStdString(FFileName);
    lblFile->setText(lblFile->fontMetrics().elidedText(path, Qt::ElideMiddle, lblFile->width()));
    lblFile->setToolTip(path);
    // The load blocks this thread, so the new label text has to be painted before it begins.
    QCoreApplication::processEvents();
    // The dialog only keeps this pointer; its destructor does not delete the workspace.
    FWorkspace = FLoad(FFileName);
    accept();
}
