#pragma once
// The fixture of the market-window tests: the widget application, a private
// settings home, the scripted feed and a stepped clock.
#include "marketui/MarketKit.h"
#include "tests/TempFolder.h"
#include "tests/WidgetApp.h"
#include "tests/marketui/ScriptedFeed.h"

#include <gtest/gtest.h>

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
