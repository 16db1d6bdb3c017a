#pragma once
// The data server's answers to the requests beyond the session start and
// the real-time stream, made from the synthetic data.
#include "tools/dataserver/DataServer.h"

namespace dsrv {

class TSyntheticMarket;

// Bars per frame of a block-by-block history reply, and the largest frame of
// a whole-history reply.
constexpr size_t HistoryBlockBars = 2000;
constexpr size_t HistoryFrameBytes = 65536;

// Answers one request frame; false for a command it does not answer.
bool AnswerRequest(TSession& session, TSyntheticMarket& market, int32_t command, const uint8_t* body, int32_t size);

} // namespace dsrv
