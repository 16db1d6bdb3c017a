#pragma once
// The portfolio and alert windows' part of the program: the portfolio
// window registered by name (so workspaces re-create it), its main-window
// commands, the "Alerts" command with the alert list, the "Active Alerts"
// task page, and the alert pop-up as the target of fired price alerts,
// chart cross alerts and strategy signals. Called once at start-up, before
// the main window is made.
void RegisterPortfolioWindows();
