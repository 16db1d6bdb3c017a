/*
 * Runs the units' registration functions one after another and keeps no state itself. Moving a
 * call can change which unit's windows a shared command name serves.
 */
#include "app/ProgramCommands.h"

#include "app/ChartCommands.h"
#include "app/ChartViewCommands.h"
#include "app/ChartWindowCommands.h"
#include "app/ColorSchemeCommands.h"
#include "app/ExportCommands.h"
#include "app/HelpCommands.h"
#include "app/LookupCommands.h"
#include "app/MarketCommands.h"
#include "app/NewsCommands.h"
#include "app/PortfolioCommands.h"
#include "app/PrintCommands.h"
#include "app/ProfileCommands.h"
#include "app/QuoteWindowCommands.h"
#include "app/SharingCommands.h"
#include "app/SymbolCommands.h"
#include "app/TabSheetForm.h"
#include "app/TaskCommands.h"
#include "app/TradingCommands.h"
#include "chartui/ChartForm.h"

void RegisterProgramCommands()
{
    // These two window classes are registered directly, the others inside their units' functions.
    TTabSheetForm::Register();
    TfrmChart::Register();
    RegisterMarketWindows();
    RegisterLookupCommands();
    RegisterChartWindowCommands();
    RegisterSymbolCommands();
    RegisterChartCommands();
    RegisterChartViewCommands();
    RegisterColorSchemeCommands();
    RegisterExportCommands();
    RegisterPrintCommands();
    RegisterHelpCommands();
    RegisterNewsWindows();
    RegisterPortfolioWindows();
    RegisterQuoteWindows();
    // Besides its commands, this sets the symbol lookup that the symbol pool's properties form
    // calls.
    RegisterProfileWindows();
    RegisterTradingWindows();
    RegisterSharingCommands();
    RegisterTaskCommands();
}
