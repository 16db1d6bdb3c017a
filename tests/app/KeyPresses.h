#pragma once
// Keys as the window system delivers them: through the shortcut map first,
// then to the focused control and on to its parents, as a user's key press
// goes. The entry point is the one Qt's own test library uses, exported by
// Qt GUI.
#include <QEvent>
#include <QString>
#include <QWidget>
#include <QWindow>
#include <QtGui/qtguiglobal.h>

Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* window, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString& text = QString(), bool autorep = false, ushort count = 1);

// One press and release of key in the window of w.
inline void PressKey(QWidget* w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
{
    QWindow* window = w->window()->windowHandle();
    qt_handleKeyEvent(window, QEvent::KeyPress, key, modifiers, text);
    qt_handleKeyEvent(window, QEvent::KeyRelease, key, modifiers, text);
}

// Typed letters (a to z) into the focused control of the window of w.
inline void TypeText(QWidget* w, const QString& text)
{
    for (QChar c : text)
        PressKey(w, Qt::Key_A + (c.toLower().unicode() - 'a'), Qt::NoModifier, QString(c));
}
