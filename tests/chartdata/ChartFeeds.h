#pragma once
// The feeds the chart data source tests run against: the test feed (a feed
// thread that scripts ticks and history) and the local feed over the sample
// data, both loaded as the host loads them and registered by their GUID, and
// a base for small feeds of the tests themselves.
#include "tests/SampleDataCache.h"
#include "tests/TempFolder.h"
#include "chartdata/ChartDataBuffer.h"
#include "core/host/FeedRegistry.h"
#include "feedkit/HalvernDataFeed.h"
#include "platform/Guid.h"
#include "tests/feedkit/TestFeedPlugin.h"

#include <QDir>

#include <cstdlib>
#include <memory>
#include <vector>

// A trade tick as feeds deliver it.
inline TTickData Trade(TDateTime Date, double Price, double Volume)
{
    TTickData T;
    ClearTickData(T);
    T.Flags = tfDateTime | tfLast;
    T.DateTime = Date;
    T.Last = Price;
    T.TradeVolume = Volume;
    return T;
}

// The test feed, registered while the object lives.
class TRegisteredTestFeed : public TTestFeedPlugin {
public:
    TRegisteredTestFeed()
    {
        TestApplication();
        RegisterDataFeed(Feed);
    }
    ~TRegisteredTestFeed()
    {
        UnregisterDataFeed(Feed);
        TChartDataBuffer::ForgetTrades();
    }
};

// A feed of the test itself that follows ticks, registered while it lives.
class TRegisteredTickFeed : public THalvernDataFeed {
public:
    explicit TRegisteredTickFeed(uint32_t Id) : THalvernDataFeed(nullptr, MakeGUID(Id, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10))
    {
        Options = dfTick;
        OnGetStatus = [this](THalvernDataFeed*, TDataFeedStatus& Status) {
            Status = Connected ? dsConnected : dsDisconnected;
        };
        RegisterDataFeed(this);
    }
    ~TRegisteredTickFeed() override
    {
        UnregisterDataFeed(this);
        // The next test's feed starts a session of its own.
        TChartDataBuffer::ForgetTrades();
    }
    // What the feed says of its connection.
    bool Connected = true;
};

// Answers history at once, as the local feed does, with a bar at each of
// Stamps (GMT), and gives Info as the symbol information.
class TStampsFeed : public TRegisteredTickFeed {
public:
    TStampsFeed() : TRegisteredTickFeed(0x7A0E5EED) {}

    std::vector<TDateTime> Stamps;
    TSymbolInfo Info{};

    bool GetSymbolInfo(const char*, TSymbolInfo& Out) override
    {
        Out = Info;
        return true;
    }

    bool RequestHistory(IDataFeedListener* Listener, const char* Ident, const THistoryParams& Params) override
    {
        Listener->BeginHistory(this, Ident);
        for (TDateTime D : Stamps) {
            THistoryData Bar{D, 10, 10, 11, 9, 100, 0, Params.Periodicity, Params.Interval};
            Listener->ReceiveHistory(this, Ident, Bar);
        }
        Listener->EndHistory(this, Ident);
        Listener->HistoryCompleted(this, Ident);
        return true;
    }
};

// local.so over the sample data, loaded once for the test program.
class TLocalFeed {
public:
    static TLocalFeed& Instance()
    {
        static TLocalFeed* Feed = new TLocalFeed; // lives until the program ends
        return *Feed;
    }

    // The identifier of a sample symbol: "ORVA|2|0" daily, "IDX500|1|1"
    // one-minute bars, "ORVA|1|5" five-minute bars, "ORVA|1|0" ticks.
    std::string Ident(const std::string& Rest) const { return "MetaStock|" + FRoot + "/MetaStock|" + Rest; }
    std::string Provider() const { return GUIDToString(Feed->GetIdent()); }

    IDataFeed* Feed = nullptr;

private:
    TLocalFeed()
    {
        TestApplication();
        ::setenv("HALVERN_HOME", (FHome / "home").c_str(), 1);
        QDir().mkpath(QString::fromStdString(FHome / "home"));
        FRoot = FHome / "sample";
        if (!MakeSampleData(HV_SAMPLE_MAKER, FRoot))
            throw std::runtime_error("the sample-data maker failed");
        void* Module = ::dlopen(HV_LOCAL_PLUGIN, RTLD_NOW | RTLD_LOCAL);
        if (!Module)
            throw std::runtime_error(::dlerror());
        reinterpret_cast<TGetDataFeedProc>(::dlsym(Module, GetDataFeedExport))(&Feed);
        RegisterDataFeed(Feed);
    }

    TTempFolder FHome{"hv-chartui"};
    std::string FRoot;
};
