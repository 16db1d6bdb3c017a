/*
 * Checks the colour palette, the combo box that drops it down and the colour dialog. Palette tests
 * work on a bare picker and turn its buttons into numbers through IndexOf, so that tables of cases
 * can state positions. Combo tests send synthetic keys and mouse events to the inner edit and the
 * palette cells, then read back the value, the name and whether the palette is open. Rendered
 * pictures are compared by pixel where names or the swatch must show. Tests that need the focus
 * first show a form or dialog and wait for the inner edit to get it.
 */
#include "base/controls/QvColorCombo.h"
#include "ControlsTestUtil.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Turns a button into the number used in the case tables: a cell gives its position in Cells(),
// the default button -1, the custom button -2. The two special buttons are compared first, and
// whatever is found nowhere gives -3, so a wrong button fails the comparison instead of indexing
// out of range.
int IndexOf(const TQvCustomColorPicker& picker, TQvColorButton* b)
{
    if (b == picker.DefaultButton())
        return -1;
    if (b == picker.CustomButton())
        return -2;
    const auto& cells = picker.Cells();
    const auto it = std::find(cells.begin(), cells.end(), b);
    return it == cells.end() ? -3 : static_cast<int>(it - cells.begin());
}

} // namespace

TEST(QvColorPicker, LayoutAndDuplicateColoursSelectTheFirstCell)
{
    WidgetTestApp();
    TQvCustomColorPicker picker;
    // The expected geometry is built from the cell size c with margins and gaps of 4: default
    // button, five rows of eight cells, custom button. With c = 18 the picker would be 8 * 18 + 8
    // = 152 wide and 7 * 18 + 16 = 142 high.
    const int c = picker.CellSize();
    EXPECT_EQ(picker.Cells().size(), 40u) << "rows 4 to 8 without greys";
    EXPECT_EQ(picker.DefaultButton()->geometry(), QRect(4, 4, 8 * c, c));
    EXPECT_EQ(picker.Cells()[0]->geometry(), QRect(4, 4 + c + 4, c, c));
    EXPECT_EQ(picker.CustomButton()->geometry().top(), 4 + c + 4 + 5 * c + 4);
    EXPECT_EQ(picker.size(), QSize(8 * c + 8, 4 + c + 4 + 5 * c + 4 + c + 4));

    // Gray 80% and white occur twice in the table once the grey rows are shown, and the first cell
    // in order must win. The grey rows come before the colour rows, so white moves from 39, the
    // last cell without greys, to 0.
    struct Case {
        const char* why;
        bool grays;
        TColor color;
        QString text;
        int pressed; // cell index, -1 default button, -3 none
    } cases[] = {
        {"gray 80% in the colour rows", false, MakeColor(0x333333), "Gray 80%", 7},
        {"gray 80% in the grey rows wins", true, MakeColor(0x333333), "Gray 80%", 19},
        {"white at the end of the colour rows", false, MakeColor(0xFFFFFF), "White", 39},
        {"white first with greys", true, MakeColor(0xFFFFFF), "White", 0},
        {"gray 25%", true, MakeColor(0xC0C0C0), "Gray 25%", 6},
        {"a colour not in the table", false, MakeColor(0x123456), "", -3},
        {"the default colour", false, clDefault, "Automatic", -1},
    };
    for (const Case& k : cases) {
        // The options must be set before the colour is selected, because they decide which cells
        // exist and therefore which index a colour has.
        picker.SetOptions(cpShowCustom | cpShowDefault | (k.grays ? cpShowGrayscale : 0));
        EXPECT_EQ(picker.SelectColor(k.color), k.text) << k.why;
        // A colour outside the table leaves no current button, which is written as -3 here. The
        // check of Down() below needs the same guard against null.
        const int pressed = picker.CurrentButton() ? IndexOf(picker, picker.CurrentButton()) : -3;
        EXPECT_EQ(pressed, k.pressed) << k.why;
        if (picker.CurrentButton()) {
            EXPECT_TRUE(picker.CurrentButton()->Down()) << k.why;
        }
    }
}

TEST(QvColorPicker, KeyboardMovesThroughButtonsAndCells)
{
    WidgetTestApp();
    TQvCustomColorPicker picker;
    // The buttons form a ring: default, cells 0 to 39, custom, and back to default. Left and right
    // move by one place, up and down by a row of eight: 2 goes down to 10, while 35 + 8 = 43 is
    // past the last cell and lands on the custom button. Hidden buttons are stepped over, so up
    // from cell 3 without a default button goes on to the custom one.
    struct Case {
        const char* why;
        int options;
        int from; // cell index, -1 default, -2 custom, -3 no hot button
        int key;
        int to;
    } cases[] = {
        {"no hot button starts at the current colour, Automatic", cpShowCustom | cpShowDefault, -3, Qt::Key_Left, -2},
        {"right from default to the first cell", cpShowCustom | cpShowDefault, -1, Qt::Key_Right, 0},
        {"down from default to the first cell", cpShowCustom | cpShowDefault, -1, Qt::Key_Down, 0},
        {"up from default to the custom button", cpShowCustom | cpShowDefault, -1, Qt::Key_Up, -2},
        {"right from custom to default", cpShowCustom | cpShowDefault, -2, Qt::Key_Right, -1},
        {"left from custom to the last cell", cpShowCustom | cpShowDefault, -2, Qt::Key_Left, 39},
        {"up from the first shown row to default", cpShowCustom | cpShowDefault, 5, Qt::Key_Up, -1},
        {"down from the last row to custom", cpShowCustom | cpShowDefault, 35, Qt::Key_Down, -2},
        {"down within the grid", cpShowCustom | cpShowDefault, 2, Qt::Key_Down, 10},
        {"left wraps within the row order", cpShowCustom | cpShowDefault, 8, Qt::Key_Left, 7},
        {"hidden default is skipped backwards", cpShowCustom, 3, Qt::Key_Up, -2},
        {"hidden custom is skipped forwards", cpShowDefault, 39, Qt::Key_Right, -1},
        {"no hot button and no default", cpShowCustom, -3, Qt::Key_Down, 0},
    };
    for (const Case& k : cases) {
        picker.SetOptions(k.options);
        TQvColorButton* from = k.from == -1   ? picker.DefaultButton()
                               : k.from == -2 ? picker.CustomButton()
                               : k.from == -3 ? nullptr
                                              : picker.Cells()[static_cast<size_t>(k.from)];
        // The picker has the hot button set by raising the button's own signal, as no mouse is
        // involved. For a start of -3 the palette is rebuilt instead, since the hot button of the
        // previous case would otherwise carry over.
        if (from) {
            emit from->HotChanged(from);
        } else {
            picker.Build(); // forgets the hot button
        }
        ASSERT_TRUE(picker.HandleKey(k.key)) << k.why;
        EXPECT_EQ(IndexOf(picker, picker.HotButton()), k.to) << k.why;
    }
    EXPECT_FALSE(picker.HandleKey(Qt::Key_A)) << "other keys are left alone";

    // The keys go on from the colour the field holds, not from Automatic.
    picker.SetOptions(cpShowCustom | cpShowDefault);
    const TColor yellow = picker.Cells()[26]->Color();
    // Cell 26 is in the fourth shown row, third column, so right gives 27, left 25, and up 26 - 8
    // = 18.
    for (const auto& [key, to] : {std::pair{int(Qt::Key_Right), 27}, {int(Qt::Key_Up), 18}, {int(Qt::Key_Left), 25}}) {
        // Set again on each turn, and the hot button dropped after it, so that the key starts from
        // the current button and not from where the previous key went.
        picker.SetValue(yellow);
        picker.Build(); // forgets the hot button
        ASSERT_EQ(picker.CurrentButton(), picker.Cells()[26]);
        ASSERT_TRUE(picker.HandleKey(key));
        EXPECT_EQ(IndexOf(picker, picker.HotButton()), to) << key;
    }
}

TEST(QvColorCombo, ValueNamesOptionsAndCaptions)
{
    WidgetTestApp();
    TQvColorCombo combo;
    EXPECT_EQ(combo.Value(), clDefault);
    EXPECT_EQ(combo.Text(), "Automatic");
    EXPECT_FALSE(combo.DirectInput());
    combo.SetDirectInput(true);
    EXPECT_FALSE(combo.DirectInput()) << "ignored";
    // Counting starts after the calls above, so the single change expected further down comes from
    // the switch of options alone.
    int changed = 0;
    QObject::connect(&combo, &TQvColorCombo::OnChanged, [&] { ++changed; });
    // The value is still the default colour, so changing what the default is moves the value from
    // clDefault to clNone and counts as one change.
    combo.SetOptions(cpShowCustom | cpShowDefault | cpDefaultNone);
    EXPECT_EQ(combo.Value(), clNone) << "the default colour follows the option";
    EXPECT_EQ(combo.Text(), "No fill");
    EXPECT_EQ(combo.DefaultHint(), "No fill");
    EXPECT_EQ(changed, 1);
    // Colours are written with blue in the high byte and red in the low one, so 0x0000FF is red
    // and 0xFF0000 blue.
    combo.SetValue(MakeColor(0x0000FF));
    EXPECT_EQ(combo.Text(), "Red");
    combo.SetShowNames(false);
    EXPECT_EQ(combo.Text(), "");
    combo.SetShowNames(true);
    combo.SetValue(MakeColor(0x010203));
    EXPECT_EQ(combo.Text(), "") << "no name for a colour outside the table";

    // Only the default caption is set before Loaded(), which must leave the custom button's
    // caption empty and the given caption as it is.
    TQvColorCombo loaded;
    loaded.SetDefaultCaption("Auto");
    loaded.Loaded();
    EXPECT_EQ(loaded.Picker()->CustomButton()->text(), "") << "not stored by the form";
    EXPECT_EQ(loaded.DefaultCaption(), "Auto");
}

TEST(QvColorCombo, EveryNameShowsWholeAtItsSizeAndAtTheLeastALayoutGivesIt)
{
    WidgetTestApp();
    QWidget box;
    const QFont large("DejaVu Sans", 12); // the names must fit whatever the font
    box.setFont(large);
    auto* layout = new QHBoxLayout(&box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* combo = new TQvColorCombo(&box);
    layout->addWidget(combo);
    // Activating the layout applies it at once without showing the box. The combo then has the
    // smallest width the layout will give it, which is the harder of the two widths checked below.
    box.resize(10, 40); // narrower than anything
    layout->activate();
    const int least = combo->width();
    const int button = combo->GetButtonWidth();
    // Each name drawn whole in a field of room to spare ends within the
    // text area of a field of either width: left of the drop-down button,
    // the edge before it and a pixel for the flat styles.
    TQvColorCombo wide;
    wide.setFont(large);
    wide.resize(600, combo->height());
    const QColor field = ColorToQColor(clWindow);
    // Two sets of options are needed to meet all the names: the first shows the whole table with
    // the greys and Automatic, the second turns the default colour into No fill.
    for (const int options : {cpShowCustom | cpShowDefault | cpShowGrayscale, cpShowDefault | cpDefaultNone}) {
        wide.SetOptions(options);
        // The default colour goes in by hand because Cells() does not contain the default button.
        std::vector<TColor> colors{wide.Picker()->DefaultButton()->Color()};
        for (const TQvColorButton* cell : wide.Picker()->Cells())
            colors.push_back(cell->Color());
        for (const TColor color : colors) {
            wide.SetValue(color);
            const QImage shown = RenderWidget(wide);
            // Ends up as the rightmost column with a pixel that is not the field colour. The scan
            // leaves out three rows at the top and bottom, where the frame would count as text,
            // and stops before the button. The left frame and the swatch are scanned too, but do
            // no harm as they lie left of the name.
            int end = -1;
            for (int x = 0; x < wide.width() - button - 6; ++x)
                for (int y = 3; y < wide.height() - 3; ++y)
                    if (QColor(shown.pixel(x, y)) != field)
                        end = x;
            // The name was measured in a field 600 wide, where nothing cuts it, and the same end
            // column must fit the text area of the narrower fields. At a width of 120 with a
            // button of 17 it would have to end before column 97.
            for (const int width : {combo->sizeHint().width(), least})
                EXPECT_LT(end, width - button - 6) << wide.Text().toStdString() << " is cut at " << width;
        }
    }
}

TEST(QvColorCombo, DropDownPickByMouseAndKeyboard)
{
    auto form = ShownForm();
    TQvColorCombo combo(form.get());
    combo.resize(150, 21);
    combo.show();
    int changed = 0;
    QObject::connect(&combo, &TQvColorCombo::OnChanged, [&] { ++changed; });
    combo.DropDown();
    ASSERT_TRUE(combo.DroppedDown());
    EXPECT_TRUE(combo.Picker()->DefaultButton()->Down()) << "the field's colour is pressed";
    SaveShot(*combo.Picker(), "color_picker");
    // The first shown row is row 4 of the table, so row 6, column 1 is (6 - 4) * 8 + 0 = 16. The
    // colour check after it stops the test if the table or the options move the cell.
    TQvColorButton* red = combo.Picker()->Cells()[16]; // row 6, column 1
    ASSERT_EQ(red->Color(), MakeColor(0x0000FF));
    SendMouse(red, QEvent::MouseButtonPress, QPoint(3, 3));
    SendMouse(red, QEvent::MouseButtonRelease, QPoint(3, 3));
    EXPECT_EQ(combo.Value(), MakeColor(0x0000FF));
    EXPECT_FALSE(combo.DroppedDown());
    EXPECT_EQ(changed, 1);

    // Press on one cell, drag to another and release there: the second is taken.
    combo.DropDown();
    TQvColorButton* first = combo.Picker()->Cells()[0];
    TQvColorButton* yellow = combo.Picker()->Cells()[26]; // row 7, column 3
    ASSERT_EQ(yellow->Color(), MakeColor(0x00FFFF));
    SendMouse(first, QEvent::MouseButtonPress, QPoint(3, 3));
    // While a button is held, Qt keeps sending mouse events to the widget that was pressed. The
    // drag and the release therefore go to the first cell, with the place of the yellow one
    // expressed in the first cell's coordinates.
    const QPoint over = first->mapFromGlobal(yellow->mapToGlobal(QPoint(3, 3)));
    // Built by hand because SendMouse reports no held button for a move, and a drag needs the left
    // button among the held ones.
    QMouseEvent drag(QEvent::MouseMove, QPointF(over), first->mapToGlobal(QPointF(over)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(first, &drag);
    EXPECT_TRUE(yellow->Pushed());
    EXPECT_EQ(combo.Picker()->HotButton(), yellow);
    SendMouse(first, QEvent::MouseButtonRelease, over);
    EXPECT_EQ(combo.Value(), MakeColor(0x00FFFF));
    EXPECT_FALSE(combo.DroppedDown());

    combo.InnerEdit()->setFocus();
    ASSERT_TRUE(ProcessUntil([&] { return combo.InnerEdit()->hasFocus(); }, 5000));
    SendKey(combo.InnerEdit(), Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(combo.DroppedDown());
    // The keys move on from the hot cell, yellow.
    SendKey(combo.InnerEdit(), Qt::Key_Right); // bright green
    // From 27, bright green, a row up is 27 - 8 = 19.
    SendKey(combo.InnerEdit(), Qt::Key_Up);    // sea green, a row up
    SendKey(combo.InnerEdit(), Qt::Key_Return);
    EXPECT_FALSE(combo.DroppedDown());
    EXPECT_EQ(combo.Value(), MakeColor(0x669933));
    EXPECT_EQ(combo.Text(), "Sea Green");
    SendKey(combo.InnerEdit(), Qt::Key_X, Qt::NoModifier, "x");
    EXPECT_EQ(combo.Text(), "Sea Green") << "typing is ignored";
    SendKey(combo.InnerEdit(), Qt::Key_Down, Qt::AltModifier);
    SendKey(combo.InnerEdit(), Qt::Key_Right);
    SendKey(combo.InnerEdit(), Qt::Key_Escape);
    EXPECT_FALSE(combo.DroppedDown());
    EXPECT_EQ(combo.Value(), MakeColor(0x669933)) << "escape keeps the value";

    combo.SetValue(MakeColor(0x00FF00));
    combo.clearFocus();
    const QImage image = RenderWidget(combo);
    SaveShot(combo, "color_combo");
    // Frame 2, ring 1, then the swatch two pixels in: its frame at (5, 5).
    EXPECT_EQ(QColor(image.pixel(5, 5)), ColorToQColor(clBtnShadow)) << "swatch frame";
    EXPECT_EQ(QColor(image.pixel(8, 10)), QColor(0, 255, 0)) << "swatch filled with the value";
}

// Enter is the dialog's OK and Escape its Cancel with the focus on a colour
// combo, as on any other field, also right after a key closed the palette.
TEST(QvColorCombo, EnterAndEscapeReachTheDialog)
{
    auto form = ShownForm();
    struct Case {
        const char* why;
        bool dropFirst; // the palette opened and closed by the same key first
        int key;        // Qt::Key_Return or Qt::Key_Escape
        int expected;   // the dialog's result
    } cases[] = {
        {"enter with the palette closed", false, Qt::Key_Return, QDialog::Accepted},
        {"escape with the palette closed", false, Qt::Key_Escape, QDialog::Rejected},
        {"enter after enter took a cell", true, Qt::Key_Return, QDialog::Accepted},
        {"escape after escape closed the palette", true, Qt::Key_Escape, QDialog::Rejected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const QString text = c.key == Qt::Key_Return ? QStringLiteral("\r") : QStringLiteral("\x1b");
        // A new dialog for each case starts with a fresh result. The combo and the button are
        // declared after it, so they are destroyed first and the dialog does not delete its
        // children a second time.
        QDialog dialog(form.get());
        dialog.resize(240, 120);
        TQvColorCombo combo(&dialog);
        combo.setGeometry(10, 10, 150, 21);
        QPushButton ok(QStringLiteral("OK"), &dialog);
        ok.setGeometry(10, 60, 80, 25);
        // A default button is what QDialog clicks when an unhandled Return reaches it. Escape
        // needs no button, as QDialog rejects by itself.
        ok.setDefault(true);
        QObject::connect(&ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        combo.InnerEdit()->setFocus();
        ASSERT_TRUE(ProcessUntil([&] { return combo.InnerEdit()->hasFocus(); }, 5000));
        if (c.dropFirst) {
            SendKey(combo.InnerEdit(), Qt::Key_Down, Qt::AltModifier);
            ASSERT_TRUE(combo.DroppedDown());
            SendKey(combo.InnerEdit(), c.key, Qt::NoModifier, text);
            ASSERT_FALSE(combo.DroppedDown());
            ASSERT_TRUE(dialog.isVisible()) << "the key that closes the palette stays with it";
        }
        SendKey(combo.InnerEdit(), c.key, Qt::NoModifier, text);
        // Rejected is 0, which is also the result of a dialog nobody has closed. For Escape it is
        // therefore the hidden dialog that proves the key arrived.
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), c.expected);
    }
}

// A click reaches the drop-down through the window system, which holds back
// input to windows a modal dialog blocks: a palette inside a modal dialog
// must still take it, as must one on a plain form.
TEST(QvColorCombo, PaletteTakesMouseClicksAlsoInsideAModalDialog)
{
    auto form = ShownForm();
    for (const bool modal : {false, true}) {
        SCOPED_TRACE(modal ? "modal dialog" : "plain form");
        QDialog dialog(form.get());
        // Set before show(), since a change of modality does not affect a window that is already
        // visible.
        dialog.setModal(modal);
        dialog.resize(240, 120);
        TQvColorCombo combo(&dialog);
        combo.setGeometry(10, 10, 150, 21);
        dialog.show();
        ASSERT_TRUE(ProcessUntil([&] { return dialog.isVisible() && dialog.windowHandle()->isExposed(); }, 5000));
        combo.DropDown();
        ASSERT_TRUE(combo.DroppedDown());
        // The drop-down is a window of its own, so the click must go to its handle and not to the
        // dialog's. The point is mapped into that window's coordinates for the same reason.
        QWidget* palette = combo.Picker()->window();
        ASSERT_TRUE(ProcessUntil([&] { return palette->windowHandle() && palette->isVisible(); }, 5000));
        TQvColorButton* red = combo.Picker()->Cells()[16];
        ASSERT_EQ(red->Color(), MakeColor(0x0000FF));
        const QPoint at = red->mapTo(palette, red->rect().center());
        QTest::mouseClick(palette->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        // The outcome of the wait is not used: if it times out, the comparison that follows fails
        // and prints the value.
        ProcessUntil([&] { return combo.Value() == MakeColor(0x0000FF); }, 2000);
        EXPECT_EQ(combo.Value(), MakeColor(0x0000FF));
        EXPECT_FALSE(combo.DroppedDown());
        dialog.hide();
    }
}

TEST(QvColorDialog, EditsFollowTheColourBothWays)
{
    WidgetTestApp();
    TQvColorDialog dialog;
    dialog.SetColor(MakeColor(0x0000FF)); // red
    auto* hue = dialog.findChild<QSpinBox*>("edtHue");
    auto* lum = dialog.findChild<QSpinBox*>("edtLum");
    auto* blue = dialog.findChild<QSpinBox*>("edtBlue");
    ASSERT_TRUE(hue && lum && blue);
    EXPECT_EQ(hue->value(), 0);
    EXPECT_EQ(lum->value(), 120);
    // The arguments are hue, luminance and saturation on a scale of 0 to 240. Hue 160 is two
    // thirds of the circle, which is blue, at half luminance and full saturation.
    dialog.SetHLS(160, 120, 240);
    EXPECT_EQ(dialog.Color(), MakeColor(0xFF0000)) << "pure blue on the 0..240 scale";
    // Blue goes to 0 first, which leaves black, and then green to 255. The result is pure green,
    // whose hue is a third of the circle: 240 / 3 = 80.
    blue->setValue(0);
    dialog.findChild<QSpinBox*>("edtGreen")->setValue(255);
    EXPECT_EQ(dialog.Color(), MakeColor(0x00FF00));
    EXPECT_EQ(hue->value(), 80);
}
