#pragma once
// Steps of the end-to-end cases that click what the program's report places
// and pick a data-server symbol through the symbol lookup.
#include "tests/app/EndToEnd.h"

#include <functional>

#if defined(HV_CONSOLE_PATH) && defined(HV_RUN_SCRIPT)

// Clicks what the report places (waiting for it to be listed).
inline bool E2EClickPlaced(TLiveProgramRun& run, TXInput& input, const QString& kind, const QString& name)
{
    QRect r;
    if (!run.WaitFor(
            [&](const QStringList& l) {
                r = PlaceOf(l, kind, name);
                return !r.isNull();
            },
            E2EStepMs))
        return false;
    input.Click(r.center().x(), r.center().y());
    return true;
}

// Types text into the active-symbol box and presses Enter, as a user does:
// the box given the keyboard and clicked, again while keys are lost; false
// when the box never showed the text.
inline bool E2ETypeIntoSymbolBox(TLiveProgramRun& run, TXInput& input, const QString& display, const QString& text)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0)
            E2ERetry("typing into the active symbol box");
        const QRect box = MainWindowE2EPlace(run.Lines, "box cbxActiveSymbol");
        if (box.isEmpty() || !MainWindowE2EFocusAt(display, box.center().x(), box.center().y()))
            return false;
        run.Settle();
        MainWindowE2EClick(input, box);
        run.Settle();
        for (int i = 0; i < 6; ++i)
            input.Key(0xFF08); // BackSpace
        for (const QChar c : text)
            input.Key(c.unicode());
        if (run.WaitFor([&](const QStringList& l) { return l.contains("boxtext " + text + " focused"); }, E2ERetryMs)) {
            input.Key(TXInput::Return);
            return true;
        }
    }
    return false;
}

// The open lookup dialog finds the ident on the data server and is closed
// with OK until closed holds.
inline bool E2ELookupSymbol(TLiveProgramRun& run, TXInput& input, const QString& ident,
                            const std::function<bool(const QStringList&)>& closed)
{
    constexpr unsigned long BackSpace = 0xFF08, End = 0xFF57;
    const auto click = [&](const QString& kind, const QString& name) { return E2EClickPlaced(run, input, kind, name); };
    if (!run.WaitFor([](const QStringList& l) { return HasLineStartingWith(l, "dialog Lookup"); }) ||
        !click("item", "SideBar Online Data Server"))
        return false;
    // The box may hold the last search, and keys may be lost on a loaded
    // machine: the search is typed again only while the box, as the report
    // shows it, holds another text. Once it holds the ident, one search must
    // find it.
    const QString wanted = "edittext edtText " + ident.toLower();
    bool typed = false;
    for (int attempt = 0; attempt < 3 && !typed; ++attempt) {
        if (attempt > 0)
            E2ERetry("typing the Lookup's search");
        if (!click("control", "edtText"))
            return false;
        run.Settle();
        // What the box holds now, looked at once.
        if (run.WaitFor([&](const QStringList& l) { return l.contains(wanted); }, 0)) {
            typed = true;
            break;
        }
        input.Key(End);
        for (int i = 0; i < 12; ++i)
            input.Key(BackSpace);
        for (QChar c : ident.toLower())
            input.Key(c.unicode());
        typed = run.WaitFor([&](const QStringList& l) { return l.contains(wanted); }, E2ERetryMs);
    }
    if (!typed || !click("control", "btnSearch"))
        return false;
    const bool found = run.WaitFor(
        [&](const QStringList& l) { return !PlaceOf(l, "item", "SearchGrid " + ident + " ").isNull(); }, E2EStepMs);
    if (!found || !click("item", "SearchGrid " + ident + " "))
        return false;
    run.Settle();
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (attempt > 0)
            E2ERetry("OK of the Lookup");
        if (!click("control", "btnOk"))
            return false;
        if (run.WaitFor(closed, E2ERetryMs))
            return true;
    }
    return false;
}

#endif
