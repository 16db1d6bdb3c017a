// dataserver: the data server on loopback for the online feed and its tests.
#include "tools/dataserver/DataServer.h"
#include "tools/dataserver/SyntheticNews.h"

#include "serverfeed/client/KvtProtocol.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>

namespace {

// Set by OnSignal and tested once a turn by main's loop. A signal handler may portably do little
// more than store into a volatile sig_atomic_t, so the shutdown itself happens in main after the
// loop.
volatile std::sig_atomic_t GStop = 0;

void OnSignal(int)
{
    GStop = 1;
}

// A request to end the trades (SIGUSR1): see TDataServer::Quiet.
volatile std::sig_atomic_t GQuiet = 0;

// Nothing clears the flag again, so after the first SIGUSR1 the loop in main finds it set on each
// later turn. The quieted test there keeps that from repeating the work.
void OnQuiet(int)
{
    GQuiet = 1;
}

// Goes to the standard output for --help and to the error output for a missing value or an unknown
// option. The defaults named in the text are the initial values of main's variables (port 6790,
// 250 ms, 10000 ms, 2000 ms), so a change to one needs a change to the other.
const char* const Usage = "usage: dataserver [options]\n"
                          "  --port N              port to listen on (default 6790; 0 = any free "
                          "port)\n"
                          "  --bind ADDRESS        address to listen on (default 127.0.0.1)\n"
                          "  --seed N              seed of the synthetic prices (default 1)\n"
                          "  --tick-ms N           ticks of every subscribed symbol each N ms "
                          "(default 250; 0 = none)\n"
                          "  --news-ms N           a news item of the synthetic wire each N ms "
                          "(default 0 = none)\n"
                          "  --empty-news-bodies   answer every news body empty\n"
                          "  --keepalive-ms N      keep-alive frames each N ms (default 10000; 0 = "
                          "none)\n"
                          "  --user LOGIN:PASSWORD an account (repeatable); without any, every login "
                          "with a password is accepted\n"
                          "test modes:\n"
                          "  --refuse-login R      answer every login with result R (1..4)\n"
                          "  --redirect HOST       tell the first client to move to HOST\n"
                          "  --redirect-always HOST  tell every client to move to HOST (itself: a "
                          "redirect loop)\n"
                          "  --stall               read requests but answer nothing\n"
                          "  --address-mode M      bomb | truncated | string-beyond: a hostile "
                          "address reply\n"
                          "  --history-mode M      empty-block | damaged-block | bad-values | "
                          "count-bomb | range-bomb: hostile history replies; restart: the first\n"
                          "                        reply of each series stops after its first block and "
                          "the connection drops,\n"
                          "                        and the answers after it hold a bar more and changed "
                          "closes\n"
                          "  --symbol-info M       normal | hostile: symbol information answered in "
                          "turn cut short (400,\n"
                          "                        414 and 3 bytes), as noise and with blocks of noise\n"
                          "  --force-disconnect-after MS   send the forced disconnection MS ms after "
                          "start\n"
                          "  --force-disconnect-after-login MS   send it once, MS ms after the first "
                          "login\n"
                          "  --drop-after MS       drop every connection MS ms after start\n"
                          "  --drop-on-info MS     leave symbol information unanswered until the "
                          "connection is dropped, MS ms after the first is asked (once)\n"
                          "  --malformed K         oversized | negative | truncated-tick | "
                          "short-book, sent with --after\n"
                          "  --after MS            when --malformed is sent (default 2000)\n"
                          "  --malformed-each-login K  the malformed frame K right after every login\n"
                          "  --depth-position P    every book subscription also gets an ask level "
                          "at position P, at once and with every round of ticks\n"
                          "  --news-flood N        N news items of new GUIDs every 50 ms to the "
                          "subscribed connections\n"
                          "  --news-dates M        normal | bad: pushed items dated in turn NaN, "
                          "+inf, past 9999, -inf, now\n"
                          "  --news-headline-bytes N  flood items with headlines of N bytes\n"
                          "  --news-body-bytes N   every news body asked for is one line of N bytes\n"
                          "  --snapshot-dates M    normal | bad: tick snapshots dated in turn NaN, "
                          "+inf, 0, past 9999, now, every other last 1.7e308\n"
                          "  --tick-stream N       N more trade ticks to every tick listener each 50 "
                          "ms, made as the connection takes them\n"
                          "  --tick-stream-late N  every N-th streamed trade dated a second before the "
                          "others\n"
                          "  --book-storm N        each symbol's first book subscription gets N book "
                          "levels at once, then a reset and its whole book\n"
                          "  --deep-book N         each book subscription gets levels at positions "
                          "10-59 a side with its book,\n"
                          "                        and five seconds later N more a side from 60 on\n"
                          "  --deep-books K        only each symbol's first K book subscriptions "
                          "get the deep book\n"
                          "  --book-flood N        N full books (ten levels a side) a second to every "
                          "book listener, made as the connection takes them\n"
                          "  --leaders-flood N     N updates to every leaders subscription each 50 ms\n"
                          "  --chain-rows N        option chains of N rows\n"
                          "  --cut-reply C         the first reply to command C stops halfway and the "
                          "connection closes\n"
                          "  --stats FILE          connections accepted, logins, keep-alives and "
                          "symbol information requests\n"
                          "                        received and full books streamed, written to FILE "
                          "each second\n"
                          "                        and at SIGUSR1, which ends every trade (then with "
                          "a line \"quiet\")\n"
                          "  --timing FILE         when each connection was accepted (ms since the "
                          "start) and the longest\n"
                          "                        answer to a keep-alive (ms), written to FILE each "
                          "second\n";

// Reads the whole text as a decimal number or ends the program with status 2: "250" gives 250,
// while "250ms" is refused because parsing stops at the m. A sign is accepted, so "-1" comes back
// as -1 and any range check is left to the caller.
long Number(const char* text, const char* option)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // The test of *text is needed for an empty argument: strtol then leaves end at the terminating
    // null, and *end alone would let it pass as 0.
    if (!*text || *end) {
        std::fprintf(stderr, "dataserver: %s needs a number, not \"%s\"\n", option, text);
        std::exit(2);
    }
    return v;
}

// The value named by text in the table; an unknown name ends the program.
template <class T>
T Choice(const std::string& text, std::initializer_list<std::pair<const char*, T>> table, const char* what)
{
    // The words are compared by content and case, and the first match wins.
    for (const auto& [name, value] : table)
        if (text == name)
            return value;
    std::fprintf(stderr, "dataserver: unknown %s %s\n", what, text.c_str());
    // exit does not return, so no value is needed after it, and it does not destroy main's local
    // objects. That fits the calls in main, which all come before the server is started.
    std::exit(2);
}

// Replaces file with text through a temporary file, so a reader never sees
// it half written.
void WriteAtomically(const std::string& file, const std::string& text)
{
    // The temporary file lies in the same folder as the target, so the rename stays within one
    // file system and can replace the old file in one step. If it cannot be opened, nothing is
    // written and the previous file stays as it was.
    const std::string temp = file + ".tmp";
    if (FILE* f = std::fopen(temp.c_str(), "w")) {
        std::fputs(text.c_str(), f);
        // Closing comes before the rename because the text may still sit in the stream's buffer;
        // renamed first, the file could be seen empty or cut short.
        std::fclose(f);
        std::rename(temp.c_str(), file.c_str());
    }
}

// Serves both --malformed and --malformed-each-login, so the two accept the same words. An unknown
// word ends the program through Choice.
dsrv::TMalformed MalformedKind(const std::string& text)
{
    // The enum type is named explicitly because the compiler cannot deduce T from nested braces.
    return Choice<dsrv::TMalformed>(text,
                                    {{"oversized", dsrv::mfOversized},
                                     {"negative", dsrv::mfNegative},
                                     {"truncated-tick", dsrv::mfTruncatedTick},
                                     {"short-book", dsrv::mfShortFullBook}},
                                    "malformed kind");
}

} // namespace

// Parses the command line, builds the server, applies the modes, starts it, and then drives the
// timed events from a loop of 50 ms turns until SIGINT or SIGTERM. The order matters: the server
// needs the seed, which may stand anywhere among the options, and the modes are set before Start
// so that the first client already meets them. The exit status is 0 after --help or a stop by
// signal, 1 when Start throws and 2 for a bad command line.
int main(int argc, char** argv)
{
    // Periodic events are off at 0, and events that happen at a set time are off at -1. The
    // exception is after, which has a real default but has no effect unless malformed names a
    // kind.
    long port = 6790, seed = 1, tickMs = 250, newsMs = 0, newsFlood = 0, keepAliveMs = 10000, forceAfter = -1,
         forceAfterLogin = -1, dropAfter = -1, after = 2000, tickStream = 0, leadersFlood = 0, dropOnInfo = -1,
         bookFlood = 0;
    int deepBook = 0, deepBooks = -1;
    std::string bind = "127.0.0.1", malformed, eachLogin, stats, timing;
    dsrv::TDataServer* server = nullptr;
    struct TPending {
        std::string Option, Value;
    };
    // Options that become a setter call on the server wait here as text, because the server does
    // not exist until all arguments are read. They are applied in the order given, so a repeated
    // option calls its setter again with the later value, and each --user adds another account.
    std::vector<TPending> modes;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Returns the next argument and moves i onto it, so the loop's own ++i lands on the
        // following option; call it once per option. With "--port 7000 --stall", i goes from 1 to
        // 2 here and then to 3. The next word is taken whatever it looks like: "--port --stall"
        // hands "--stall" to Number, which refuses it.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "dataserver: %s needs a value\n%s", a.c_str(), Usage);
                std::exit(2);
            }
            return argv[++i];
        };
        // Takes effect when it is reached: options after it are not looked at, but a bad value
        // before it has already ended the program.
        if (a == "--help" || a == "-h") {
            std::fputs(Usage, stdout);
            return 0;
        } else if (a == "--port") {
            port = Number(value(), "--port");
        } else if (a == "--bind") {
            bind = value();
        } else if (a == "--seed") {
            seed = Number(value(), "--seed");
        } else if (a == "--tick-ms") {
            tickMs = Number(value(), "--tick-ms");
        } else if (a == "--news-ms") {
            newsMs = Number(value(), "--news-ms");
        } else if (a == "--news-flood") {
            newsFlood = Number(value(), "--news-flood");
        } else if (a == "--tick-stream") {
            tickStream = Number(value(), "--tick-stream");
        } else if (a == "--leaders-flood") {
            leadersFlood = Number(value(), "--leaders-flood");
        } else if (a == "--book-flood") {
            bookFlood = Number(value(), "--book-flood");
        } else if (a == "--depth-position" || a == "--news-dates" || a == "--book-storm" || a == "--chain-rows" ||
                   a == "--cut-reply" || a == "--tick-stream-late") {
            // Numbers among these values stay text for now and are checked by Number when the mode
            // is applied.
            modes.push_back({a, value()});
        } else if (a == "--deep-book") {
            deepBook = int(Number(value(), a.c_str()));
        } else if (a == "--deep-books") {
            deepBooks = int(Number(value(), a.c_str()));
        } else if (a == "--news-headline-bytes" || a == "--news-body-bytes" || a == "--snapshot-dates") {
            modes.push_back({a, value()});
        } else if (a == "--empty-news-bodies") {
            // A switch without a value: value() must not be called here, or it would swallow the
            // next option.
            modes.push_back({a, ""});
        } else if (a == "--keepalive-ms") {
            keepAliveMs = Number(value(), "--keepalive-ms");
        } else if (a == "--force-disconnect-after-login") {
            forceAfterLogin = Number(value(), a.c_str());
        } else if (a == "--force-disconnect-after") {
            forceAfter = Number(value(), a.c_str());
        } else if (a == "--drop-after") {
            dropAfter = Number(value(), a.c_str());
        } else if (a == "--drop-on-info") {
            dropOnInfo = Number(value(), a.c_str());
        } else if (a == "--after") {
            after = Number(value(), a.c_str());
        } else if (a == "--malformed") {
            malformed = value();
        } else if (a == "--malformed-each-login") {
            eachLogin = value();
        } else if (a == "--stats") {
            stats = value();
        } else if (a == "--timing") {
            timing = value();
        } else if (a == "--user" || a == "--refuse-login" || a == "--redirect" || a == "--redirect-always" ||
                   a == "--address-mode" || a == "--history-mode" || a == "--symbol-info") {
            modes.push_back({a, value()});
        } else if (a == "--stall") {
            modes.push_back({a, ""});
        } else {
            std::fprintf(stderr, "dataserver: unknown option %s\n%s", a.c_str(), Usage);
            return 2;
        }
    }
    // Checked while the port is still a long, because the conversion to uint16_t for Start would
    // wrap: 70000 would become 4464. 0 passes, as it asks for any free port.
    if (port < 0 || port > 65535) {
        std::fprintf(stderr, "dataserver: port out of range\n");
        return 2;
    }
    // The cast is required, since braces do not allow an implicit conversion from a signed long to
    // an unsigned type.
    dsrv::TDataServer s{static_cast<uint64_t>(seed)};
    server = &s;
    for (const auto& m : modes) {
        if (m.Option == "--user") {
            // Splits at the first colon, so a password may contain colons but a login may not:
            // "demo:a:b" gives the login demo and the password a:b.
            const size_t colon = m.Value.find(':');
            if (colon == std::string::npos) {
                std::fprintf(stderr, "dataserver: --user needs LOGIN:PASSWORD\n");
                return 2;
            }
            s.AddUser(m.Value.substr(0, colon), m.Value.substr(colon + 1));
        } else if (m.Option == "--refuse-login") {
            s.SetLoginResult(uint8_t(Number(m.Value.c_str(), "--refuse-login")));
        } else if (m.Option == "--redirect") {
            s.RedirectOnce(m.Value);
        } else if (m.Option == "--redirect-always") {
            s.RedirectAlways(m.Value);
        } else if (m.Option == "--empty-news-bodies") {
            s.SetEmptyNewsBodies(true);
        } else if (m.Option == "--cut-reply") {
            s.CutNextReply(int32_t(Number(m.Value.c_str(), "--cut-reply")));
        } else if (m.Option == "--chain-rows") {
            s.SetChainRows(int(Number(m.Value.c_str(), "--chain-rows")));
        } else if (m.Option == "--tick-stream-late") {
            s.SetStreamLateEvery(int(Number(m.Value.c_str(), "--tick-stream-late")));
        } else if (m.Option == "--book-storm") {
            s.SetBookStorm(Number(m.Value.c_str(), "--book-storm"));
        } else if (m.Option == "--depth-position") {
            s.SetDeepBookPosition(int32_t(Number(m.Value.c_str(), "--depth-position")));
        } else if (m.Option == "--news-dates") {
            s.SetNewsDateMode(
                Choice<dsrv::TNewsDateMode>(m.Value, {{"normal", dsrv::ndNormal}, {"bad", dsrv::ndBad}}, "news dates"));
        } else if (m.Option == "--news-headline-bytes") {
            s.SetFloodHeadlineBytes(int(Number(m.Value.c_str(), "--news-headline-bytes")));
        } else if (m.Option == "--news-body-bytes") {
            s.SetLongNewsBodies(int(Number(m.Value.c_str(), "--news-body-bytes")));
        } else if (m.Option == "--snapshot-dates") {
            s.SetSnapshotDateMode(Choice<dsrv::TSnapshotDateMode>(
                m.Value, {{"normal", dsrv::sdNormal}, {"bad", dsrv::sdBad}}, "snapshot dates"));
        } else if (m.Option == "--stall") {
            s.SetStall(true);
        } else if (m.Option == "--address-mode") {
            s.SetAddressMode(Choice<dsrv::TAddressMode>(
                m.Value,
                {{"bomb", dsrv::amBomb}, {"truncated", dsrv::amTruncated}, {"string-beyond", dsrv::amStringBeyond}},
                "address mode"));
        } else if (m.Option == "--symbol-info") {
            s.SetSymbolInfoMode(Choice<dsrv::TSymbolInfoMode>(
                m.Value, {{"normal", dsrv::siNormal}, {"hostile", dsrv::siHostile}}, "symbol information mode"));
        } else if (m.Option == "--history-mode") {
            s.SetHistoryMode(Choice<dsrv::THistoryMode>(m.Value,
                                                        {{"empty-block", dsrv::hmEmptyBlock},
                                                         {"damaged-block", dsrv::hmDamagedBlock},
                                                         {"bad-values", dsrv::hmBadValues},
                                                         {"count-bomb", dsrv::hmCountBomb},
                                                         {"range-bomb", dsrv::hmRangeBomb},
                                                         {"restart", dsrv::hmRestart}},
                                                        "history mode"));
        }
    }
    // --deep-books is passed on only together with --deep-book; given alone it changes nothing.
    // Without it the count handed over is -1.
    if (deepBook > 0)
        s.SetDeepBook(deepBook, deepBooks);
    // The word is converted here, before Start, so a misspelt kind ends the program at once and
    // not when the frame falls due. The fallback kind is never sent, because the loop first tests
    // that malformed is not empty.
    const dsrv::TMalformed kind = malformed.empty() ? dsrv::mfOversized : MalformedKind(malformed);
    if (!eachLogin.empty())
        s.SendMalformedOnLogin(MalformedKind(eachLogin));
    try {
        s.Start(uint16_t(port), bind);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dataserver: %s\n", e.what());
        return 1;
    }
    s.SetTickInterval(int(tickMs));
    s.SetKeepAliveInterval(int(keepAliveMs));
    // --drop-on-info: when the first symbol information was asked (ms since
    // the start), -1 before.
    std::atomic<long> elapsed{0}, infoAskedAt{-1};
    // The handler refers to elapsed and infoAskedAt, locals declared after s and so destroyed
    // before it; it must not run once main returns. Both are atomic so that the handler may run on
    // another thread than the loop.
    if (dropOnInfo >= 0)
        s.SetHandler(kvt::cmdGetSymbolInfo, [&](dsrv::TSession&, int32_t, const uint8_t*, int32_t) {
            long none = -1;
            // Stores the time only while infoAskedAt is still -1, so the first request counts. A
            // second one finds, say, 350 there, and the exchange fails and changes nothing but
            // none.
            infoAskedAt.compare_exchange_strong(none, elapsed.load());
        });
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // By default SIGUSR1 ends a process, so the handlers are installed before the listening line
    // is printed: whoever waits for that line can then send the signal without killing the server.
    std::signal(SIGUSR1, OnQuiet);
    // Prints the port the server reports, not the one asked for, so that with --port 0 the reader
    // learns which port was chosen.
    std::printf("dataserver listening on %s:%u (seed %ld, %zu symbols)\n", bind.c_str(), unsigned(s.Port()), seed,
                s.SymbolNames().size());
    // Standard output to a pipe or a file is buffered in blocks; without the flush, a script
    // waiting for the line would not see it while the server runs.
    std::fflush(stdout);
    long firstLoginAt = -1;
    bool quiet = false;
    // Time here is the number of turns times 50 ms, not a clock reading. The work of a turn and
    // late wake-ups are not counted, so real time runs somewhat ahead of elapsed.
    while (!GStop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The turn covers the span after before, up to and including elapsed. The tests below
        // compare the two ends to find what falls within it.
        const long before = elapsed;
        elapsed += 50;
        // True in just the one turn whose span contains at, which makes each event happen once.
        // For 120 it is true when before is 100 and elapsed 150, and false in the next turn, as
        // 150 is past 120. An at of -1 is never due.
        auto due = [&](long at) { return at >= 0 && before < at && elapsed >= at; };
        // The quotient changes when a multiple of newsMs is crossed: with 120, the turn from 100
        // to 150 takes it from 0 to 1. At most one item is pushed a turn, and the new quotient
        // serves as the story's number, so the first is not 0.
        if (newsMs > 0 && elapsed / newsMs != before / newsMs) {
            std::string header, body;
            dsrv::TSyntheticNews::Story(int(elapsed / newsMs), header, body);
            server->PushNews(int(elapsed / newsMs) % 3, header, body);
        }
        if (newsFlood > 0)
            server->FloodNews(int(newsFlood));
        // True for a single turn after SIGUSR1. The block below sets quiet and zeroes both
        // streams, and nothing raises them again, so the test fails from then on; !quiet lets it
        // pass that once even when no stream was running.
        const bool quieted = GQuiet && (tickStream > 0 || bookFlood > 0 || !quiet);
        if (quieted) {
            quiet = true;
            // Zeroed ahead of the stream calls below, so not even this turn adds trades or books.
            // The news and leaders floods are left running.
            tickStream = bookFlood = 0;
            server->Quiet();
        }
        if (tickStream > 0)
            server->Stream(server->SymbolNames(), int(tickStream));
        if (leadersFlood > 0)
            server->FloodAllLeaders(int(leadersFlood));
        // A twentieth of a second's books each turn of 50 ms.
        if (bookFlood > 0)
            server->StreamBooks(int(bookFlood / 20));
        if (due(forceAfter))
            server->ForceDisconnect();
        // Timed from the first login, however long the client took to start.
        if (forceAfterLogin >= 0 && firstLoginAt < 0 && server->Logins() > 0)
            firstLoginAt = elapsed;
        // Must follow the assignment of firstLoginAt. With a delay of 0, a login noticed at 300 is
        // due in that same turn, from 250 to 300; tested first, it would be missed, because the
        // next turn already starts at 300. With 120 it is due at 420, in the turn from 400 to 450.
        if (firstLoginAt >= 0 && due(firstLoginAt + forceAfterLogin))
            server->ForceDisconnect();
        if (due(dropAfter))
            server->DropConnections();
        // Compares with >= instead of using due, because the handler may record the time at which
        // this turn began, which due would reject for a delay of 0. Asked at 350 with a delay of
        // 200, the drop comes at 550. The test of infoAskedAt keeps its initial -1 from counting
        // as a time.
        if (dropOnInfo >= 0 && infoAskedAt >= 0 && elapsed >= infoAskedAt + dropOnInfo) {
            // Answered as usual from the next connection on.
            server->SetHandler(kvt::cmdGetSymbolInfo, {});
            // Comes after the handler is removed, so that a client reconnecting at once is not
            // left unanswered again.
            server->DropConnections();
            // Since the test above stays true as time goes on, this is what limits the drop to
            // one.
            dropOnInfo = -1;
        }
        if (!malformed.empty() && due(after))
            server->SendMalformed(kind);
        // The remainder reaches 0 each twentieth turn because 50 divides 1000; a turn of 30 ms
        // would hit it only every 3000 ms. The turn that goes quiet writes as well, so a reader
        // need not wait for the next full second.
        if (!stats.empty() && (elapsed % 1000 == 0 || quieted)) {
            std::string text = "connections " + std::to_string(server->Accepted()) + "\nlogins " +
                                     std::to_string(server->Logins()) + "\nkeepalives " +
                                     std::to_string(server->KeepAlivesReceived()) + "\nbooks " +
                                     std::to_string(server->BooksStreamed()) + "\nsymbol-infos " +
                                     std::to_string(server->CountReceived(kvt::cmdGetSymbolInfo)) + "\n";
            // Tests quiet and not quieted, so the line stays in each later write and not just in
            // the first.
            if (quiet)
                text += "quiet\n";
            const std::string temp = stats + ".tmp";
            if (FILE* f = std::fopen(temp.c_str(), "w")) {
                std::fputs(text.c_str(), f);
                std::fclose(f);
                std::rename(temp.c_str(), stats.c_str());
            }
        }
        // Follows the full seconds only; going quiet does not trigger an extra write here.
        if (!timing.empty() && elapsed % 1000 == 0) {
            std::string text = "accepted-at-ms";
            // All times go on one line, separated by spaces; before the first connection the line
            // is just its label.
            for (const int64_t at : server->AcceptedAtMs())
                text += " " + std::to_string(at);
            text += "\nkeepalive-answer-ms " + std::to_string(server->KeepAliveAnswerMs()) + "\n";
            WriteAtomically(timing, text);
        }
    }
    // Called while the locals the handler refers to still exist. The stats and timing files are
    // not written again here, so they keep the figures of their last write.
    s.Stop();
    return 0;
}
