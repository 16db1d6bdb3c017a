/*
 * Gives the news windows their common look and turns the raw bytes of a body into text that a pane
 * can lay out quickly. Body text passes through ShownNewsBody, which cuts, decodes and breaks it
 * before the widget sees it. The window base marks itself modified on each move or resize event,
 * so a derived window that loads its state has to clear the flag afterwards.
 */
#include "marketui/NewsForm.h"

#include "chartui/ChartMainWindow.h"
#include "marketui/NewsKit.h"

#include <QLabel>
#include <QLocale>
#include <QTextEdit>
#include <algorithm>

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

QString ShownNewsBody(const std::string& bytes, int charSet)
{
    // The code pages of news take one byte per character.
    const size_t shown = std::min(bytes.size(), MaxShownBodyChars);
    const QString text = NewsText(bytes.substr(0, shown), charSet);
    QString out;
    // Room for the line breaks added below and for the closing note.
    out.reserve(text.size() + text.size() / MaxShownLineChars + 64);
    int run = 0;
    for (const QChar c : text) {
        if (c == u'\n' || c == u'\r') {
            run = 0;
        } else if (run++ == MaxShownLineChars) {
            out += u'\n';
            run = 1;
        }
        out += c;
    }
    if (shown < bytes.size())
        out += QString("\n\n(%1 more characters not shown)")
                   .arg(QLocale::system().toString(qulonglong(bytes.size() - shown)));
    return out;
}

void SetNewsBodyText(QTextEdit* body, const std::string& bytes, int charSet)
{
    body->setPlainText(ShownNewsBody(bytes, charSet));
}

void TNewsForm::SetUpForm(const char* name, const char* caption, QSize size, int iconIndex)
{
    setObjectName(name);
    setWindowTitle(caption);
    // Closing destroys the window, so a pointer to it must not be kept past that.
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
