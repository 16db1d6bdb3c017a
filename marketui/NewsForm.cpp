#include "marketui/NewsForm.h"

#include "chartui/ChartMainWindow.h"

void TNewsForm::SetUpForm(const char* name, const char* caption, QSize size, int iconIndex)
{
    setObjectName(name);
    setWindowTitle(caption);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(size);
    if (IChartMainWindow* m = ChartMainWindow())
        setWindowIcon(m->GetNewWindowIcon(iconIndex));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}

void TNewsForm::resizeEvent(QResizeEvent* event)
{
    FModified = true;
    TWorkspaceForm::resizeEvent(event);
}

void TNewsForm::moveEvent(QMoveEvent* event)
{
    FModified = true;
    TWorkspaceForm::moveEvent(event);
}
