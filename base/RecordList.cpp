/*
 * Keeps untyped records as malloc'ed byte copies and stores just the block pointers in a vector. A
 * pointer from GetItem therefore survives later inserts, but not Clear or the list's destruction.
 */
#include "base/RecordList.h"

#include "platform/Exception.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

TRecordList::TRecordList(int recordSize) : FRecordSize(recordSize)
{
    if (recordSize <= 0)
        throw EListError("Invalid record size (" + std::to_string(recordSize) + ")");
}

TRecordList::~TRecordList()
{
    Clear();
}

// An index equal to Count() appends; record must offer FRecordSize readable bytes.
void TRecordList::Insert(int index, const void* record)
{
    if (index < 0 || index > Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    void* block = std::malloc(static_cast<size_t>(FRecordSize));
    if (!block)
        throw std::bad_alloc();
    std::memcpy(block, record, static_cast<size_t>(FRecordSize));
    // The vector may throw while growing, before it holds the block, which would then leak.
    try {
        FItems.insert(FItems.begin() + index, block);
    } catch (...) {
        std::free(block);
        throw;
    }
}

void* TRecordList::GetItem(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FItems[static_cast<size_t>(index)];
}

void TRecordList::Clear()
{
    for (void* p : FItems)
        std::free(p);
    FItems.clear();
}
