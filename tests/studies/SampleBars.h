#pragma once
// The daily bars of a symbol of the program's sample data (written by the
// maker that `make run` uses), read with the local feed's MetaStock reader.
#include "../chart/ChartFakes.h"
#include "../localfeed/SampleData.h"
#include "localfeed/storage/MetaStockCodec.h"
#include "localfeed/storage/MetaStockStorage.h"
#include "localfeed/storage/SymbolRecords.h"

#include <stdexcept>
#include <string>
#include <vector>

inline std::vector<TFakeBar> SampleDailyBars(const std::string& Symbol)
{
    using namespace localfeed;
    TMetaStockStorage storage;
    storage.SetDirectory(localfeed::test::SampleMetaStock());
    storage.Open();
    const int index = storage.Symbols().IndexOf(Symbol, mpDaily, 0);
    if (index < 0)
        throw std::runtime_error("no daily bars of " + Symbol + " in the sample data");
    TSymbolRecords& records = storage.Symbols().Items(index).Records();
    std::vector<TFakeBar> bars;
    for (int i = 0; i < records.Count(); ++i) {
        TSymbolRecord& r = records.Items(i);
        bars.push_back({r.Date(), r.Open(), r.Close(), r.High(), r.Low(), double(r.Volume())});
    }
    return bars;
}
