// The test windows are header-only; this unit lets the build generate their
// meta-objects.
#include "tests/core/TestWorkspaceWindows.h"
