// Fuzz target over the history cache's state file: the input up to its
// first zero byte is the file, the rest a series name from the server. Any
// file reads; the name written as a key reads back with its value, and adds
// no section to the file.
#include "serverfeed/feed/CacheState.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One scratch file for the whole run, removed at its end.
    static const struct TScratch {
        TScratch()
        {
            char name[] = "/tmp/hv-fuzz-cache-XXXXXX";
            const int fd = ::mkstemp(name);
            if (fd >= 0)
                ::close(fd);
            Name = name;
        }
        ~TScratch() { std::remove(Name.c_str()); }
        std::string Name;
    } scratch;
    const std::string& file = scratch.Name;
    const auto* text = reinterpret_cast<const char*>(data);
    const size_t split = std::find(text, text + size, '\0') - text;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(text, std::streamsize(split));
    }
    const std::string key(text + std::min(split + 1, size), text + size);
    size_t sections = 0;
    {
        TCacheState state(file);
        state.WriteInteger("Updates.1440", key, 4242);
        sections = state.Sections().size();
        try {
            state.Save();
        } catch (...) {
            return 0;
        }
    }
    const TCacheState again(file);
    const char* fault = nullptr;
    if (again.Sections().size() != sections)
        fault = "a name from outside made a section of its own";
    else if (key.find_first_not_of(" \t\r\n=[") != std::string::npos &&
             again.ReadInteger("Updates.1440", key, -1) != 4242)
        fault = "the value was not read back under its name";
    if (fault) {
        std::fprintf(stderr, "%s; the input:\n", fault);
        for (size_t i = 0; i < size; ++i)
            std::fprintf(stderr, "%02X", data[i]);
        std::fprintf(stderr, "\n");
        std::abort();
    }
    return 0;
}
