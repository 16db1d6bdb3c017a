#pragma once
// Registration of the 38 studies of the extended set, in their list order.
// The program registers them before the classic studies, so that they
// stand first in the class list.
#include "indicators/studies/IndicatorRegistry.h"

// Registers the classes once; later calls do nothing.
void RegisterExtendedStudies();

// Every study in its order: the extended set, the classic one, then the
// show-me studies and paint bars. Start-up calls this before anything else
// registers a study.
void RegisterAllStudies();
