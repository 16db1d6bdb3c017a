#pragma once
// Moving blocks of bytes inside an open file: the tail of the file is moved
// in memory in one piece.
#include "platform/Stream.h"

#include <cstdint>

namespace localfeed {

// Removes length bytes at position; the tail moves up and the file shrinks.
void RemoveStreamBlock(TStream& stream, int64_t position, int64_t length);
// Inserts length zero bytes at position; the tail moves down.
void InsertStreamBlock(TStream& stream, int64_t position, int64_t length);
// Appends length zero bytes.
void AppendStreamBlock(TStream& stream, int64_t length);
// Moves length bytes from `from` to `to`, `to` being a position in the file
// as it is after the block was removed.
void MoveStreamBlock(TStream& stream, int64_t from, int64_t length, int64_t to);

} // namespace localfeed
