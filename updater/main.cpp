// The live-update program: one wizard window; closing it ends the program.
#include "updater/MainForm.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(LiveUpdate::ApplicationTitle);
    LiveUpdate::TMainForm form;
    form.show();
    return QApplication::exec();
}
