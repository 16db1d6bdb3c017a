#pragma once
// The market scanner page: a symbol grid page of the tab-sheet window with
// its own row colours and a parameter object (no settings yet) streamed
// after the page data. Registered as "TMarketScannerForm".
#include "marketui/TreeDataFrame.h"
#include "platform/Persistent.h"

class TMarketScannerParams : public TPersistent {
    Q_OBJECT
public:
    using TPersistent::TPersistent;
};

class TMarketScannerForm : public TTreeDataFrame {
    Q_OBJECT
    Q_CLASSINFO("Caption", "Market Scanner")
    Q_CLASSINFO("Icon", "7") // the gallery's scanner picture
public:
    static void Register();
    explicit TMarketScannerForm(QObject* owner = nullptr);

    TMarketScannerParams& Params() { return FParams; }
    // The page data, then the parameter object, each a component stream.
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;

protected:
    const char* PopupMenuName() const override { return "pmnMarketScanner"; }

private:
    TMarketScannerParams FParams;
};
