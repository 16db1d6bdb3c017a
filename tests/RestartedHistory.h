#pragma once
// What an outside program should get for a history answer the data server
// cut after its first block and gave again after the reconnection
// (hmRestart): the rows of a later answer to the same query, dates rising,
// the newest closes those the server changed.
#include "tools/dataserver/DataServer.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// A price whose cents are those of the server's changed closes: the server
// changes only the closes of a series whose reply it cut.
inline bool RestartChangedPrice(double price)
{
    return std::lround(price * 100) % 100 == dsrv::RestartCents;
}

// Empty when restarted holds the rows of last, in order, over several blocks
// and ending with the changed closes; otherwise what differs. Row: a daily
// row of DateTime, Open, High, Low, Close, ...
template <class Row> std::string RestartedRowsDiffer(const std::vector<Row>& restarted, const std::vector<Row>& last)
{
    if (last.size() <= 2 * dsrv::RestartBlockBars)
        return "an answer of " + std::to_string(last.size()) + " rows, not of several blocks";
    if (restarted.size() != last.size())
        return std::to_string(restarted.size()) + " rows where the last answer has " + std::to_string(last.size());
    if (std::memcmp(restarted.data(), last.data(), last.size() * sizeof(Row)) != 0)
        return "rows other than the last answer's";
    for (size_t i = 1; i < restarted.size(); ++i)
        if (!(restarted[i - 1].DateTime < restarted[i].DateTime))
            return "row " + std::to_string(i) + " not after the one before";
    for (size_t i = restarted.size() - dsrv::RestartChanged; i < restarted.size(); ++i)
        if (!RestartChangedPrice(restarted[i].Close))
            return "row " + std::to_string(i) + " without the changed close";
    return {};
}
