// dataserver: the data server on loopback for the online feed and its tests.
#include "tools/dataserver/DataServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

volatile std::sig_atomic_t GStop = 0;

void OnSignal(int)
{
    GStop = 1;
}

const char* const Usage = "usage: dataserver [options]\n"
                          "  --port N              port to listen on (default 6790; 0 = any free "
                          "port)\n"
                          "  --bind ADDRESS        address to listen on (default 127.0.0.1)\n"
                          "  --seed N              seed of the synthetic prices (default 1)\n"
                          "  --tick-ms N           ticks of every subscribed symbol each N ms "
                          "(default 250; 0 = none)\n"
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
                          "  --history-mode M      empty-block | damaged-block | bad-values: "
                          "hostile history replies\n"
                          "  --force-disconnect-after MS   send the forced disconnection MS ms after "
                          "start\n"
                          "  --drop-after MS       drop every connection MS ms after start\n"
                          "  --malformed K         oversized | negative | truncated-tick | "
                          "short-book, sent with --after\n"
                          "  --after MS            when --malformed is sent (default 2000)\n";

long Number(const char* text, const char* option)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end) {
        std::fprintf(stderr, "dataserver: %s needs a number, not \"%s\"\n", option, text);
        std::exit(2);
    }
    return v;
}

} // namespace

int main(int argc, char** argv)
{
    long port = 6790, seed = 1, tickMs = 250, keepAliveMs = 10000, forceAfter = -1, dropAfter = -1, after = 2000;
    std::string bind = "127.0.0.1", malformed;
    dsrv::TDataServer* server = nullptr;
    struct TPending {
        std::string Option, Value;
    };
    std::vector<TPending> modes;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "dataserver: %s needs a value\n%s", a.c_str(), Usage);
                std::exit(2);
            }
            return argv[++i];
        };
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
        } else if (a == "--keepalive-ms") {
            keepAliveMs = Number(value(), "--keepalive-ms");
        } else if (a == "--force-disconnect-after") {
            forceAfter = Number(value(), a.c_str());
        } else if (a == "--drop-after") {
            dropAfter = Number(value(), a.c_str());
        } else if (a == "--after") {
            after = Number(value(), a.c_str());
        } else if (a == "--malformed") {
            malformed = value();
        } else if (a == "--user" || a == "--refuse-login" || a == "--redirect" || a == "--redirect-always" ||
                   a == "--address-mode" || a == "--history-mode") {
            modes.push_back({a, value()});
        } else if (a == "--stall") {
            modes.push_back({a, ""});
        } else {
            std::fprintf(stderr, "dataserver: unknown option %s\n%s", a.c_str(), Usage);
            return 2;
        }
    }
    if (port < 0 || port > 65535) {
        std::fprintf(stderr, "dataserver: port out of range\n");
        return 2;
    }
    dsrv::TDataServer s{static_cast<uint64_t>(seed)};
    server = &s;
    for (const auto& m : modes) {
        if (m.Option == "--user") {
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
        } else if (m.Option == "--stall") {
            s.SetStall(true);
        } else if (m.Option == "--address-mode") {
            if (m.Value == "bomb")
                s.SetAddressMode(dsrv::amBomb);
            else if (m.Value == "truncated")
                s.SetAddressMode(dsrv::amTruncated);
            else if (m.Value == "string-beyond")
                s.SetAddressMode(dsrv::amStringBeyond);
            else {
                std::fprintf(stderr, "dataserver: unknown address mode %s\n", m.Value.c_str());
                return 2;
            }
        } else if (m.Option == "--history-mode") {
            if (m.Value == "empty-block")
                s.SetHistoryMode(dsrv::hmEmptyBlock);
            else if (m.Value == "damaged-block")
                s.SetHistoryMode(dsrv::hmDamagedBlock);
            else if (m.Value == "bad-values")
                s.SetHistoryMode(dsrv::hmBadValues);
            else {
                std::fprintf(stderr, "dataserver: unknown history mode %s\n", m.Value.c_str());
                return 2;
            }
        }
    }
    dsrv::TMalformed kind = dsrv::mfOversized;
    if (!malformed.empty()) {
        if (malformed == "oversized")
            kind = dsrv::mfOversized;
        else if (malformed == "negative")
            kind = dsrv::mfNegative;
        else if (malformed == "truncated-tick")
            kind = dsrv::mfTruncatedTick;
        else if (malformed == "short-book")
            kind = dsrv::mfShortFullBook;
        else {
            std::fprintf(stderr, "dataserver: unknown malformed kind %s\n", malformed.c_str());
            return 2;
        }
    }
    try {
        s.Start(uint16_t(port), bind);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dataserver: %s\n", e.what());
        return 1;
    }
    s.SetTickInterval(int(tickMs));
    s.SetKeepAliveInterval(int(keepAliveMs));
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::printf("dataserver listening on %s:%u (seed %ld, %zu symbols)\n", bind.c_str(), unsigned(s.Port()), seed,
                s.SymbolNames().size());
    std::fflush(stdout);
    long elapsed = 0;
    while (!GStop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const long before = elapsed;
        elapsed += 50;
        auto due = [&](long at) { return at >= 0 && before < at && elapsed >= at; };
        if (due(forceAfter))
            server->ForceDisconnect();
        if (due(dropAfter))
            server->DropConnections();
        if (!malformed.empty() && due(after))
            server->SendMalformed(kind);
    }
    s.Stop();
    return 0;
}
