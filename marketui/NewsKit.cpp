/*
 * Supplies the parts that news windows share: choosing the online feed, turning feed bytes, GUIDs
 * and UTC times into text, printing one item, opening windows and filling the filter menu. Two
 * function-local statics hold the shared state, the feed override and the window host; both start
 * empty and are looked at on each call, so setting them takes effect at once. Feed bytes become
 * text along one path, from character set to code page to QString. The page painter works down a
 * shrinking rectangle and depends on the order in which it sets fonts.
 */
#include "marketui/NewsKit.h"

#include "base/XvTimeZone.h"
#include "base/controls/QvPrinter.h"
#include "core/Font.h"
#include "core/GridSettings.h"
#include "core/MainDataModule.h"
#include "marketui/MarketKit.h"
#include "core/contract/DataFeedIntf.h"
#include "platform/CodePage.h"
#include "platform/SettingsStore.h"

#include <QAction>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <cmath>

namespace {

std::function<IDataFeed*()>& FeedOverride()
{
    static std::function<IDataFeed*()> feed;
    return feed;
}

} // namespace

void SetNewsOnlineFeed(std::function<IDataFeed*()> feed)
{
    FeedOverride() = std::move(feed);
}

IDataFeed* NewsOnlineFeed()
{
    // An override wins even when it returns null; the data module is asked only while no override
    // is set.
    if (FeedOverride())
        return FeedOverride()();
    return MainDataModule ? MainDataModule->OnlineFeed() : nullptr;
}

std::string OnlineFeedName()
{
    IDataFeed* feed = NewsOnlineFeed();
    return feed ? GUIDToString(feed->GetIdent()) : std::string();
}

int LoadHeadLinesSetting()
{
    return MainDataModule ? MainDataModule->stEnvironment().ReadInteger("Load HeadLines", 1) : 1;
}

bool NewsHistoryStart(int loadHeadLines, TDateTime localNow, TDateTime& startUtc)
{
    // A TDateTime counts days, so 1.0 / 24 is an hour and 0.001 is 86.4 seconds: a local time of
    // 45000.75 gives 45000.001 for setting 2. The floor is taken before the change to UTC because
    // local midnight is meant. When the answer is false, startUtc is left as it was.
    TDateTime start;
    switch (loadHeadLines) {
    case 1: start = localNow - 1.0 / 24; break;
    case 2: start = std::floor(localNow) + 0.001; break;
    default: return false; // 0, and values the setting does not define
    }
    startUtc = ZoneTimeToUTC(tzLocal, start);
    return true;
}

QString NewsDateText(TDateTime utc)
{
    const TDateTime t = UTCToZoneTime(tzLocal, utc);
    int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
    DecodeDate(t, y, m, d);
    DecodeTime(t, h, n, s, ms);
    static const QLocale english(QLocale::English);
    return QString("%1 %2, %3 %4:%5")
        .arg(english.monthName(m, QLocale::LongFormat))
        .arg(d, 2, 10, QChar('0'))
        .arg(y, 4, 10, QChar('0'))
        .arg(h, 2, 10, QChar('0'))
        .arg(n, 2, 10, QChar('0'));
}

QString NewsTimeText(TDateTime utc)
{
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(UTCToZoneTime(tzLocal, utc), h, m, s, ms);
    return QString::asprintf("%02d:%02d:%02d", h, m, s);
}

QString NewsDateTimeText(TDateTime utc)
{
    const TDateTime t = UTCToZoneTime(tzLocal, utc);
    return DateToStr(t) + " " + TimeToStr(t);
}

QString NewsText(const std::string& bytes, int charSet)
{
    return CodePageToQString(bytes, NewsCodePage(charSet));
}

QString NewsHeadlineText(const std::string& bytes, int charSet, size_t maxChars)
{
    // The code pages of news take one byte per character.
    if (bytes.size() <= maxChars)
        return NewsText(bytes, charSet);
    // maxChars must be at least 1, as the ellipsis takes the last place: with 10, ten bytes stay
    // whole and eleven give nine characters and the ellipsis.
    return NewsText(bytes.substr(0, maxChars - 1), charSet) + QChar(0x2026);
}

TCodePage NewsCodePage(int charSet)
{
    return charSet == 222 ? TCodePage::Thai874 : TCodePage::Windows1252;
}

QString NewsIdentText(const TGUID& ident)
{
    return QString::fromStdString(GUIDToString(ident));
}

TGUID NewsIdentOf(const QString& text)
{
    TGUID g{};
    // A failed parse returns a fresh null GUID, so the result does not depend on what the parser
    // left in g.
    if (!TryStringToGUID(text.toStdString(), g))
        return TGUID{};
    return g;
}

QString NewsFooterText()
{
    return QString("Printed by %1").arg(QCoreApplication::applicationName());
}

void PaintNewsPage(QPainter& canvas, const TQvPageSettings& settings, const QString& heading, const QFont& titleFont,
                   const QString& title, const QFont& dateFont, const QString& date, const QFont& bodyFont,
                   const QString& body)
{
    // Label fonts are in screen points; the page is in printer pixels, and
    // each line steps down by its own font's line spacing on that page.
    const double scale = settings.PixelsPerInch.y() / 96.0;
    // QFontInfo gives a pixel size also for a font set in points, whose own pixelSize() is -1. At
    // 600 pixels per inch the scale is 6.25, so 12 pixels become 75. The lower bound of 1 is
    // needed because Qt rejects a size of 0.
    auto scaled = [scale](QFont f) {
        f.setPixelSize(std::max(1, int(std::lround(QFontInfo(f).pixelSize() * scale))));
        return f;
    };
    QFont bold = scaled(bodyFont);
    bold.setBold(true);
    const QRect page = settings.MarginRect;
    QRect r = page;
    canvas.save();
    canvas.setPen(Qt::black);
    // The font is set before measuring, so the step down uses that font's metrics on the painter's
    // device.
    const auto line = [&](const QFont& font, const QString& text) {
        canvas.setFont(font);
        canvas.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
        r.setTop(r.top() + canvas.fontMetrics().lineSpacing());
    };
    line(bold, heading);
    // The heading's bold font is still set here, so the gap is half of its line.
    r.setTop(r.top() + canvas.fontMetrics().lineSpacing() / 2);
    line(scaled(titleFont), title);
    line(scaled(dateFont), date);
    // The footer line at the bottom right; the body ends half a line above it.
    canvas.setFont(bold);
    const int footerHeight = canvas.fontMetrics().height();
    QRect f = page;
    f.setTop(f.bottom() - footerHeight);
    canvas.drawText(f, Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine, NewsFooterText());
    // Must come before the two gaps below are measured, or the footer's bold font would size them.
    canvas.setFont(scaled(bodyFont));
    r.setTop(r.top() + canvas.fontMetrics().lineSpacing() / 2);
    r.setBottom(f.top() - canvas.fontMetrics().lineSpacing() / 2);
    QString text = body;
    text.replace('\t', "    ");
    if (r.height() > 0)
        canvas.drawText(r, Qt::AlignLeft | Qt::AlignTop, text);
    canvas.restore();
}

TNewsWindowHost& NewsWindowHost()
{
    static TNewsWindowHost host;
    return host;
}

QWidget* CreateNewsWindow(const std::string& className, std::function<QWidget*(QWidget* owner)> create)
{
    if (NewsWindowHost().Create)
        return NewsWindowHost().Create(className, std::move(create));
    // The callback has to accept a null owner; the window is then a top-level one.
    QWidget* w = create(nullptr);
    w->show();
    return w;
}

void ShowNewsWindow(QWidget* form)
{
    if (NewsWindowHost().Show)
        NewsWindowHost().Show(form);
    else {
        form->show();
        form->raise();
    }
}

TNewsgroupOption* FindNewsgroupOption(const TNewsgroupOptions& options, const TGUID& ident)
{
    for (int i = 0; i < options.Count(); ++i)
        if (options.GetItem(i)->Ident == ident)
            return options.GetItem(i);
    return nullptr;
}

void FillNewsFilterMenu(QMenu& menu, TNewsgroupOptions& options)
{
    menu.clear();
    // An action may be clicked after the options are gone; the pointer then reads null and the
    // click does nothing.
    QPointer<TNewsgroupOptions> guarded(&options);
    for (int i = 0; i < options.Count(); ++i) {
        QAction* a = menu.addAction(options.GetItem(i)->Name);
        a->setCheckable(true);
        a->setChecked(options.GetItem(i)->Checked);
        // The action holds the option's index, not its address, so the options must keep their
        // order while this menu is in use. The bound check covers a list that got shorter.
        QObject::connect(a, &QAction::triggered, &menu, [guarded, i](bool checked) {
            if (guarded && i < guarded->Count())
                guarded->GetItem(i)->Checked = checked;
        });
    }
    menu.addSeparator();
    auto setAll = [guarded](bool checked) {
        if (guarded)
            for (int i = 0; i < guarded->Count(); ++i)
                guarded->GetItem(i)->Checked = checked;
    };
    QObject::connect(menu.addAction("Clear Al lNewsgroups"), &QAction::triggered, &menu, [setAll] { setAll(false); });
    QObject::connect(menu.addAction("All Categories"), &QAction::triggered, &menu, [setAll] { setAll(true); });
}

void FontFromQFont(TFont& font, const QFont& source)
{
    font.Name = source.family();
    // A QFont is sized either in pixels or in points and answers -1 for the other, so this test
    // finds the one in use.
    if (source.pixelSize() > 0)
        font.Height = -source.pixelSize();
    else
        font.SetSize(int(std::lround(source.pointSizeF())));
    // Built up from an empty set, so styles the target had before do not stay.
    TFont::TFontStyles style;
    if (source.bold())
        style |= TFont::fsBold;
    if (source.italic())
        style |= TFont::fsItalic;
    if (source.underline())
        style |= TFont::fsUnderline;
    if (source.strikeOut())
        style |= TFont::fsStrikeOut;
    font.Style = style;
}
