// History replies of the data server: 43 (one packed block in frames of at
// most 64 KiB), 45 (blocks of at most 2000 bars, a frame each), both ended by
// an empty frame. The history modes add empty or damaged blocks and values
// no feed can represent, or cut a reply and answer it changed after the
// reconnection.
#include "serverfeed/client/KvtProtocol.h"
#include "tools/dataserver/ServerReplies.h"
#include "tools/dataserver/SyntheticHistory.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace dsrv {

namespace {

std::vector<TPackedBar> Packed(const std::vector<TServerBar>& bars, size_t from, size_t to)
{
    std::vector<TPackedBar> out;
    out.reserve(to - from);
    for (size_t i = from; i < to; ++i) {
        const TServerBar& b = bars[i];
        out.push_back({b.DateTime, float(b.Open), float(b.High), float(b.Low), float(b.Close), float(b.Volume),
                       float(b.OpenInterest)});
    }
    return out;
}

// The hostile values of hmBadValues around a reply's bars (oldest first);
// to: the range's end, 0 for the count form.
void AddBadValues(std::vector<TServerBar>& bars, double to)
{
    if (bars.empty())
        return;
    TServerBar& newest = bars.back();
    newest.Close = std::nan("");
    newest.Volume = 3e38;
    TServerBar zero = bars.front();
    zero.DateTime = 0;
    bars.insert(bars.begin(), zero);
    if (to > 0) {
        TServerBar later = bars.back();
        later.DateTime = std::floor(to) + 30;
        later.Close = 1;
        later.Volume = 1;
        bars.push_back(later);
    }
}

// A series of hmRestart: a symbol at a periodicity.
std::string SeriesKey(const TSyntheticSymbol& s, uint16_t p)
{
    return s.Name + "/" + std::to_string(p);
}

// The bars of a request as the history mode has them: in hmRestart a cut
// reply's series lacks its newest bar, and once cut the series has its
// newest RestartChanged closes at RestartCents cents.
std::vector<TServerBar> SelectBars(const TServerData& data, const TSession& session, const TSyntheticHistory& history,
                                   const TSyntheticSymbol& s, uint16_t p, double from, double to, int32_t count)
{
    if (data.HistoryMode != hmRestart)
        return history.Select(s, p, from, to, count);
    if (!session.HistoryCut && !data.CutSeries.count(SeriesKey(s, p)))
        return history.Select(s, p, from, to, count);
    const std::vector<TServerBar> newest = history.Select(s, p, 0, 0, RestartChanged);
    if (newest.empty())
        return {};
    if (session.HistoryCut) {
        std::vector<TServerBar> bars =
            history.Select(s, p, from, to, count > 0 && count < INT32_MAX ? count + 1 : count);
        std::erase_if(bars, [&](const TServerBar& b) { return b.DateTime >= newest.back().DateTime; });
        if (count > 0 && bars.size() > size_t(count))
            bars.erase(bars.begin(), bars.end() - count);
        return bars;
    }
    std::vector<TServerBar> bars = history.Select(s, p, from, to, count);
    for (TServerBar& b : bars)
        if (b.DateTime >= newest.front().DateTime) {
            b.Close = std::floor(b.Close) + RestartCents / 100.0;
            b.High = std::max(b.High, b.Close);
            b.Low = std::min(b.Low, b.Close);
        }
    return bars;
}

void AnswerHistory(TSession& session, TServerData& data, int32_t command, const uint8_t* body, int32_t size)
{
    TSyntheticMarket& market = data.Market;
    double rangeEnd = 0;
    int32_t id;
    std::memcpy(&id, body, 4);
    std::vector<TServerBar> bars;
    uint16_t p = 0;
    if (size >= 39) {
        double from, to;
        int32_t sessions;
        std::memcpy(&p, body + 4, 2);
        std::memcpy(&from, body + 6, 8);
        std::memcpy(&to, body + 14, 8);
        std::memcpy(&sessions, body + 14, 4);
        const std::string symbol(reinterpret_cast<const char*>(body + 24), std::min<uint8_t>(body[23], 15));
        const TSyntheticSymbol* s = market.Find(symbol);
        // A series' first reply is cut, and so is every further one of the
        // connection it was cut on.
        if (s && data.HistoryMode == hmRestart && command == kvt::cmdGetHistoryPartially &&
            (data.CutSeries.insert(SeriesKey(*s, p)).second || session.HistoryCut))
            session.HistoryCut = true;
        const double now = NowDateTime();
        const TSyntheticHistory history(std::floor(now), now);
        // The count form; the synthetic markets have one session, so the
        // second session has no bars.
        if (s && from < 0) {
            if (sessions != 2)
                bars = SelectBars(data, session, history, *s, p, 0, 0, int32_t(std::min(-from, 2147483647.0)));
        } else if (s && std::isfinite(from) && std::isfinite(to)) {
            bars = SelectBars(data, session, history, *s, p, from, to, 0);
            rangeEnd = to;
        }
    }
    if (data.HistoryMode == hmBadValues)
        AddBadValues(bars, rangeEnd);
    const int16_t period = p == 65535 ? -1 : (p >= 1 && p < 1440) ? int16_t(p) : 1440;
    if ((data.HistoryMode == hmCountBomb || data.HistoryMode == hmRangeBomb) && !bars.empty()) {
        // One bar makes every column a constant; the count then says far more.
        std::vector<TServerBar> one{bars.back()};
        if (data.HistoryMode == hmRangeBomb)
            one[0].DateTime += 365;
        TBytes bomb = EncodePackedHistory(period, Packed(one, 0, 1));
        std::memcpy(bomb.data() + 2, &CountBombBars, 4);
        session.Send(id, bomb);
        if (command != kvt::cmdGetHistoryPartially)
            bars.clear();
    }
    if (command == kvt::cmdGetHistoryPartially && data.HistoryMode == hmRestart) {
        // Newest first; a cut reply ends after its first block, and so does
        // its connection.
        for (size_t end = bars.size(); end > 0;) {
            const size_t at = end - std::min(end, RestartBlockBars);
            session.Send(id, EncodePackedHistory(period, Packed(bars, at, end)));
            end = at;
            if (session.HistoryCut)
                break;
        }
        if (session.HistoryCut) {
            session.CloseAfterSent();
            return;
        }
    } else if (command == kvt::cmdGetHistoryPartially) {
        for (size_t at = 0; at < bars.size(); at += HistoryBlockBars) {
            if (data.HistoryMode == hmEmptyBlock)
                session.Send(id, EncodePackedHistory(period, {}));
            if (data.HistoryMode == hmDamagedBlock) {
                TBytes damaged = EncodePackedHistory(period, Packed(bars, at, at + 1));
                damaged.resize(damaged.size() - 3); // its last column cut short
                session.Send(id, damaged);
            }
            session.Send(id,
                         EncodePackedHistory(period, Packed(bars, at, std::min(bars.size(), at + HistoryBlockBars))));
        }
    } else if (!bars.empty()) {
        const TBytes block = EncodePackedHistory(period, Packed(bars, 0, bars.size()));
        for (size_t at = 0; at < block.size(); at += HistoryFrameBytes)
            session.Send(id, block.data() + at, std::min(HistoryFrameBytes, block.size() - at));
    }
    session.Send(id, nullptr, 0);
}

// 106: the changes of one series since a minute stamp (the symbol, then its
// records), or with periodicity 0 and no symbol the market definitions; one
// zlib stream in frames, then the empty frame.
void AnswerUpdateHistory(TSession& session, TServerData& data, const uint8_t* body, int32_t size)
{
    int32_t id;
    std::memcpy(&id, body, 4);
    TBytes plain;
    if (size >= 27) {
        uint32_t since;
        uint16_t p;
        std::memcpy(&since, body + 4, 4);
        std::memcpy(&p, body + 8, 2);
        const std::string symbol(reinterpret_cast<const char*>(body + 12), std::min<uint8_t>(body[11], 15));
        const double now = NowDateTime();
        if (p == 0 && symbol.empty()) {
            for (const TBytes& m : MarketRecords(data)) {
                PutU8(plain, 12);
                plain.insert(plain.end(), m.begin() + 1, m.begin() + 17); // its GUID
                plain.insert(plain.end(), m.begin(), m.end());
            }
        } else if (const TSyntheticSymbol* s = data.Market.Find(symbol)) {
            const TBytes record = SymbolRecordOf(*s);
            PutU8(plain, 1);
            plain.insert(plain.end(), record.begin() + 248, record.end());
            PutU8(plain, 3);
            PutChunked(plain, symbol);
            PutU16(plain, p);
            const bool ticks = p == 65535;
            const TSyntheticHistory history(std::floor(now), now);
            for (const TServerBar& b : SelectBars(data, session, history, *s, p, (since + 1) / 1440.0, 0, 0)) {
                PutU8(plain, 4);
                PutHistoryRecord(
                    plain,
                    {b.DateTime, b.Open, b.High, b.Low, b.Close, int64_t(b.Volume), int64_t(b.OpenInterest), ticks}, 2);
            }
            PutU8(plain, 5);
            PutI32(plain, int32_t(std::floor(now * 1440)));
        }
    }
    PutU8(plain, 10);
    const TBytes z = Deflate(plain);
    for (size_t at = 0; at < z.size(); at += HistoryFrameBytes)
        session.Send(id, z.data() + at, std::min(HistoryFrameBytes, z.size() - at));
    session.Send(id, nullptr, 0);
}

} // namespace

bool AnswerRequest(TSession& session, TServerData& data, int32_t command, const uint8_t* body, int32_t size)
{
    switch (command) {
    case kvt::cmdGetHistoryWire:
    case kvt::cmdGetHistoryPartially: AnswerHistory(session, data, command, body, size); return true;
    case kvt::cmdUpdateHistory: AnswerUpdateHistory(session, data, body, size); return true;
    default: return AnswerInfoRequest(session, data, command, body, size);
    }
}

} // namespace dsrv
