/*
 * Builds the common parts of property dialogs and hands them back as plain structs of pointers,
 * which the dialog then fills and connects further. The paged frame is built on top of the button
 * row. The drawn lists use one drawing function for both the open list and the closed field, so an
 * entry looks the same in either place.
 */
#include "chartui/PropertyDialogKit.h"

#include "chart/ChartRoutines.h"
#include "platform/ExceptionHandler.h"
#include "platform/Translator.h"

#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QTabWidget>
#include <QVBoxLayout>

QString DialogText(const char* context, const char* text)
{
    return TranslateText(context, text);
}

// The buttons belong to the dialog, but the row is returned without a parent: the caller must add
// it to a layout. Buttons stand from left to right in the order they are made here, after a
// stretch that pushes them to the right.
TDialogButtons MakeDialogButtons(QDialog* dialog, const char* context, TApplyButton apply)
{
    TDialogButtons b{};
    b.Row = new QHBoxLayout;
    b.Row->addStretch(1);
    const auto button = [&](const char* name, const char* caption) {
        auto* p = new QPushButton(DialogText(context, caption), dialog);
        p->setObjectName(name);
        // Without this, a focused button in a dialog would take over Enter from OK.
        p->setAutoDefault(false);
        b.Row->addWidget(p);
        return p;
    };
    b.Ok = button("btnOk", "OK");
    b.Ok->setDefault(true);
    b.Cancel = button("btnCancel", "Cancel");
    if (apply == TApplyButton::Included) {
        b.Apply = button("btnApply", "&Apply");
        b.Apply->setEnabled(false);
    }
    b.Help = button("btnHelp", "&Help");
    QObject::connect(b.Ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(b.Cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return b;
}

TPagedDialogFrame MakePagedDialogFrame(QDialog* dialog, const char* context, std::function<void()> apply)
{
    TPagedDialogFrame f{};
    f.Layout = new QVBoxLayout(dialog);
    f.Pages = new QTabWidget(dialog);
    f.Pages->setObjectName("ctlPages");
    f.Layout->addWidget(f.Pages, 1);
    f.UseAsDefaults = new QCheckBox(DialogText(context, "Use As Default"), dialog);
    f.UseAsDefaults->setObjectName("cbxUseAsDefaults");
    f.Buttons = MakeDialogButtons(dialog, context);
    // Index 0 is before the stretch, so the box stands at the left edge and the buttons stay at
    // the right.
    f.Buttons.Row->insertWidget(0, f.UseAsDefaults);
    f.Layout->addLayout(f.Buttons.Row);
    QObject::connect(f.Buttons.Apply, &QPushButton::clicked, dialog, [apply = std::move(apply)] {
        // An exception must not leave a slot and pass through Qt's event loop. An empty apply ends
        // here too, since calling an empty std::function throws.
        try {
            apply();
        } catch (...) {
            HandleException(std::current_exception());
        }
    });
    return f;
}

void DrawListEntry(QPainter& painter, TDrawnListKind kind, int index, const QRect& rect, bool enabled, bool selected)
{
    switch (kind) {
    case dlPenStyle: DrawPenStyleItem(painter, index, rect, enabled, selected); break;
    case dlPenWidth: DrawPenWidthItem(painter, index, rect, enabled, selected); break;
    case dlIndicatorStyle: DrawIndicatorStyleItem(painter, index, rect, enabled, selected); break;
    }
}

namespace {

class TDrawnDelegate : public QStyledItemDelegate {
public:
    TDrawnDelegate(QObject* parent, TDrawnListKind kind) : QStyledItemDelegate(parent), FKind(kind) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        // The whole row is filled first, because the sample is drawn into a smaller rectangle and
        // would leave the old background around it.
        painter->fillRect(option.rect, option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
        DrawListEntry(*painter, FKind, index.row(), option.rect.adjusted(2, 1, -2, -1),
                      option.state & QStyle::State_Enabled, selected);
    }
    // The entries have empty texts, so the base size alone could be too small for a sample; 60 by
    // 16 is the least.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QStyledItemDelegate::sizeHint(option, index).expandedTo(QSize(60, 16));
    }

private:
    TDrawnListKind FKind;
};

} // namespace

TDrawnCombo::TDrawnCombo(QWidget* parent, const QString& name, TDrawnListKind kind, int count)
    : QComboBox(parent), FKind(kind)
{
    setObjectName(name);
    // The entries carry no text: their samples are drawn.
    for (int i = 0; i < count; ++i)
        addItem(QString());
    setItemDelegate(new TDrawnDelegate(this, kind));
    setMinimumWidth(100);
}

// Replaces the combo's own painting, which would show the entry's empty text. The style draws the
// frame and arrow, then the current sample goes into the edit field; with no current entry (index
// -1) the field stays empty.
void TDrawnCombo::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    p.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    if (currentIndex() >= 0)
        DrawListEntry(p, FKind, currentIndex(), field.adjusted(2, 2, -2, -2), isEnabled(), false);
}

// Spaces and ampersands are passed over as well. With used = "C", the caption "Color" gives
// "C&olor" and used becomes "Co", so the labels of one dialog must share the same used string.
QString WithAccelerator(const QString& caption, QString& used)
{
    for (int i = 0; i < caption.size(); ++i) {
        const QChar c = caption[i];
        if (c.isSpace() || c == QLatin1Char('&') || used.contains(c))
            continue;
        used += c;
        return caption.left(i) + QLatin1Char('&') + caption.mid(i);
    }
    return caption;
}

void AddRow(QGridLayout* grid, int row, const QString& caption, QWidget* editor)
{
    auto* l = new QLabel(caption, editor->parentWidget());
    // The buddy makes the label's accelerator move the focus to the editor.
    l->setBuddy(editor);
    grid->addWidget(l, row, 0);
    grid->addWidget(editor, row, 1);
}
