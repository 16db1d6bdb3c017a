// The leaders, option chain and symbol details windows on the online feed
// logged in to the data server of tools/: the server's categories with
// their leaders and live quotes, an underlying's chain in root, expiry and
// strike order with live option quotes, and the category of its stocks,
// futures and options.
#include "core/Symbols.h"
#include "marketui/GainLoseForm.h"
#include "marketui/OptionChainForm.h"
#include "marketui/SymbolDetailForm.h"
#include "tests/marketui/ServerTestKit.h"

#include <QLabel>
#include <QStackedWidget>
#include <QStandardItemModel>

namespace {

class QuoteWindowsOnServer : public WindowsOnServer {};

TEST_F(QuoteWindowsOnServer, LeadersShowTheMarketsCategoriesWithLiveQuotes)
{
    auto* w = Make<TGainerLoserForm>();
    TGainLoseMarket m;
    m.Set("NAM", "North American market");
    w->SetMarket(m);
    ASSERT_TRUE(ProcessUntil([&] { return w->Grid().rowCount() == 3 && w->GetSymbolCount() > 0; }))
        << w->Grid().rowCount();
    EXPECT_EQ(w->Grid().item(0, 0)->text(), "Gainers");
    EXPECT_EQ(w->Grid().item(2, 0)->text(), "Most active");
    const int gainers = w->CategoryRow(1);
    ASSERT_TRUE(ProcessUntil([&] { return !w->CategoryIdents(gainers).isEmpty(); }));
    const QStringList idents = w->CategoryIdents(gainers);
    EXPECT_EQ(idents.size(), 10);
    // A tick pushed before the subscription reaches the server goes nowhere.
    ASSERT_TRUE(ProcessUntil([&] { return Server.Listeners(idents.front().toStdString(), 0) > 0; }))
        << "no subscription for " << idents.front().toStdString();
    Server.PushTick(idents.front().toStdString());
    ASSERT_TRUE(ProcessUntil([&] { return !w->Cell(gainers, 0, TGainerLoserForm::ColLast).isEmpty(); }))
        << "no live quote for " << idents.front().toStdString();
    const QString volume = w->Cell(gainers, 0, TGainerLoserForm::ColVolume);
    Server.PushTick(idents.front().toStdString());
    EXPECT_TRUE(ProcessUntil([&] { return w->Cell(gainers, 0, TGainerLoserForm::ColVolume) != volume; }))
        << "the next tick moves the volume";
}

TEST_F(QuoteWindowsOnServer, AChainComesInRootExpiryAndStrikeOrderWithLiveQuotes)
{
    auto* w = Make<TOptionChainForm>();
    const std::string underlying = Server.SymbolNames().front();
    TSymbols s;
    s.Add() = TSymbol{underlying, Name};
    w->SetSymbol(s);
    // Two expiries of five strikes: two headers and ten rows.
    ASSERT_TRUE(ProcessUntil([&] { return w->Grid().rowCount() == 12; })) << w->Grid().rowCount();
    double lastStrike = -1;
    QString lastExpiry;
    int headers = 0;
    for (int r = 0; r < w->Grid().rowCount(); ++r) {
        if (w->RowKind(r) < 0) {
            ++headers;
            lastStrike = -1;
            EXPECT_NE(w->Cell(r, TOptionChainForm::ColExpDate), lastExpiry);
            lastExpiry = w->Cell(r, TOptionChainForm::ColExpDate);
            continue;
        }
        const double strike = w->Cell(r, TOptionChainForm::ColStrikePrice).toDouble();
        EXPECT_GT(strike, lastStrike) << r;
        lastStrike = strike;
        EXPECT_FALSE(w->Cell(r, TOptionChainForm::ColCallIdent).isEmpty()) << r;
        EXPECT_FALSE(w->Cell(r, TOptionChainForm::ColPutIdent).isEmpty()) << r;
    }
    EXPECT_EQ(headers, 2);
    EXPECT_EQ(w->RowKind(0), -1) << "a header stands above its first strike";
    const QString call = w->Cell(1, TOptionChainForm::ColCallIdent);
    ASSERT_TRUE(ProcessUntil([&] { return Server.Listeners(call.toStdString(), 0) > 0; }))
        << "no subscription for " << call.toStdString();
    Server.PushTick(call.toStdString());
    EXPECT_TRUE(ProcessUntil([&] { return !w->Cell(1, TOptionChainForm::ColCallLast).isEmpty(); }))
        << "no live quote for " << call.toStdString();
}

// Symbol Details of a stock, of a future of its future chain and of a call
// of its option chain: each names its category and shows its kind's page.
TEST_F(QuoteWindowsOnServer, SymbolDetailsNameTheCategoryOfTheServersStocksFuturesAndOptions)
{
    const std::string underlying = Server.SymbolNames().front();
    auto* chain = Make<TOptionChainForm>();
    TSymbols s;
    s.Add() = TSymbol{underlying, Name};
    chain->SetSymbol(s);
    ASSERT_TRUE(ProcessUntil([&] { return chain->Grid().rowCount() == 12; })) << chain->Grid().rowCount();
    const struct {
        std::string Ident;
        const char* Category;
        const char* Page;
        const char* Label; // a label of that page, and what it says
        QString Says;
    } cases[] = {
        {underlying, "Stock", "None", nullptr, {}},
        {underlying.substr(0, 6) + " F1", "Future", "Future", nullptr, {}},
        {chain->Cell(1, TOptionChainForm::ColCallIdent).toStdString(), "Stock Option", "Option", "lblOptionType",
         "CALL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Ident);
        auto* details = static_cast<TSymbolDetailForm*>(
            Windows.emplace_back(TSymbolDetailForm::CreateForSymbol(nullptr, TSymbol{c.Ident, Name})).get());
        details->setAttribute(Qt::WA_DeleteOnClose, false);
        ASSERT_TRUE(ProcessUntil([&] { return !details->Label("lblCategory")->text().isEmpty(); }));
        EXPECT_EQ(details->Label("lblCategory")->text(), c.Category);
        const auto* pages = details->findChild<QStackedWidget*>("Notebook");
        ASSERT_TRUE(pages);
        EXPECT_EQ(pages->currentWidget()->objectName(), c.Page);
        if (c.Label) {
            EXPECT_EQ(details->Label(c.Label)->text(), c.Says);
        }
    }
}

} // namespace
