/*
 * Makes the order book window available to the program: its class is registered, and a command is
 * added that opens such a window in the active workspace. The command is enabled until the main
 * window has been asked to terminate.
 */
#include "app/TradingCommands.h"

#include "app/MainForm.h"
#include "app/WindowCommands.h"
#include "app/WorkspaceTabs.h"
#include "core/Workspace.h"
#include "marketui/OrderBookForm.h"

void RegisterTradingWindows()
{
    TOrderBookForm::Register();
    RegisterWindowCommand("actNewOrderBook", {"New Order Book",
                                              [](TMainForm& m) {
                                                  // With no active workspace one is made first, so
                                                  // that CreateWorkspaceWindow has a place to put the
                                                  // window.
                                                  if (!m.GetActiveWorkspace())
                                                      m.Tabs().NewWorkspace();
                                                  const TWorkspaceWindowClass cls{"TOrderBookForm",
                                                                                  [](QWidget* owner) -> QWidget* {
                                                                                      return new TOrderBookForm(owner);
                                                                                  }};
                                                  m.CreateWorkspaceWindow(cls);
                                              },
                                              [](TMainForm& m) { return !m.TerminateRequested(); }});
}
