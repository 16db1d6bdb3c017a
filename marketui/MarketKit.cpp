/*
 * Gives the market windows their shared clock, value texts, default fonts, context menus and a
 * follower for growing grids. Cell texts go through ParseNumber before they are formatted, and a
 * missing value becomes an empty string instead of a number. The clock is shared by all callers
 * behind a mutex, while each follower keeps its own pending flag.
 */
#include "marketui/MarketKit.h"

#include "base/Carrier.h"
#include "base/GridBlinker.h"
#include "base/VdfUtils.h"
#include "base/Conversions.h"
#include "chartui/ChartDataModule.h"
#include "core/Font.h"
#include "platform/CodePage.h"
#include "platform/Registry.h"
#include "platform/SettingsStore.h"
#include "platform/Stream.h"

#include <QApplication>
#include <QDateTime>
#include <QMainWindow>
#include <QMenu>
#include <QTimer>
#include <QTreeView>
#include <QLocale>
#include <cmath>
#include <mutex>

namespace {

// Guards the function object in Clock(), which must not be copied while another thread assigns it.
std::mutex ClockLock;
TTickClock& Clock()
{
    static TTickClock clock;
    return clock;
}

} // namespace

uint64_t MarketTickCount()
{
    TTickClock clock;
    {
        std::lock_guard<std::mutex> lock(ClockLock);
        // The clock is copied under the lock and called after its release, so a clock that calls
        // SetMarketClock itself cannot deadlock.
        clock = Clock();
    }
    return clock ? clock() : GridTickCount();
}

void SetMarketClock(TTickClock clock)
{
    std::lock_guard<std::mutex> lock(ClockLock);
    Clock() = std::move(clock);
}

QString FloatToStr(double value)
{
    if (!Present(value))
        return {};
    return QString::number(value, 'g', 15);
}

QString VolumeText(double value)
{
    if (!Present(value) || std::isinf(value))
        return {};
    // In the default rounding mode 2.5 gives "2" and 3.5 gives "4".
    return QString::number(std::nearbyint(value), 'f', 0);
}

// Both decode the value's own fields: a local-time QDateTime would consult
// the system's zone files on every call.
QString DateToStr(TDateTime value)
{
    static const QLocale system = QLocale::system(); // read once: rows are written by the thousand
    int y = 0, m = 0, d = 0;
    DecodeDate(value, y, m, d);
    return system.toString(QDate(y, m, d), QLocale::ShortFormat);
}

QString TimeToStr(TDateTime value)
{
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(value, h, m, s, ms);
    return QString::asprintf("%02d:%02d:%02d", h, m, s);
}

bool ParseNumber(const QString& text, double& value)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    // NaN as the fallback tells unreadable text from a real 0. On such text value is overwritten
    // with NaN, while a blank text leaves it untouched.
    const double nan = std::nan("");
    value = TextToFloatDef(t.toStdString(), '\0', nan);
    return Present(value);
}

QString PriceValueText(double value, TPriceScale scale)
{
    if (!Present(value) || std::isinf(value))
        return {};
    if (scale == psAsIs)
        return FloatToStr(value);
    return QString::fromStdString(FormatPrice(scale, true, value));
}

QString PriceCellText(const QString& text, TPriceScale scale, bool keepZeros)
{
    double v = 0;
    if (!ParseNumber(text, v))
        return text;
    return QString::fromStdString(FormatPrice(scale, keepZeros, v));
}

QString FixedText(const char* field, size_t size)
{
    return CodePageToQString(FixedFieldToString(field, size));
}

uint8_t DirectionOf(double a, double b)
{
    // NaN fails both comparisons and so ends as 0.
    if (a > b)
        return 1;
    if (a < b)
        return 2;
    return 0;
}

std::unique_ptr<TSettingsStore> MarketDefaults()
{
    return std::make_unique<TSettingsStore>(HKEY_CURRENT_USER, ChartDefaultsKey);
}

void WriteDefaultFont(TSettingsStore& store, const std::string& name, const TFont& font)
{
    TMemoryStream s;
    TFont copy;
    copy.Assign(font);
    WritePersistent(s, &copy);
    store.WriteBinary(name, std::string(s.Bytes().begin(), s.Bytes().end()));
}

void ReadDefaultFont(const TSettingsStore& store, const std::string& name, TFont& font)
{
    const std::string bytes = store.ReadBinary(name);
    if (bytes.empty())
        return;
    TMemoryStream s(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    TFont read;
    // Starting from the current font keeps whatever the stream does not set. The caller's font is
    // assigned only after the whole read succeeded, so a stream that breaks off halfway changes
    // nothing.
    read.Assign(font);
    try {
        ReadPersistent(s, &read);
        font.Assign(read);
    } catch (const std::exception&) {
        // A damaged default font keeps the current one.
    }
}

bool TLastRowFollower::Follows(int minRows) const
{
    const int rows = FGrid->model()->rowCount();
    // A pending move counts as following: with the current row 9 of 10, an appended row makes 10
    // the last one, and without the flag the next append would see a grid that no longer follows.
    return FPending || (rows >= minRows && FGrid->currentIndex().row() == rows - 1);
}

void TLastRowFollower::Follow()
{
    if (FPending)
        return;
    FPending = true;
    // The grid is the timer's context, so the call is dropped when the grid is destroyed. The
    // lambda also uses this follower, which must therefore live as long as the grid.
    QTimer::singleShot(0, FGrid, [this] {
        FPending = false;
        // Rows may have gone since the move was asked for, so the count is read afresh.
        const int rows = FGrid->model()->rowCount();
        if (rows > 0)
            FGrid->setCurrentIndex(FGrid->model()->index(rows - 1, FColumn));
    });
}

void UseMainPopup(QWidget* widget, std::function<const char*()> menuName)
{
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(widget, &QWidget::customContextMenuRequested, widget, [widget, menuName](const QPoint& at) {
        // Both the window and the menu name are looked up at the click, so the widget may be moved
        // to another window or change its menu after this call.
        if (QMenu* menu = widget->window()->findChild<QMenu*>(QString::fromLatin1(menuName())))
            menu->popup(widget->mapToGlobal(at));
    });
}

QMenu* SharedMainMenu(const QWidget& widget, const char* name)
{
    if (QMenu* menu = widget.window()->findChild<QMenu*>(name))
        return menu;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w))
            if (QMenu* menu = w->findChild<QMenu*>(name))
                return menu;
    return nullptr;
}
