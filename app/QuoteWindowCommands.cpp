/*
 * Connects the quote ticker, option chain and leaders windows to the main window's commands, each
 * command pairing an action with a test of whether it applies now. An action that needs symbols or
 * a market asks for them first and makes its window afterwards, so a cancelled dialog leaves
 * nothing behind. Creation goes through one helper that sees to a workspace. The format and insert
 * commands keep no target of their own: each run looks again at the active child window and, for
 * tickers, at the desktop bar, which comes first.
 */
#include "app/QuoteWindowCommands.h"

#include "app/DesktopTickerBar.h"
#include "app/MainForm.h"
#include "app/WindowCommands.h"
#include "app/WorkspaceTabs.h"
#include "core/Symbols.h"
#include "core/WindowIntf.h"
#include "core/Workspace.h"
#include "marketui/ExternalScrollForm.h"
#include "marketui/GainLoseForm.h"
#include "marketui/GainLosePropForm.h"
#include "marketui/NewsScrollForm.h"
#include "marketui/OptionChainForm.h"
#include "marketui/TickerScrollForm.h"

#include <QApplication>
#include <QPointer>

namespace {

bool Running(TMainForm& m)
{
    return !m.TerminateRequested();
}

// The new window needs a workspace to go into, so one is made when none is active. Callers cast
// the result to a concrete form, which holds only while their creator function makes exactly that
// class.
QWidget* Create(TMainForm& m, const std::string& className, std::function<QWidget*(QWidget*)> create)
{
    if (!m.GetActiveWorkspace())
        m.Tabs().NewWorkspace();
    return m.CreateWorkspaceWindow(TWorkspaceWindowClass{className, std::move(create)});
}

// A missing child and a child of another class both give nullptr through the cast, so callers test
// the result instead of asking for the class first.
template <class T> T* Active(TMainForm& m)
{
    return qobject_cast<T*>(m.ActiveMdiChild());
}

// Lets the program drive the bar through an interface without knowing the form's class. The form
// is a plain member: it is built with this object and destroyed with it, so nothing else may
// delete it.
class TDesktopBar : public IDesktopTickerBar {
public:
    void ShowBar() override { FForm.ShowBar(); }
    void CloseBar() override { FForm.CloseBar(); }
    bool IsBarVisible() const override { return FForm.isVisible(); }

private:
    TExternalScrollForm FForm;
};

void NewQuoteTicker(TMainForm& m)
{
    TSymbols s;
    // Asked before Create runs: a cancelled lookup or an empty list adds neither a window nor a
    // workspace.
    if (!m.LookupSymbols(s) || s.Count() == 0)
        return;
    auto* w = static_cast<TTickerScrollForm*>(
        Create(m, "TTickerScrollForm", [](QWidget* owner) -> QWidget* { return new TTickerScrollForm(owner); }));
    w->AddSymbols(s);
}

// One option chain window per symbol.
void NewOptionChains(TMainForm& m, const TSymbols& symbols)
{
    for (int i = 0; i < symbols.Count(); ++i) {
        const TSymbol& s = symbols.GetItem(i);
        // The creator refers to s instead of copying it, so it may be run only while the caller's
        // symbol list is alive.
        Create(m, "TOptionChainForm",
               [&s](QWidget* owner) -> QWidget* { return TOptionChainForm::CreateForSymbol(owner, s); });
    }
}

// The market dialog, preselecting market; true with a market chosen.
bool AskMarket(TMainForm& m, TGainLoseMarket& market)
{
    TGainLosePropForm dialog(&m);
    dialog.SetMarket(market);
    if (!dialog.Execute())
        return false;
    // Written only after the dialog is accepted; on cancel the caller's market stays as it was.
    market = dialog.Market();
    return true;
}

// Serves the "Option Chain" command twice, as its availability test and as the guard inside its
// action. True also means that the active child supports ISymbolListWindow.
bool HasSelection(TMainForm& m)
{
    auto* list = FormSupports<ISymbolListWindow>(m.ActiveMdiChild());
    return Running(m) && list && list->GetSelectedCount() > 0;
}

} // namespace

TExternalScrollForm* ActiveDesktopBar()
{
    if (auto* bar = qobject_cast<TExternalScrollForm*>(QApplication::activeWindow()))
        return bar;
    // The bar is a dock the window manager may never activate; its ticker
    // menu makes it the commands' window while the menu is open.
    if (TTickerScrollFrame* frame = TTickerScrollFrame::MenuFrame())
        return qobject_cast<TExternalScrollForm*>(frame->window());
    // Reached only when no quote ticker has its menu open. As above, a frame that sits in a window
    // other than the bar gives nullptr, so a ticker inside the workspace is not mistaken for the
    // bar.
    if (TNewsScrollFrame* frame = TNewsScrollFrame::MenuFrame())
        return qobject_cast<TExternalScrollForm*>(frame->window());
    return nullptr;
}

void RegisterQuoteWindows()
{
    TTickerScrollForm::Register();
    RegisterWindowCommand("New Quote Ticker", {"New Quote Ticker", NewQuoteTicker,
                                               [](TMainForm& m) { return Running(m) && m.CanLookupSymbols(); }});
    RegisterWindowCommand(
        "Format Quotes Ticker...",
        {"Format Quotes Ticker...",
         [](TMainForm& m) {
             // The bar is tried first because a ticker in the main window can still be the active
             // child while the bar's menu is open.
             if (TExternalScrollForm* bar = ActiveDesktopBar())
                 bar->QuoteFrame().ShowProperties();
             else if (auto* t = Active<TTickerScrollForm>(m))
                 t->ShowProperties();
         },
         [](TMainForm& m) { return Running(m) && (ActiveDesktopBar() || Active<TTickerScrollForm>(m)); }});
    // Looked-up symbols join the desktop bar's quote ticker while the bar is
    // the active window, else the active quote ticker; the target is taken
    // before the lookup becomes the active window.
    RegisterWindowCommand("actTickerScrollInsertSymbol",
                          {"Insert Symbol...",
                           [](TMainForm& m) {
                               // Guarded pointers, because the lookup lets events run and the
                               // target may be destroyed meanwhile; they then turn null instead of
                               // dangling.
                               const QPointer<TExternalScrollForm> bar = ActiveDesktopBar();
                               // At most one of the two is set: with a bar found, the workspace
                               // ticker is not considered at all.
                               const QPointer<TTickerScrollForm> ticker = bar ? nullptr : Active<TTickerScrollForm>(m);
                               TSymbols symbols;
                               // The target is tested before the lookup, so the user is not asked
                               // for symbols that have nowhere to go.
                               if ((!bar && !ticker) || !m.LookupSymbols(symbols) || symbols.Count() == 0)
                                   return;
                               // Tested again after the lookup. If the bar went away meanwhile,
                               // ticker is null too and the symbols are dropped rather than added
                               // elsewhere.
                               if (bar)
                                   bar->QuoteFrame().AddSymbols(symbols);
                               else if (ticker)
                                   ticker->AddSymbols(symbols);
                           },
                           [](TMainForm& m) {
                               return Running(m) && m.CanLookupSymbols() &&
                                      (ActiveDesktopBar() || Active<TTickerScrollForm>(m));
                           }});
    // Registers only a maker; the bar's form comes into being when the maker is called.
    RegisterDesktopTickerBar([] { return std::make_unique<TDesktopBar>(); });
    TOptionChainForm::Register();
    RegisterWindowCommand("actNewOptionChain", {"New Option Chain",
                                                [](TMainForm& m) {
                                                    TSymbols s;
                                                    // Needs no test for an empty list: the loop in
                                                    // NewOptionChains then runs zero times and makes
                                                    // nothing.
                                                    if (m.LookupSymbols(s))
                                                        NewOptionChains(m, s);
                                                },
                                                [](TMainForm& m) { return Running(m) && m.CanLookupSymbols(); }});
    RegisterWindowCommand("Option Chain",
                          {"Option Chain",
                           [](TMainForm& m) {
                               TSymbols s;
                               // This test must come before the next statement, which uses the
                               // list interface without checking it for null.
                               if (!HasSelection(m))
                                   return;
                               FormSupports<ISymbolListWindow>(m.ActiveMdiChild())->GetSelectedSymbols(s);
                               NewOptionChains(m, s);
                           },
                           HasSelection});
    RegisterWindowCommand("Format Window...", {"Format Window...",
                                               [](TMainForm& m) {
                                                   if (auto* w = Active<TOptionChainForm>(m))
                                                       w->ShowProperties();
                                               },
                                               [](TMainForm& m) { return Running(m) && Active<TOptionChainForm>(m); }});
    TGainerLoserForm::Register();
    RegisterWindowCommand("Leaders", {"Leaders",
                                      [](TMainForm& m) {
                                          TGainLoseMarket market;
                                          if (!AskMarket(m, market))
                                              return;
                                          auto* w = static_cast<TGainerLoserForm*>(
                                              Create(m, "TGainerLoserForm", [](QWidget* owner) -> QWidget* {
                                                  return new TGainerLoserForm(owner);
                                              }));
                                          w->SetMarket(market);
                                      },
                                      [](TMainForm& m) { return Running(m) && m.OnlineFeedHasLeaders(); }});
    RegisterWindowCommand("Format Leaders...",
                          {"Format Leaders...",
                           [](TMainForm& m) {
                               auto* w = Active<TGainerLoserForm>(m);
                               // With no leaders window a default market fills the variable, but
                               // the test of w below stops before the dialog opens.
                               TGainLoseMarket market = w ? w->Data().Market : TGainLoseMarket{};
                               if (w && AskMarket(m, market))
                                   w->SetMarket(market);
                           },
                           [](TMainForm& m) { return Running(m) && Active<TGainerLoserForm>(m); }});
}
