#pragma once
// The market scanner page: a symbol grid page of the tab-sheet window with
// its own row colours and a parameter object streamed after the page data.
// Registered as "TMarketScannerForm".
#include "marketui/TreeDataFrame.h"
#include "platform/Persistent.h"

// One symbol of the scanner's list.
class TMarketScannerItem : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Ident MEMBER Ident)
    Q_PROPERTY(QString DataFeed MEMBER DataFeed)
public:
    QString Ident;
    QString DataFeed;
};

// The scanner's settings: the symbols it lists, in row order. A page saved
// before the scanner kept its symbols has an empty parameter stream and
// comes back without rows.
class TMarketScannerParams : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(TCollection* Symbols READ GetSymbols)
public:
    explicit TMarketScannerParams(QObject* parent = nullptr);
    TCollection* GetSymbols() { return &FSymbols; }
    TMarketScannerItem* Symbol(int i) const { return FSymbols.ItemAs<TMarketScannerItem>(i); }

private:
    TCollection FSymbols;
};

class TMarketScannerForm : public TTreeDataFrame {
    Q_OBJECT
    Q_CLASSINFO("Caption", "Market Scanner")
    Q_CLASSINFO("Icon", "7") // the gallery's scanner picture
public:
    static void Register();
    explicit TMarketScannerForm(QObject* owner = nullptr);

    TMarketScannerParams& Params() { return FParams; }
    // The page data, then the parameter object with the rows' symbols, each
    // a component stream; loading shows the symbols again.
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;

protected:
    const char* PopupMenuName() const override { return "pmnMarketScanner"; }

private:
    TMarketScannerParams FParams;
};
