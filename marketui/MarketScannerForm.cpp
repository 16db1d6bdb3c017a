/*
 * A symbol grid page that saves its rows as a list of symbols and rebuilds them from it. Saving
 * refills the parameter collection from the grid and writes it behind the base class's data;
 * loading reads both in the same order and passes the list to AddSymbols. Between the two the
 * collection does not follow changes of the rows.
 */
#include "marketui/MarketScannerForm.h"

#include "base/Carrier.h"
#include "core/Symbols.h"
#include "platform/ClassRegistry.h"

#include <memory>

TMarketScannerParams::TMarketScannerParams(QObject* parent)
    : TPersistent(parent),
      FSymbols(
          TMarketScannerItem::staticMetaObject, [] { return std::make_unique<TMarketScannerItem>(); }, this)
{
}

void TMarketScannerForm::Register()
{
    RegisterClass<TMarketScannerForm>();
}

TMarketScannerForm::TMarketScannerForm(QObject* owner) : TTreeDataFrame(owner)
{
    setObjectName("MarketScannerForm");
    resize(570, 321);
    TGridColorScheme scheme;
    // Starting from the current scheme leaves everything but the row colours and the font colour
    // as it was.
    scheme.Assign(ColorScheme());
    scheme.FirstColor = MakeColor(15198159);
    scheme.SecondColor = MakeColor(15461336);
    scheme.DataFont.Color = clBlack;
    ApplyColorScheme(scheme);
}

void TMarketScannerForm::SaveToStream(TStream& stream)
{
    TTreeDataFrame::SaveToStream(stream);
    // Without this, a second save would write the rows of the first one again.
    FParams.GetSymbols()->Clear();
    for (int row = 0; row < RowCount(); ++row) {
        auto* item = static_cast<TMarketScannerItem*>(FParams.GetSymbols()->Add());
        item->Ident = QString::fromStdString(RowIdent(row));
        item->DataFeed = QString::fromStdString(RowDataFeed(row));
    }
    WritePersistent(stream, &FParams);
}

void TMarketScannerForm::LoadFromStream(TStream& stream)
{
    TTreeDataFrame::LoadFromStream(stream);
    FParams.GetSymbols()->Clear();
    ReadPersistent(stream, &FParams);
    TSymbols symbols;
    for (int i = 0; i < FParams.GetSymbols()->Count(); ++i) {
        const TMarketScannerItem* item = FParams.Symbol(i);
        symbols.Add() = TSymbol{item->Ident.toStdString(), item->DataFeed.toStdString()};
    }
    if (symbols.Count() > 0)
        AddSymbols(symbols);
}
