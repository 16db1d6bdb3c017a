/*
 * Remembers each grid cell's last value in a hash list keyed by row and column text, and derives
 * the direction of change when a new value arrives.
 */
#include "base/GridBlinker.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string_view>

namespace {

// The cell key "%d+%d"; at most 23 characters.
struct TCellKey {
    // Two ints of up to 11 characters, the plus sign and the terminating zero: 11 + 1 + 11 + 1 =
    // 24.
    char Text[24];
    int Length;
    TCellKey(int rowKey, int column) { Length = std::snprintf(Text, sizeof Text, "%d+%d", rowKey, column); }
    std::string_view View() const { return std::string_view(Text, size_t(Length)); }
};

} // namespace

uint64_t GridTickCount()
{
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

TGridBlinker::TGridBlinker() : FCells(Hash33, true)
{
    FCells.SetOwnsObjects<TGridInfo>(true);
}

TGridInfo& TGridBlinker::Update(int rowKey, int column, double value)
{
    const TCellKey key(rowKey, column);
    TGridInfo* info = nullptr;
    if (!FCells.FindObject(key.View(), info)) {
        auto made = std::make_unique<TGridInfo>();
        FCells.AddObject(key.View(), made.get());
        // Released only after the add, so that a throwing add still frees the object.
        info = made.release();
    }
    // Must run before Value is overwritten: 5 after 7 gives gbDown.
    info->Direction = value > info->Value ? gbUp : value < info->Value ? gbDown : gbUnchanged;
    info->TickCount = GridTickCount();
    info->Value = value;
    return *info;
}

TGridInfo* TGridBlinker::GetInfo(int rowKey, int column)
{
    const TCellKey key(rowKey, column);
    TGridInfo* info = nullptr;
    FCells.FindObject(key.View(), info);
    return info;
}
