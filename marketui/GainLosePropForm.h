#pragma once
// "Leaders Properties": the markets of the online feed in a grid; OK takes
// the focused market's code and name (cut to 50 and 100 characters).
#include "marketui/GainLoseForm.h"

#include <QDialog>

class QStandardItemModel;
class QTreeView;
class TDataFeedContainer;

class TGainLosePropForm : public QDialog {
    Q_OBJECT
public:
    // Asks the online feed for its markets.
    explicit TGainLosePropForm(QWidget* owner = nullptr);
    ~TGainLosePropForm() override;

    // The market to preselect.
    void SetMarket(const TGainLoseMarket& market) { FMarket = market; }
    const TGainLoseMarket& Market() const { return FMarket; }
    // Runs the dialog; true on OK with a market code.
    bool Execute();

    QTreeView* Markets() const { return grdMarkets; }
    QStandardItemModel& Rows() const { return *FRows; }
    TDataFeedContainer& Container() const { return *FContainer; }
    // Lines of "code=name".
    void ContainerReceiveMarkets(const std::string& text);
    // Takes the focused row; false when none is focused.
    bool SetMarketFromFocus();

private:
    TGainLoseMarket FMarket;
    QTreeView* grdMarkets;
    QStandardItemModel* FRows;
    TDataFeedContainer* FContainer;
};
