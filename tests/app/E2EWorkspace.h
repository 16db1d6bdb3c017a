#pragma once
// Workspace steps of the end-to-end cases that start the program again.
#include "tests/app/EndToEnd.h"

#if defined(HV_CONSOLE_PATH) && defined(HV_RUN_SCRIPT)

// Saves the active workspace through File > Save Workspace, as a user does
// before ending the program: one told to end leaves a changed workspace
// unsaved.
inline bool E2ESaveWorkspace(TLiveProgramRun& run, TXInput& input)
{
    return E2EPickMenu(input, run.Shot, "&File", {"Save Workspace"}) && run.Settle();
}

#endif
