#pragma once
// The main window's symbol commands (Cut, Copy, Paste, Delete, Select All,
// Insert Symbol..., Format Symbol..., Replace Symbol, Clear Active Symbol),
// routed to the active window through its capability interfaces and to the
// focused control when the window offers none; the active-symbol box of
// the bar "Standard" with its list of recent symbols; the selection counter.
#include <QComboBox>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;
class TMainForm;
class TSettingsStore;

// Registers the commands (app/WindowCommands.h). Called once at start-up.
void RegisterSymbolCommands();

// "%d of %d" for a symbol-list window with symbols, none of them beyond the
// count selected; empty otherwise.
QString SelectionCounterText(QWidget* activeWindow);

// The box "Symbol:": Enter shows the typed symbol of the online feed in the
// active window in place of its first selected symbol, and keeps the ident
// at the top of a list of at most 10, stored as the lines of the
// environment value "MRU symbols2".
class TActiveSymbolBox : public QComboBox {
    Q_OBJECT
public:
    static constexpr int MaxSymbols = 10;
    explicit TActiveSymbolBox(QWidget* parent = nullptr);

    // The main window the box works for; reads the stored list.
    void Attach(TMainForm& mainWindow);
    QStringList Symbols() const { return FSymbols; }
    // Empties the list and stores it.
    void ClearSymbols();
    // The box has the focus or its list is open (the user is typing in it
    // or picking from it).
    bool Editing() const;
    // Enter with text: replaces the symbol in the active window; false when
    // nothing was done (empty text, no online feed, no window taking it).
    bool Submit(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Remember(const QString& ident);
    void Store();
    void Fill();

    TMainForm* FMainWindow = nullptr;
    QStringList FSymbols;
};
