#pragma once
// The grid blinker: for every cell of a quote grid, its last value and the
// direction of its last change, so that the grid can flash the cell.
#include "base/HashList.h"

#include <cstdint>

// Direction values of TGridInfo.
enum : uint8_t { gbUnchanged = 0, gbUp = 1, gbDown = 2 };

class TGridInfo {
public:
    uint8_t Direction = gbUnchanged;
    double Value = 0;
    // Milliseconds of the monotonic clock (GridTickCount) at the last update.
    uint64_t TickCount = 0;
};

// The monotonic millisecond clock the blinker stamps cells with.
uint64_t GridTickCount();

class TGridBlinker {
public:
    TGridBlinker();

    // Stores the value of the cell and the direction from its last value
    // (a new cell compares with 0); returns the cell.
    TGridInfo& Update(int rowKey, int column, double value);
    // The cell, nil when it was never updated.
    TGridInfo* GetInfo(int rowKey, int column);

private:
    THashList FCells; // "row+column" -> TGridInfo, owned
};
