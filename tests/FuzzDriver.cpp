// The driver of a fuzz target outside libFuzzer: it runs the target over
// every file of the corpus folders it is given, then over inputs mutated
// from them (bytes flipped, cut, repeated or set to edge values) from a
// fixed seed, so a run is brief and repeatable. A crash or a sanitizer
// report ends the program with an error.
//   fuzz_xxx [-runs=N] FOLDER...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using TBytes = std::vector<uint8_t>;

TBytes Mutated(const TBytes& seed, std::mt19937_64& rng)
{
    TBytes b = seed;
    static const uint8_t edges[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, '=', '[', ']', '\r', '\n'};
    const int steps = 1 + int(rng() % 8);
    for (int i = 0; i < steps; ++i) {
        const size_t at = b.empty() ? 0 : size_t(rng() % b.size());
        switch (rng() % 6) {
        case 0:
            if (!b.empty())
                b[at] ^= uint8_t(1u << (rng() % 8));
            break;
        case 1:
            if (!b.empty())
                b[at] = edges[rng() % sizeof edges];
            break;
        case 2: b.resize(at); break;
        case 3:
            if (!b.empty() && b.size() < (1u << 20)) {
                const size_t n = std::min<size_t>(1 + rng() % 64, b.size() - at);
                b.insert(b.begin() + long(at), b.begin() + long(at), b.begin() + long(at + n));
            }
            break;
        case 4:
            if (b.size() >= at + 4) { // a 32-bit field at an edge value
                static const uint32_t words[] = {0, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x00010000u};
                const uint32_t w = words[rng() % std::size(words)];
                std::memcpy(b.data() + at, &w, 4);
            }
            break;
        default: b.insert(b.begin() + long(at), uint8_t(rng())); break;
        }
    }
    return b;
}

} // namespace

int main(int argc, char** argv)
{
    long runs = 2000;
    std::vector<TBytes> seeds;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("-runs=", 0) == 0) {
            runs = std::atol(a.c_str() + 6);
            continue;
        }
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(a, ec)) {
            std::ifstream in(e.path(), std::ios::binary);
            seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        if (ec) {
            std::fprintf(stderr, "cannot read the corpus %s\n", a.c_str());
            return 2;
        }
    }
    if (seeds.empty())
        seeds.emplace_back();
    for (const TBytes& s : seeds)
        LLVMFuzzerTestOneInput(s.data(), s.size());
    std::mt19937_64 rng(20261215);
    for (long i = 0; i < runs; ++i) {
        const TBytes b = Mutated(seeds[size_t(rng() % seeds.size())], rng);
        LLVMFuzzerTestOneInput(b.data(), b.size());
    }
    std::printf("%zu seeds and %ld mutated inputs read\n", seeds.size(), runs);
    return 0;
}
