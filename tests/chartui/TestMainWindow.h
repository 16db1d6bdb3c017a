/*
 * Lets chart windows under test run without the real main window. The constructor registers the
 * object through SetChartMainWindow and the destructor clears that again. Action calls append a
 * line to Log, icon requests go to IconsAsked, and Active and Print are answers a test sets
 * beforehand.
 */
#pragma once
// The main window's side of the chart windows, recording what they ask of
// it; registered while it lives.
#include "chartui/ChartMainWindow.h"

#include <QPixmap>

#include <string>
#include <vector>

class TTestMainWindow : public IChartMainWindow {
public:
    TTestMainWindow()
    {
        QPixmap pm(32, 32);
        pm.fill(Qt::yellow);
        Icon = QIcon(pm);
        SetChartMainWindow(this);
    }
    // Leaves no main window registered, not an earlier one, so two of these must not overlap.
    ~TTestMainWindow() { SetChartMainWindow(nullptr); }
    QIcon GetNewWindowIcon(int index) override
    {
        IconsAsked.push_back(index);
        return Icon;
    }
    void ReleaseActiveChartForm(TfrmChart*) override { Log.push_back("release"); }
    TWorkspace* GetActiveWorkspace() override { return Active; }
    void SetTradeQuantity(int q) override { Log.push_back("quantity " + std::to_string(q)); }
    void SetTradeSymbol(const std::string& s) override { Log.push_back("symbol " + s); }
    // std::to_string prints six decimals, so 12.5 is logged as "price 12.500000".
    void SetTradeLimitPrice(double p) override { Log.push_back("price " + std::to_string(p)); }
    TChartPrintSettings GetPrintSettings() override { return Print; }
    void ApplyChartTemplate(TOrvelChart&, const std::string& name) override { Log.push_back("template " + name); }
    bool RunCommand(const QString& name) override
    {
        Log.push_back("command " + name.toStdString());
        return true;
    }

    QIcon Icon;
    std::vector<int> IconsAsked;
    std::vector<std::string> Log;
    TWorkspace* Active = nullptr;
    TChartPrintSettings Print;
};
