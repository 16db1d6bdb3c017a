#pragma once
// The ordered list of indicator classes that dialogs offer and charts
// re-create. It holds class references only; everything else is asked of
// the class itself. A class registered twice stands in the list twice.
#include "indicators/studies/ChartIndicator.h"

#include <initializer_list>
#include <string>
#include <vector>

using TIndicatorClassList = std::vector<const TChartIndicatorClass*>;

// Created empty on first use; the same list on every call.
TIndicatorClassList& GetIndicatorClassList();
// Appends the classes in order and registers each for streams under its
// class name. Category is accepted and discarded.
void RegisterIndicators(const char* Category, std::initializer_list<const TChartIndicatorClass*> Classes);
// Registers a class for streams only: it is not in the list.
void RegisterStreamedIndicator(const TChartIndicatorClass& Class);
// The class of the list, or registered for streams only, of that name;
// nil when there is none.
const TChartIndicatorClass* FindIndicatorClass(const std::string& ClassName);
// The classes of the list whose Visibility contains V, in list order.
TIndicatorClassList ListIndicatorClasses(TVisibility V);
