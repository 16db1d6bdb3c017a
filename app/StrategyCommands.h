#pragma once
// The back-tester in the program: the strategy class and its rules for
// charts, workspaces and the strategy store.

// Registers the rules and the strategy for streams and makes the strategy
// the class that TdtmMain::InsertStrategy creates.
void RegisterStrategies();
