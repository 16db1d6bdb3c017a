// Pictures, printed pages, templates and the chart's stream: pictures read
// back by ImageMagick and giflib's tools, a page painted on an image,
// templates applied to another symbol's chart, and the stream of a chart
// holding one of every class read back byte for byte.
#include "ChartFakes.h"

#include "base/controls/QvPrinter.h"
#include "base/controls/QvTextRecorder.h"
#include "chart/ChartPictures.h"
#include "chart/ChartWindow.h"
#include "chart/TransparentSplitter.h"
#include "chart/TrendLine.h"
#include "platform/ClassRegistry.h"
#include "platform/Stream.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Consecutive calendar days from 1 January 2024. A TDateTime counts in days, so adding i moves i
// days on: index 0 is 1 January, index 31 is 1 February, and Days(40) ends on 9 February.
std::vector<TDateTime> Days(int count)
{
    std::vector<TDateTime> dates;
    for (int i = 0; i < count; ++i)
        dates.push_back(EncodeDate(2024, 1, 1) + i);
    return dates;
}

// A chart of 40 daily bars of symbol FAKE:Symbol with a plain plotted object
// on its series in a second pane.
struct LoadedChart : SeriesChart {
    // The bars go in first and the names after them. Symbol names the series only: the fake source
    // answers "TEST" from GetSymbol whatever is passed here, so a check on the symbol has to ask
    // the series or the recorded request.
    explicit LoadedChart(const char* Symbol = "TEST")
    {
        chart->resize(420, 260);
        chart->SetPeriodicity(cpDaily);
        Load(Days(40));
        series->SetProviderName(QStringLiteral("FAKE"));
        series->SetSymbolName(QString::fromLatin1(Symbol));
    }
};

// Runs a command line tool to its end and returns what it printed. Failures are recorded with
// EXPECT, so the caller still gets the output, perhaps empty, and its own comparison then fails
// too.
std::string RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    // This is also false when the program could not be started, so a missing tool shows up here
    // under its name. The limit is 30000 ms, half a minute.
    EXPECT_TRUE(p.waitForFinished(30000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput().toStdString();
}

// Copies the whole buffer whatever the stream's position is. The explicit length matters, as the
// bytes are binary and a zero among them must not end the string.
std::string Bytes(TMemoryStream& stream)
{
    return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize()));
}

// Goes through the class registry by name, the way a tool named in a stream is made, with the
// chart as owner. The result is null when the class made is no chart tool, which the caller has to
// check.
TCustomChartTool* NewTool(const QMetaObject& cls, TOrvelChart& chart)
{
    return qobject_cast<TCustomChartTool*>(FindClass(cls.className()).Create(&chart));
}

} // namespace

// Each extension is saved to a stream, put in a temporary file and judged by outside programs, so
// the chart's own code is not used to confirm itself.
TEST(ChartExport, PicturesAreWrittenInTheFormatOfTheirExtensionWithTheFooterLine)
{
    LoadedChart c;
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Halvern"));
    const QString year = QDate::currentDate().toString(QStringLiteral("yyyy"));
    QTemporaryDir dir;
    const QRect client = c.chart->ClientRect();
    const int footer = QFontMetrics(c.chart->font()).height();
    // The expected size is the client area plus one line of the chart's font. With a client area
    // of 420 by 260 and a font height of 15 it reads 420x275.
    const QString size = QStringLiteral("%1x%2").arg(client.width()).arg(client.height() + footer);
    struct Case {
        const char* extension;
        const char* identified; // by ImageMagick: format, size, quality (0: none)
        const char* file;       // what file(1) calls it
    } cases[] = {
        {".bmp", "BMP3 %1 0", "PC bitmap"},
        {".DIB", "BMP3 %1 0", "PC bitmap"}, // capitals find the same format
        {".rle", "BMP3 %1 0", "PC bitmap"},
        {".jpg", "JPEG %1 100", "JPEG image data"},
        {".JPEG", "JPEG %1 100", "JPEG image data"},
        {".gif", "GIF %1 0", "GIF image data, version 89a"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.extension);
        TMemoryStream stream;
        c.chart->SaveImageToStream(stream, QString::fromLatin1(k.extension));
        const QString path = dir.filePath(QStringLiteral("chart") + QString::fromLatin1(k.extension));
        stream.SaveToFile(path.toStdString());
        const std::string id = RunTool("identify", {"-format", "%m %wx%h %[quality]", path});
        // The size replaces %1 in the table's text, so the JPEG rows become, for example, "JPEG
        // 420x275 100".
        EXPECT_EQ(id, QString::fromLatin1(k.identified).arg(size).toStdString())
            << id << ": one text line higher than the chart";
        EXPECT_NE(RunTool("file", {"-b", path}).find(k.file), std::string::npos);
    }
    // Reads the comment stored inside the GIF, not its pixels. It uses the chart.gif left in the
    // directory by the loop above, so it has to come after it.
    EXPECT_EQ(RunTool("identify", {"-format", "%c", dir.filePath("chart.gif")}),
              "A service of Halvern, " + year.toStdString());

    TMemoryStream png;
    c.chart->SaveImageToStream(png, QStringLiteral(".png"));
    EXPECT_EQ(png.GetSize(), 0) << "an extension of no format writes nothing";
}

// The footer text falls back to the program's display name while no mark is set, and a mark takes
// its place. The second half saves a bitmap and looks for the ink of the line in its lowest strip.
TEST(ChartExport, TheFooterNamesTheMarkOrTheProgramAndEndsAtTheRightEdge)
{
    LoadedChart c;
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Halvern"));
    EXPECT_EQ(c.chart->GetFooterText(), QStringLiteral("Halvern"));
    c.chart->SetMark(QStringLiteral("Desk"));
    EXPECT_EQ(c.chart->GetFooterText(), QStringLiteral("Desk"));
    EXPECT_EQ(ServiceLine(QStringLiteral("Desk")),
              QStringLiteral("A service of Desk, ") + QDate::currentDate().toString(QStringLiteral("yyyy")));

    TMemoryStream stream;
    c.chart->SaveImageToStream(stream, QStringLiteral(".bmp"));
    QImage picture;
    ASSERT_TRUE(picture.loadFromData(stream.Memory(), static_cast<int>(stream.GetSize()), "BMP"));
    // First row of the footer: the picture's last rows, as many as the font is high, belong to it.
    const int strip = picture.height() - QFontMetrics(c.chart->font()).height();
    // Both start at impossible values, so a strip without any dark pixel leaves -1 on the right
    // and fails the first check below.
    int rightmostInk = -1, leftmostInk = picture.width();
    for (int y = strip; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qGray(picture.pixel(x, y)) < 128) {
                rightmostInk = std::max(rightmostInk, x);
                leftmostInk = std::min(leftmostInk, x);
            }
    // In a picture 420 pixels wide the ink has to reach column 415 or beyond, and the next check
    // wants it to start right of column 140.
    EXPECT_GT(rightmostInk, picture.width() - 6) << "right-aligned";
    EXPECT_GT(leftmostInk, picture.width() / 3) << "one short line";
    EXPECT_EQ(picture.pixel(0, strip), qRgb(255, 255, 255));
}

TEST(ChartExport, APrintedPageHasFooterFrameAndTextsAndTheScreenMetricsComeBack)
{
    LoadedChart c;
    c.chart->setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
    // Taken after the font is set and before printing, as the axis height is compared again once
    // the page is done.
    const int axisHeight = c.chart->DateAxisHeight();
    QImage page(850, 1100, QImage::Format_RGB32);
    page.fill(Qt::white);
    TQvPageSettings info;
    info.PixelsPerInch = QPoint(100, 100);
    info.PageSize = page.size();
    // QRect takes left, top, width and height, so the page area covers columns 50 to 799 and rows
    // 60 to 1039: half an inch of margin left and right at 100 pixels per inch. The columns and
    // rows probed below follow from these numbers.
    info.MarginRect = QRect(50, 60, 750, 980);
    {
        // The painter lives in a block of its own so that it has finished with the image before
        // the page is saved and its pixels are read.
        QPainter canvas(&page);
        c.chart->PrintPage(canvas, true, true, QStringLiteral("Top"), QStringLiteral("Bottom"), info);
    }
    page.save(ScreenshotPath(QStringLiteral("chart-print-page.png")));
    EXPECT_EQ(c.chart->DateAxisHeight(), axisHeight) << "screen metrics restored";
    // Nothing outside the page rectangle; the frame on its left edge.
    for (int y = 0; y < page.height(); ++y)
        for (int x : {0, 49, 801})
            ASSERT_EQ(page.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
    EXPECT_EQ(qGray(page.pixel(50, 500)), 0) << "framed";
    // Monochrome: every pixel is grey.
    for (int y = 60; y < 1040; y += 7)
        for (int x = 50; x < 800; x += 5) {
            // Every fifth column of every seventh row is looked at, 150 by 140 samples, which
            // keeps the check quick while still crossing the whole page.
            const QRgb p = page.pixel(x, y);
            ASSERT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) << x << "," << y;
        }
}

// A chart turned white keeps its white labels: they are shown and printed
// in black, on the screen and on paper, where a dark chart prints as ever.
TEST(ChartExport, LabelsOfTheBackgroundsColourAreShownAndPrintedInItsContrastColour)
{
    LoadedChart c;
    // Paints the chart on a recorder that keeps each text with its colour, and returns the texts
    // that are nearly white, with a lightness of 240 or more. Returning the texts and not a count
    // makes a failed comparison print the labels at fault.
    const auto whiteTexts = [&](bool print) {
        TQvTextRecorder page(QSize(850, 1100), 100);
        {
            QPainter canvas(&page);
            if (print) {
                TQvPageSettings info;
                info.PixelsPerInch = QPoint(100, 100);
                info.PageSize = QSize(850, 1100);
                info.MarginRect = QRect(50, 60, 750, 980);
                c.chart->PrintPage(canvas, false, false, QString(), QString(), info);
            } else {
                c.chart->PaintChart(canvas, QRect(QPoint(0, 0), c.chart->size()), pmScreen);
            }
        }
        QStringList white;
        int labels = 0;
        for (const TQvTextRecorder::TText& t : page.Texts()) {
            // Counts the texts that are not blank, whatever their colour. Without this an empty
            // result could also mean that nothing was drawn at all.
            labels += !t.Text.trimmed().isEmpty();
            if (!t.Text.trimmed().isEmpty() && t.Color.lightness() >= 0xF0)
                white << t.Text;
        }
        EXPECT_GT(labels, 5) << (print ? "printed" : "shown");
        return white;
    };
    // The rest of the test means something only while both axes really ask for white text, so it
    // stops here if the defaults are different.
    ASSERT_EQ(c.chart->XAxisTextColor(), clWhite);
    ASSERT_EQ(c.chart->YAxisTextColor(), clWhite);
    c.chart->SetColor(clBlack);
    EXPECT_EQ(whiteTexts(true), QStringList()) << "a dark chart prints its white labels black";
    c.chart->SetColor(clWhite);
    EXPECT_EQ(whiteTexts(false), QStringList()) << "shown on a white chart";
    EXPECT_EQ(whiteTexts(true), QStringList()) << "printed on white paper";
}

// The axis line and the labels are found by scanning the printed pixels, and their places are
// compared with font metrics worked out here for the same resolution.
TEST(ChartExport, PrintedDateLabelsStandWholeAboveTheFooterAtEveryResolution)
{
    LoadedChart c;
    c.chart->setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
    for (int ppi : {100, 300, 1200}) {
        SCOPED_TRACE(ppi);
        // A page of 2.5 x 2 inches with a quarter inch of margin.
        QImage page(ppi * 5 / 2, ppi * 2, QImage::Format_RGB32);
        page.fill(Qt::white);
        TQvPageSettings info;
        info.PixelsPerInch = QPoint(ppi, ppi);
        info.PageSize = page.size();
        // At 100 pixels per inch the page is 250 by 200 and the margin 25, leaving columns 25 to
        // 224 and rows 25 to 174.
        info.MarginRect = page.rect().adjusted(ppi / 4, ppi / 4, -ppi / 4, -ppi / 4);
        {
            QPainter canvas(&page);
            c.chart->PrintPage(canvas, true, false, QString(), QString(), info);
        }
        QFont f = c.chart->font();
        // A point is 1/72 inch, so the 8 point font is 11 pixels high at 100 pixels per inch, 33
        // at 300 and 133 at 1200.
        f.setPixelSize(int(std::lround(8.0 * ppi / 72)));
        const QFontMetrics fm(f);
        // QRect::bottom() is the last row inside the rectangle, so one is added before the line
        // height is taken off.
        const int footerTop = info.MarginRect.bottom() + 1 - fm.height();
        // The date axis's line, one and a half lines above the footer.
        int stripTop = footerTop - 1;
        // Climbs from just above the footer to the first dark pixel, one column inside the left
        // edge. The limit of two line heights ends the climb when no axis line is there, and the
        // check below then fails.
        while (stripTop > footerTop - 2 * fm.height() && qGray(page.pixel(info.MarginRect.left() + 1, stripTop)) >= 128)
            --stripTop;
        ASSERT_NEAR(stripTop, footerTop - 1.5 * fm.height(), 1.0) << "the axis line";
        // Columns dark just under the axis line carry ticks; the labels
        // start lower. The lowest label ink is the digits' baseline.
        int lowest = -1;
        // Columns with a tick are left out, since the tick's ink could be taken for a label. In
        // the others the lowest dark pixel above the footer is kept; with no label ink at all it
        // stays -1.
        for (int x = info.MarginRect.left(); x <= info.MarginRect.right(); ++x) {
            if (qGray(page.pixel(x, stripTop + 2)) < 128)
                continue;
            for (int y = stripTop + 3; y < footerTop; ++y)
                if (qGray(page.pixel(x, y)) < 128)
                    lowest = std::max(lowest, y);
        }
        // Some slack is left for digits that end a little above the computed baseline: two pixels,
        // or a tenth of the ascent if that is more. An ascent of 11 allows 2 and one of 124 allows
        // 12. A label cut off at the bottom would end higher than that.
        EXPECT_GE(lowest, stripTop + 4 + fm.ascent() - std::max(2, fm.ascent() / 10)) << "labels whole";
        EXPECT_LT(lowest, footerTop) << "and above the footer";
    }
}

// Chart a holds objects on its main symbol and on a second one. Its template is loaded into chart
// b, which shows another symbol, and the test checks what came across and what b kept of its own.
TEST(ChartTemplates, ATemplateCarriesObjectsAndSnappingToolsOfTheMainSymbolOnly)
{
    RegisterClass<TCustomChartGraphics>(); // plain plotted objects stand in for studies
    LoadedChart a;
    const auto dates = Days(40);
    auto* study1 = new TCustomChartGraphics(a.chart.get());
    study1->setObjectName("Study1");
    study1->SetSource(0, a.series);
    study1->SetWindow(a.chart->AddWindow(false));
    auto* study2 = new TCustomChartGraphics(a.chart.get());
    study2->setObjectName("Study2");
    // Study2 is plotted on Study1 and reaches the main series only through it, so the template has
    // to follow a chain of sources.
    study2->SetSource(0, study1);
    study2->SetWindow(study1->Window());
    auto* other = new TMainChart(a.chart.get());
    other->setObjectName("Other");
    other->SetWindow(a.chart->GetWindow(0));
    other->SelectSymbol("FAKE", "SECOND", false);
    auto* onOther = new TCustomChartGraphics(a.chart.get());
    onOther->setObjectName("OnOther");
    onOther->SetSource(0, other);
    onOther->SetWindow(a.chart->GetWindow(0));
    // The nodes lie on the bars with index 2 and 9, at 12 and 19, which are the opening prices
    // Load gives those bars. Only the source and the snapping differ between the four tools.
    const auto tool = [&](const char* name, TCustomChartGraphics* source, bool snap) {
        auto* t = new TTrendLine(a.chart.get());
        t->setObjectName(name);
        t->SetNodeDate(0, dates[2]);
        t->SetNodeValue(0, 12);
        t->SetNodeDate(1, dates[9]);
        t->SetNodeValue(1, 19);
        t->SetSnapToPrice(snap);
        t->SetSource(source);
    };
    tool("Snapping", a.series, true);
    tool("Free", a.series, false);
    tool("OnStudy", study1, true);
    tool("SecondSymbol", other, true);
    TMemoryStream stream;
    a.chart->SaveTemplate(stream);
    EXPECT_FALSE(a.chart->TemplateMode());
    EXPECT_EQ(Bytes(stream).find("TEST"), std::string::npos) << "no symbol in a template";

    LoadedChart b("OTHER");
    b.series->SetLastBars(300);
    b.chart->SetDisplayedDates(dates[10], dates[25]);
    // Remembered before loading, because the template must leave the displayed dates of the
    // receiving chart alone.
    const TDateTime first = b.chart->DisplayedFirst(), last = b.chart->DisplayedLast();
    // Writing left the position at the end of the stream, so it goes back to the start before
    // reading.
    stream.SetPosition(0);
    b.chart->LoadTemplate(stream);
    // The main chart is fetched again since the template brings a new one. From here on the checks
    // use this pointer and no longer b.series.
    TMainChart* main = b.chart->MainChart();
    ASSERT_NE(main, nullptr);
    // Load fills b.source, so it has to be the data source of the main chart now in place, or the
    // bars below would go elsewhere.
    ASSERT_EQ(b.source, main->DataSource());
    EXPECT_EQ(b.source->request.symbol, "OTHER") << "the new main chart asks for the symbol's bars";
    EXPECT_EQ(b.source->request.maxBars, 300);
    b.Load(Days(40));
    EXPECT_EQ(main->Symbol(), "OTHER");
    EXPECT_EQ(main->Provider(), "FAKE");
    EXPECT_EQ(b.chart->Periodicity(), cpDaily);
    EXPECT_EQ(main->LastBars(), 300);
    EXPECT_EQ(first, dates[10]);
    EXPECT_EQ(b.chart->DisplayedFirst(), first);
    EXPECT_EQ(b.chart->DisplayedLast(), last);
    EXPECT_EQ(b.chart->findChildren<TMainChart*>(Qt::FindDirectChildrenOnly).size(), 1);
    auto* read1 = b.chart->findChild<TCustomChartGraphics*>("Study1");
    auto* read2 = b.chart->findChild<TCustomChartGraphics*>("Study2");
    ASSERT_TRUE(read1 && read2);
    // The links between objects must point at the objects of this chart: Study1 at its new main
    // chart and Study2 at the Study1 just read.
    EXPECT_EQ(read1->GetSource(0), main);
    EXPECT_EQ(read2->GetSource(0), read1);
    EXPECT_EQ(b.chart->findChild<QObject*>("OnOther"), nullptr);
    QStringList tools;
    for (auto* t : b.chart->findChildren<TCustomChartTool*>(Qt::FindDirectChildrenOnly))
        tools << t->objectName();
    tools.sort();
    // "Free" is missing because it does not snap, and "SecondSymbol" because its source is the
    // other symbol. "OnStudy" stays, as its study leads back to the main symbol. The names are
    // sorted so that the order of the children does not matter.
    EXPECT_EQ(tools, QStringList({"OnStudy", "Snapping"}));
    EXPECT_EQ(b.chart->GetWindowCount(), 2);
    // The registry outlives the test, so the class registered at the top is taken out again.
    UnRegisterClass(TCustomChartGraphics::staticMetaObject);
}

// The same chart b goes through all the damaged streams in turn, so anything one failed load left
// behind would also show in the next round.
TEST(ChartTemplates, ADamagedTemplateLeavesTheChartAsItWas)
{
    RegisterClass<TCustomChartGraphics>();
    LoadedChart a;
    auto* study = new TCustomChartGraphics(a.chart.get());
    study->SetSource(0, a.series);
    study->SetWindow(a.chart->AddWindow(false));
    TMemoryStream good;
    a.chart->SaveTemplate(good);
    const std::string bytes = Bytes(good);

    LoadedChart b("OTHER");
    auto* kept = new TCustomChartGraphics(b.chart.get());
    kept->SetSource(0, b.series);
    kept->SetWindow(b.chart->GetWindow(0));
    // Taken after the kept object is added. The list holds pointers, so comparing it later proves
    // that the very same children are there in the same order, not just equal copies.
    const QObjectList before = b.chart->children();
    std::string renamed = bytes;
    // Both names are 20 characters long, so the replacement moves no byte and upsets no stored
    // length. Only the lookup of the class can fail.
    renamed.replace(renamed.find("TCustomChartGraphics"), 20, "TQvUnknownClassNames");
    // A stream cut in the middle, one naming an unregistered class, one with nothing after its
    // signature, and an empty one.
    const std::string cases[] = {bytes.substr(0, bytes.size() / 2), renamed, "TPF0", ""};
    for (const std::string& damaged : cases) {
        TMemoryStream s;
        s.WriteBuffer(damaged.data(), static_cast<int64_t>(damaged.size()));
        s.SetPosition(0);
        EXPECT_THROW(b.chart->LoadTemplate(s), EReadError) << damaged.size();
        EXPECT_EQ(b.chart->children(), before);
        EXPECT_EQ(b.chart->MainChart(), b.series);
        EXPECT_EQ(b.series->Symbol(), "OTHER");
        EXPECT_EQ(kept->GetSource(0), b.series);
    }
    UnRegisterClass(TCustomChartGraphics::staticMetaObject);
}

// Saves a chart, loads it into a second one and saves that again. Equal bytes mean that whatever
// the first save wrote was both read and kept.
TEST(ChartStreamingWhole, AChartOfEveryClassReadsBackByteForByte)
{
    RegisterClass<TCustomChartGraphics>();
    LoadedChart a;
    const auto dates = Days(40);
    auto* study = new TCustomChartGraphics(a.chart.get());
    study->SetSource(0, a.series);
    study->SetWindow(a.chart->AddWindow(false));
    // The panes are now 0 for the prices, 1 for the study and 2 for the last object. Three panes
    // have two splitters between them, which is the number checked after loading.
    a.chart->AddWindow(false); // a pane of its own for the next object
    auto* last = new TCustomChartGraphics(a.chart.get());
    last->SetSource(0, study);
    last->SetWindow(a.chart->GetWindow(2));
    for (const QMetaObject* cls : ChartToolClasses()) {
        TCustomChartTool* t = NewTool(*cls, *a.chart);
        ASSERT_NE(t, nullptr) << cls->className();
        t->SetLoading(false);
        for (int i = 0; i < t->NodeCount(); ++i) {
            // Node i goes to the bar with index 3 + 5 * i: 3, 8, 13 and so on. With 40 dates this
            // has room for eight nodes, the last at 38; a tool class with more needs more dates.
            t->SetNodeDate(i, dates[size_t(3 + 5 * i)]);
            t->SetNodeValue(i, 12 + i);
        }
        t->SetSource(a.series);
    }
    TMemoryStream first;
    a.chart->SaveToStream(first);
    const std::string bytes = Bytes(first);
    // Equal bytes alone would not notice a class left out of both saves, so each class name is
    // looked for in the first stream.
    for (const char* name : {"TChartWindow", "TTransparentSplitter", "TMainChart", "TCustomChartGraphics"})
        EXPECT_NE(bytes.find(name), std::string::npos) << name;
    for (const QMetaObject* cls : ChartToolClasses())
        EXPECT_NE(bytes.find(cls->className()), std::string::npos) << cls->className();

    LoadedChart b;
    first.SetPosition(0);
    b.chart->LoadFromStream(first);
    b.Load(dates);
    EXPECT_EQ(b.chart->GetSplitterCount(), 2);
    TMemoryStream second;
    b.chart->SaveToStream(second);
    EXPECT_EQ(Bytes(second), bytes);
    UnRegisterClass(TCustomChartGraphics::staticMetaObject);
}

TEST(ChartStreamingWhole, ARealTimeMainChartWritesNoToolsAndARenamedComponentFreesTheOlderOne)
{
    LoadedChart a;
    auto* t = new TTrendLine(a.chart.get());
    t->SetSource(a.series);
    a.series->SetRealTime(true);
    TMemoryStream stream;
    a.chart->SaveToStream(stream);
    EXPECT_EQ(Bytes(stream).find("TTrendLine"), std::string::npos);

    auto* older = new TTrendLine(a.chart.get());
    older->setObjectName("Line1");
    // A QPointer turns null when its object is deleted, so it can tell whether the older line was
    // freed without touching it.
    QPointer<TTrendLine> watch(older);
    auto* newer = new TTrendLine(a.chart.get());
    // Called directly with the new name, before newer carries it. The older line is called "Line1"
    // and the request is for "line1", so only a comparison that ignores case finds it.
    a.chart->ValidateRename(newer, QString(), QStringLiteral("line1"));
    EXPECT_TRUE(watch.isNull()) << "the name is taken over, ignoring case";
    // A plain QObject that is a child of the chart but no chart object. It must keep its name and
    // stay alive when a line asks for the same name.
    auto* outsider = new QObject(a.chart.get());
    outsider->setObjectName("Keep");
    a.chart->ValidateRename(newer, QString(), QStringLiteral("Keep"));
    EXPECT_EQ(a.chart->findChild<QObject*>("Keep"), outsider) << "only chart objects give way";
}
