#pragma once
// The program's window commands, registered in the program's order (a name
// registered again serves the later unit's windows, see WindowCommands.h).
void RegisterProgramCommands();
