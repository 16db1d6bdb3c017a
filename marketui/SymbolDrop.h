#pragma once
// Symbols reach a market window by drag and drop from another window that
// offers its selected symbols (ISymbolSource), and by pasting the symbol
// clipboard format into it.
#include <QObject>
#include <functional>

class ISymbolSource;
class QWidget;
class TSymbols;

// The window a drag started in: the nearest widget up from source that
// offers its selected symbols, not inside self; nullptr otherwise.
ISymbolSource* DragSymbolSource(QObject* source, const QWidget* self);

// Takes drops and pastes on widget (its viewport for a scroll area) and
// hands the symbols to add; self is the window, whose own drags are refused.
class TSymbolDropFilter : public QObject {
    Q_OBJECT
public:
    TSymbolDropFilter(QWidget* widget, QWidget* self, std::function<void(const TSymbols&)> add);
    // The drop of a drag that started at source, as the widget takes it.
    bool Drop(QObject* source);
    // The symbols on the clipboard; false when there are none.
    bool Paste();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* FSelf;
    std::function<void(const TSymbols&)> FAdd;
};
