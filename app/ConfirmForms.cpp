/*
 * Builds three dialogs in code. Each constructor creates its controls with the dialog as parent,
 * so Qt frees them with it, and maps the buttons to accept or reject. Callers use the public
 * controls directly, filling them before the dialog runs and reading them afterwards, while the
 * dialog object still exists.
 */
#include "app/ConfirmForms.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The button box owns the button; the object name lets findChild or a style sheet reach it.
QPushButton* AddButton(QDialogButtonBox* box, const QString& text, const char* name, QDialogButtonBox::ButtonRole role)
{
    QPushButton* b = box->addButton(text, role);
    b->setObjectName(name);
    return b;
}

} // namespace

TConfirmForm::TConfirmForm(QWidget* parent)
    : QDialog(parent), lblMessage(new QLabel(this)), cbxAskNextTime(new QCheckBox("Don't ask me next time", this))
{
    setObjectName("ConfirmForm");
    setWindowTitle("Confirmation");
    lblMessage->setObjectName("lblMessage");
    lblMessage->setWordWrap(true);
    lblMessage->setMinimumWidth(260);
    cbxAskNextTime->setObjectName("cbxAskNextTime");
    auto* image = new QLabel(this);
    image->setObjectName("Image1");
    image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    image->setAlignment(Qt::AlignTop);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* yes = AddButton(buttons, "&Yes", "btnYes", QDialogButtonBox::YesRole);
    AddButton(buttons, "&No", "btnNo", QDialogButtonBox::NoRole);
    // Enter therefore answers Yes.
    yes->setDefault(true);
    // One handler serves both buttons: whatever is not Yes rejects, as Escape does.
    connect(buttons, &QDialogButtonBox::clicked, this,
            [this, yes](QAbstractButton* b) { b == yes ? accept() : reject(); });
    auto* top = new QHBoxLayout;
    top->addWidget(image);
    top->addWidget(lblMessage, 1);
    auto* box = new QVBoxLayout(this);
    box->addLayout(top);
    box->addWidget(cbxAskNextTime);
    box->addWidget(buttons);
}

TDeleteAnyForm::TDeleteAnyForm(QWidget* parent)
    : QDialog(parent), lblList(new QListWidget(this)), actOk(new QAction("OK", this))
{
    setObjectName("DeleteAnyForm");
    setWindowTitle("Delete");
    lblList->setObjectName("lblList");
    lblList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    actOk->setObjectName("actOk");
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = AddButton(buttons, "OK", "btnOk", QDialogButtonBox::AcceptRole);
    AddButton(buttons, "Cancel", "btnCancel", QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    // OK goes through actOk, and a disabled action ignores trigger, so the dialog cannot be
    // accepted without a selection.
    connect(ok, &QPushButton::clicked, actOk, &QAction::trigger);
    connect(actOk, &QAction::triggered, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    const auto update = [this, ok] {
        actOk->setEnabled(!lblList->selectedItems().isEmpty());
        ok->setEnabled(actOk->isEnabled());
    };
    connect(lblList, &QListWidget::itemSelectionChanged, this, update);
    // The list is still empty here, so OK starts disabled.
    update();
    auto* box = new QVBoxLayout(this);
    box->addWidget(lblList);
    box->addWidget(buttons);
    resize(300, 260);
}

// Callers fill the list after construction, so the first row can only be chosen here. Choosing it
// also selects it, which fires itemSelectionChanged and enables OK; with an empty list OK stays
// disabled.
void TDeleteAnyForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (lblList->count() > 0) {
        lblList->setFocus();
        lblList->setCurrentRow(0);
    }
}

TLayoutForm::TLayoutForm(QWidget* parent) : QDialog(parent), lblMessage(new QLabel(this)), cbxName(new QComboBox(this))
{
    setObjectName("LayoutForm");
    setWindowTitle("Save As");
    lblMessage->setObjectName("lblMessage");
    cbxName->setObjectName("cbxName");
    cbxName->setEditable(true);
    // Without this, Enter in the box would add the typed text to the list of existing names.
    cbxName->setInsertPolicy(QComboBox::NoInsert);
    auto* buttons = new QDialogButtonBox(this);
    AddButton(buttons, "OK", "btnOk", QDialogButtonBox::AcceptRole)->setDefault(true);
    AddButton(buttons, "Cancel", "btnCancel", QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* box = new QVBoxLayout(this);
    box->addWidget(lblMessage);
    box->addWidget(cbxName);
    box->addWidget(buttons);
    cbxName->setFocus();
    setMinimumWidth(280);
}
