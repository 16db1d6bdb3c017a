/*
 * Builds the dialog wholly in its constructor: a checkable list of pages, an empty combo box, a
 * check box and the buttons, all owned by the dialog through Qt's parent links. Its accessors hand
 * out the widgets themselves, so the choices are read from their state.
 */
#include "app/MoveCopyForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TMoveCopyForm::TMoveCopyForm(const QStringList& pageNames, int selectedIndex, QWidget* owner) : QDialog(owner)
{
    setObjectName("MoveCopyForm");
    setWindowTitle("Move or Copy");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Selectes pages:", this));
    cbxPages = new QListWidget(this);
    cbxPages->setObjectName("cbxPages");
    for (int i = 0; i < pageNames.size(); ++i) {
        auto* item = new QListWidgetItem(pageNames[i], cbxPages);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // An index outside the list, such as -1, leaves the pages all unchecked.
        item->setCheckState(i == selectedIndex ? Qt::Checked : Qt::Unchecked);
    }
    layout->addWidget(cbxPages);
    layout->addWidget(new QLabel("Destination:", this));
    cbxDest = new QComboBox(this);
    cbxDest->setObjectName("cbxDest");
    layout->addWidget(cbxDest);
    FCopy = new QCheckBox("Create a copy", this);
    FCopy->setObjectName("cbxCopy");
    layout->addWidget(FCopy);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    adjustSize();
    // adjustSize has to come first, as rect() supplies the size: 300 x 400 on a 1920 x 1040 area
    // at the origin is moved to (959 - 149, 519 - 199) = (810, 320).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}
