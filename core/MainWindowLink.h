#pragma once
// What the main data module asks of the main window. The main window
// registers itself with TMainDataModule::SetMainWindow and withdraws before
// it is destroyed; without one the module skips these calls. Every method is
// called on the GUI thread.
#include "core/contract/ComTypes.h"

#include <string>

class TSymbols;

class IMainWindowLink {
public:
    // Rebuilds the plug-in menu from the module's plug-in list.
    virtual void BuildPluginMenu() = 0;
    // Makes the journal indicator blink until the user opens the journal.
    virtual void StartJournalBlink() = 0;
    // Shows the symbol lookup modally; fills symbols and answers true on OK.
    virtual bool LookupSymbols(TSymbols& symbols) = 0;
    // Status panes.
    virtual void SetConnectionPane(bool enabled, const std::string& hint) = 0;
    virtual void SetHintPane(const std::string& text) = 0;
    // Shows the icon as the plug-in pane's single glyph; 0 clears it. The
    // caller keeps the icon.
    virtual void SetPluginIcon(HICON icon) = 0;
    virtual void SetStatusPane(const std::string& text) = 0;
    virtual HWND MainWindowHandle() = 0;

protected:
    ~IMainWindowLink() = default;
};
