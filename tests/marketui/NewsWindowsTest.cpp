// The headlines, news body, news monitor and news manager windows against a
// scripted online feed: newsgroup filters, duplicates, opening bodies (and
// finding an open one), the monitor's latest item and its bounded body
// requests, the manager's tree by category and provider, sorting, printing
// a body to PDF, and the windows saved and read back.
#include "base/XvTimeZone.h"
#include "base/controls/QvPrinter.h"
#include "base/controls/QvTextRecorder.h"
#include "marketui/NewsArchiveForm.h"
#include "marketui/NewsBodyForm.h"
#include "marketui/NewsForm.h"
#include "marketui/NewsHeadLineForm.h"
#include "marketui/NewsListModel.h"
#include "marketui/NewsMonitorForm.h"
#include "platform/Stream.h"
#include "tests/marketui/NewsTestKit.h"

#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardItemModel>
#include <QTextEdit>
#include <QTreeView>
#include <algorithm>
#include <cmath>
#include <limits>
#include <iconv.h>

namespace {

// One fixed date for headlines whose time is not under test; the expected texts are formatted from
// this same value by the functions the windows use.
const TDateTime At = EncodeDateTime(2026, 3, 2, 14, 30, 0, 0);

// Takes the log by value, so the caller's copy is untouched and a temporary from TakeLog() can be
// passed straight in. rfind starting at 0 can match only at the beginning, which makes it a prefix
// test; the order of the remaining lines is kept.
std::vector<std::string> Without(std::vector<std::string> log, const std::string& prefix)
{
    std::erase_if(log, [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    return log;
}

// ---- headlines

class HeadLineFormTest : public NewsWindowTest {
protected:
    // Delivers the window's own request but sends no newsgroups yet, so a test can look at the
    // state before the feed answers. The unique_ptr owns the form, hence no deletion on close.
    std::unique_ptr<THeadLineForm> Open()
    {
        auto f = std::make_unique<THeadLineForm>();
        f->setAttribute(Qt::WA_DeleteOnClose, false);
        DeliverNews();
        return f;
    }
    // The window is not needed for the answer, since the feed sends the newsgroups to whoever
    // asked; the parameter only shows at the call which window is being started.
    void Start(THeadLineForm&)
    {
        Feed.Groups({Market, Company, Thai});
        DeliverNews();
    }
    // Row 0 is the top of the list, so a test reads the headers in the order the user sees them.
    QStringList Headers(THeadLineForm& f)
    {
        QStringList list;
        for (int r = 0; r < f.Rows().Count(); ++r)
            list << f.Rows().Row(r).Header;
        return list;
    }
    void Live(uint32_t n, const TNewsgroupItem& group, const std::string& header)
    {
        Feed.News(NewsGuid(n), group.Ident, At, header);
        DeliverNews();
    }
};

TEST_F(HeadLineFormTest, HistoryFirstThenLiveNewestOnTopOfTickedNewsgroupsOnly)
{
    auto f = Open();
    EXPECT_EQ(Feed.TakeLog(), (std::vector<std::string>{"newsgroups"}));
    EXPECT_FALSE(f->Tree()->isVisibleTo(f.get())) << "nothing shows before the first headline";
    Start(*f);
    EXPECT_EQ(Feed.TakeLog(), (std::vector<std::string>{"history"})) << "live news waits for the history's end";
    ASSERT_EQ(f->GetNewsOptions().Count(), 3);
    EXPECT_EQ(f->GetNewsOptions().GetItem(0)->Name, "Market news");
    EXPECT_TRUE(f->GetNewsOptions().GetItem(2)->Checked);
    // The history arrives oldest first and each headline goes on top, so the list shows it
    // reversed. Only its end makes the window ask for live news, as the log after delivery shows.
    Feed.History({{NewsGuid(1), Market.Ident, At, "first"}, {NewsGuid(2), Company.Ident, At, "second"}});
    DeliverNews();
    EXPECT_EQ(Feed.TakeLog(), (std::vector<std::string>{"news"}));
    EXPECT_EQ(Headers(*f), (QStringList{"second", "first"})) << "the last one received is on top";
    EXPECT_TRUE(f->Tree()->isVisibleTo(f.get()));

    // Item 1 is Company news, which the third case then uses as the unticked group.
    f->GetNewsOptions().GetItem(1)->Checked = false;
    struct TCase {
        const char* Why;
        uint32_t Ident;
        TGUID Group;
        const char* Header;
        QStringList Shown;
    };
    const TCase cases[] = {
        {"a live headline goes on top", 3, Market.Ident, "third", {"third", "second", "first"}},
        {"the same GUID again is dropped", 3, Market.Ident, "third again", {"third", "second", "first"}},
        {"an unticked newsgroup is dropped", 4, Company.Ident, "hidden", {"third", "second", "first"}},
        {"an unknown newsgroup is dropped", 5, NewsGuid(999), "stray", {"third", "second", "first"}},
    };
    // The cases build on each other: "third" stays in the list, so the three that follow expect it
    // unchanged. The second needs the GUID 3 of the first to be a repeat.
    for (const TCase& c : cases) {
        Feed.News(NewsGuid(c.Ident), c.Group, At, c.Header);
        DeliverNews();
        EXPECT_EQ(Headers(*f), c.Shown) << c.Why;
    }
    f->GetNewsOptions().GetItem(1)->Checked = true;
    // The same GUID 4 was dropped above while its group was unticked. It is accepted now, so only
    // headlines that were really taken in may count as seen.
    Live(4, Company, "hidden");
    EXPECT_EQ(Headers(*f).front(), "hidden") << "a dropped headline is not remembered";

    // Clearing empties the rows but not the memory of GUIDs already shown. Item 1 is therefore
    // refused although it is no longer in the list.
    f->ClearHeadLines();
    Live(1, Market, "first");
    EXPECT_EQ(f->Rows().Count(), 0) << "a cleared headline does not come back";
    Live(6, Market, "sixth");
    Live(7, Thai, "\xA1\xA2 thai");
    ASSERT_EQ(Headers(*f), (QStringList{QString::fromUtf8("กข thai"), "sixth"}))
        << "a headline is shown in its newsgroup's character set";
    // The sixth item moved to row 1 when the Thai one went on top. Its GUID has to move with it,
    // because opening a body looks up the item by its row.
    EXPECT_TRUE(f->Rows().Row(1).Ident == NewsGuid(6)) << "rows and their news GUIDs stay aligned";
    EXPECT_EQ(f->Rows().index(0, 1).data().toString(), NewsTimeText(At));
    EXPECT_TRUE(f->Rows().data(f->Rows().index(0, 0), Qt::FontRole).value<QFont>().bold()) << "unread is bold";
}

TEST_F(HeadLineFormTest, HeadlinesWithoutAValidDateAreDroppedWhereTheyEnter)
{
    auto f = Open();
    Start(*f);
    const double inf = std::numeric_limits<double>::infinity();
    // Dates count days from 30 December 1899, so 2958465 is the last day of 9999 and 2958466.5 is
    // noon on the day after. At the other end -693593 is 1 January of year 1, and -693594 is one
    // day too early.
    const TDateTime after9999 = 2958466.5, before1 = -693594.0;
    Feed.History({{NewsGuid(1), Market.Ident, std::nan(""), "history NaN"},
                  {NewsGuid(2), Market.Ident, after9999, "history past 9999"},
                  {NewsGuid(3), Market.Ident, At, "history dated"}});
    DeliverNews();
    // One GUID serves for all the bad dates, as each is expected to be dropped. The Live call
    // afterwards delivers them together with a good headline, which shows that the bad ones do not
    // hold up the news behind them.
    for (TDateTime bad : {std::nan(""), inf, -inf, after9999, before1, 1e300})
        Feed.News(NewsGuid(10), Market.Ident, bad, "live undated");
    Live(11, Market, "live dated");
    EXPECT_EQ(Headers(*f), (QStringList{"live dated", "history dated"}));
    // Reads each cell so that dates are formatted as for painting; a date that cannot be turned
    // into text would make itself known here.
    for (int r = 0; r < f->Rows().Count(); ++r)
        for (int c = 0; c < f->Rows().columnCount(); ++c)
            f->Rows().index(r, c).data();
}

TEST_F(HeadLineFormTest, OpeningABodyShowsTheOneOpenInTheActiveWorkspaceElseMakesOne)
{
    auto f = Open();
    Start(*f);
    // An empty history still ends the history, and without that end the window would not ask for
    // live news.
    Feed.History({});
    DeliverNews();
    Live(1, Market, "first");
    Live(2, Company, "second");
    // Empties the log of the start-up requests so that the body request is the only entry expected
    // below.
    Feed.TakeLog();
    // The second headline went on top, so row 1 is "first", whose GUID is 1. Only that row becomes
    // read when its body opens.
    f->Tree()->setCurrentIndex(f->Rows().index(1, 0));
    f->ShowNewsBody();
    ASSERT_EQ(Workspaces[0].size(), 1u);
    auto* body = qobject_cast<TNewsBodyForm*>(Workspaces[0][0].data());
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->Title()->text(), "first");
    EXPECT_EQ(Feed.TakeLog(), (std::vector<std::string>{"body " + GUIDToString(NewsGuid(1))}));
    EXPECT_TRUE(f->Rows().Row(1).Read);
    EXPECT_FALSE(f->Rows().Row(0).Read);

    f->ShowNewsBody();
    EXPECT_EQ(Workspaces[0].size(), 1u) << "the open one is shown";
    EXPECT_EQ(Shown, (std::vector<QWidget*>{body}));
    // This window looks for an open body only in the active workspace, so after the switch the
    // same headline opens a second window there.
    Active = 1;
    f->ShowNewsBody();
    EXPECT_EQ(Workspaces[1].size(), 1u) << "another workspace gets its own";
}

TEST_F(HeadLineFormTest, OptionsWithTheirTicksAndTheFontSurviveAWorkspace)
{
    auto f = Open();
    Start(*f);
    f->GetNewsOptions().GetItem(1)->Checked = false;
    QFont font("DejaVu Sans", 11);
    f->Tree()->setFont(font);
    TMemoryStream stream;
    f->SaveToStream(stream);
    stream.SetPosition(0);
    // The second window has already asked for its newsgroups when the stream is loaded. Their
    // answer arrives afterwards and must not replace the options read, or the tick taken off
    // Company news would be back.
    auto g = Open();
    g->LoadFromStream(stream);
    // Loading has to use up exactly what saving wrote, as whatever follows in a workspace stream
    // is read from this position.
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
    Feed.Groups({Market, Company, Thai});
    DeliverNews();
    ASSERT_EQ(g->GetNewsOptions().Count(), 3) << "read options are not filled again";
    EXPECT_FALSE(g->GetNewsOptions().GetItem(1)->Checked);
    EXPECT_TRUE(g->GetNewsOptions().GetItem(1)->Ident == Company.Ident);
    EXPECT_EQ(g->Tree()->font().family(), "DejaVu Sans");
    EXPECT_FALSE(g->IsModified());
}

TEST(NewsHistoryStart, LoadHeadLinesChoosesTheStart)
{
    const TDateTime now = EncodeDateTime(2026, 3, 2, 10, 0, 0, 0);
    struct TCase {
        // Settings 0 and 3 ask for no history. Setting 1 goes back one hour, 1 / 24 of a day, from
        // 10:00 to 9:00. Setting 2 starts today, 0.001 of a day or 86.4 seconds after midnight.
        int Setting;
        bool History;
        TDateTime LocalStart;
    } cases[] = {{0, false, 0}, {1, true, now - 1.0 / 24}, {2, true, EncodeDate(2026, 3, 2) + 0.001}, {3, false, 0}};
    for (const TCase& c : cases) {
        TDateTime start = 0;
        ASSERT_EQ(NewsHistoryStart(c.Setting, now, start), c.History) << c.Setting;
        if (c.History) {
            // The start comes out in UTC and is converted back before comparing with local time.
            // The tolerance of 1e-9 days is less than a tenth of a millisecond, enough for the
            // rounding of the two conversions.
            EXPECT_NEAR(UTCToZoneTime(-1, start), c.LocalStart, 1e-9) << c.Setting;
        }
    }
}

// ---- body

class NewsBodyFormTest : public NewsWindowTest {};

TEST_F(NewsBodyFormTest, ShowsTheItemAsPlainTextInItsCharacterSetAndKeepsItInAWorkspace)
{
    // The 222 is the item's character set, the one the decoding test further down pairs with
    // CP874. Creating the window already asks the feed for the body, as the log shows at once.
    std::unique_ptr<TNewsBodyForm> f(TNewsBodyForm::CreateForNews(nullptr, 222, NewsGuid(1), At, "<b>Bold</b> news"));
    f->setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(Feed.TakeLog(), (std::vector<std::string>{"body " + GUIDToString(NewsGuid(1))}));
    EXPECT_EQ(f->Title()->text(), "<b>Bold</b> news") << "plain text, no markup";
    EXPECT_EQ(f->Date()->text(), NewsDateText(At));
    Feed.Body(NewsGuid(1), "\xA1\xA2 <i>body</i>");
    DeliverNews();
    EXPECT_EQ(f->Body()->toPlainText(), QString::fromUtf8("กข <i>body</i>"));
    // Asks a second time through the window's own container, so the next body answers a request of
    // this window. It must replace the first text and not be added to it.
    f->Container().RequestNewsBody(Feed.Name(), NewsGuid(1));
    Feed.Body(NewsGuid(1), "second answer");
    DeliverNews();
    EXPECT_EQ(f->Body()->toPlainText(), "second answer") << "a body that comes again replaces the text";

    TMemoryStream stream;
    f->SaveToStream(stream);
    stream.SetPosition(0);
    TNewsBodyForm g;
    // Drops the requests of the first window, so the one entry expected after loading is the
    // request that loading itself makes. The headline and date come from the stream, while the
    // text has to be fetched again.
    Feed.TakeLog();
    g.LoadFromStream(stream);
    EXPECT_EQ(g.Title()->text(), "<b>Bold</b> news") << "captions show at once";
    EXPECT_EQ(g.Date()->text(), NewsDateText(At));
    EXPECT_EQ(Feed.TakeLog(), (std::vector<std::string>{"body " + GUIDToString(NewsGuid(1))})) << "asked again";
    TGUID ident;
    g.GetNewsIdent(ident);
    EXPECT_TRUE(ident == NewsGuid(1));
}

// A body window whose text is not there says why: it is on its way, the
// feed has none for the item (one read from a workspace of another day), or
// no online feed can be asked.
TEST_F(NewsBodyFormTest, AnEmptyBodySaysWhy)
{
    std::unique_ptr<TNewsBodyForm> f(TNewsBodyForm::CreateForNews(nullptr, 1, NewsGuid(1), At, "Gone news"));
    f->setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(f->Body()->placeholderText(), "Loading...");
    Feed.Body(NewsGuid(1), "");
    DeliverNews();
    EXPECT_TRUE(f->Body()->toPlainText().isEmpty());
    EXPECT_EQ(f->Body()->placeholderText(), "The data feed has no text for this news item.");

    // Takes the online feed away before the second window exists. The stream still identifies the
    // item, but there is nobody to ask for its text, which is a different message from a feed that
    // has none.
    SetNewsOnlineFeed({});
    TNewsBodyForm g;
    TMemoryStream stream;
    f->SaveToStream(stream);
    stream.SetPosition(0);
    g.LoadFromStream(stream);
    EXPECT_EQ(g.Body()->placeholderText(), "No online data feed gives the text of this news item.");
}

TEST_F(NewsBodyFormTest, PrintsTitleDateAndBodyToAPdf)
{
    std::unique_ptr<TNewsBodyForm> f(TNewsBodyForm::CreateForNews(nullptr, 1, NewsGuid(1), At, "Alpha beats"));
    f->setAttribute(Qt::WA_DeleteOnClose, false);
    Feed.Body(NewsGuid(1), "Line one\tafter a tab\r\nLine two");
    DeliverNews();
    const std::string pdf = Home.Path() + "/body.pdf";
    {
        // The block makes the painter end before the writer is destroyed, and both before the file
        // is read. Until then the PDF is not complete and pdftotext would find a broken file.
        QPdfWriter writer(QString::fromStdString(pdf));
        writer.setResolution(300);
        QPainter canvas(&writer);
        TQvPageSettings settings;
        // Must match the resolution set on the writer, since the page is laid out in these units;
        // with a different value text would come out too large or too small for the margins.
        settings.PixelsPerInch = QPoint(300, 300);
        settings.MarginRect = QRect(QPoint(0, 0), QSize(writer.width(), writer.height()));
        int current = 0, max = 0, min = 0;
        f->GetPageInfo(settings, canvas, current, max, min);
        // GetPageInfo returns the current, the highest and the lowest page in that order. A short
        // item is one page, so all three are 1.
        EXPECT_EQ(std::tuple(current, min, max), std::tuple(1, 1, 1));
        bool cancel = false;
        f->PaintPage(1, canvas, cancel, settings);
    }
    QProcess text;
    text.start("pdftotext", {"-layout", QString::fromStdString(pdf), "-"});
    // An external program reads the text back. Where it is missing or fails the test is skipped,
    // as that says nothing about the printing.
    if (!text.waitForFinished(20000) || text.exitCode() != 0)
        GTEST_SKIP() << "pdftotext is not available";
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(printed.contains("Alpha beats")) << printed.toStdString();
    EXPECT_TRUE(printed.contains(NewsDateText(At))) << printed.toStdString();
    // A tab has to come out as at least one space between the words. The number depends on the
    // layout, so the pattern accepts one or more.
    EXPECT_TRUE(printed.contains(QRegularExpression("Line one +after a tab"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(NewsFooterText())) << printed.toStdString();
}

// Body bytes decode as glibc's iconv decodes them.
TEST(NewsText, DecodesAsIconvDoes)
{
    struct TCase {
        int CharSet;
        const char* Code;
    } cases[] = {{1, "CP1252"}, {222, "CP874"}};
    // Covers the printable ASCII range and the whole upper half, 223 bytes in all; only the
    // control character 0x7F is left out.
    std::string bytes;
    for (int b = 0x20; b < 0x100; ++b)
        if (b != 0x7F)
            bytes += char(b);
    for (const TCase& c : cases) {
        iconv_t cd = iconv_open("UTF-8", c.Code);
        ASSERT_NE(cd, iconv_t(-1)) << c.Code;
        // Byte by byte: a byte the code page leaves undefined is skipped by both.
        QString expected, ours;
        for (char byte : bytes) {
            // iconv moves the pointers and counts down the sizes as it converts, so they are set
            // up anew for each byte. One character needs at most 4 bytes of UTF-8, so 8 are
            // enough, and op - out is the length written.
            char in[1] = {byte}, out[8];
            char* ip = in;
            char* op = out;
            size_t il = 1, ol = sizeof out;
            if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1))
                continue;
            expected += QString::fromUtf8(out, int(op - out));
            ours += NewsText(std::string(1, byte), c.CharSet);
        }
        iconv_close(cd);
        EXPECT_EQ(ours, expected) << c.Code;
    }
}

// ---- monitor

class NewsMonitorFormTest : public NewsWindowTest {
protected:
    // Sends the newsgroups between two deliveries, so the monitor has asked before the answer
    // comes and has its options filled when it is returned.
    std::unique_ptr<TNewsMonitorForm> Open()
    {
        auto f = std::make_unique<TNewsMonitorForm>();
        f->setAttribute(Qt::WA_DeleteOnClose, false);
        DeliverNews();
        Feed.Groups({Market, Company, Thai});
        DeliverNews();
        return f;
    }
    // Takes a GUID and not a newsgroup item, so that a test can also send headlines of a group the
    // feed never announced.
    void Live(TNewsMonitorForm&, uint32_t n, const TGUID& group, const std::string& header)
    {
        Feed.News(NewsGuid(n), group, At, header);
        DeliverNews();
    }
};

TEST_F(NewsMonitorFormTest, ShowsTheLatestItemOfTickedOrUnknownNewsgroups)
{
    auto f = Open();
    EXPECT_EQ(Feed.TakeLog(), (std::vector<std::string>{"newsgroups", "news"})) << "no history";
    EXPECT_FALSE(f->ItemShown());
    Live(*f, 1, Market.Ident, "first");
    EXPECT_TRUE(f->ItemShown());
    EXPECT_EQ(f->Newsgroup()->text(), "Market news");
    Live(*f, 2, Company.Ident, "second");
    EXPECT_EQ(f->Title()->text(), "second") << "a new headline replaces the title at once";
    // The second headline follows close on the first, so its body request waits. Ending that wait
    // here makes the request go out without a real delay.
    f->EndRequestPauseNow();
    // Both bodies arrive, the earlier item's first. The monitor must match each against the item
    // it shows, which is the second by now.
    Feed.Body(NewsGuid(1), "late body of the first");
    Feed.Body(NewsGuid(2), "body of the second");
    DeliverNews();
    EXPECT_EQ(f->Body()->toPlainText(), "body of the second") << "the late body of the first is ignored";

    f->NewsgroupOptions().GetItem(0)->Checked = false;
    Live(*f, 3, Market.Ident, "unticked");
    EXPECT_EQ(f->Title()->text(), "second") << "an unticked newsgroup leaves the previous item";
    // Unlike the headlines window, which drops an unknown newsgroup, the monitor shows the item,
    // under a grey caption in place of a group name.
    Live(*f, 4, NewsGuid(999), "stray");
    EXPECT_EQ(f->Title()->text(), "stray") << "an unknown newsgroup is shown";
    EXPECT_EQ(f->Newsgroup()->text(), "Without category...");
    EXPECT_EQ(f->Newsgroup()->palette().color(QPalette::WindowText), QColor(0x80, 0x80, 0x80));
    Feed.TakeLog();
    // A later answer with one newsgroup leaves the three options alone, so the tick taken off
    // above is not lost.
    Feed.Groups({Market});
    DeliverNews();
    EXPECT_EQ(f->NewsgroupOptions().Count(), 3) << "filled once per window life";
}

TEST_F(NewsMonitorFormTest, AnEmptyBodyIsAskedAgainAtMostThreeTimesInAll)
{
    auto f = Open();
    Live(*f, 1, Market.Ident, "first");
    const std::string ask = "body " + GUIDToString(NewsGuid(1));
    // Six empty answers are more than the limit allows to be asked for, so the log would show a
    // fourth request if the count were not kept. Calling the retry directly spares the test the
    // wait between attempts.
    for (int round = 0; round < 6; ++round) {
        Feed.Body(NewsGuid(1), "");
        DeliverNews();
        f->RetryBodyNow();
    }
    EXPECT_EQ(Without(Feed.TakeLog(), "newsgroups"), (std::vector<std::string>{"news", ask, ask, ask}));
    EXPECT_EQ(f->BodyRequests(), TNewsMonitorForm::MaxBodyRequests);
    EXPECT_EQ(f->Body()->toPlainText(), "");
    // The count belongs to the item shown: after three requests for the first item, the second
    // starts again at 1 and has its own attempts.
    Live(*f, 2, Market.Ident, "second");
    f->EndRequestPauseNow();
    EXPECT_EQ(f->BodyRequests(), 1) << "a new item starts its own count";
}

// A headline of 60,000 characters wraps in the title cut to what a list of
// headlines keeps, with an ellipsis: no label lays out all of it.
TEST_F(NewsMonitorFormTest, ALongHeadlineIsCutInTheTitle)
{
    auto f = Open();
    Live(*f, 1, Market.Ident, "Start " + std::string(60000, 'x'));
    const QString title = f->Title()->text();
    EXPECT_TRUE(title.startsWith("Start xxx"));
    // The size must match exactly, so the ellipsis takes the place of a character within the limit
    // and is not added on top.
    EXPECT_EQ(title.size(), qsizetype(TNewsListModel::MaxHeaderChars));
    EXPECT_TRUE(title.endsWith(QChar(0x2026)));
}

// Rows of a page drawn in ink, as runs of rows: one run a printed line
// when no line overlaps another.
std::vector<std::pair<int, int>> InkedRuns(const QImage& page)
{
    std::vector<std::pair<int, int>> runs;
    for (int y = 0; y < page.height(); ++y) {
        // The page holds one byte of grey per pixel, so a row can be searched as plain bytes. The
        // search stops at width(), since a scan line may have padding behind its pixels. Only
        // values under 128 count as ink, which keeps the pale edges of smoothed letters from
        // joining two lines.
        const uchar* row = page.constScanLine(y);
        const bool inked = std::any_of(row, row + page.width(), [](uchar grey) { return grey < 128; });
        if (!inked)
            continue;
        // A row directly below the last run extends it, any other starts a new one. Inked rows 10,
        // 11, 12 and 20 give the runs (10, 12) and (20, 20).
        if (!runs.empty() && runs.back().second == y - 1)
            runs.back().second = y;
        else
            runs.emplace_back(y, y);
    }
    return runs;
}

// A printed item heads its page with what the window shows, and keeps its
// lines apart at every printer resolution: the heading, the title, the
// date, each line of the body and the footer are each a band of ink of
// their own, in that order.
TEST_F(NewsMonitorFormTest, APrintedItemNamesWhatItShowsAndKeepsItsLinesApartAtEveryResolution)
{
    auto f = Open();
    Live(*f, 1, Market.Ident, "Alpha beats");
    Feed.Body(NewsGuid(1), "Line one\tafter a tab\r\nLine two");
    DeliverNews();
    for (const int dpi : {96, 300, 600, 1200}) {
        SCOPED_TRACE(dpi);
        // The page measures three inches at each resolution, 288 pixels at 96 dpi and 3600 at
        // 1200. The layout should look the same each time, so any distance fixed in pixels would
        // show as lines running together at high resolutions.
        QImage page(QSize(3 * dpi, 3 * dpi), QImage::Format_Grayscale8);
        // Qt stores the resolution in dots per metre and an inch is 0.0254 m: 96 / 0.0254 rounds
        // to 3780. Fonts sized in points depend on it.
        page.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
        page.setDotsPerMeterY(page.dotsPerMeterX());
        page.fill(Qt::white);
        TQvPageSettings settings;
        settings.PixelsPerInch = QPoint(dpi, dpi);
        // A margin of a quarter inch on each side, so the size is reduced by half an inch in both
        // directions.
        settings.MarginRect = QRect(QPoint(dpi / 4, dpi / 4), QSize(page.width() - dpi / 2, page.height() - dpi / 2));
        {
            // The painter's block ends before the image is examined, so painting is finished by
            // then.
            QPainter canvas(&page);
            bool cancel = false;
            f->PaintPage(1, canvas, cancel, settings);
        }
        EXPECT_EQ(InkedRuns(page).size(), 6u) << "heading, title, date, two body lines, footer";
        // Paints the same page a second time, onto a device that records the texts. The picture
        // proves that lines stay apart, the record proves what the first of them says.
        TQvTextRecorder texts(page.size(), dpi);
        {
            QPainter canvas(&texts);
            bool cancel = false;
            f->PaintPage(1, canvas, cancel, settings);
        }
        ASSERT_FALSE(texts.Texts().empty());
        EXPECT_EQ(texts.Texts().front().Text, "News Monitor - Market news");
    }
}

// A flood of headlines asks for no body of its items (each is replaced
// before its body could come), at most the first; once the flood stops,
// the item shown gets its body after a pause.
TEST_F(NewsMonitorFormTest, AFloodAsksForTheBodyOfTheItemShownOnceItStays)
{
    auto f = Open();
    Feed.TakeLog();
    // Each call empties the feed's log, so it returns only the body requests made since the call
    // before. The wait loop below depends on that.
    const auto asked = [&] {
        std::vector<std::string> bodies;
        for (const std::string& line : Feed.TakeLog())
            if (line.rfind("body ", 0) == 0)
                bodies.push_back(line);
        return bodies;
    };
    for (uint32_t n = 1; n <= 500; ++n) {
        Feed.News(NewsGuid(n), Market.Ident, At, "item " + std::to_string(n));
        // Delivers in ten batches of 50, so the monitor handles headlines several times during the
        // flood and could ask for a body in each round.
        if (n % 50 == 0)
            DeliverNews();
    }
    DeliverNews();
    EXPECT_EQ(f->Title()->text(), "item 500");
    EXPECT_LE(asked().size(), 1u) << "a request for items of the flood";
    QElapsedTimer waited;
    waited.start();
    std::vector<std::string> bodies;
    // This waits for the monitor's real pause by running the event loop, where other tests end it
    // by hand. It stops at the first request and gives up after five seconds.
    while (bodies.empty() && waited.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        bodies = asked();
    }
    EXPECT_EQ(bodies, (std::vector<std::string>{"body " + GUIDToString(NewsGuid(500))}));
    Feed.Body(NewsGuid(500), "body of the last");
    DeliverNews();
    EXPECT_EQ(f->Body()->toPlainText(), "body of the last");
}

// ---- manager

class NewsArchiveFormTest : public NewsWindowTest {
protected:
    // The feed announces only Market and Company here, so any other group counts as an unknown
    // category in these tests.
    std::unique_ptr<TNewsArchiveForm> Open()
    {
        auto f = std::make_unique<TNewsArchiveForm>();
        f->setAttribute(Qt::WA_DeleteOnClose, false);
        DeliverNews();
        Feed.Groups({Market, Company});
        DeliverNews();
        return f;
    }
    // Reads through the sorted model, so the order is the one on the screen. The headline is in
    // column 1, the date in column 0.
    QStringList Shown(TNewsArchiveForm& f)
    {
        QStringList list;
        const QAbstractItemModel& m = f.SortedHeadlines();
        for (int r = 0; r < m.rowCount(); ++r)
            list << m.index(r, 1).data().toString();
        return list;
    }
    // Node texts begin with a space, which has to be part of the comparison. Returns null when
    // there is no such category under the News node.
    QStandardItem* Category(TNewsArchiveForm& f, const QString& name)
    {
        QStandardItem* news = f.NewsNode();
        for (int i = 0; i < news->rowCount(); ++i)
            if (news->child(i)->text() == " " + name)
                return news->child(i);
        return nullptr;
    }
    void Send(uint32_t n, const TGUID& group, const std::string& header, TDateTime at = At)
    {
        Feed.News(NewsGuid(n), group, at, header);
        DeliverNews();
    }
};

TEST_F(NewsArchiveFormTest, KeepsNewsOnceAndShowsTheSelectedCategories)
{
    auto f = Open();
    EXPECT_EQ(Feed.TakeLog(), (std::vector<std::string>{"newsgroups", "history", "news"}));
    Feed.History({{NewsGuid(1), Market.Ident, At, "history one"}});
    DeliverNews();
    Send(2, Company.Ident, "company two");
    // Item 1 already came with the history, so its live repeat is not kept. With the unknown
    // category of item 3 also left out, items 1, 2 and 4 make up the count of 3.
    Send(1, Market.Ident, "history one again");
    Send(3, NewsGuid(999), "stray");
    Send(4, Market.Ident, "market four");
    EXPECT_EQ(f->KeptCount(), 3) << "duplicates and unknown categories are not kept";
    EXPECT_EQ(Shown(*f), (QStringList{"history one", "company two", "market four"})) << "News shows all, in order";
    ASSERT_EQ(f->NewsNode()->rowCount(), 2);
    EXPECT_EQ(f->NewsNode()->child(0)->text(), " Company news") << "categories sorted by name";

    f->SelectNode(Category(*f, "Market news"));
    // The list is read only after another delivery, once the window has had the chance to react to
    // the new selection.
    DeliverNews();
    EXPECT_EQ(Shown(*f), (QStringList{"history one", "market four"}));
    Send(5, Company.Ident, "company five");
    Send(6, Market.Ident, "market six");
    EXPECT_EQ(Shown(*f), (QStringList{"history one", "market four", "market six"}));
    f->NewsgroupTree()->clearSelection();
    DeliverNews();
    // The item is kept although nothing is selected. It is found again at the end, where News
    // lists six items: 1, 2, 4, 5, 6 and 7.
    Send(7, Market.Ident, "market seven");
    EXPECT_TRUE(Shown(*f).isEmpty()) << "nothing selected shows nothing";
    f->SelectNode(f->SearchNode());
    DeliverNews();
    EXPECT_EQ(f->PageShown(), "Search");
    f->SelectNode(f->NewsNode());
    DeliverNews();
    EXPECT_EQ(f->PageShown(), "Headlines");
    EXPECT_EQ(Shown(*f).size(), 6);
}

TEST_F(NewsArchiveFormTest, SortsDatesByTimeAndOpensBodiesOverTheList)
{
    auto f = Open();
    // The dates are chosen so that sorting their text could go wrong: the 10th may sort before the
    // 9th, and a December of the year before after March. Only comparing the time itself gives the
    // expected order in any date format.
    Send(1, Market.Ident, "b later", EncodeDateTime(2026, 3, 10, 9, 0, 0, 0));
    Send(2, Market.Ident, "A earlier", EncodeDateTime(2026, 3, 9, 23, 0, 0, 0));
    Send(3, Market.Ident, "c earliest", EncodeDateTime(2025, 12, 31, 8, 0, 0, 0));
    f->HeadlineTree()->sortByColumn(0, Qt::AscendingOrder);
    EXPECT_EQ(Shown(*f), (QStringList{"c earliest", "A earlier", "b later"}));
    f->HeadlineTree()->sortByColumn(1, Qt::AscendingOrder);
    EXPECT_EQ(Shown(*f), (QStringList{"A earlier", "b later", "c earliest"})) << "text ignoring case";

    Feed.TakeLog();
    // The list is now sorted by headline, so row 1 is "b later" with GUID 1. The index comes from
    // the sorted model, and the whole row is selected, as a click would do.
    f->HeadlineTree()->selectionModel()->select(f->SortedHeadlines().index(1, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    f->OpenBody();
    EXPECT_TRUE(f->BodyShown());
    EXPECT_EQ(f->BodyHeadline()->text(), "b later");
    EXPECT_EQ(Feed.TakeLog(), (std::vector<std::string>{"body " + GUIDToString(NewsGuid(1))}));
    // Asks for another item through the same container, so its body really reaches the window.
    // Only the body of the item now open may be shown, whichever arrives first.
    f->Container().RequestNewsBody(Feed.Name(), NewsGuid(2));
    Feed.Body(NewsGuid(2), "not this one");
    Feed.Body(NewsGuid(1), "the body");
    DeliverNews();
    EXPECT_EQ(f->Body()->toPlainText(), "the body") << "a body for another item is ignored";
    f->SelectNode(f->NewsNode());
    EXPECT_FALSE(f->BodyShown()) << "a click in the tree returns to the list";
    EXPECT_TRUE(f->CurrentNews() == TGUID{});
}

TEST_F(NewsArchiveFormTest, ProvidersHoldTheirCategories)
{
    auto f = Open();
    TNewsgroupObject wire{};
    wire.Ident = NewsGuid(0x500);
    wire.Name.Length = 200; // longer than its field: clamped to 20
    std::memset(wire.Name.Chars, 'W', sizeof wire.Name.Chars);
    f->CreateProviderNodes({wire});
    // One category is known and one is not. Both get a node under the provider, so the node count
    // follows the provider's list and not the newsgroups the feed has announced.
    f->AddCategories(wire.Ident, {Company.Ident, NewsGuid(999)});
    ASSERT_EQ(f->Newsgroups().rowCount(), 3) << "News, the provider, Search";
    QStandardItem* provider = f->Newsgroups().item(1);
    EXPECT_EQ(provider->text(), " " + QString(20, 'W'));
    EXPECT_EQ(f->SearchNode()->text(), " Search");
    ASSERT_EQ(provider->rowCount(), 2);
    EXPECT_EQ(provider->child(0)->text(), " Company news");
    EXPECT_EQ(provider->child(1)->text(), " ") << "an unknown category has no name";
    Send(1, Company.Ident, "company one");
    Send(2, Market.Ident, "market two");
    // A category under a provider filters the list just as the one under News does. Selecting the
    // provider itself afterwards leaves the list as this selection made it.
    f->SelectNode(provider->child(0));
    DeliverNews();
    EXPECT_EQ(Shown(*f), (QStringList{"company one"}));
    f->SelectNode(provider);
    DeliverNews();
    EXPECT_EQ(Shown(*f), (QStringList{"company one"})) << "a provider node changes nothing";
}

// The widest date and time text of a row fits the date column.
TEST_F(NewsArchiveFormTest, TheDateColumnFitsItsTexts)
{
    auto f = Open();
    f->resize(900, 500);
    f->show();
    // The 28th exists in each month, and 22:58:58 uses two digits throughout, so these texts are
    // about as wide as they get. All twelve months are tried because a format with month names
    // differs in width.
    for (int month = 1; month <= 12; ++month)
        Send(uint32_t(month), Market.Ident, "dated", EncodeDateTime(2028, month, 28, 22, 58, 58, 0));
    QTreeView* list = f->HeadlineTree();
    // The cast is needed because QTreeView declares sizeHintForColumn protected while
    // QAbstractItemView has it public. The call is virtual, so the tree's own version still runs.
    EXPECT_GE(list->columnWidth(0), static_cast<QAbstractItemView*>(list)->sizeHintForColumn(0))
        << list->model()->index(0, 0).data().toString().toStdString();
}

// A body of a megabyte in one line, in each window that shows bodies: the
// pane shows its start in lines of bounded length, up to the bound, and
// says how much it leaves out; a short body is shown as it is.
TEST_F(NewsWindowTest, ALongBodyIsShownInBoundedLinesUpToItsBound)
{
    const std::string longBody = "Start " + std::string(1000000, 'x');
    // The closing note names what was left out: the body has 1,000,006 characters, of which
    // MaxShownBodyChars are shown. The number is formatted with the system's locale, so grouping
    // marks match those of the window.
    const auto checkShown = [&](QTextEdit* body, const char* window) {
        const QString text = body->toPlainText();
        EXPECT_TRUE(text.startsWith("Start xxx")) << window;
        EXPECT_TRUE(text.endsWith(QLocale::system().toString(qulonglong(longBody.size() - MaxShownBodyChars)) +
                                  " more characters not shown)"))
            << window << ": " << text.right(60).toStdString();
        // Breaking the shown part adds at most about one line break per MaxShownLineChars
        // characters, and the 80 leave room for the closing note.
        EXPECT_LE(text.size(), qsizetype(MaxShownBodyChars + MaxShownBodyChars / MaxShownLineChars + 80)) << window;
        qsizetype longest = 0;
        for (const QString& line : text.split('\n'))
            longest = std::max(longest, line.size());
        // Equality shows that lines are filled up to the limit: breaking earlier would fail here
        // just as a line that is too long would.
        EXPECT_EQ(longest, MaxShownLineChars) << window;
    };
    {
        std::unique_ptr<TNewsBodyForm> f(TNewsBodyForm::CreateForNews(nullptr, 1, NewsGuid(1), At, "long"));
        f->setAttribute(Qt::WA_DeleteOnClose, false);
        Feed.Body(NewsGuid(1), longBody);
        DeliverNews();
        checkShown(f->Body(), "body window");
        // A second answer to the same window shows that the cut and its note do not linger: the
        // short body must appear unchanged.
        f->Container().RequestNewsBody(Feed.Name(), NewsGuid(1));
        Feed.Body(NewsGuid(1), "short\nbody");
        DeliverNews();
        EXPECT_EQ(f->Body()->toPlainText(), "short\nbody");
    }
    // A window that has the newsgroups and then the item n.
    const auto withItem = [&]<class T>(std::unique_ptr<T> f, uint32_t n) {
        // Takes the window over and hands it back, so one sequence serves both window types. The
        // newsgroups have to be delivered before the headline, as the manager keeps no item of an
        // unknown category.
        f->setAttribute(Qt::WA_DeleteOnClose, false);
        DeliverNews();
        Feed.Groups({Market});
        DeliverNews();
        Feed.News(NewsGuid(n), Market.Ident, At, "long");
        DeliverNews();
        return f;
    };
    {
        auto f = withItem(std::make_unique<TNewsMonitorForm>(), 2);
        Feed.Body(NewsGuid(2), longBody);
        DeliverNews();
        checkShown(f->Body(), "monitor");
    }
    {
        auto f = withItem(std::make_unique<TNewsArchiveForm>(), 3);
        // The manager asks for a body only when an item is opened, so the row is selected and
        // opened first; the monitor above asks by itself for the item it shows.
        f->HeadlineTree()->selectionModel()->select(f->SortedHeadlines().index(0, 0),
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        f->OpenBody();
        Feed.Body(NewsGuid(3), longBody);
        DeliverNews();
        checkShown(f->Body(), "manager");
    }
}

} // namespace
