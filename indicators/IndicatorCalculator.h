#pragma once
// Base of every indicator calculator and the contract they all keep.
//
// A calculator computes one output series from bar arrays (index 0 is the
// oldest bar). Every Calculate takes its arguments in one order: the input
// arrays, the output arrays by reference (so that they can grow), Start,
// BarCount, then the calculator's own parameters (periods, factors, flags;
// an optional input array comes last). Start is the number of leading bars
// whose results are already valid from an earlier call:
//  - inputs hold at least BarCount values; values at or beyond BarCount are
//    never read;
//  - outputs and scratch arrays grow to BarCount and never shrink;
//  - only Dest[Start .. BarCount-1] is recomputed; history before Start is
//    read from the inputs and from the state the calculator keeps per bar,
//    so a tick that changes the last bar is recomputed in constant time;
//  - a missing input (NaN) gives a missing result and restarts any running
//    accumulation; division by zero, the logarithm of a value that is not
//    positive and infinite results give the missing value.
// Calculating BarCount bars in one call gives the same values as any
// sequence of calls with non-decreasing BarCount whose Start is at most the
// previous BarCount, including repeated calls for the last bar after its
// values changed. A calculator object serves exactly one output series.
#include "chart/ChartArrays.h"

class TIndicatorCalculator
{
public:
    virtual ~TIndicatorCalculator() = default;
};
