#pragma once
// What the news windows share: the online feed they all ask (by its GUID
// text), the start of the news history that "Load HeadLines" asks for, the
// date and time texts of news items, the text of news bytes in a
// newsgroup's character set, the printed page of one news item, and the
// main window's services for news body windows (found by news GUID, shown,
// or created in the active workspace).
#include "platform/DateTime.h"
#include "platform/CodePage.h"
#include "platform/Guid.h"

#include <QString>
#include <functional>
#include <string>
#include <vector>

class IDataFeed;
class QFont;
class QPainter;
class QWidget;
class TQvPageSettings;

// ---- the online feed
// Replaces the main data module's online feed (tests); empty: the module's.
void SetNewsOnlineFeed(std::function<IDataFeed*()> feed);
IDataFeed* NewsOnlineFeed();
// The GUID text of the online feed; empty when there is none (every
// request then answers false and the windows keep waiting).
std::string OnlineFeedName();

// ---- history
// The environment's "Load HeadLines" (default 1).
int LoadHeadLinesSetting();
// The UTC start of the news history for the setting at the local time now:
// 1 the last hour, 2 since local midnight plus 0.001 day. False for 0 (no
// history) and for any other value, which also means none.
bool NewsHistoryStart(int loadHeadLines, TDateTime localNow, TDateTime& startUtc);

// ---- texts
// "mmmm dd, yyyy hh:nn" of a UTC time in the local zone.
QString NewsDateText(TDateTime utc);
// The local time of day of a UTC time.
QString NewsTimeText(TDateTime utc);
// The local date and time of a UTC time in the system's short formats.
QString NewsDateTimeText(TDateTime utc);
// Bytes of a feed text as plain text: code page 874 for the Thai character
// set (222), else 1252.
QString NewsText(const std::string& bytes, int charSet);
// A headline as a window shows it: at most maxChars characters of the
// bytes, the last an ellipsis where the headline goes on; only what is
// shown is decoded.
QString NewsHeadlineText(const std::string& bytes, int charSet, size_t maxChars);
TCodePage NewsCodePage(int charSet);
// The text of a GUID as the windows keep it, and back (the null GUID for
// a text that is none).
QString NewsIdentText(const TGUID& ident);
TGUID NewsIdentOf(const QString& text);

// ---- printing
// One news item on a page: a first line naming what the window shows
// (heading), title and date in their fonts, the body (tabs as four blanks)
// below, fonts scaled to the printer, and the footer line bold at the bottom
// right. Each line steps down by its font's spacing on the page, so none
// overlaps another at any resolution; the body is cut above the footer.
void PaintNewsPage(QPainter& canvas, const TQvPageSettings& settings, const QString& heading, const QFont& titleFont,
                   const QString& title, const QFont& dateFont, const QString& date, const QFont& bodyFont,
                   const QString& body);
// "Printed by <application title>".
QString NewsFooterText();

// ---- the main window's services
struct TNewsWindowHost {
    // Every workspace window of the main window, in every workspace.
    std::function<std::vector<QWidget*>()> Windows;
    // The window belongs to the active workspace.
    std::function<bool(QWidget* form)> InActiveWorkspace;
    std::function<void(QWidget* form)> Show;
    // Makes a window of the class in the active workspace (a workspace is
    // made first when none is active) and returns it.
    std::function<QWidget*(const std::string& className, std::function<QWidget*(QWidget* owner)> create)> Create;
};
// Set by the main window; empty functions in tests without one.
TNewsWindowHost& NewsWindowHost();
// A window made through the host, or a free window (no host).
QWidget* CreateNewsWindow(const std::string& className, std::function<QWidget*(QWidget* owner)> create);
void ShowNewsWindow(QWidget* form);

// ---- newsgroup options and fonts
class QMenu;
class TFont;
class TNewsgroupOption;
class TNewsgroupOptions;
// The option of the newsgroup; nullptr when none.
TNewsgroupOption* FindNewsgroupOption(const TNewsgroupOptions& options, const TGUID& ident);
// The "News Filter" entries: one check item per option (a click toggles
// it), then "Clear Al lNewsgroups" and "All Categories".
void FillNewsFilterMenu(QMenu& menu, TNewsgroupOptions& options);
void FontFromQFont(TFont& font, const QFont& source);
