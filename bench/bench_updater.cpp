// A 100 MB update: the web-update component's download with its SHA-256
// check, staging and rename, beside a plain libcurl download of the same
// file to disk, both over HTTPS from the same loopback server.
#include "tests/TempFolder.h"
#include "tests/updater/UpdateServer.h"
#include "tools/publisher/Publisher.h"
#include "updater/WebUpdate.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

namespace {

namespace fs = std::filesystem;

// Times fetching one 100 MiB file over HTTPS, once through the web-update component and once
// through bare libcurl. Release() generates the file, publishes it with fresh keys and starts the
// server on first use; both benchmarks call it before their loops, so none of that is timed. Each
// pass deletes its target outside the timing and then downloads it again.
constexpr size_t FileSize = 100u << 20;

// The release, its server and the installed folder, made once.
struct TRelease {
    // Installed takes its path from Dir and so must follow it; Server, also declared later, is
    // destroyed before the folder it serves from.
    TTempFolder Dir{"hv-bench-update"};
    Publisher::TKeyPair Keys = Publisher::GenerateKeys();
    std::unique_ptr<TUpdateServer> Server;
    fs::path Installed = fs::path(Dir.Path()) / "installed";

    TRelease()
    {
        const fs::path release = fs::path(Dir.Path()) / "release";
        fs::create_directories(release);
        fs::create_directories(Installed);
        {
            // One block is 131072 values of 8 bytes, 1 MiB, so the loop writes 100 of them. The
            // inner scope closes the file before Publish reads it.
            std::vector<uint64_t> block(1 << 17);
            std::mt19937_64 rng(7);
            std::ofstream out(release / "big.dat", std::ios::binary);
            for (size_t done = 0; done < FileSize; done += block.size() * 8) {
                for (uint64_t& v : block)
                    v = rng();
                out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size() * 8));
            }
        }
        Publisher::Publish("Big", {{"Bin", release.string()}}, Keys.SecretHex, Dir / "server");
        // The server's certificate is also the CA file given to both clients.
        if (!MakeCertificate(Dir / "cert.pem", Dir / "key.pem", "IP:127.0.0.1"))
            throw std::runtime_error("openssl cannot make a certificate");
        Server = std::make_unique<TUpdateServer>(Dir / "server", Dir / "cert.pem", Dir / "key.pem");
    }
    std::string Url(const std::string& file) const { return Server->BaseUrl() + "liveupdate/Big/" + file; }
    std::string Cert() const { return Dir / "cert.pem"; }
};

const TRelease& Release()
{
    static const TRelease r;
    return r;
}

void BM_WebUpdateDownloadAndVerify(benchmark::State& state)
{
    const TRelease& r = Release();
    LiveUpdate::TWebUpdate update;
    update.URL = r.Url("Big.INF");
    update.PublicKeyHex = r.Keys.PublicHex;
    update.CaFile = r.Cert();
    const std::string folder = r.Installed.string();
    // The release was published under the name Bin, and this maps that prefix to the installed
    // folder. The lambda refers to folder, which must outlive the DoUpdate calls.
    update.Events.OnPathPrefixConversion = [&](std::string& path) {
        if (path == "[Bin]")
            path = folder;
    };
    for (auto _ : state) {
        state.PauseTiming();
        // With the installed copy gone, the update has the file to fetch again; on the first pass
        // there is none, which remove accepts.
        fs::remove(r.Installed / "big.dat");
        state.ResumeTiming();
        if (update.DoUpdate() != LiveUpdate::urUpdated)
            state.SkipWithError("the update failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations() * FileSize));
}

size_t WriteToFile(char* data, size_t size, size_t n, void* file)
{
    // libcurl passes a size of 1, so the item count fwrite returns is the byte count libcurl
    // expects; a smaller one, as on a full disk, aborts the transfer.
    return std::fwrite(data, size, n, static_cast<FILE*>(file));
}

void BM_PlainCurlToDisk(benchmark::State& state)
{
    const TRelease& r = Release();
    const fs::path target = r.Installed / "plain.dat";
    const std::string url = r.Url("Bin/big.dat");
    for (auto _ : state) {
        state.PauseTiming(); // as for the update: no old file to truncate
        fs::remove(target);
        state.ResumeTiming();
        FILE* out = std::fopen(target.c_str(), "wb");
        // A new handle in each pass means a new connection and TLS handshake inside the timing.
        CURL* c = curl_easy_init();
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        // libcurl copies string options, so the temporary from Cert() need only last for the call.
        curl_easy_setopt(c, CURLOPT_CAINFO, r.Cert().c_str());
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteToFile);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, out);
        if (curl_easy_perform(c) != CURLE_OK)
            state.SkipWithError("the download failed");
        curl_easy_cleanup(c);
        // Closing flushes what stdio still buffers, so that write is timed too.
        std::fclose(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * FileSize));
}

// Five repetitions each; compare the medians (or run with
// --benchmark_enable_random_interleaving on a busy machine).
BENCHMARK(BM_PlainCurlToDisk)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(5);
// Wall time includes the waits for network and disk, which CPU time would leave out.
BENCHMARK(BM_WebUpdateDownloadAndVerify)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(5);

} // namespace

BENCHMARK_MAIN();
