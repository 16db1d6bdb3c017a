/*
 * Checks the combo box with a list: its history of recent entries (MRU), completion while typing,
 * the arrow keys, the popup list and the font combo built on it. Items are numbered from 0, while
 * the MRU rows stand above them with negative numbers that end at -1. The same numbering runs
 * through the combo's ItemIndex and the list's rows, scrolling and clicks. Text enters the history
 * when the field is left or a row is accepted, so the tests drive the focus and the keys as well
 * as the setters.
 */
#include "base/controls/QvComboBox.h"
#include "ControlsTestUtil.h"
#include "base/controls/QvImages.h"

#include <gtest/gtest.h>

namespace {

// The order matters to the tests below: Helvetica is item 2 with Courier before it, and Georgia is
// the last item.
const QStringList Fonts = {"Arial", "Courier", "Helvetica", "Times", "Verdana", "Georgia"};

// Types the text into the field and leaves it.
void EnterAndLeave(TQvComboBox& combo, const QString& text)
{
    // The focus must really be in the field first, as otherwise clearFocus() would have nothing to
    // leave and the history would not change. A failed ASSERT returns from this helper only, not
    // from the test that calls it.
    combo.InnerEdit()->setFocus();
    ASSERT_TRUE(ProcessUntil([&] { return combo.InnerEdit()->hasFocus(); }, 5000));
    // The text is put in whole, without key events, so what is tested is leaving the field and not
    // typing.
    combo.InnerEdit()->setText(text);
    combo.clearFocus();
}

} // namespace

TEST(QvComboBox, LeavingTheFieldKeepsTheHistory)
{
    auto form = ShownForm();
    TQvComboBox combo(form.get());
    combo.SetItems(Fonts);
    combo.show();
    // The steps build on each other: the expected history of one is the starting state of the
    // next, so their order cannot be changed.
    struct Step {
        const char* why;
        QString text;
        QStringList mru;
    } steps[] = {
        {"first entry", "Courier", {"Courier"}},
        {"newest on top", "Arial", {"Arial", "Courier"}},
        {"text not among the items never enters", "Comic", {"Arial", "Courier"}},
        {"four entries", "Helvetica", {"Helvetica", "Arial", "Courier"}},
        {"full", "Times", {"Times", "Helvetica", "Arial", "Courier"}},
        {"a fifth pushes out the oldest", "Verdana", {"Verdana", "Times", "Helvetica", "Arial"}},
        {"an entry again moves to the top", "Arial", {"Arial", "Verdana", "Times", "Helvetica"}},
    };
    for (const Step& s : steps) {
        EnterAndLeave(combo, s.text);
        EXPECT_EQ(combo.MRU(), s.mru) << s.why;
    }
    // Lowering the limit cuts at once from the old end: of Arial, Verdana, Times, Helvetica the
    // first two stay.
    combo.SetMaxMRU(2);
    EXPECT_EQ(combo.MRU(), QStringList({"Arial", "Verdana"}));
}

TEST(QvComboBox, AutoCompleteAndArrowKeys)
{
    auto form = ShownForm();
    TQvComboBox combo(form.get());
    combo.SetItems(Fonts);
    combo.show();
    combo.InnerEdit()->setFocus();
    ASSERT_TRUE(ProcessUntil([&] { return combo.InnerEdit()->hasFocus(); }, 5000));
    // After "a" the field is completed to an item with the rest selected, so "r" replaces that
    // rest and completion runs again. The capital A comes from the item, not from the typing.
    TypeText(combo.InnerEdit(), "ar");
    EXPECT_EQ(combo.Text(), "Arial");
    EXPECT_EQ(combo.GetSelTextBuf(), "ial") << "the completed part is selected";
    // Deletes the selected "ial" and leaves "Ar". Completing again here would put the same letters
    // back, and the user could never shorten the text.
    SendKey(combo.InnerEdit(), Qt::Key_Backspace, Qt::NoModifier, "\b");
    EXPECT_EQ(combo.Text(), "Ar") << "backspace is not completed";
    TypeText(combo.InnerEdit(), "x");
    EXPECT_EQ(combo.Text(), "Arx") << "no item begins so";

    combo.SetItemIndex(2);
    EXPECT_EQ(combo.Text(), "Helvetica");
    SendKey(combo.InnerEdit(), Qt::Key_Up);
    EXPECT_EQ(combo.Text(), "Courier") << "up with the list closed takes the previous item";
    // From Courier, item 1, a page down would pass the end of the six items and stops at item 5.
    SendKey(combo.InnerEdit(), Qt::Key_PageDown);
    EXPECT_EQ(combo.Text(), "Georgia") << "clamped to the last item";

    // A single MRU entry sits in row -1, directly above item 0, so one step up from Arial reaches
    // it.
    combo.SetMRU({"Times"});
    combo.SetItemIndex(0);
    SendKey(combo.InnerEdit(), Qt::Key_Up);
    EXPECT_EQ(combo.ItemIndex(), -1) << "the MRU row";
    EXPECT_EQ(combo.Text(), "Arial") << "an MRU row changes the text only when accepted";
    SendKey(combo.InnerEdit(), Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(combo.DroppedDown());
    EXPECT_EQ(combo.ItemIndex(), 0) << "opening selects the item of the text";
    SendKey(combo.InnerEdit(), Qt::Key_Up);
    SendKey(combo.InnerEdit(), Qt::Key_Return);
    EXPECT_FALSE(combo.DroppedDown());
    EXPECT_EQ(combo.Text(), "Times");
}

TEST(QvPopupListBox, SelectionScrollingAndPainting)
{
    auto form = ShownForm();
    TQvComboBox combo(form.get());
    combo.resize(140, 21);
    combo.show();
    QStringList many;
    for (int i = 0; i < 20; ++i)
        many << QStringLiteral("Item %1").arg(i);
    combo.SetItems(many);
    combo.SetMRU({"Item 7", "Item 3"});
    combo.SetItemHeight(16);
    TQvPopupListBox* list = combo.List();
    // With two MRU rows the valid rows run from -2 to 19. Anything lower becomes -3, one before
    // the first row, which stands for no selection; anything higher becomes 19.
    struct Case {
        const char* why;
        int row;
        int expected;
    } cases[] = {
        {"below the MRU rows is none", -9, -3},
        {"beyond the items is the last", 40, 19},
        {"the newest MRU row", -2, -2},
        {"an item", 5, 5},
    };
    for (const Case& c : cases) {
        list->SetItemIndex(c.row);
        EXPECT_EQ(list->ItemIndex(), c.expected) << c.why;
    }
    EXPECT_EQ(list->RowText(-2), "Item 7");
    EXPECT_EQ(list->RowText(-1), "Item 3");

    combo.SetText("Item 12");
    combo.DropDown();
    ASSERT_TRUE(combo.DroppedDown());
    EXPECT_TRUE(list->ScrollBarShown()) << "8 rows for 22";
    // Eight rows of 16 pixels and a border of one pixel above and below: 130.
    EXPECT_EQ(list->height(), 8 * 16 + 2);
    EXPECT_LE(list->TopRow(), 12);
    EXPECT_GE(list->TopRow() + 7, 12) << "the selected row is visible";
    list->ScrollTo(-100);
    EXPECT_EQ(list->TopRow(), -2) << "the top stops at the first MRU row";
    list->ScrollTo(100);
    // Eight rows ending at item 19 begin at 19 - 7 = 12.
    EXPECT_EQ(list->TopRow(), 12) << "the last page";
    // Puts row -2 at the top, on which the pixel and the click below rely.
    list->ScrollTo(-2);
    const QImage image = RenderWidget(*list);
    SaveShot(*list, "combo_list");
    // Separator under the last MRU row (row -1, the second row).
    EXPECT_EQ(QColor(image.pixel(20, 1 + 2 * 16 - 1)), ColorToQColor(clBtnShadow));
    // Click on the fourth row (item 1) accepts it.
    const QPoint p(20, 1 + 3 * 16 + 5);
    SendMouse(list, QEvent::MouseButtonPress, p);
    SendMouse(list, QEvent::MouseButtonRelease, p);
    EXPECT_FALSE(combo.DroppedDown());
    EXPECT_EQ(combo.Text(), "Item 1");
    EXPECT_EQ(combo.MRU().first(), "Item 1") << "accepted text enters the MRU list";
}

TEST(QvFontCombo, ListsTheInstalledFamiliesWithTypePictures)
{
    WidgetTestApp();
    TQvFontCombo combo;
    EXPECT_FALSE(combo.Items().isEmpty());
    // Sorting a copy without regard to case must change nothing, which shows that the combo's list
    // was already in that order.
    QStringList sorted = combo.Items();
    sorted.sort(Qt::CaseInsensitive);
    EXPECT_EQ(sorted, combo.Items());
    EXPECT_EQ(combo.MaxMRU(), 4);
    EXPECT_EQ(TQvFontCombo::FontTypeImages()->ImageSize(), QSize(16, 12));
    EXPECT_FALSE(TQvFontCombo::FontTypeImages()->Image(combo.FontType(0)).isNull());
}
