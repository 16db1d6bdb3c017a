/*
 * Lets QWidget handle each resize or move before recording it through Changed.
 */
#include "marketui/SymbolGridForm.h"

void TSymbolGridForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Changed();
}

void TSymbolGridForm::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    Changed();
}
