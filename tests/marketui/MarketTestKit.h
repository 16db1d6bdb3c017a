#pragma once
// The fixture of the market-window tests: the widget application, a private
// settings home, the scripted feed and a stepped clock.
#include "core/trading/TradeCollections.h"
#include "marketui/MarketKit.h"
#include "tests/TempFolder.h"
#include "tests/WidgetApp.h"
#include "tests/marketui/ScriptedFeed.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <cstring>

class MarketWindowTest : public ::testing::Test {
protected:
    MarketWindowTest()
    {
        WidgetTestApp();
        SetMarketClock([this] { return Now; });
    }
    ~MarketWindowTest() override { SetMarketClock({}); }

    TTempHome Home{"hv-market"};
    TScriptedFeed Feed;
    uint64_t Now = 1'000'000;
};

// What a printable window prints on landscape pages (as the main window's
// printer prints) of 3200 x 2200 printer pixels at 300 dpi: the number of
// pages and the texts drawn on them, in order.
struct TPrinted {
    int Pages = 0;
    QStringList Texts;
};
class QObject;
TPrinted PrintedTexts(QObject& form);

// Two trading accounts, "Cash" and "Margin", for windows over the trading
// model; the positions and the accounts go when it goes.
struct TTestAccounts {
    TTestAccounts()
    {
        TTradeAccount a{};
        std::strcpy(a.Name, "Cash");
        Cash = TradeAccounts().Add(a)->GUID();
        std::strcpy(a.Name, "Margin");
        Margin = TradeAccounts().Add(a)->GUID();
    }
    ~TTestAccounts()
    {
        TradePositions().ClearPositions();
        while (TradeAccounts().Count() > 0)
            TradeAccounts().Delete(0);
    }
    TTestAccounts(const TTestAccounts&) = delete;
    TTestAccounts& operator=(const TTestAccounts&) = delete;

    // A position on the exchange "NYVO"; type 0 long, 1 short.
    static TTradePositionItem* Position(const TGUID& account, const char* symbol, uint8_t type, double average,
                                        double quantity)
    {
        TTradePosition p{};
        p.AccountGUID = account;
        p.Type = type;
        std::strcpy(p.Symbol, symbol);
        std::strcpy(p.Key, "NYVO");
        p.AveragePrice = average;
        p.Quantity = quantity;
        return TradePositions().Add(p);
    }

    TGUID Cash{}, Margin{};
};
