#include "marketui/MarketScannerForm.h"

#include "base/Carrier.h"
#include "platform/ClassRegistry.h"

void TMarketScannerForm::Register()
{
    RegisterClass<TMarketScannerForm>();
}

TMarketScannerForm::TMarketScannerForm(QObject* owner) : TTreeDataFrame(owner)
{
    setObjectName("MarketScannerForm");
    resize(570, 321);
    TGridColorScheme scheme;
    scheme.Assign(ColorScheme());
    scheme.FirstColor = MakeColor(15198159);
    scheme.SecondColor = MakeColor(15461336);
    scheme.DataFont.Color = clBlack;
    ApplyColorScheme(scheme);
}

void TMarketScannerForm::SaveToStream(TStream& stream)
{
    TTreeDataFrame::SaveToStream(stream);
    WritePersistent(stream, &FParams);
}

void TMarketScannerForm::LoadFromStream(TStream& stream)
{
    TTreeDataFrame::LoadFromStream(stream);
    ReadPersistent(stream, &FParams);
}
