/* An outside program written against corvapi.h and libcorvapi.so only.
 *
 * Part one talks to a peer of its own, to check the frames the library
 * writes byte for byte and how it delivers the frames it reads. Part two
 * talks to the API server of a running host (port in argv[1]) whose feed it
 * drives through its standard streams: it writes "FEED <command>" and waits
 * for "OK". It prints PASS and exits with 0 when every check held. */
#define _DEFAULT_SOURCE
#include "corvapi.h"

#include <arpa/inet.h>
#include <math.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

static int failures;
#define CHECK(cond)                                                         \
    do {                                                                    \
        if (!(cond)) {                                                      \
            fprintf(stderr, "FAIL %s:%d: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                     \
        }                                                                   \
    } while (0)

/* ---- what the callbacks saw, in order */

enum { MaxEvents = 256, MaxPayload = 4096 };
typedef struct {
    char Kind; /* T I D W M Q Y history, R quote, S symbol info, N snapshot, L lookup, V level 2, U status, X closed */
    int32_t RequestId;
    int32_t Count;
    unsigned char Payload[MaxPayload];
} TEvent;

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static TEvent events[MaxEvents];
static int eventCount;

static void Add(char kind, int32_t requestId, int32_t count, const void* data, size_t size)
{
    pthread_mutex_lock(&lock);
    if (eventCount < MaxEvents) {
        TEvent* e = &events[eventCount++];
        e->Kind = kind;
        e->RequestId = requestId;
        e->Count = count;
        if (data)
            memcpy(e->Payload, data, size < MaxPayload ? size : MaxPayload);
    }
    pthread_mutex_unlock(&lock);
}

static int Count(void)
{
    pthread_mutex_lock(&lock);
    int n = eventCount;
    pthread_mutex_unlock(&lock);
    return n;
}

static double Seconds(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

/* Waits until n events arrived; false after 20 s. */
static int WaitEvents(int n)
{
    const double end = Seconds() + 20;
    while (Count() < n) {
        if (Seconds() > end) {
            fprintf(stderr, "timed out waiting for %d events, have %d\n", n, Count());
            return 0;
        }
        usleep(1000);
    }
    return 1;
}

static void OnTick(const TZykTickRow* rows, int32_t count, int32_t id)
{
    Add('T', id, count, rows, count * sizeof *rows);
}
static void OnIntraday(const TZykIntradayRow* rows, int32_t count, int32_t id)
{
    Add('I', id, count, rows, count * sizeof *rows);
}
static void OnDaily(const TZykDailyRow* rows, int32_t count, int32_t id)
{
    Add('D', id, count, rows, count * sizeof *rows);
}
static void OnWeekly(const TZykDailyRow* rows, int32_t count, int32_t id)
{
    Add('W', id, count, rows, count * sizeof *rows);
}
static void OnMonthly(const TZykDailyRow* rows, int32_t count, int32_t id)
{
    Add('M', id, count, rows, count * sizeof *rows);
}
static void OnQuarterly(const TZykDailyRow* rows, int32_t count, int32_t id)
{
    Add('Q', id, count, rows, count * sizeof *rows);
}
static void OnYearly(const TZykDailyRow* rows, int32_t count, int32_t id)
{
    Add('Y', id, count, rows, count * sizeof *rows);
}
static void OnRealtime(const TZykQuote* q, int32_t id) { Add('R', id, 1, q, sizeof *q); }
static void OnSymbolInfo(const TZykSymbolInfo* info, int32_t id)
{
    Add('S', id, info != NULL, info, info ? sizeof *info : 0);
}
static void OnSnapshot(const TZykSnapshot* s, int32_t id) { Add('N', id, 1, s, sizeof *s); }
static void OnLookup(const TZykLookupRow* rows, int32_t count, int32_t id)
{
    Add('L', id, count, rows, count * sizeof *rows);
}
static void OnLevel2(const TZykLevel2* l, int32_t id) { Add('V', id, 1, l, sizeof *l); }
static void OnStatus(int32_t status) { Add('U', 0, status, NULL, 0); }
static void OnDisconnected(void) { Add('X', 0, 0, NULL, 0); }

static TConnectInfo Record(const char* host)
{
    TConnectInfo r;
    memset(&r, 0, sizeof r);
    r.OnTickHistory = OnTick;
    r.OnIntradayHistory = OnIntraday;
    r.OnDailyHistory = OnDaily;
    r.OnRealtime = OnRealtime;
    r.OnSymbolInfo = OnSymbolInfo;
    r.OnSnapshot = OnSnapshot;
    r.OnLookup = OnLookup;
    r.OnStatus = OnStatus;
    r.OnDisconnected = OnDisconnected;
    r.OnLevel2 = OnLevel2;
    r.OnWeeklyHistory = OnWeekly;
    r.OnMonthlyHistory = OnMonthly;
    r.OnQuarterlyHistory = OnQuarterly;
    r.OnYearlyHistory = OnYearly;
    if (host)
        strncpy(r.Host, host, sizeof r.Host);
    return r;
}

static void SetPort(int port)
{
    char text[16];
    snprintf(text, sizeof text, "%d", port);
    setenv("CORVAPI_PORT", text, 1);
}

/* ---- part one: the library against a peer of our own */

static int ReadExactly(int fd, unsigned char* buf, size_t n)
{
    size_t got = 0;
    while (got < n) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 20000) <= 0)
            return 0;
        ssize_t r = recv(fd, buf + got, n - got, 0);
        if (r <= 0)
            return 0;
        got += (size_t)r;
    }
    return 1;
}

static void WriteFrame(int fd, int32_t id, const void* body, int32_t length)
{
    unsigned char head[8];
    memcpy(head, &id, 4);
    memcpy(head + 4, &length, 4);
    CHECK(send(fd, head, 8, 0) == 8);
    if (length > 0)
        CHECK(send(fd, body, (size_t)length, 0) == length);
}

static void LibraryAgainstOwnPeer(void)
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    CHECK(bind(s, (struct sockaddr*)&a, sizeof a) == 0);
    CHECK(listen(s, 4) == 0);
    socklen_t len = sizeof a;
    getsockname(s, (struct sockaddr*)&a, &len);
    SetPort(ntohs(a.sin_port));

    /* A host field of zeros means localhost. */
    TConnectInfo rec = Record(NULL);
    TZykHandle h = Zyk_Connect(&rec);
    CHECK(h != NULL);
    struct pollfd p = {s, POLLIN, 0};
    CHECK(poll(&p, 1, 20000) == 1);
    int peer = accept(s, NULL, NULL);
    CHECK(peer >= 0);
    CHECK(WaitEvents(1));
    CHECK(events[0].Kind == 'U' && events[0].Count == 0);

    /* A real-time query for a four-character symbol with request id 7. */
    unsigned char buf[512];
    const unsigned char realtime[17] = {5, 0, 0, 0, 9, 0, 0, 0, 7, 0, 0, 0, 4, 'A', 'B', 'C', 'D'};
    CHECK(Zyk_RequestRealtime(h, "ABCD", 7) == -1);
    CHECK(ReadExactly(peer, buf, 17) && memcmp(buf, realtime, 17) == 0);

    /* A mode of 258 travels as its low byte. */
    const unsigned char lookup[16] = {9, 0, 0, 0, 8, 0, 0, 0, 3, 0, 0, 0, 2, 'M', 'R', 2};
    CHECK(Zyk_RequestLookup(h, "MR", 258, 3) == -1);
    CHECK(ReadExactly(peer, buf, 16) && memcmp(buf, lookup, 16) == 0);

    /* A symbol of 255 characters: a full chunk and an empty one. */
    char long_symbol[256];
    memset(long_symbol, 'x', 255);
    long_symbol[255] = 0;
    CHECK(Zyk_RequestSymbolInfo(h, long_symbol, 1) == -1);
    CHECK(ReadExactly(peer, buf, 8 + 4 + 1 + 255 + 1));
    int32_t bodyLength;
    memcpy(&bodyLength, buf + 4, 4);
    CHECK(bodyLength == 4 + 1 + 255 + 1 && buf[12] == 255 && buf[13 + 255] == 0);

    /* A daily count-back request: any non-zero flag is sent as 1. */
    const unsigned char daily[20] = {3, 0, 0, 0, 12, 0, 0, 0, 4, 0, 0, 0, 2, 'E', 'S', 10, 0, 0, 0, 1};
    CHECK(Zyk_RequestDailyCountBackHistory(h, "ES", 10, 4, 5) == -1);
    CHECK(ReadExactly(peer, buf, 20) && memcmp(buf, daily, 20) == 0);

    /* Results: an empty tick history, an id outside the table, a symbol
     * that was not found, and a quote, in this order. */
    const int32_t empty[2] = {9, 0};
    WriteFrame(peer, 101, empty, 8);
    WriteFrame(peer, 107, empty, 4);
    unsigned char notFound[4 + 1 + 157];
    memset(notFound, 0, sizeof notFound);
    notFound[0] = 11;
    WriteFrame(peer, 106, notFound, sizeof notFound);
    unsigned char quote[4 + 25];
    memset(quote, 0, sizeof quote);
    quote[0] = 12;
    quote[4] = 2;
    WriteFrame(peer, 104, quote, sizeof quote);
    CHECK(WaitEvents(4));
    CHECK(events[1].Kind == 'T' && events[1].RequestId == 9 && events[1].Count == 0);
    CHECK(events[2].Kind == 'S' && events[2].RequestId == 11 && events[2].Count == 0);
    CHECK(events[3].Kind == 'R' && events[3].RequestId == 12 && ((TZykQuote*)events[3].Payload)->Kind == 2);

    /* The server closes: OnDisconnected once, and requests fail. */
    close(peer);
    CHECK(WaitEvents(5));
    CHECK(events[4].Kind == 'X');
    CHECK(Zyk_RequestRealtime(h, "ABCD", 7) == 0);
    CHECK(Zyk_Disconnect(h) == -1);

    /* Nothing listens any more: a request before any connection fails, and
     * the failed connect is reported through OnStatus. */
    close(s);
    const int before = Count();
    TZykHandle refused = Zyk_Connect(&rec);
    CHECK(refused != NULL);
    CHECK(Zyk_RequestSnapshot(refused, "ES", 1) == 0);
    CHECK(WaitEvents(before + 1));
    CHECK(events[before].Kind == 'U' && events[before].Count == -1);
    Zyk_Disconnect(refused);
    CHECK(Zyk_Connect(NULL) == NULL);
    CHECK(Zyk_RequestRealtime(NULL, "ES", 1) == 0);
}

/* ---- part two: the server of a running host */

static void Feed(const char* command)
{
    printf("FEED %s\n", command);
    fflush(stdout);
    char line[64];
    CHECK(fgets(line, sizeof line, stdin) != NULL && strncmp(line, "OK", 2) == 0);
}

/* Every earlier request of this connection has been handled once the
 * answer to this one is back. */
static void Sync(TZykHandle h)
{
    const int n = Count();
    CHECK(Zyk_RequestSymbolInfo(h, "SYNC", -1) == -1);
    CHECK(WaitEvents(n + 1));
    CHECK(events[n].Kind == 'S' && events[n].RequestId == -1);
}

static const TEvent* Next(int* at)
{
    CHECK(WaitEvents(*at + 1));
    return &events[(*at)++];
}

static void LibraryAgainstHost(int port)
{
    SetPort(port);
    pthread_mutex_lock(&lock);
    eventCount = 0;
    pthread_mutex_unlock(&lock);
    TConnectInfo rec = Record("127.0.0.1");
    TZykHandle h = Zyk_Connect(&rec);
    CHECK(h != NULL);
    int at = 0;
    const TEvent* e = Next(&at);
    CHECK(e->Kind == 'U' && e->Count == 0);

    /* Symbol information and lookups. */
    CHECK(Zyk_RequestSymbolInfo(h, "MRVT", 1) == -1);
    CHECK(Zyk_RequestSymbolInfo(h, "NOPE", 2) == -1);
    CHECK(Zyk_RequestLookup(h, "MR", 1, 3) == -1);
    e = Next(&at);
    const TZykSymbolInfo* info = (const TZykSymbolInfo*)e->Payload;
    CHECK(e->Kind == 'S' && e->RequestId == 1 && e->Count == 1);
    CHECK(strcmp(info->Description, "Description of MRVT") == 0 && strcmp(info->Exchange, "NAVREX") == 0);
    CHECK(fabs(info->Session1End - 600.0 / 1440) < 1e-12);
    e = Next(&at);
    CHECK(e->Kind == 'S' && e->RequestId == 2 && e->Count == 0);
    e = Next(&at);
    CHECK(e->Kind == 'L' && e->RequestId == 3 && e->Count == 2);
    CHECK(strcmp(((const TZykLookupRow*)e->Payload)[0].Ident, "MRVT") == 0);
    CHECK(((const TZykLookupRow*)e->Payload)[1].Category == 5);

    /* History whole: one answer, oldest first. */
    CHECK(Zyk_RequestDailyCountBackHistory(h, "MRVT", 10, 10, 0) == -1);
    e = Next(&at);
    CHECK(e->Kind == 'D' && e->RequestId == 10 && e->Count == 10);
    const TZykDailyRow* daily = (const TZykDailyRow*)e->Payload;
    for (int i = 0; i < 10; ++i)
        CHECK(daily[i].DateTime == 45000 + i && daily[i].Close == 100.5 + i && daily[i].Volume == 1000 + i);

    /* History in parts: one answer per block, then a last empty one. */
    CHECK(Zyk_RequestDailyDateRangeHistory(h, "MRVT", 45000, 45009, 11, 1) == -1);
    const int parts[4] = {4, 4, 2, 0};
    for (int i = 0; i < 4; ++i) {
        e = Next(&at);
        CHECK(e->Kind == 'D' && e->RequestId == 11 && e->Count == parts[i]);
    }

    /* Intraday rows with the interval asked for. */
    CHECK(Zyk_RequestIntradayCountBackHistory(h, "MRVT", 15, 5, 12, 0) == -1);
    e = Next(&at);
    CHECK(e->Kind == 'I' && e->RequestId == 12 && e->Count == 5);
    const TZykIntradayRow* intraday = (const TZykIntradayRow*)e->Payload;
    CHECK(fabs(intraday[1].DateTime - intraday[0].DateTime - 15.0 / 1440) < 1e-9);

    /* A count-back of weeks or years counts periods: the newest 21 weeks
     * and 3 years, each in one answer although parts were asked for, the
     * newest ending with the newest day. */
    CHECK(Zyk_RequestWeeklyCountBackHistory(h, "MRVT", 21, 13, 1) == -1);
    e = Next(&at);
    CHECK(e->Kind == 'W' && e->RequestId == 13 && e->Count == 21);
    const TZykDailyRow* weeks = (const TZykDailyRow*)e->Payload;
    for (int i = 1; i < e->Count; ++i)
        CHECK(weeks[i].DateTime > weeks[i - 1].DateTime);
    CHECK(Zyk_RequestYearlyCountBackHistory(h, "MRVT", 3, 14, 0) == -1);
    e = Next(&at);
    CHECK(e->Kind == 'Y' && e->RequestId == 14 && e->Count == 3);

    /* Ticks. */
    CHECK(Zyk_RequestTickCountBackHistory(h, "MRVT", 6, 15, 0) == -1);
    e = Next(&at);
    CHECK(e->Kind == 'T' && e->RequestId == 15 && e->Count == 6);

    /* Real-time quotes until cancelled; the first tick is skipped. */
    CHECK(Zyk_RequestRealtime(h, "ES", 20) == -1);
    Sync(h);
    at = Count();
    Feed("ticks ES 3 10");
    for (int i = 0; i < 2; ++i) {
        e = Next(&at);
        const TZykQuote* q = (const TZykQuote*)e->Payload;
        CHECK(e->Kind == 'R' && e->RequestId == 20 && q->Kind == 2 && q->Price == 11 + i && q->DateTime == 46000);
    }
    CHECK(Zyk_CancelRealtime(h, "ES", 20) == -1);
    Sync(h);
    Feed("ticks ES 2 30");
    Sync(h);
    at = Count();
    CHECK(events[at - 1].Kind == 'S'); /* no quote after the cancel */

    /* Level 2 until cancelled. */
    CHECK(Zyk_RequestLevel2(h, "ES", 30) == -1);
    Sync(h);
    at = Count();
    Feed("level ES 1 99.5");
    e = Next(&at);
    const TZykLevel2* level = (const TZykLevel2*)e->Payload;
    CHECK(e->Kind == 'V' && e->RequestId == 30 && level->Index == 1 && level->Side == 0 && level->Price == 99.5);
    CHECK(level->Volume == 100 && level->Count == 1);
    CHECK(Zyk_CancelLevel2(h, "ES", 30) == -1);
    Sync(h);
    Feed("level ES 2 98");
    Sync(h);
    at = Count();
    CHECK(events[at - 1].Kind == 'S');

    /* A snapshot: the next tick, once. */
    CHECK(Zyk_RequestSnapshot(h, "MRVT", 40) == -1);
    Sync(h);
    at = Count();
    Feed("ticks MRVT 2 50");
    e = Next(&at);
    const TZykSnapshot* snap = (const TZykSnapshot*)e->Payload;
    CHECK(e->Kind == 'N' && e->RequestId == 40 && snap->Last == 50 && isnan(snap->Bid) && snap->Volume == 0);
    Sync(h);
    at = Count();
    CHECK(events[at - 1].Kind == 'S' && events[at - 2].Kind == 'N');

    /* A query without a symbol is answered as one for an unknown symbol:
     * not found (a quote and a snapshot too), a history without rows. */
    CHECK(Zyk_RequestRealtime(h, "", 50) == -1);
    CHECK(Zyk_RequestSnapshot(h, "", 51) == -1);
    CHECK(Zyk_RequestSymbolInfo(h, "", 52) == -1);
    CHECK(Zyk_RequestDailyCountBackHistory(h, "", 10, 53, 1) == -1);
    const struct {
        char Kind;
        int32_t RequestId;
    } unknown[] = {{'S', 50}, {'S', 51}, {'S', 52}, {'D', 53}};
    for (int i = 0; i < 4; ++i) {
        e = Next(&at);
        CHECK(e->Kind == unknown[i].Kind && e->RequestId == unknown[i].RequestId && e->Count == 0);
    }

    CHECK(Zyk_Disconnect(h) == -1);
    CHECK(Zyk_RequestSymbolInfo(h, "MRVT", 1) == 0);
}

int main(int argc, char** argv)
{
    LibraryAgainstOwnPeer();
    if (argc > 1)
        LibraryAgainstHost(atoi(argv[1]));
    if (failures == 0)
        printf("PASS\n");
    fflush(stdout);
    return failures == 0 ? 0 : 1;
}
