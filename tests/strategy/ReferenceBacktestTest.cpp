// The engine beside an independent back-test written in Python from the
// rules' definitions (backtest_reference.py): two strategies over a fixed
// 5,000-bar walk, their events, positions, net profit and every report
// figure.
#include "StrategyFixture.h"
#include "chart/MainChart.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>
#include <cmath>
#include <map>

namespace {

// The script gets just the path of the bars file, so it holds these settings itself: a parameter
// changed here, or in BothSides, has to be changed there as well. This setup buys on a breakout
// and has one way out, the fixed-bar exit, with commission, slippage and point value left at their
// defaults.
void LongOnly(StrategyChart& c)
{
    c.strategy->FMaxBarsBack = 30;
    c.Add("TChanBrkOut", etBuy, {{"Periods", 20}, {"Consec", 2}});
    c.Add("TFixedBarExit", etExitLong | etExitShort, {{"Periods", 10}});
}

// Adds what LongOnly leaves out: entries on either side, two exits competing for one position, and
// money settings that enter profit. At a point value of 50 the 300-dollar stop lies 300 / 50 = 6
// points from the entry.
void BothSides(StrategyChart& c)
{
    c.strategy->FMaxBarsBack = 30;
    c.series->SetBigPointValue(50);
    c.strategy->FCommission = 4;
    c.strategy->FSlippage = 0.02;
    c.strategy->FSlippageType = svtPercent;
    c.Add("TChanBrkOutIntraBar", etBuy | etSell, {{"Periods", 20}});
    c.Add("TTrailingStop", etExitLong | etExitShort, {{"Periods", 5}});
    c.Add("TStopLossExit", etExitLong | etExitShort, {{"Dollar risk", 300}});
}

// Every figure under the script's keys; a date of "none" is null.
std::map<QString, QJsonValue> Figures(const TStrategy& s)
{
    // The map has 148 keys: 48 for each of the three sides, three outlier sums and the time in
    // market. Since the test compares the map's size with the script's object, a figure added here
    // needs its twin there.
    const TStrategyFigures f = s.Figures();
    std::map<QString, QJsonValue> m;
    // Pairs a figure with its date as a two-element array, so that Same compares both; null stands
    // for a date that was not found.
    const auto withDate = [](double v, TDateTime date, bool found) {
        return QJsonArray{v, found ? QJsonValue(date) : QJsonValue()};
    };
    for (uint8_t side = 0; side <= 2; ++side) {
        const QString sd = QString::number(side);
        m["NetProfit/" + sd] = f.NetProfit(side);
        m["GrossProfit/" + sd] = f.GrossProfit(side);
        m["GrossLoss/" + sd] = f.GrossLoss(side);
        m["TradeCount/" + sd] = f.TradeCount(side);
        m["ProfitFactor/" + sd] = f.ProfitFactor(side);
        m["PercentProfitable/" + sd] = f.PercentProfitable(side);
        m["AverageTradeProfit/" + sd] = f.AverageTradeProfit(side);
        m["AdjustedGrossProfit/" + sd] = f.AdjustedGrossProfit(side);
        m["AdjustedGrossLoss/" + sd] = f.AdjustedGrossLoss(side);
        m["OpenPositionProfit/" + sd] = f.OpenPositionProfit(side);
        // The call hands the date back through this variable. If it still holds -1 afterwards, no
        // date was found and withDate writes null.
        TDateTime date = -1;
        const double runup = f.MaxRunup(side, date);
        m["MaxRunup/" + sd] = withDate(runup, date, date != -1);
        for (uint8_t kind = 0; kind <= 2; ++kind) {
            const QString kd = QString::number(kind);
            m["TradeCountOfKind/" + kd + "/" + sd] = f.TradeCountOfKind(kind, side);
            // Kind 0 has no largest trade in the map, so each side gets two of these keys, not
            // three.
            if (kind)
                m["LargestTrade/" + kd + "/" + sd] = f.LargestTrade(kind, side);
            m["AverageTrade/" + kd + "/" + sd] = f.AverageTrade(kind, side);
            m["MaxConsecutive/" + kd + "/" + sd] = f.MaxConsecutive(kind, side);
            // Set back before each drawdown, or a date left by the run-up or by the kind before
            // would pass for this one's.
            date = -1;
            const double dd = f.MaxDrawdown(side, kind, date);
            // Side comes before kind in this key and in the StdDeviation keys, the reverse of the
            // keys above. The script has to spell them the same way.
            m["MaxDrawdown/" + sd + "/" + kd] = withDate(dd, date, date != -1);
            for (uint8_t field = 0; field <= 5; ++field)
                m[QString("StdDeviation/%1/%2/%3").arg(field).arg(side).arg(kind)] = f.StdDeviation(field, side, kind);
        }
        for (uint8_t field = 1; field <= 5; ++field)
            m[QString("AverageOfField/%1/%2").arg(field).arg(side)] = f.AverageOfField(field, side);
    }
    for (uint8_t kind = 0; kind <= 2; ++kind) {
        int count = 0;
        const double sum = f.OutlierProfit(kind, count);
        m["OutlierProfit/" + QString::number(kind)] = QJsonArray{sum, count};
    }
    m["TimeInMarketPercent"] = s.GetTimeInMarketPercent();
    return m;
}

// The tolerance is relative to b but never under 1e-9: 5e-5 for a b of 50,000, 1e-9 for a b of
// 0.3. A NaN on either side never matches, as every comparison with it is false.
bool Near(double a, double b)
{
    return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
}

// Arrays match element by element and need equal lengths. A null matches only another null, so a
// missing date cannot pass for the number 0.
bool Same(const QJsonValue& a, const QJsonValue& b)
{
    if (a.isArray() && b.isArray()) {
        const QJsonArray x = a.toArray(), y = b.toArray();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!Same(x[i], y[i]))
                return false;
        return true;
    }
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    return Near(a.toDouble(), b.toDouble());
}

TEST(ReferenceBacktest, EngineAndIndependentScriptAgreeOnFiveThousandBars)
{
    const std::vector<TFakeBar> bars = WalkBars(5000, 20261215);
    const QString csv = QString(HV_TEST_OUTPUT_DIR) + "/reference_bars.csv";
    {
        // The file lives in a block of its own, so it is closed and its buffer written out before
        // Python opens it.
        QFile file(csv);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Seventeen significant digits bring a double back exactly from text. The event check
        // below compares with ==, so fewer digits would make it fail.
        for (const TFakeBar& b : bars)
            file.write(QString::asprintf("%.17g,%.17g,%.17g,%.17g,%.17g\n", b.date, b.open, b.high, b.low, b.close)
                           .toLatin1());
    }
    QProcess python;
    python.start("/usr/bin/python3", {// Debian's, with python3-numpy
                                      QString(HV_TEST_SOURCE_DIR) + "/backtest_reference.py", csv});
    // Also false when the interpreter cannot be started, so that ends the test here, as does a run
    // of more than two minutes.
    ASSERT_TRUE(python.waitForFinished(120000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonObject reference = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    // Output that does not parse as a JSON object gives an empty one, so the script may print
    // nothing else to its standard output.
    ASSERT_FALSE(reference.isEmpty());

    for (const char* name : {"long", "both"}) {
        SCOPED_TRACE(name);
        StrategyChart c;
        (std::string(name) == "long" ? LongOnly : BothSides)(c);
        c.Feed(bars);
        const TStrategy& s = *c.strategy;
        const QJsonObject r = reference[name].toObject();
        const QJsonArray events = r["events"].toArray();
        ASSERT_EQ(static_cast<qsizetype>(s.TradeEvents().size()), events.size());
        // Two empty lists would agree as well; this makes the comparison mean something.
        ASSERT_GT(events.size(), 100) << "the strategy trades";
        for (qsizetype i = 0; i < events.size(); ++i) {
            const QJsonArray e = events[i].toArray();
            const TTradeEvent& ours = s.TradeEvents()[static_cast<size_t>(i)];
            // Exact, not Near: both programs must reach the same double for every fill. The test
            // ends at the first difference, since later events depend on earlier ones.
            ASSERT_TRUE(ours.Date == e[0].toDouble() && int(ours.EventType) == e[1].toInt() &&
                        ours.Price == e[2].toDouble())
                << "event " << i << ": ours " << ours.Date << " " << int(ours.EventType) << " " << ours.Price;
        }
        const QJsonArray positions = r["positions"].toArray();
        ASSERT_EQ(s.GetPositionCount(), positions.size());
        for (qsizetype i = 0; i < positions.size(); ++i) {
            const QJsonArray p = positions[i].toArray();
            const TStrategyPosition& ours = s.Positions()[static_cast<size_t>(i)];
            // The script lists a position's values in this order; the field number in a failure
            // message is the index here.
            const double fields[] = {double(ours.Side), ours.EntryDate, ours.EntryPrice, ours.ExitDate,
                                     ours.ExitPrice,    ours.Profit,    ours.Runup,      ours.Drawdown};
            for (int k = 0; k < 8; ++k)
                ASSERT_TRUE(Near(fields[k], p[k].toDouble())) << "position " << i << " field " << k;
        }
        const QJsonObject figures = r["figures"].toObject();
        const std::map<QString, QJsonValue> ours = Figures(s);
        // The loop below walks our keys, so a figure only the script has shows up in this count
        // alone.
        EXPECT_EQ(static_cast<qsizetype>(ours.size()), figures.size());
        for (const auto& [key, value] : ours)
            EXPECT_TRUE(Same(value, figures[key]))
                << key.toStdString() << ": ours "
                << QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString() << ", script "
                << QJsonDocument(QJsonArray{figures[key]}).toJson(QJsonDocument::Compact).toStdString();
        std::cout << name << ": " << events.size() << " events, " << positions.size() << " positions, net profit "
                  << s.GetNetProfit(0) << " (script " << figures["NetProfit/0"].toDouble() << ")\n";
    }
}

} // namespace
