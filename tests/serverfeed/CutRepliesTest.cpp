// Answers cut by a dropped connection: the server sends half of an answer's
// data and closes; the client reconnects, writes the request again and the
// answer it then hands on is the whole new one, the same as a clean answer,
// never the cut part with the new answer behind it.
#include "ServerSession.h"

#include "serverfeed/client/KvtInfoRequests.h"
#include "serverfeed/client/KvtMarkets.h"

#include <functional>
#include <map>
#include <sstream>

namespace {

class CutReplies : public ServerSessionTest {
protected:
    // Every answer as text: by request id, or by command where the event
    // carries no id.
    std::map<int64_t, std::vector<std::string>> Answers; // Lock

    void Add(int64_t key, std::string text)
    {
        With([&] { Answers[key].push_back(std::move(text)); });
    }
    std::vector<std::string> Of(int64_t key)
    {
        return With([&] { return Answers[key]; });
    }
    static std::string Bytes(TStream& s)
    {
        std::string b(size_t(s.GetSize()), '\0');
        const int64_t at = s.GetPosition();
        s.SetPosition(0);
        s.Read(b.data(), int64_t(b.size()));
        s.SetPosition(at);
        return b;
    }

    void SetUp() override
    {
        ServerSessionTest::SetUp();
        Client.AutoReconnect = true;
        Client.OnHistoryCompleted = [this](TKvtClient*, int32_t id, THistory& h) {
            std::ostringstream out;
            out.precision(17);
            for (const THistoryBar& b : h.Bars())
                out << b.DateTime << ' ' << b.Open << ' ' << b.High << ' ' << b.Low << ' ' << b.Close << ' ' << b.Volume
                    << ';';
            Add(id, std::to_string(h.Count()) + " bars: " + out.str());
        };
        Client.OnHistoryUpdateCompleted = [this](TKvtClient*, int32_t id, TStream& s) { Add(id, Bytes(s)); };
        Client.OnLookupCompleted = [this](TKvtClient*, int32_t id, TKvtSymbols& s) {
            std::string text;
            for (int i = 0; i < s.Count(); ++i)
                text += s.Items(i).Ident.Get() + ";";
            Add(id, text);
        };
        Client.OnOptionChain = [this](TKvtClient*, const std::string&, TChainResult& rows) {
            std::string text;
            for (const TChainRow& r : rows)
                text += r.Symbol.Ident.Get() + ";";
            Add(kvt::cmdGetOptionChain, text);
        };
        Client.OnSubscribedMarkets = [this](TKvtClient*, int32_t id, const std::vector<std::string>& lines) {
            std::string text;
            for (const std::string& l : lines)
                text += l + ";";
            Add(id, text);
        };
        Client.OnReceiveObjects = [this](TKvtClient*, int32_t id, TStream& s) { Add(id, Bytes(s)); };
        Connect();
    }
};

// Each kind of answer that comes in several frames, or that a kept request
// gathers: cut once, then answered again after the reconnection. What the
// client hands on is what a clean answer brings.
TEST_F(CutReplies, ACutAnswerIsAnsweredWholeAgainAfterTheReconnection)
{
    struct TCase {
        const char* Name;
        int32_t Wire;    // the command on the wire
        bool ById;       // the event names the request
        bool EveryFrame; // a kept request: each frame is handed on, the cut one too
        std::function<int32_t()> Ask;
    };
    const TCase cases[] = {
        {"whole history", kvt::cmdGetHistoryWire, true, false,
         [&] {
             const THistoryRequestParams p = MakeHistoryCountParams("ALPH", 1, 3000, 0);
             return Client.SendRequest(kvt::cmdGetHistory, &p);
         }},
        {"update history (the cache's replication stream)", kvt::cmdUpdateHistory, true, false,
         [&] {
             const TUpdateHistoryParams p = MakeUpdateHistoryParams("ALPH", 1, NowMinuteStamp() - 3 * 1440);
             return Client.SendRequest(kvt::cmdUpdateHistory, &p);
         }},
        {"lookup", kvt::cmdLookupSymbol, true, false,
         [&] {
             const TLookupParams p = MakeLookupParams("A", "", 1, 0);
             return Client.SendRequest(kvt::cmdLookupSymbol, &p);
         }},
        {"option chain", kvt::cmdGetOptionChain, false, false, [&] { return Client.GetOptionChain("ALPH"); }},
        {"subscribed markets", kvt::cmdGetSubscribedMarkets, true, false,
         [&] { return Client.SendRequest(kvt::cmdGetSubscribedMarkets, nullptr); }},
        {"objects", kvt::cmdGetObjects, true, true, [&] { return Client.GetObjects(kvt::ObjectKindNewsgroups); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const int accepted = Server.Accepted();
        Server.CutNextReply(c.Wire);
        const int32_t cut = c.Ask();
        ASSERT_TRUE(Eventually([&] { return Server.Accepted() > accepted && Client.LoggedIn(); }));
        const int32_t clean = c.Ask();
        // The cut request's answer (a kept one also handed on the cut part
        // first) and the clean request's; where the event has no id, both
        // under the command, in either order.
        const int64_t cutKey = c.ById ? cut : c.Wire, cleanKey = c.ById ? clean : c.Wire;
        const size_t cutCount = c.EveryFrame ? 2 : 1;
        if (!Eventually(
                [&] {
                    return c.ById ? Of(cutKey).size() >= cutCount && Of(cleanKey).size() >= 1 : Of(cutKey).size() >= 2;
                },
                5000)) {
            ADD_FAILURE() << "not answered; answers so far: " << Of(cutKey).size() << " and " << Of(cleanKey).size();
            continue;
        }
        const std::vector<std::string> cutAnswers = Of(cutKey), cleanAnswers = Of(cleanKey);
        ASSERT_FALSE(cleanAnswers.back().empty());
        const std::string& handedOn = c.ById ? cutAnswers.back() : cutAnswers[0];
        const std::string& whole = c.ById ? cleanAnswers.back() : cutAnswers[1];
        EXPECT_EQ(cutAnswers.size(), c.ById ? cutCount : 2u);
        EXPECT_TRUE(handedOn == whole) << "handed on " << handedOn.size() << " bytes where a clean answer brings "
                                       << whole.size();
    }
    EXPECT_EQ(With([&] { return FrameErrors; }), std::vector<std::string>{});
}

} // namespace
