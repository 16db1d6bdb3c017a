/*
 * Checks the number formatting and parsing functions in tables, then TQvSpinEdit, which shows its
 * value through them. A value passes through the limits and the pattern, is rendered as text with
 * the unit, and is read back at the precision shown. The widget tests cover the ways in which the
 * value changes: setters, steps, wheel, keys, typing and buttons. Tests that need keyboard focus
 * put the control on a shown form and wait until the focus has arrived. Locales are given
 * explicitly, so the expected texts do not depend on the machine.
 */
#include "base/controls/QvSpinEdit.h"
#include "ControlsTestUtil.h"
#include "base/controls/QvNumberFormat.h"
#include "base/controls/QvSpeedButton.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

namespace {

const QLocale English(QLocale::English, QLocale::UnitedStates);
const QLocale German(QLocale::German, QLocale::Germany);
const QLocale French(QLocale::French, QLocale::France);

} // namespace

TEST(QvNumberFormat, FormatTableWithLocales)
{
    // The French group separator is a no-break space whose code point depends on the locale data,
    // so it is read from the settings instead of being written into the expected text.
    const QChar frGroup = TQvFormatSettings::FromLocale(French).ThousandSeparator;
    // Rounding is the subtle part of this table. Exact halves go away from zero, so 2.5 gives 3
    // and -2.5 gives -3, but 1.005 is stored slightly below the half and gives 1.00. A value that
    // rounds to zero loses its minus sign. A carry may add a digit (9.96 to 10.0) or, in
    // scientific form, raise the exponent (9.96 to 1.0E+01). With two integer digits 123456 is
    // written as 12.3 times ten to the fourth.
    struct Case {
        const char* why;
        QLocale locale;
        const char* pattern;
        double value;
        QString expected;
    } cases[] = {
        {"groups and unit", English, "#,0.00' USD'", 1234.5, "1,234.50 USD"},
        {"focused pattern has no groups", English, "#0.00' USD'", 1234.5, "1234.50 USD"},
        {"percent unit", English, "#0' %'", 12, "12 %"},
        {"german separators", German, "#,0.00' EUR'", 1234.5, "1.234,50 EUR"},
        {"french group separator", French, "#,0.00", 1234567.25, QString("1") + frGroup + "234" + frGroup + "567,25"},
        {"half away from zero", English, "0", 2.5, "3"},
        {"negative half away from zero", English, "0", -2.5, "-3"},
        {"binary value below the half", English, "0.00", 1.005, "1.00"},
        {"rounds to zero without sign", English, "0.00", -0.001, "0.00"},
        {"optional digits", English, "#.##", 0.5, ".5"},
        {"optional fraction dropped", English, "0.##", 3, "3"},
        {"minimum integer digits", English, "000", 7, "007"},
        {"negative section", English, "0.00;(0.00);'zero'", -1.5, "(1.50)"},
        {"zero section", English, "0.00;(0.00);'zero'", 0, "zero"},
        {"empty negative section takes the first", English, "0.0;", -1.25, "-1.3"},
        {"double quoted literal", English, "\"$\"#,0", 1000000, "$1,000,000"},
        {"carry into a new digit", English, "0.0", 9.96, "10.0"},
        {"empty pattern is general", German, "", 0.5, "0,5"},
        {"scientific", English, "0.00E+00", 1234.5, "1.23E+03"},
        {"scientific, small and negative", English, "0.0e-0", -0.00042, "-4.2e-4"},
        {"scientific carry", English, "0.0E+00", 9.96, "1.0E+01"},
        {"scientific with two integer digits", German, "00.0E+0", 123456, "12,3E+4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFloat(c.pattern, c.value, TQvFormatSettings::FromLocale(c.locale)), c.expected) << c.why;
}

TEST(QvNumberFormat, UnitSubstitutionAndBadPlaceholders)
{
    // Six equal arguments, so a pattern may hold up to six placeholders and index 5 is the last
    // valid one; %6:s is just past the end.
    const QStringList units(6, QStringLiteral("kg"));
    EXPECT_EQ(FormatStrings("#,0.00' %s'", units), "#,0.00' kg'");
    EXPECT_EQ(FormatStrings("%s/%s %%", units), "kg/kg %");
    // %0:s picks an argument by index, %-4s pads on the right to four characters, and %.1s cuts
    // the text to one character.
    EXPECT_EQ(FormatStrings("%0:s|%-4s|%.1s", units), "kg|kg  |k");
    EXPECT_THROW(FormatStrings("0 %", units), EConvertError) << "a single percent sign";
    EXPECT_THROW(FormatStrings("0 %d", units), EConvertError) << "a number placeholder takes no text";
    EXPECT_THROW(FormatStrings("%6:s", units), EConvertError) << "only six arguments";
}

TEST(QvNumberFormat, ParseTableWithLocales)
{
    const QChar frGroup = TQvFormatSettings::FromLocale(French).ThousandSeparator;
    // Group separators are dropped before the decimal separator is interpreted. In English 1.234,5
    // therefore becomes 1.2345, and in German the point of 2.5 is a group separator, which gives
    // 25. Text after the number is the unit. If the number part does not convert, as in 1-2, the
    // value is 0 and the unit is still found.
    struct Case {
        const char* why;
        QLocale locale;
        QString text;
        double value;
        QString unit;
    } cases[] = {
        {"groups, decimals and a unit", English, "1,234.5 kg", 1234.5, "kg"},
        {"comma as thousands is dropped before the point", English, "1.234,5", 1.2345, ""},
        {"not a number", English, "abc", 0, "abc"},
        {"leading blanks and sign", English, "  -12.5%", -12.5, "%"},
        {"misplaced sign does not convert", English, "1-2 x", 0, "x"},
        {"german groups", German, "1.234,5 kg", 1234.5, "kg"},
        {"german decimal comma", German, "1,5", 1.5, ""},
        {"point as decimal in german", German, "2.5", 25, ""},
        {"french no-break group", French, QString("1") + frGroup + "234,5 m", 1234.5, "m"},
        {"french plain space as group", French, "1 234,5", 1234.5, ""},
        {"explicit plus", English, "+7", 7, ""},
    };
    for (const Case& c : cases) {
        // Each text is parsed with the settings of its own row, so the same characters may mean
        // different numbers.
        const TQvParsedNumber p = ParseNumberText(c.text, TQvFormatSettings::FromLocale(c.locale));
        EXPECT_DOUBLE_EQ(p.Value, c.value) << c.why;
        EXPECT_EQ(p.UnitName, c.unit) << c.why;
    }
}

TEST(QvSpinEdit, RenderingRoundsToTheShownPrecisionAndFiresTwice)
{
    auto form = ShownForm();
    TQvSpinEdit spin(form.get());
    spin.setLocale(English);
    int changed = 0;
    QObject::connect(&spin, &TQvSpinEdit::OnChanged, [&] { ++changed; });
    // The value takes on what the two decimals can show, so 1.234 becomes 1.23. OnChanged fires
    // twice for this single call; handlers must cope with being called more than once per change.
    spin.SetValue(1.234);
    EXPECT_DOUBLE_EQ(spin.Value(), 1.23);
    EXPECT_EQ(changed, 2);
    spin.SetUnitName("USD");
    spin.SetValue(1234.5);
    EXPECT_EQ(spin.Text(), "1,234.50 USD");
    spin.InnerEdit()->setFocus();
    // Focus arrives through the event loop, so the test pumps events for up to 5 seconds. Without
    // the wait the text could still be the unfocused one.
    ASSERT_TRUE(ProcessUntil([&] { return spin.InnerEdit()->hasFocus(); }, 5000));
    EXPECT_EQ(spin.Text(), "1234.50 USD") << "no groups while editing";
    EXPECT_EQ(spin.GetSelTextBuf(), spin.Text()) << "entry selects the text";
    spin.clearFocus();
    EXPECT_EQ(spin.Text(), "1,234.50 USD");
    spin.setLocale(German);
    // A change of locale renders the text again but must not parse the old English text with
    // German rules: the value stays 1234.5.
    EXPECT_EQ(spin.Text(), "1.234,50 USD") << "the control's own locale, not the process's";
    EXPECT_DOUBLE_EQ(spin.Value(), 1234.5);
}

TEST(QvSpinEdit, ABadPatternRaisesFromTheSetter)
{
    WidgetTestApp();
    TQvSpinEdit spin;
    spin.setLocale(English);
    spin.SetValue(3);
    // The lone percent sign is rejected when the unit is put into the pattern, and the exception
    // has to pass through the setter to its caller.
    EXPECT_THROW(spin.SetFormat("0 %"), EConvertError);
    spin.SetFormat("0.0");
    // The value 3 survives the failed setter, and the next valid pattern is rendered at once. A
    // busy flag left set by the exception would block this.
    EXPECT_EQ(spin.Text(), "3.0") << "rendering works again after the error";
}

TEST(QvSpinEdit, LimitsClampAndIntValueRoundsToEven)
{
    WidgetTestApp();
    TQvSpinEdit spin;
    spin.setLocale(English);
    spin.SetValue(-5);
    EXPECT_EQ(spin.Value(), -5) << "no limits when both are 0";
    // Setting a limit clamps the present value at once: with Min 0 and Max 10 the -5 becomes 0
    // without another SetValue.
    spin.SetMax(10);
    EXPECT_EQ(spin.Value(), 0) << "Min 0 with Max 10 clamps";
    spin.SetValue(20);
    EXPECT_EQ(spin.Value(), 10);
    int changed = 0;
    QObject::connect(&spin, &TQvSpinEdit::OnChanged, [&] { ++changed; });
    spin.SetValue(30); // clamps to the current value
    // 30 is clamped to 10, the value already held. OnChanged fires all the same, though once
    // instead of twice.
    EXPECT_EQ(changed, 1) << "still fires";
    struct {
        double value;
        int expected;
    } rounds[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {2.51, 3}};
    // With Max back at 0 both limits are 0 again, which switches them off; otherwise -2.5 could
    // not be set. The two decimals keep 2.51 from being rounded before IntValue sees it.
    spin.SetMax(0);
    spin.SetFormat("0.00");
    for (auto r : rounds) {
        // Halves go to the even neighbour here (2.5 to 2, 3.5 to 4), unlike FormatFloat, which
        // rounds them away from zero.
        spin.SetValue(r.value);
        EXPECT_EQ(spin.IntValue(), r.expected) << r.value;
    }
}

TEST(QvSpinEdit, StepRules)
{
    WidgetTestApp();
    // A step first moves the value to a multiple of the increment and then adds or subtracts one
    // increment. With 0.25 the value 1.1 goes to 1.0, then up to 1.25 or down to 0.75. A zero
    // increment has no grid, so the value is left as it is.
    struct Case {
        const char* why;
        double increment;
        double start;
        bool up;
        double expected;
    } cases[] = {
        {"snaps to the grid then steps up", 0.25, 1.1, true, 1.25},
        {"snaps to the grid then steps down", 0.25, 1.1, false, 0.75},
        {"whole steps", 1, 3.4, true, 4},
        {"negative increment steps the other way", -1, 5, true, 4},
        {"zero increment leaves the value", 0, 2.5, true, 2.5},
    };
    for (const Case& c : cases) {
        TQvSpinEdit spin;
        spin.setLocale(English);
        spin.SetIncrement(c.increment);
        spin.SetValue(c.start);
        spin.Step(c.up);
        EXPECT_DOUBLE_EQ(spin.Value(), c.expected) << c.why;
    }
    TQvSpinEdit custom;
    // The handler gets the increment with its sign already applied and must return a signed one:
    // for a step down it has to set -10, not 10.
    custom.OnGetIncrement = [](TQvSpinEdit*, double, const QString&, bool up, double& inc) {
        EXPECT_EQ(inc < 0, !up) << "arrives negated downwards";
        inc = up ? 10 : -10;
    };
    custom.Step(true);
    EXPECT_EQ(custom.Value(), 10);
    // The step down would give 10 - 10 = 0, so the 42 can only come from this handler.
    custom.OnChangeValue = [](TQvSpinEdit*, double& v, const QString&, bool) { v = 42; };
    custom.Step(false);
    EXPECT_EQ(custom.Value(), 42) << "OnChangeValue replaces the computation";
}

TEST(QvSpinEdit, WheelAndKeys)
{
    auto form = ShownForm();
    // A delta of 120 is one notch of the wheel. With ctrl 3.4 goes to 3 and then up by ten steps
    // to 13. Shift jumps to a limit, but with Min 0 it makes a single step even though Max is 50.
    struct Case {
        const char* why;
        double min, max, start;
        int delta;
        Qt::KeyboardModifiers mods;
        double expected;
    } cases[] = {
        {"one step", 0, 0, 3.4, 120, Qt::NoModifier, 4},
        {"ctrl makes ten steps", 0, 0, 3.4, 120, Qt::ControlModifier, 13},
        {"shift jumps to max", 1, 50, 3, 120, Qt::ShiftModifier, 50},
        {"shift jumps to min", 1, 50, 3, -120, Qt::ShiftModifier, 1},
        {"shift with min 0 is one step", 0, 50, 3, 120, Qt::ShiftModifier, 4},
    };
    for (const Case& c : cases) {
        TQvSpinEdit spin(form.get());
        spin.setLocale(English);
        // Max is set before Min, so that the control does not pass through a state with Min 1
        // above Max 0.
        spin.SetMax(c.max);
        spin.SetMin(c.min);
        spin.SetValue(c.start);
        SendWheel(&spin, c.delta, c.mods);
        EXPECT_DOUBLE_EQ(spin.Value(), c.expected) << c.why;
        EXPECT_TRUE((c.delta > 0 ? spin.UpButton() : spin.DownButton())->Pushed()) << c.why;
        // The wheel has no release event, so the pushed look is ended by a timer and the test has
        // to run the event loop until both buttons are up.
        EXPECT_TRUE(ProcessUntil([&] { return !spin.UpButton()->Pushed() && !spin.DownButton()->Pushed(); }))
            << "the pushed look ends with the timer";
    }

    TQvSpinEdit spin(form.get());
    spin.setLocale(English);
    spin.SetValue(5);
    spin.InnerEdit()->setFocus();
    ASSERT_TRUE(ProcessUntil([&] { return spin.InnerEdit()->hasFocus(); }, 5000));
    SendKey(spin.InnerEdit(), Qt::Key_Up);
    EXPECT_EQ(spin.Value(), 6);
    // From 6 down twice gives 4. The look is checked without waiting, because for keys the release
    // ends it.
    SendKey(spin.InnerEdit(), Qt::Key_Down);
    SendKey(spin.InnerEdit(), Qt::Key_Down);
    EXPECT_EQ(spin.Value(), 4);
    EXPECT_FALSE(spin.DownButton()->Pushed()) << "key release ends the pushed look";

    // Typing: OnChanged fires for the parsed text, Value follows on leaving.
    int changed = 0;
    QObject::connect(&spin, &TQvSpinEdit::OnChanged, [&] { ++changed; });
    spin.InnerEdit()->selectAll();
    TypeText(spin.InnerEdit(), "abc");
    // While typing, the value stays at 4 although OnChanged has fired. The text becomes the value
    // when the focus leaves.
    EXPECT_EQ(spin.Value(), 4);
    EXPECT_GE(changed, 1);
    spin.clearFocus();
    EXPECT_EQ(spin.Value(), 0) << "text that is no number gives 0";
    // The trailing blank comes from the pattern's literal in front of an empty unit. The typed abc
    // is not taken over as the unit.
    EXPECT_EQ(spin.Text(), "0.00 ");
}

TEST(QvSpinEdit, ButtonsClickOnPressAndPaintTheValue)
{
    auto form = ShownForm();
    TQvSpinEdit spin(form.get());
    spin.setLocale(English);
    spin.resize(121, 21);
    spin.SetFormat("0' %s'");
    spin.SetUnitName("pt");
    spin.SetValue(7);
    spin.show();
    TQvSpeedButton* up = spin.UpButton();
    ASSERT_TRUE(up->geometry().bottom() < spin.DownButton()->geometry().top());
    // Press and release are sent separately to show that the press alone makes the step; the
    // release is followed by the focus moving into the edit.
    SendMouse(up, QEvent::MouseButtonPress, QPoint(2, 2));
    EXPECT_EQ(spin.Value(), 8) << "fires on press";
    SendMouse(up, QEvent::MouseButtonRelease, QPoint(2, 2));
    EXPECT_TRUE(spin.InnerEdit()->hasFocus());
    // The focus has to go before the image is taken, since the control paints the text itself only
    // while it is not being edited.
    spin.clearFocus();
    const QImage image = RenderWidget(spin);
    SaveShot(spin, "spin_edit");
    // Unfocused and right-aligned: the control paints the text itself, so
    // dark text pixels lie just left of the buttons.
    EXPECT_EQ(spin.InnerEdit()->width(), 0);
    // Searches the 20 columns left of the buttons for one dark pixel. This shows that text was
    // painted there without depending on the font's exact shapes.
    bool dark = false;
    for (int x = up->x() - 20; x < up->x(); ++x)
        for (int y = 4; y < 17; ++y)
            dark = dark || qGray(image.pixel(x, y)) < 100;
    EXPECT_TRUE(dark);
}
