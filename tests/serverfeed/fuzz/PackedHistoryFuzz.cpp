// Fuzz target over the packed history block reader: any input ends in bars
// or in EKvtDecodeError, never a crash or a sanitizer report.
#include "serverfeed/client/KvtHistory.h"
#include "serverfeed/client/WireReader.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    THistory history;
    try {
        DecodePackedHistory(data, size, history);
    } catch (const EKvtDecodeError&) {
        return 0;
    }
    history.RoundPrices();
    history.Sort();
    return 0;
}
