#pragma once
// The "Move or Copy" dialog of a tab-sheet window: the window's pages with
// the selected one checked, an empty destination list and "Create a copy".
// The window applies nothing of what is chosen.
#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QListWidget;

class TMoveCopyForm : public QDialog {
    Q_OBJECT
public:
    TMoveCopyForm(const QStringList& pageNames, int selectedIndex, QWidget* owner = nullptr);

    QListWidget* Pages() const { return cbxPages; }
    QComboBox* Destination() const { return cbxDest; }
    QCheckBox* CreateCopy() const { return FCopy; }

private:
    QListWidget* cbxPages;
    QComboBox* cbxDest;
    QCheckBox* FCopy;
};
