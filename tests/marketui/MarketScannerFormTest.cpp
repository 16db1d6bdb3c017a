// The market scanner page: its caption and row colours, and a saved page
// that is the symbol grid page's stream followed by the (empty) parameter
// stream, read back byte for byte.
#include "app/TabSheetForm.h"
#include "base/Carrier.h"
#include "base/controls/QvPaintStyle.h"
#include "core/Symbols.h"
#include "marketui/MarketScannerForm.h"
#include "platform/Stream.h"
#include "tests/marketui/MarketTestKit.h"

namespace {

using MarketScannerFormTest = MarketWindowTest;

TEST_F(MarketScannerFormTest, ThePageStreamEndsWithTheEmptyParameterStream)
{
    TMarketScannerForm::Register();
    EXPECT_EQ(TDataFrame::GetCaption(TMarketScannerForm::staticMetaObject), "Market Scanner");
    TTabSheetForm sheet(nullptr, TMarketScannerForm::staticMetaObject);
    auto* page = static_cast<TMarketScannerForm*>(sheet.Page(0));
    TSymbols s;
    s.Add() = TSymbol{"ALPH", Feed.Name()};
    s.Add() = TSymbol{"BETA", Feed.Name()};
    page->AddSymbols(s);
    page->TreeList()->selectionModel()->clear();
    EXPECT_EQ(page->Delegate().CellStyle(page->Model().index(0, 0)).Background, ColorToQColor(MakeColor(15198159)));
    EXPECT_EQ(page->Delegate().CellStyle(page->Model().index(1, 0)).Background, ColorToQColor(MakeColor(15461336)));

    TMemoryStream pageOnly, params;
    page->TTreeDataFrame::SaveToStream(pageOnly);
    TMarketScannerParams empty;
    WritePersistent(params, &empty);
    TMemoryStream whole;
    page->SaveToStream(whole);
    std::vector<uint8_t> expected = pageOnly.Bytes();
    expected.insert(expected.end(), params.Bytes().begin(), params.Bytes().end());
    EXPECT_EQ(whole.Bytes(), expected);

    TMemoryStream first;
    sheet.SaveToStream(first);
    TTabSheetForm loaded;
    first.SetPosition(0);
    loaded.LoadFromStream(first);
    EXPECT_EQ(first.GetPosition(), first.GetSize()) << "the whole page was read";
    TMemoryStream second;
    loaded.SaveToStream(second);
    EXPECT_EQ(first.Bytes(), second.Bytes());
}

} // namespace
