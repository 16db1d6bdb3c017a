// The market scanner page: its caption and row colours, and a saved page
// that is the symbol grid page's stream followed by the parameter stream
// that holds its symbols, read back byte for byte with its rows; a page
// saved with an empty parameter stream still loads.
#include "app/TabSheetForm.h"
#include "base/Carrier.h"
#include "base/controls/QvPaintStyle.h"
#include "core/Symbols.h"
#include "marketui/MarketScannerForm.h"
#include "platform/Stream.h"
#include "tests/marketui/MarketTestKit.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using MarketScannerFormTest = MarketWindowTest;

TEST_F(MarketScannerFormTest, ThePageStreamEndsWithTheParametersThatHoldItsSymbols)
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

    TMemoryStream pageOnly, whole;
    page->TTreeDataFrame::SaveToStream(pageOnly);
    page->SaveToStream(whole);
    const std::vector<uint8_t> bytes = whole.Bytes();
    ASSERT_GT(bytes.size(), pageOnly.Bytes().size());
    EXPECT_TRUE(std::equal(pageOnly.Bytes().begin(), pageOnly.Bytes().end(), bytes.begin()));
    TMemoryStream rest(std::vector<uint8_t>(bytes.begin() + long(pageOnly.Bytes().size()), bytes.end()));
    TMarketScannerParams params;
    ReadPersistent(rest, &params);
    ASSERT_EQ(params.GetSymbols()->Count(), 2);
    EXPECT_EQ(params.Symbol(1)->Ident, "BETA");
    EXPECT_EQ(params.Symbol(1)->DataFeed, QString::fromStdString(Feed.Name()));

    const auto rows = [](TTabSheetForm& form) {
        auto* p = static_cast<TMarketScannerForm*>(form.Page(0));
        std::vector<std::string> idents;
        for (int row = 0; row < p->RowCount(); ++row)
            idents.push_back(p->RowIdent(row) + " " + p->RowDataFeed(row));
        return idents;
    };
    TMemoryStream first;
    sheet.SaveToStream(first);
    TTabSheetForm loaded;
    first.SetPosition(0);
    loaded.LoadFromStream(first);
    EXPECT_EQ(first.GetPosition(), first.GetSize()) << "the whole page was read";
    EXPECT_EQ(rows(loaded), rows(sheet));
    TMemoryStream second;
    loaded.SaveToStream(second);
    EXPECT_EQ(first.Bytes(), second.Bytes());

    // A page whose parameter stream is empty (no symbols kept) loads without rows.
    TMemoryStream old;
    old.WriteBuffer(pageOnly.Bytes().data(), int64_t(pageOnly.Bytes().size()));
    TPersistent none;
    WritePersistent(old, &none);
    old.SetPosition(0);
    TMarketScannerForm again;
    again.LoadFromStream(old);
    EXPECT_EQ(old.GetPosition(), old.GetSize());
    EXPECT_EQ(again.RowCount(), 0);
}

} // namespace
