// The small application dialogs: confirmation, delete list and name prompt;
// the grid options dialog over a window's grid and colour scheme (with and
// without a scheme, "Use as Default"); the workspace properties dialog.
#include "tests/TempFolder.h"
#include "app/ConfirmForms.h"
#include "app/GridOptionsForm.h"
#include "base/controls/QvColorCombo.h"
#include "core/ColorSchemes.h"
#include "core/GridSettings.h"
#include "core/WindowIntf.h"
#include "platform/SettingsStore.h"
#include "tests/core/GuiTestApp.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Builds each dialog directly, works its controls from code and reads the outcome from the dialog,
// the grid or the settings stores; no dialog is run modally. The grid options tests share a
// fixture holding a window with a grid and two stores, one for schemes and one for column layouts.
// The form takes its starting values from that window, and Apply or OK carries the edits to the
// grid and, when the window has a scheme, back through SetColorScheme. "Use as Default" also saves
// them under keys built from GetDefaultsKey.
TEST(SmallDialogs, CaptionsControlsAndTheDeleteListsSelection)
{
    // Qt needs its application object before the first widget, so this call stands ahead of the
    // three forms.
    GuiTestApp();
    TConfirmForm confirm;
    TDeleteAnyForm remove;
    TLayoutForm saveAs;
    const struct {
        QDialog* Dialog;
        const char* Caption;
        std::vector<const char*> Controls;
    } cases[] = {
        {&confirm, "Confirmation", {"lblMessage", "cbxAskNextTime", "btnYes", "btnNo"}},
        {&remove, "Delete", {"lblList", "btnOk", "btnCancel"}},
        {&saveAs, "Save As", {"lblMessage", "cbxName", "btnOk", "btnCancel"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Caption);
        EXPECT_EQ(c.Dialog->windowTitle(), c.Caption);
        for (const char* name : c.Controls)
            EXPECT_TRUE(c.Dialog->findChild<QWidget*>(name)) << name;
    }
    EXPECT_EQ(confirm.cbxAskNextTime->text(), "Don't ask me next time");
    // click() runs the handler at once, and a fresh QDialog's result is Rejected, so Accepted can
    // only come from the button.
    confirm.findChild<QPushButton*>("btnYes")->click();
    EXPECT_EQ(confirm.result(), QDialog::Accepted);

    EXPECT_FALSE(remove.actOk->isEnabled()) << "nothing to delete";
    remove.lblList->addItems({"Scheme A", "Scheme B"});
    remove.show();
    EXPECT_EQ(remove.lblList->currentRow(), 0) << "the first item is selected on show";
    EXPECT_TRUE(remove.actOk->isEnabled());
    // Clearing the selection leaves Qt's current row alone, so this shows that OK follows the
    // selection, not currentRow().
    remove.lblList->clearSelection();
    EXPECT_FALSE(remove.actOk->isEnabled());
    remove.hide();

    saveAs.cbxName->addItems({"Dark", "Light"});
    // "Mine" is not among the items; setEditText only takes effect on an editable combo box, so a
    // new name can be typed.
    saveAs.cbxName->setEditText("Mine");
    EXPECT_EQ(saveAs.cbxName->currentText(), "Mine");

    TWorkspacePropertiesForm properties(nullptr);
    EXPECT_EQ(properties.windowTitle(), "Workspace Properties");
}

// A window with a grid of four columns (the last tagged) and a scheme.
class TSchemeWindow : public QWidget, public IGridColorSchemeForm {
public:
    TSchemeWindow() : Grid(new QTreeWidget(this))
    {
        // The object name becomes part of the key for the saved columns: "TSchemeWindow" +
        // "TreeList".
        Grid->setObjectName("TreeList");
        Grid->setHeaderLabels({"Symbol", "Last", "Change", "Key"});
        Grid->model()->setHeaderData(3, Qt::Horizontal, 1, GridColumnTagRole);
        Grid->setColumnWidth(1, 60);
        Scheme.HeaderAlignment = TGridColorScheme::taLeftJustify;
    }
    void GetColorScheme(TGridColorScheme& scheme) override { scheme.Assign(Scheme); }
    bool HasGridColorScheme() override { return WithScheme; }
    void SetColorScheme(const TGridColorScheme& scheme) override
    {
        Scheme.Assign(scheme);
        // Counts the calls, so a test can tell one apply (1) from a scheme that was left alone
        // (0).
        ++Sets;
    }
    void GetDefaultsKey(std::string& key) override { key = "TSchemeWindow"; }
    QTreeWidget* Grid;
    TGridColorScheme Scheme;
    // Set it before the form is built, as the test without a scheme does.
    bool WithScheme = true;
    int Sets = 0;
};

// Base classes are built before members, so what TGuiTestAppFirst sets up is in place before
// Window, a widget. Home comes first among the members, so it is built before the stores and
// destroyed after them.
class GridOptionsTest : public ::testing::Test, public TGuiTestAppFirst {
protected:
    TTempHome Home{"hv-gridoptions"};
    TSettingsStore Schemes{HKEY_CURRENT_USER, "Software\\Test\\Grid Color Schemes"};
    TSettingsStore Columns{HKEY_CURRENT_USER, "Software\\Test\\Grid Columns"};
    TSchemeWindow Window;
};

TEST_F(GridOptionsTest, ColumnsSchemeAndDefaults)
{
    TGridOptionsForm form(nullptr, &Window, Window.Grid, &Schemes, &Columns);
    QTreeWidget* list = form.trvColumns;
    ASSERT_EQ(list->topLevelItemCount(), 3) << "a tagged column is not offered";
    EXPECT_EQ(list->topLevelItem(1)->text(0), "Last");
    EXPECT_EQ(list->topLevelItem(1)->text(1), "True");
    EXPECT_EQ(list->topLevelItem(1)->data(2, Qt::EditRole).toInt(), 60);
    EXPECT_EQ(form.cbxHeaderAlignment->currentText(), "Left");
    // Button 1 means blinking on and button 0 off: checking 0 below ends with EnabledBlinks false.
    EXPECT_TRUE(form.rgBlinks->button(1)->isChecked());
    EXPECT_FALSE(form.btnApply->isEnabled()) << "nothing changed yet";

    list->topLevelItem(2)->setCheckState(1, Qt::Unchecked);
    EXPECT_EQ(list->topLevelItem(2)->text(1), "False");
    // The width cell holds a number under the edit role; 60 becomes 90 here and reaches the grid
    // on Apply.
    list->topLevelItem(1)->setData(2, Qt::EditRole, 90);
    form.cbxDataAlignment->setCurrentIndex(1);
    form.rgBlinks->button(0)->setChecked(true);
    for (TQvColorCombo* c : form.cbxBlinks)
        EXPECT_FALSE(c->isEnabled()) << "blink colours are off without the blink system";
    EXPECT_TRUE(form.btnApply->isEnabled());
    // Hidden on the grid itself after the form was built, so an Apply that wrote to all four
    // columns could show it again.
    Window.Grid->setColumnHidden(3, true);
    form.cbxUseAsDefault->setChecked(true);
    form.btnApply->click();
    EXPECT_FALSE(form.btnApply->isEnabled());
    EXPECT_TRUE(Window.Grid->isColumnHidden(2));
    EXPECT_EQ(Window.Grid->columnWidth(1), 90);
    EXPECT_TRUE(Window.Grid->isColumnHidden(3)) << "a tagged column is never changed";
    // Several edits, but the window receives the scheme in a single call.
    EXPECT_EQ(Window.Sets, 1);
    EXPECT_FALSE(Window.Scheme.EnabledBlinks);
    EXPECT_EQ(Window.Scheme.DataAlignment, TGridColorScheme::taRightJustify);
    EXPECT_EQ(Window.Scheme.HeaderAlignment, TGridColorScheme::taLeftJustify) << "untouched fields stay";

    // The defaults of the window's kind: its scheme and the column layout.
    TGridColorScheme stored;
    ASSERT_TRUE(LoadGridColorScheme(Schemes, "TSchemeWindow", stored));
    EXPECT_TRUE(stored == Window.Scheme);
    // A fresh tree has no hidden columns, so the layout checked below must come from the store.
    QTreeWidget other;
    other.setHeaderLabels({"Symbol", "Last", "Change", "Key"});
    ASSERT_TRUE(LoadGridColumns(Columns, "TSchemeWindowTreeList", &other));
    EXPECT_TRUE(other.isColumnHidden(2));
    EXPECT_EQ(other.columnWidth(1), 90);
}

// A hidden column has no width; ticking Visible gives it one that can be seen.
TEST_F(GridOptionsTest, AColumnShownAgainGetsAUsableWidth)
{
    Window.Grid->setColumnHidden(2, true);
    TGridOptionsForm form(nullptr, &Window, Window.Grid, &Schemes, &Columns);
    QTreeWidgetItem* change = form.trvColumns->topLevelItem(2);
    ASSERT_EQ(change->text(1), "False");
    // The width is corrected in the list as soon as the box is ticked, before Apply passes it to
    // the grid.
    change->setCheckState(1, Qt::Checked);
    EXPECT_GE(change->data(2, Qt::EditRole).toInt(), 20);
    form.btnApply->click();
    EXPECT_FALSE(Window.Grid->isColumnHidden(2));
    EXPECT_GE(Window.Grid->columnWidth(2), 20);
}

TEST_F(GridOptionsTest, WithoutASchemeOnlyTheColumnPagesShowAndOkAppliesThem)
{
    Window.WithScheme = false;
    TGridOptionsForm form(nullptr, &Window, Window.Grid, &Schemes, &Columns);
    QStringList shown;
    // count() includes hidden tabs, so each one is asked whether it is visible.
    for (int i = 0; i < form.Pages()->count(); ++i)
        if (form.Pages()->isTabVisible(i))
            shown << form.Pages()->tabText(i);
    EXPECT_EQ(shown, (QStringList{"Columns", "Additional"}));
    form.trvColumns->topLevelItem(0)->setCheckState(1, Qt::Unchecked);
    form.cbxUseAsDefault->setChecked(true);
    // OK is pressed without Apply first, so it has to apply the column change itself.
    form.findChild<QPushButton*>("btnOk")->click();
    EXPECT_TRUE(Window.Grid->isColumnHidden(0));
    EXPECT_EQ(Window.Sets, 0);
    TGridColorScheme stored;
    EXPECT_FALSE(LoadGridColorScheme(Schemes, "TSchemeWindow", stored)) << "no default without a scheme";
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

} // namespace
