/*
 * Checks TXvBarIndicator: the texts and colours of its minimum and maximum labels, the rules for
 * bar names, the exact pixels of painted bars, and what Assign takes over. Bars are added through
 * Bars(), and labels and picture follow from their values and the scale, so the tests read both
 * back after each change.
 */
#include "base/controls/XvBarIndicator.h"
#include "ControlsTestUtil.h"
#include "base/controls/QvPaintStyle.h"

#include <gtest/gtest.h>

TEST(XvBarIndicator, MinAndMaxLabels)
{
    WidgetTestApp();
    const TColor green = MakeColor(0x009B00);
    // Zero is part of the range: bars of 20 and 50 have the minimum 0, and bars that are all
    // negative have the maximum 0. The signed type writes the sign and keeps the text colour. The
    // coloured type drops the sign and shows it as red or green, while a 0 stays in the text
    // colour.
    struct Case {
        const char* why;
        std::vector<double> values;
        TLabelMaxMinType type;
        QString min, max;
        TColor minColor, maxColor;
    } cases[] = {
        {"positive bars, signed", {20, 50}, ltSigned, "0", "+50.00", clWindowText, clWindowText},
        {"positive bars, coloured", {20, 50}, ltColored, "0", "50.00", clWindowText, green},
        {"both signs, coloured", {-30, 10}, ltColored, "30.00", "10.00", clRed, green},
        {"both signs, signed", {-30, 10}, ltSigned, "-30.00", "+10.00", clWindowText, clWindowText},
        {"negative bars", {-30, -10}, ltSigned, "-30.00", "0", clWindowText, clWindowText},
        {"no bars", {}, ltSigned, "0", "0", clWindowText, clWindowText},
    };
    // The bars are named by their index, since Add refuses a name that is already in use.
    for (const Case& c : cases) {
        TXvBarIndicator ind;
        ind.SetLabelMaxMinType(c.type);
        for (size_t i = 0; i < c.values.size(); ++i)
            ind.Bars()->Add(QString::number(i), clBlue, c.values[i]);
        EXPECT_EQ(ind.MinLabel().Text, c.min) << c.why;
        EXPECT_EQ(ind.MaxLabel().Text, c.max) << c.why;
        EXPECT_EQ(ind.MinLabel().Color, c.minColor) << c.why;
        EXPECT_EQ(ind.MaxLabel().Color, c.maxColor) << c.why;
    }
}

TEST(XvBarIndicator, AddRejectsEmptyAndDuplicateIdents)
{
    WidgetTestApp();
    TXvBarIndicator ind;
    ind.Bars()->Add("Profit", clGreen, 5);
    try {
        ind.Bars()->Add("PROFIT", clRed, 1);
        FAIL() << "a duplicate differing in case";
    } catch (const EBarsException& e) {
        EXPECT_STREQ(e.what(), "Cannot add bar: ident 'PROFIT' already exists");
    }
    EXPECT_THROW(ind.Bars()->Add("", clRed, 1), EBarsException);
    // Both refused calls must leave the list as it was. The lookup ignores case in the same way as
    // the check for duplicates.
    EXPECT_EQ(ind.Bars()->Count(), 1);
    EXPECT_EQ(ind.Bars()->IndexOf("profit"), 0);
}

TEST(XvBarIndicator, BarsArePaintedFromTheZeroColumnAndClipped)
{
    WidgetTestApp();
    TXvBarIndicator ind;
    ind.resize(200, 25);
    // Area: 50..149, less the 2-pixel frame: 52..147 (96 pixels); zero at
    // 52 + round(100 / (200 / 96)) = 100; a bar of 50 ends before 124.
    ind.Bars()->Add("a", clBlue, 50);
    ind.Bars()->Add("b", clRed, 0);
    QImage image = RenderWidget(ind);
    SaveShot(ind, "bar_indicator");
    const QColor face = ColorToQColor(clBtnFace);
    EXPECT_EQ(QColor(image.pixel(100, 12)), QColor(Qt::blue));
    // 50 / (200 / 96) = 24 pixels from column 100, so 123 is the last blue column.
    EXPECT_EQ(QColor(image.pixel(123, 12)), QColor(Qt::blue));
    EXPECT_EQ(QColor(image.pixel(124, 12)), face);
    EXPECT_EQ(QColor(image.pixel(99, 12)), face) << "a bar of 0 has no width";
    EXPECT_EQ(QColor(image.pixel(50, 12)), ColorToQColor(clBtnShadow)) << "sunken frame";
    EXPECT_EQ(QColor(image.pixel(51, 12)), ColorToQColor(clBtnHighlight)) << "then raised";

    // 500 would need 240 pixels, far more than the area has. The bar must stop at column 147 and
    // leave the frame at 148 untouched.
    ind.Bars()->GetItem(0)->SetValue(500);
    image = RenderWidget(ind);
    EXPECT_EQ(QColor(image.pixel(147, 12)), QColor(Qt::blue)) << "cut at the area's edge";
    EXPECT_EQ(QColor(image.pixel(148, 12)), ColorToQColor(clBtnShadow));

    // The scale runs from -100 to 100 here, so this leaves a range of 0 with no units per pixel to
    // divide by. Column 120 was blue in the image before.
    ind.SetScaleMax(-100);
    image = RenderWidget(ind);
    EXPECT_EQ(QColor(image.pixel(120, 12)), face) << "no scale, no bars";
}

TEST(XvBarIndicator, TextLabelsAndAssign)
{
    WidgetTestApp();
    TXvBarIndicator ind;
    // Labels are kept by position: a second text at 0 replaces the first, and an empty text at 100
    // removes the label there. One label is left out of four calls.
    ind.SetLabel("start", 0);
    ind.SetLabel("end", 100);
    ind.SetLabel("begin", 0);
    ind.SetLabel("", 100);
    ASSERT_EQ(ind.Labels().size(), 1u);
    EXPECT_EQ(ind.Labels()[0].first, "begin");

    int clicks = 0;
    TXvBarIndicator templ;
    templ.SetIndicatorColor(clYellow);
    templ.SetLabelMaxMinType(ltColored);
    templ.SetScaleMax(10);
    templ.OnClick = [&](TXvBarIndicator*) { ++clicks; };
    templ.Bars()->Add("x", clRed, 1);
    // Copies the appearance, the scale and the handlers. The bars and labels belong to each
    // indicator, so the target keeps its own label and gets no bar from the template.
    ind.Assign(templ);
    EXPECT_EQ(ind.IndicatorColor(), clYellow);
    EXPECT_EQ(ind.LabelMaxMinType(), ltColored);
    EXPECT_EQ(ind.ScaleMax(), 10);
    EXPECT_EQ(ind.Bars()->Count(), 0) << "bars are not copied";
    EXPECT_EQ(ind.Labels().size(), 1u) << "labels are not copied";
    SendMouse(&ind, QEvent::MouseButtonRelease, QPoint(5, 5));
    EXPECT_EQ(clicks, 1) << "handlers are copied";
}
