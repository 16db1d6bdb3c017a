#include "marketui/NewsForm.h"

#include "chartui/ChartMainWindow.h"

#include <QLabel>
#include <QTextEdit>

QLabel* NewNewsLabel(QWidget* parent, const char* name, const QFont& font, const QColor& color)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

QTextEdit* NewNewsBody(QWidget* parent, bool wrap)
{
    auto* edit = new QTextEdit(parent);
    edit->setObjectName("memBody");
    edit->setReadOnly(true);
    edit->setAcceptRichText(false);
    edit->setFrameShape(QFrame::NoFrame);
    edit->setFont(QFont("Courier New", 10));
    if (!wrap)
        edit->setLineWrapMode(QTextEdit::NoWrap);
    return edit;
}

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
