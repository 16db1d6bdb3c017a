// The scrolling token label (step sizes, entering order, leaving, speed,
// hot tokens and clicks, holding to pause, fonts) and the news ticker built
// on it: tokens from live headlines, duplicates, other feeds, attributes
// applied and kept in a workspace, clicks that open bodies, and the
// properties dialog's working copy.
#include "base/controls/QvPaintStyle.h"
#include "marketui/NewsBodyForm.h"
#include "marketui/NewsScrollForm.h"
#include "marketui/NewsScrollLabel.h"
#include "marketui/NewsScrollPropertiesForm.h"
#include "platform/Stream.h"
#include "tests/marketui/NewsTestKit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>

namespace {

// One fixed instant dates each headline here, so the expected text from NewsTimeText(At) and the
// token's Value() can be compared for exact equality, whatever the time of the run.
const TDateTime At = EncodeDateTime(2026, 3, 2, 14, 30, 0, 0);

class ScrollLabelTest : public ::testing::Test {
protected:
    // The label is never shown and its tests run no event loop, so tokens move only when a test
    // calls Step(). The width of 600 is part of the expectations: the step cases and the point at
    // x = 599 are worked out from it. SmoothScroll off means interrupted scrolling, in which
    // Step() returns false once everything pending has come in; loops of the form while
    // (Label.Step()) rely on that to end.
    ScrollLabelTest()
    {
        Label.resize(600, 30);
        Label.SmoothScroll = false;
        Label.SetActive(true);
    }
    // sendEvent delivers synchronously, so the label has handled the event when this returns. A
    // mouse event's button state is the state after the event, which is why a release reports no
    // button held while a press or a move reports the left one.
    void Mouse(QEvent::Type type, QPoint at)
    {
        QMouseEvent e(type, at, Label.mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&Label, &e);
    }
    // Members are constructed in declaration order, so App must stay above Label: a QWidget may be
    // created only once a QApplication exists, and WidgetTestApp() is called from this constructor
    // for that reason.
    struct TApp {
        TApp() { WidgetTestApp(); }
    } App;
    TXvScrollLabel Label;
};

// StepSize() is read without a single tick, so each case sees exactly the backlog it queued. In a
// strip 600 wide, 200 pending pixels give 200 / 3 = 66, 700 are more than the strip and give 100,
// while 10 give 3 and 2 give 2, so a step does not overshoot what is left.
TEST_F(ScrollLabelTest, TheStepFollowsTheBacklog)
{
    struct TCase {
        const char* Why;
        bool Smooth;
        int Backlog;
        int Step;
    } cases[] = {
        {"nothing pending, interrupted: standing still", false, 0, 0},
        {"nothing pending, continuous: creeping", true, 0, 1},
        {"a short backlog moves 3", false, 10, 3},
        {"a backlog of 2 moves 2", false, 2, 2},
        {"a third of the width accelerates", false, 200, 66},
        {"more than the width moves 100", false, 700, 100},
    };
    for (const TCase& c : cases) {
        // Backlogs would add up without this: the case of 2 would otherwise start with the 10 of
        // the case before it and measure 12.
        Label.ClearTokens();
        Label.SmoothScroll = c.Smooth;
        // A zero backlog adds no token at all, so the first two cases look at an empty queue.
        // Otherwise the text is empty and the fourth argument, the gap, makes up the whole
        // backlog, which keeps the numbers independent of the font.
        if (c.Backlog > 0)
            Label.AddToken("", clWhite, 0, c.Backlog, 0, false, 0, false);
        EXPECT_EQ(Label.StepSize(), c.Step) << c.Why;
    }
}

TEST_F(ScrollLabelTest, TokensEnterOneBehindTheOtherAndLeaveOnTheTickTheyGo)
{
    // AddToken returns a pointer to a token that stays in the label's queue, so the test can watch
    // Left change from tick to tick. The pointer is good only until the token is removed, which
    // matters for a further down.
    TTokenInfo* a = Label.AddToken("Alpha headline", clWhite, 0, 50, 0, false, 1, true);
    TTokenInfo* b = Label.AddToken("Bravo", clWhite, 0, 50, 0, false, 1, true);
    ASSERT_TRUE(a && b);
    bool bEntered = false;
    // Ticks until the label first reports a movement. The limit of 100 ends the loop even if it
    // never moves, so a failure shows in the expectations below and not as a hang.
    for (int i = 0; i < 100 && !Label.Step(); ++i) {
    }
    for (int i = 0; i < 400; ++i) {
        if (!Label.Step())
            break;
        // Worked out again on each tick because Left shrinks as the queue moves. With Left 500,
        // Width 40 and Gap 50 the end is 590, inside the strip of 600, so b may be in; with Left
        // 520 it is 610 and b must still be outside.
        const int aEnd = a->Left + a->Width + a->Gap;
        // The flag limits this check to the first tick on which b is in. On later ticks a has only
        // moved further left, so the comparison would hold anyway and prove nothing about the
        // moment of entry.
        if (b->Entered() && !bEntered) {
            bEntered = true;
            EXPECT_LT(aEnd, Label.width()) << "the next token enters only once the previous one and its gap are in";
        }
        if (b->Entered()) {
            EXPECT_GE(b->Left, aEnd) << "a token never overlaps the one before";
        }
    }
    EXPECT_TRUE(bEntered);
    EXPECT_FALSE(Label.Step()) << "interrupted: still once everything is in";
    // The queue has come to rest, so the fresh backlog of c is the only thing that can make Step()
    // return true. That single tick must also be enough to bring c in.
    TTokenInfo* c = Label.AddToken("Charlie", clWhite, 0, 50, 0, false, 1, true);
    EXPECT_TRUE(Label.Step()) << "a new token makes it move again";
    EXPECT_TRUE(c->Entered());

    // Continuous: the queue creeps out on the left; a token that has gone
    // beyond its own width is freed on that tick.
    Label.SmoothScroll = true;
    // The counter bounds the loop: a queue that never lost a token would stop after 5000 ticks and
    // fail the count below.
    int steps = 0;
    while (Label.TokenCount() == 3 && steps++ < 5000) {
        // Left is read before the tick because Step() may free a. After the tick the pointer may
        // be used only if the count is still 3, hence the condition around the next expectation.
        const int before = a->Left;
        Label.Step();
        if (Label.TokenCount() == 3) {
            // A token that survived the tick cannot have been beyond its own width before it. With
            // Width 100, a Left of -100 may remain, but one of -101 would have had to go on this
            // very tick.
            EXPECT_GE(before, -a->Width);
        }
    }
    ASSERT_EQ(Label.TokenCount(), 2);
    // The token freed must be the one at the head, which moves b to index 0. Only b's address is
    // compared, as a no longer points to a live token.
    EXPECT_EQ(Label.Token(0), b);
}

TEST_F(ScrollLabelTest, SpeedSetsThePeriodAndZeroStops)
{
    // The period is 100 minus the speed: 5 gives 95 and 20 gives 80. Speed 100 would give 0 and
    // yields 1 instead, so the fastest setting still has a real interval.
    for (auto [speed, period] : {std::pair{5, 95}, {10, 90}, {20, 80}, {100, 1}}) {
        Label.SetScrollSpeed(speed);
        EXPECT_EQ(Label.TimerPeriod(), period) << speed;
        EXPECT_TRUE(Label.TimerRunning());
    }
    Label.SetScrollSpeed(101);
    EXPECT_EQ(Label.ScrollSpeed(), 100) << "above 100 is ignored";
    Label.SetScrollSpeed(0);
    EXPECT_FALSE(Label.TimerRunning());
    // The speed set while inactive is kept but starts nothing; activating the label again is what
    // starts the timer. Speed had been 0 before, so the last expectation also shows that the 5 was
    // remembered.
    Label.SetActive(false);
    Label.SetScrollSpeed(5);
    EXPECT_FALSE(Label.TimerRunning()) << "only while active";
    Label.SetActive(true);
    EXPECT_TRUE(Label.TimerRunning());
}

TEST_F(ScrollLabelTest, ClicksReachClickableHotTokensAndHoldingPauses)
{
    TTokenInfo* link = Label.AddToken("Link", clWhite, 0, 20, 0, false, 1, true);
    TTokenInfo* plain = Label.AddToken("Plain", clWhite, 0, 20, 0, false, 2, false);
    // Runs until both tokens stand still. The click points below are taken from Left, and would
    // miss if the tokens moved afterwards.
    while (Label.Step()) {
    }
    std::vector<TTokenInfo*> clicked;
    Label.OnTokenClick = [&](TXvScrollLabel*, TTokenInfo* t) { clicked.push_back(t); };
    // Each point lies two pixels inside its token's left edge. The third is the last column of the
    // 600 pixel strip, behind the tokens, for pressing where there is nothing to click.
    const QPoint onLink(link->Left + 2, 5), onPlain(plain->Left + 2, 5), empty(599, 5);
    // The move comes before the press, as with a real pointer, so the token under the pointer is
    // known when the button goes down. Hot() below is checked against the token last pointed at.
    auto click = [&](QPoint at) {
        Mouse(QEvent::MouseMove, at);
        Mouse(QEvent::MouseButtonPress, at);
        Mouse(QEvent::MouseButtonRelease, at);
    };
    click(onLink);
    EXPECT_TRUE(clicked.empty()) << "not mouse sensitive";
    Label.MouseSensitive = true;
    click(onLink);
    EXPECT_EQ(clicked, (std::vector<TTokenInfo*>{link}));
    EXPECT_TRUE(link->Hot());
    click(onPlain);
    EXPECT_EQ(clicked.size(), 1u) << "not clickable";
    // Pointing at the plain token takes the hot state away from the link even though the plain one
    // cannot be clicked itself.
    EXPECT_FALSE(link->Hot());

    Label.AutoPaused = true;
    Mouse(QEvent::MouseMove, empty);
    Mouse(QEvent::MouseButtonPress, empty);
    EXPECT_TRUE(Label.Paused);
    // The extra token creates a backlog, which would make Step() return true. Without it the
    // expectation would pass merely because the queue was at rest, and would say nothing about the
    // pause.
    Label.AddToken("More", clWhite, 0, 20, 0, false, 1, true);
    EXPECT_FALSE(Label.Step()) << "paused while held";
    Mouse(QEvent::MouseButtonRelease, empty);
    EXPECT_FALSE(Label.Paused);
    EXPECT_EQ(clicked.size(), 1u) << "the release after holding clicks nothing";
}

TEST_F(ScrollLabelTest, AFontChangeMeasuresTheTokensAgain)
{
    TTokenInfo* t = Label.AddToken("Measured text", clWhite, 0, 10, 0, false, 1, true);
    TTokenInfo* bigger = Label.AddToken("Measured text", clWhite, 0, 10, 4, false, 1, true);
    // Both tokens have the same text and differ only in the fifth argument, a size delta of 0
    // against 4, so a difference in width can come from nothing else. The width is copied to
    // compare with the one measured after the font change.
    const int width = t->Width;
    EXPECT_GT(bigger->Width, width) << "the size delta enlarges";
    QFont large = Label.font();
    large.setPointSize(large.pointSize() * 2);
    Label.ChangeFont(large);
    EXPECT_EQ(Label.TokenCount(), 2);
    // Twice the point size should give roughly twice the width. One and a half times leaves room
    // for rounding and hinting, yet is out of reach for a token that kept its old measure.
    EXPECT_GT(t->Width, width * 3 / 2);
    // No tick has run, so both tokens are still entirely pending. Their new widths must push the
    // backlog far enough for the largest step.
    EXPECT_EQ(Label.StepSize(), 100) << "the backlog follows the new widths";
}

// A text of tens of thousands of characters is cut to what a token shows:
// a bounded prefix measured, a picture no wider than the bound, whatever
// the font; a short text stays whole.
TEST_F(ScrollLabelTest, ALongTextIsCutToWhatATokenShows)
{
    // The widest kind of letter in large number runs into both limits, the one on characters and
    // the one on pixels. The ellipsis counts towards the character limit, since the size is
    // checked on the finished text.
    TTokenInfo* t = Label.AddToken(QString(60000, 'W'), clWhite, 0, 10, 0, false, 0, false);
    ASSERT_NE(t, nullptr);
    EXPECT_LE(t->Text().size(), TXvScrollLabel::MaxTokenChars);
    EXPECT_TRUE(t->Text().endsWith(QChar(0x2026))) << "the cut shows";
    EXPECT_LE(t->Width, TXvScrollLabel::MaxTokenWidth);
    EXPECT_GT(t->Width, Label.width()) << "still more than the strip";
    QFont large = Label.font();
    // At 60 points the same characters are much wider, so a limit on characters alone could not
    // keep the picture within MaxTokenWidth. Changing the font must apply the pixel limit again.
    large.setPointSize(60);
    Label.ChangeFont(large);
    EXPECT_LE(t->Width, TXvScrollLabel::MaxTokenWidth) << "measured again with a larger font";
    TTokenInfo* s = Label.AddToken("short", clWhite, 0, 10, 0, false, 0, false);
    EXPECT_EQ(s->Text(), "short");
}

TEST_F(ScrollLabelTest, SchemesAndAppearancesSetColoursAndReliefsAndDirectChangesMakeThemCustom)
{
    using S = TEsCustomSettings;
    // This is a reference to the label's own settings, not a copy: the changes made through cs
    // further down are expected to show in Appearance() and ColorScheme() of the label.
    TEsCustomSettings& cs = Label.CustomSettings();
    EXPECT_EQ(Label.Appearance(), TXvScrollLabel::apRaised);
    EXPECT_EQ(Label.ColorScheme(), TXvScrollLabel::csWindows);
    EXPECT_EQ(Label.FontColor(), MakeColor(0x808080));

    // Colours are written with blue in the high byte and red in the low one, so 0x00FFFF is full
    // red and green, a yellow, and 0xFFFF00 is a cyan.
    struct TSchemeCase {
        TXvScrollLabel::TEsColorScheme Scheme;
        uint32_t Highlight, Shadow, Text;
    } schemes[] = {
        {TXvScrollLabel::csGold, 0x00FFFF, 0x000000, 0x008080},
        {TXvScrollLabel::csCustom, 0x00FFFF, 0x000000, 0x008080}, // the last scheme chosen
        {TXvScrollLabel::csSteel, 0xFFFF00, 0x800000, 0x808000},
        {TXvScrollLabel::csText, 0xFFFFFF, 0x808080, 0x000000},
    };
    // The order of the cases matters. csCustom chooses no colours of its own and is expected to
    // keep those of csGold just before it, and csText must come last because the relief cases
    // below build on its white highlight and grey shadow.
    for (const TSchemeCase& c : schemes) {
        Label.SetColorScheme(c.Scheme);
        EXPECT_EQ(cs.HighlightColor(), MakeColor(c.Highlight)) << c.Scheme;
        EXPECT_EQ(cs.ShadowColor(), MakeColor(c.Shadow)) << c.Scheme;
        EXPECT_EQ(Label.FontColor(), MakeColor(c.Text)) << c.Scheme;
        EXPECT_EQ(Label.Appearance(), TXvScrollLabel::apRaised) << "a scheme leaves the appearance";
    }

    struct TReliefCase {
        TXvScrollLabel::TEsAppearance Appearance;
        S::TEsShadeDirection HighlightDirection;
        int HighlightDepth;
        S::TEsShadeDirection ShadowDirection;
        int ShadowDepth;
        uint32_t Highlight;
    } reliefs[] = {
        {TXvScrollLabel::apFlying, S::sdDownRight, 1, S::sdDownRight, 5, 0x808080}, // the scheme's shadow
        {TXvScrollLabel::apNone, S::sdNone, 0, S::sdNone, 0, 0xFFFFFF},
        {TXvScrollLabel::apSunken, S::sdDownRight, 1, S::sdUpLeft, 1, 0xFFFFFF},
        {TXvScrollLabel::apShadow, S::sdNone, 0, S::sdDownRight, 2, 0xFFFFFF},
        {TXvScrollLabel::apCustom, S::sdNone, 0, S::sdDownRight, 2, 0xFFFFFF}, // unchanged
        {TXvScrollLabel::apRaised, S::sdUpLeft, 1, S::sdDownRight, 1, 0xFFFFFF},
    };
    // These cases run in order on one label too. apFlying takes the scheme's shadow 0x808080 as
    // its highlight, and the next case must bring white back. apCustom repeats the values of
    // apShadow before it, and the final apRaised leaves a preset from which a direct change can
    // depart.
    for (const TReliefCase& c : reliefs) {
        Label.SetAppearance(c.Appearance);
        EXPECT_EQ(cs.HighlightDirection(), c.HighlightDirection) << c.Appearance;
        EXPECT_EQ(cs.HighlightDepth(), c.HighlightDepth) << c.Appearance;
        EXPECT_EQ(cs.ShadowDirection(), c.ShadowDirection) << c.Appearance;
        EXPECT_EQ(cs.ShadowDepth(), c.ShadowDepth) << c.Appearance;
        EXPECT_EQ(cs.HighlightColor(), MakeColor(c.Highlight)) << c.Appearance;
        EXPECT_EQ(Label.ColorScheme(), TXvScrollLabel::csText) << "an appearance leaves the scheme";
    }

    // A depth belongs to the relief and a gradient colour to the scheme. Each direct change turns
    // only its own side custom, which is why the scheme is still csText after the first and
    // changes only after the second.
    cs.SetShadowDepth(3);
    EXPECT_EQ(Label.Appearance(), TXvScrollLabel::apCustom);
    EXPECT_EQ(Label.ColorScheme(), TXvScrollLabel::csText);
    cs.SetGraduateFromColor(clRed);
    EXPECT_EQ(Label.ColorScheme(), TXvScrollLabel::csCustom);

    // Notifications wait for the end of an update, then come once each.
    TEsCustomSettings held;
    int colors = 0, styles = 0;
    held.OnColorChange = [&] { ++colors; };
    held.OnStyleChange = [&] { ++styles; };
    // Black is already the shadow colour of fresh settings, so setting it changes nothing and must
    // stay silent.
    held.SetShadowColor(clBlack);
    EXPECT_EQ(colors + styles, 0) << "an unchanged value notifies nothing";
    held.BeginUpdate();
    // Assign changes a depth as well as colours, yet each handler must run just once, at
    // EndUpdate. The handlers set on held have to survive the assignment, or the counters would
    // stay at 0.
    held.Assign(cs);
    EXPECT_EQ(colors + styles, 0);
    held.EndUpdate();
    EXPECT_EQ(colors, 1);
    EXPECT_EQ(styles, 1);
    EXPECT_EQ(held.ShadowDepth(), 3);
    EXPECT_EQ(held.GraduateFromColor(), clRed);
}

TEST_F(ScrollLabelTest, AGradientRunsFromItsColourToTheFontColourClearOfTheRelief)
{
    // A size in pixels makes the picture independent of the screen's resolution, and without
    // antialiasing a pixel is either full ink or background, so colours can be compared exactly.
    QFont f("DejaVu Sans");
    f.setPixelSize(20);
    f.setStyleStrategy(QFont::NoAntialias);
    Label.ChangeFont(f);
    // Red grows by 10 a band, blue stays full: band i is (10 i, 0, 255).
    Label.CustomSettings().SetGraduateFromColor(MakeColor(0xFF0000));
    // Red is 0x96 = 150 and blue stays 255, so the run from 0 to 150 in steps of 10 has 16 bands,
    // 0 to 15.
    Label.SetFontColor(MakeColor(0xFF0096));
    // U+2588 is the full block, which fills its cell. Eight in a row make a solid bar, so each
    // column read below meets ink and not the space between letters.
    TTokenInfo* t = Label.AddToken(QString(8, QChar(0x2588)), clWhite, 0, 0, 0, false, 0, false);
    while (Label.Step()) {
    }
    ASSERT_TRUE(t->Entered());
    // Draws the label into an image without showing it on a screen. Each call paints afresh, so it
    // picks up the appearance and style set just before.
    auto picture = [&] {
        QImage image(Label.size(), QImage::Format_RGB32);
        Label.render(&image);
        return image;
    };
    const QColor white(255, 255, 255);
    auto band = [](int i) { return QColor(10 * i, 0, 255); };

    struct TCase {
        const char* Why;
        TXvScrollLabel::TEsAppearance Appearance;
        TEsCustomSettings::TEsGraduateStyle Style;
    } cases[] = {
        {"no relief: the first column is the first band", TXvScrollLabel::apNone, TEsCustomSettings::gsHorizontal},
        {"a raised highlight up-left pushes the bands one pixel right", TXvScrollLabel::apRaised,
         TEsCustomSettings::gsHorizontal},
        {"vertical bands run down the rows", TXvScrollLabel::apNone, TEsCustomSettings::gsVertical},
    };
    for (const TCase& c : cases) {
        Label.SetAppearance(c.Appearance);
        Label.CustomSettings().SetGraduateStyle(c.Style);
        const QImage image = picture();
        const int middle = t->Height / 2, left = t->Left;
        if (c.Style == TEsCustomSettings::gsHorizontal) {
            // The raised highlight lies one pixel up-left, so column 0 shows it in white and the
            // bands start at column 1. The last column then shows band 15 - 1 = 14, red 140, where
            // the plain case reaches band 15, red 150.
            const int start = c.Appearance == TXvScrollLabel::apRaised ? 1 : 0;
            if (start == 1) {
                EXPECT_EQ(image.pixelColor(left, middle), white) << c.Why;
            }
            EXPECT_EQ(image.pixelColor(left + start, middle), band(0)) << c.Why;
            // Pushed right, the last band falls off the token's end.
            EXPECT_EQ(image.pixelColor(left + t->Width - 1, middle), band(15 - start)) << c.Why;
            // Starting at -1 lets the first band, with red 0, pass. From there red may only stay
            // or grow, in multiples of 10; a stray white column has red 255 and fails the
            // multiple.
            int red = -1;
            for (int x = left + start; x < left + t->Width; ++x) {
                const QColor p = image.pixelColor(x, middle);
                EXPECT_TRUE(p.red() >= red && p.red() % 10 == 0 && p.blue() == 255) << c.Why << " at " << x;
                red = p.red();
            }
        } else {
            EXPECT_EQ(image.pixelColor(left + 3, middle), image.pixelColor(left + t->Width - 3, middle))
                << c.Why << ": one colour along a row";
            // Four rows above the middle must have less red than four rows below it, which shows
            // the direction of the vertical run and not just that it is there.
            EXPECT_LT(image.pixelColor(left + 3, middle - 4).red(), image.pixelColor(left + 3, middle + 4).red())
                << c.Why;
            EXPECT_NE(image.pixelColor(left + 3, middle), white) << c.Why;
        }
    }
    Label.CustomSettings().SetGraduateStyle(TEsCustomSettings::gsNone);
    EXPECT_EQ(picture().pixelColor(t->Left + 3, t->Height / 2), white) << "no gradient: the token's colour";
}

// ---- the news ticker

class NewsTickerTest : public NewsWindowTest {
protected:
    // WA_DeleteOnClose is turned off because the unique_ptr owns the form, and closing it would
    // otherwise delete it a second time. The newsgroups go out between two deliveries, so the
    // ticker has made its request before the answer comes and knows its groups when it is
    // returned.
    std::unique_ptr<TNewsScrollForm> Open()
    {
        auto f = std::make_unique<TNewsScrollForm>();
        f->setAttribute(Qt::WA_DeleteOnClose, false);
        f->show();
        DeliverNews();
        Feed.Groups({Market, Company, Thai});
        DeliverNews();
        return f;
    }
    QStringList Texts(TNewsScrollForm& f)
    {
        QStringList list;
        for (int i = 0; i < f.Frame().Label().TokenCount(); ++i)
            list << f.Frame().Label().Token(i)->Text();
        return list;
    }
};

TEST_F(NewsTickerTest, ANewTickerRunsInterruptedAtSpeedTwentyWhiteOnBlack)
{
    auto f = Open();
    EXPECT_EQ(Feed.TakeLog(), (std::vector<std::string>{"newsgroups", "news"}));
    TXvScrollLabel& label = f->Frame().Label();
    EXPECT_FALSE(label.SmoothScroll);
    EXPECT_EQ(label.TimerPeriod(), 80);
    EXPECT_TRUE(label.TimerRunning());
    EXPECT_TRUE(label.AutoPaused && label.MouseSensitive);
    const TNewsScrollAttributes& a = f->Frame().Attributes();
    EXPECT_EQ(a.ScrollMode, TNewsScrollAttributes::smInterrupted);
    EXPECT_EQ(a.ScrollSpeed, 20);
    EXPECT_EQ(a.BkgColor, clBlack);
    EXPECT_EQ(a.HeadlineColor, MakeColor(0xFFFFFF));
    EXPECT_EQ(a.Font.Name, "Tahoma");
    EXPECT_EQ(a.Font.Size(), 9);
    EXPECT_TRUE(a.Font.Style.testFlag(TFont::fsBold));
}

TEST_F(NewsTickerTest, HeadlinesBecomeTokensOnceAndOnlyFromTheOnlineFeed)
{
    auto f = Open();
    Feed.News(NewsGuid(1), Market.Ident, At, "Alpha beats");
    // The same GUID twice must give one token. Of the four headlines sent in this test only two
    // become tokens: this repeat and the one from another feed are left out.
    Feed.News(NewsGuid(1), Market.Ident, At, "Alpha beats");
    DeliverNews();
    // Calls the receiving method directly with a feed GUID other than the online one, as the
    // scripted feed sends only under its own.
    f->Frame().ContainerReceiveNews("{00000000-0000-0000-0000-000000000001}", NewsGuid(2), Market.Ident, At, "other");
    // Byte 0xA1 is the Thai letter ก in the character set of the Thai newsgroup, so the expected
    // text shows that decoding follows the group and not the system.
    Feed.News(NewsGuid(3), Thai.Ident, At, "\xA1 thai");
    DeliverNews();
    const QString time = " (" + NewsTimeText(At) + ")";
    EXPECT_EQ(Texts(*f), (QStringList{"Alpha beats" + time, QString::fromUtf8("ก thai") + time}));
    TTokenInfo* t = f->Frame().Label().Token(0);
    EXPECT_EQ(t->Ident(), NewsIdentText(NewsGuid(1)));
    EXPECT_EQ(t->Value(), At);
    EXPECT_EQ(t->Category, NewsIdentText(Market.Ident));
    EXPECT_EQ(t->Color(), MakeColor(0xFFFFFF));
    EXPECT_EQ(t->Tag, 1);
    EXPECT_TRUE(t->Clickable);

    // A click opens the body; a second click shows the open one.
    f->Frame().TokenClick(t);
    ASSERT_EQ(Workspaces[0].size(), 1u);
    auto* body = qobject_cast<TNewsBodyForm*>(Workspaces[0][0].data());
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->Title()->text(), "Alpha beats" + time) << "the header keeps its time";
    // Makes the second workspace active while the body is open in the first. The click must find
    // that body and show it, so nothing is added to workspace 1.
    Active = 1;
    f->Frame().TokenClick(t);
    EXPECT_EQ(Workspaces[1].size(), 0u) << "an open body in any workspace is shown";
    EXPECT_EQ(Shown, (std::vector<QWidget*>{body}));
    // An ident that cannot be read as a GUID names no news item, so the click has to end without
    // opening a window.
    t->SetIdent("not a GUID");
    f->Frame().TokenClick(t);
    EXPECT_EQ(Workspaces[1].size(), 0u);
}

TEST_F(NewsTickerTest, AFloodKeepsTheNewestHeadlinesUpToTheBoundAndStillRefusesRepeats)
{
    auto f = Open();
    TXvScrollLabel& label = f->Frame().Label();
    // Stops the timer so that no token scrolls out while news is delivered. The counts below are
    // exact only as long as nothing but the bound removes tokens.
    label.SetActive(false);
    const int flood = 20 * TNewsScrollFrame::MaxTokens;
    for (int i = 1; i <= flood; ++i)
        Feed.News(NewsGuid(uint32_t(i)), Market.Ident, At, "Headline " + std::to_string(i));
    DeliverNews();
    ASSERT_EQ(label.TokenCount(), TNewsScrollFrame::MaxTokens) << "the ticker is bounded";
    EXPECT_EQ(label.Token(label.TokenCount() - 1)->Ident(), NewsIdentText(NewsGuid(uint32_t(flood))))
        << "the newest headline is kept";
    // The last item of the flood is still in the ticker, so its repeat is refused. Item 1 made
    // room long ago and is taken again at the end, pushing out the oldest token. That leaves the
    // count unchanged and moves the flood's last item to the place before the end.
    Feed.News(NewsGuid(uint32_t(flood)), Market.Ident, At, "again");
    Feed.News(NewsGuid(1), Market.Ident, At, "Headline 1, made room for and sent again");
    DeliverNews();
    EXPECT_EQ(label.TokenCount(), TNewsScrollFrame::MaxTokens);
    EXPECT_EQ(label.Token(label.TokenCount() - 2)->Ident(), NewsIdentText(NewsGuid(uint32_t(flood))))
        << "a headline in the ticker is not shown twice";
    EXPECT_EQ(label.Token(label.TokenCount() - 1)->Ident(), NewsIdentText(NewsGuid(1)))
        << "one that made room may come again";
}

// A headline of 60,000 characters shows its start, an ellipsis and its time.
TEST_F(NewsTickerTest, ALongHeadlineShowsItsStartAndItsTime)
{
    auto f = Open();
    Feed.News(NewsGuid(1), Market.Ident, At, "Start " + std::string(60000, 'x'));
    DeliverNews();
    ASSERT_EQ(f->Frame().Label().TokenCount(), 1);
    const QString text = f->Frame().Label().Token(0)->Text();
    EXPECT_TRUE(text.startsWith("Start xxx")) << text.left(40).toStdString();
    EXPECT_TRUE(text.endsWith(QChar(0x2026) + QString(" (") + NewsTimeText(At) + ")")) << text.right(40).toStdString();
    // The bound applies to the headline itself; the extra 20 leave room for the bracketed time
    // behind it.
    EXPECT_LE(text.size(), TNewsScrollFrame::MaxHeadlineChars + 20);
}

TEST_F(NewsTickerTest, AttributesRecolourAndRemeasureTokensAndSurviveAWorkspace)
{
    auto f = Open();
    Feed.News(NewsGuid(1), Market.Ident, At, "Alpha beats");
    DeliverNews();
    // Opening the ticker may have marked it modified. Clearing the mark makes the later
    // IsModified() evidence of ApplyAttributes alone.
    f->ClearModified();
    TNewsScrollAttributes a;
    a.Assign(f->Frame().Attributes());
    a.HeadlineColor = clYellow;
    a.BkgColor = clNavy;
    a.ScrollMode = TNewsScrollAttributes::smContinuous;
    a.ScrollSpeed = 50;
    a.Font.SetSize(18);
    // Taken before the attributes are applied, because the same token is measured again in place
    // with the 18 point font.
    const int width = f->Frame().Label().Token(0)->Width;
    f->Frame().ApplyAttributes(a);
    TXvScrollLabel& label = f->Frame().Label();
    ASSERT_EQ(label.TokenCount(), 1);
    EXPECT_EQ(label.Token(0)->Color(), clYellow);
    EXPECT_GT(label.Token(0)->Width, width);
    EXPECT_TRUE(label.SmoothScroll);
    EXPECT_EQ(label.TimerPeriod(), 50);
    EXPECT_EQ(label.Color(), clNavy);
    EXPECT_TRUE(label.Active());
    EXPECT_TRUE(f->IsModified());

    TMemoryStream stream;
    f->SaveToStream(stream);
    stream.SetPosition(0);
    int32_t bounds[4];
    // The four 32-bit values are edges, so right minus left has to give the form's width. The
    // stream is rewound afterwards because loading has to start at these bounds again.
    stream.ReadBuffer(bounds, 16);
    EXPECT_EQ(bounds[2] - bounds[0], f->width()) << "the raw bounds come first";
    stream.SetPosition(0);
    TNewsScrollForm g;
    g.LoadFromStream(stream);
    // Loading must read exactly as many bytes as saving wrote. Where windows share one stream, a
    // difference would make the next one start in the wrong place.
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
    const TNewsScrollAttributes& read = g.Frame().Attributes();
    EXPECT_EQ(read.HeadlineColor, clYellow);
    EXPECT_EQ(read.BkgColor, clNavy);
    EXPECT_EQ(read.ScrollMode, TNewsScrollAttributes::smContinuous);
    EXPECT_EQ(read.ScrollSpeed, 50);
    EXPECT_EQ(read.Font.Size(), 18);
    EXPECT_EQ(g.Frame().Label().TimerPeriod(), 50);
    EXPECT_FALSE(g.IsModified());
}

TEST_F(NewsTickerTest, ThePropertiesDialogWorksOnACopyThatApplyHandsOver)
{
    auto f = Open();
    Feed.News(NewsGuid(1), Market.Ident, At, "Alpha beats");
    DeliverNews();
    // The dialog receives the frame to apply to and the attributes to start from. Its setters
    // change only its own copy until ApplySettings hands it to the frame.
    TNewsScrollPropertiesForm dialog(&f->Frame(), f->Frame().Attributes());
    const auto* help = dialog.findChild<QPushButton*>("btnHelp");
    ASSERT_TRUE(help) << "OK, Cancel, Apply and Help";
    EXPECT_TRUE(help->isEnabled());
    // Index 1 is interrupted scrolling, the ticker's initial mode, and index 0 is continuous,
    // which the test selects below to enable the speed.
    EXPECT_EQ(dialog.ScrollMode()->currentIndex(), 1);
    EXPECT_FALSE(dialog.Speed()->isEnabled()) << "speed is for continuous mode";
    EXPECT_FALSE(dialog.Modified());
    dialog.SetHeadlineColor(clLime);
    dialog.SetScrollMode(0);
    EXPECT_TRUE(dialog.Speed()->isEnabled());
    // The dialog brings 150 down to 100, whereas the label's own SetScrollSpeed ignores a value
    // above 100 and keeps the old one.
    dialog.SetSpeed(150);
    EXPECT_EQ(dialog.Attributes().ScrollSpeed, 100) << "brought into range";
    EXPECT_TRUE(dialog.ApplyButton()->isEnabled());
    EXPECT_EQ(f->Frame().Label().Token(0)->Color(), MakeColor(0xFFFFFF)) << "the frame is untouched until applied";
    dialog.ApplySettings();
    EXPECT_EQ(f->Frame().Label().Token(0)->Color(), clLime);
    EXPECT_EQ(f->Frame().Attributes().ScrollSpeed, 100);
    EXPECT_FALSE(dialog.ApplyButton()->isEnabled());
    // The sample goes to the dialog's own example label, not to the ticker, and is added at the
    // end of its queue.
    dialog.AddSampleHeadline();
    EXPECT_EQ(dialog.Example().Token(dialog.Example().TokenCount() - 1)->Text(), "This is a headline");
}

TEST_F(NewsTickerTest, UseAsDefaultGivesNewTickersTheDialogsSettings)
{
    auto f = Open();
    struct TCase {
        const char* Why;
        bool UseAsDefault;
        bool ByOk;
        int SpeedOfNew;
    } cases[] = {
        {"unchecked: a new ticker keeps its own settings", false, false, 20},
        {"checked, Apply: the copy becomes the default", true, false, 40},
        {"checked, OK: likewise", true, true, 60},
    };
    // The unchecked case must run first, since a stored default stays in force for later tickers.
    // Its speed of 20 equals the initial one and proves nothing by itself; there it is the mode,
    // colour and font that show the dialog's settings were not taken over.
    for (const TCase& c : cases) {
        TNewsScrollPropertiesForm dialog(&f->Frame(), f->Frame().Attributes());
        dialog.UseAsDefault()->setChecked(c.UseAsDefault);
        dialog.SetHeadlineColor(clYellow);
        dialog.SetScrollMode(0);
        dialog.SetSpeed(c.SpeedOfNew);
        QFont font("DejaVu Serif");
        font.setPointSize(14);
        dialog.SetFont(font);
        if (c.ByOk)
            dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        else
            dialog.ApplySettings();

        // The new ticker is opened after the dialog was applied, because the default is expected
        // to reach windows created from then on.
        auto g = Open();
        const TNewsScrollAttributes& a = g->Frame().Attributes();
        EXPECT_EQ(a.ScrollSpeed, c.SpeedOfNew) << c.Why;
        EXPECT_EQ(g->Frame().Label().TimerPeriod(), 100 - c.SpeedOfNew) << c.Why;
        EXPECT_EQ(g->Frame().Label().SmoothScroll, c.UseAsDefault) << c.Why;
        EXPECT_EQ(a.HeadlineColor, c.UseAsDefault ? clYellow : MakeColor(0xFFFFFF)) << c.Why;
        EXPECT_EQ(g->Frame().Label().font().family(), c.UseAsDefault ? "DejaVu Serif" : "Tahoma") << c.Why;
        // The speed is added to the ident, giving 30, 50 and 70, so a headline is never a repeat
        // of one from an earlier case. The token it makes shows that the colour reaches new
        // headlines and not only the stored attributes.
        Feed.News(NewsGuid(10 + c.SpeedOfNew), Market.Ident, At, "Beta");
        DeliverNews();
        ASSERT_GT(g->Frame().Label().TokenCount(), 0) << c.Why;
        EXPECT_EQ(g->Frame().Label().Token(0)->Color(), a.HeadlineColor) << c.Why;
    }
}

} // namespace
