#pragma once
// Three small modal dialogs that their callers fill and read: a
// confirmation with "Don't ask me next time", a multi-selection list of
// items to delete, and a name prompt over a list of existing names. None of
// them reads or writes settings.
#include <QDialog>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;

// "Confirmation": the caller sets the message and reads the answer (Yes is
// Accepted, No Rejected) and the check box.
class TConfirmForm : public QDialog {
    Q_OBJECT
public:
    explicit TConfirmForm(QWidget* parent = nullptr);
    QLabel* lblMessage;
    QCheckBox* cbxAskNextTime;
};

// "Delete": the caller fills the list and reads its selection. OK is enabled
// while an item is selected.
class TDeleteAnyForm : public QDialog {
    Q_OBJECT
public:
    explicit TDeleteAnyForm(QWidget* parent = nullptr);
    QListWidget* lblList;
    QAction* actOk;

protected:
    void showEvent(QShowEvent* event) override;
};

// "Save As": the caller sets the message, fills the names and reads the
// combo box's text.
class TLayoutForm : public QDialog {
    Q_OBJECT
public:
    explicit TLayoutForm(QWidget* parent = nullptr);
    QLabel* lblMessage;
    QComboBox* cbxName;
};
