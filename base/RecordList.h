#pragma once
// A list of copies of fixed-size records, each in a block of its own.
#include <vector>

// A list of copies of fixed-size records.
class TRecordList {
public:
    explicit TRecordList(int recordSize);
    ~TRecordList();
    TRecordList(const TRecordList&) = delete;
    TRecordList& operator=(const TRecordList&) = delete;

    // Copies recordSize bytes from record into a new block at index.
    void Insert(int index, const void* record);
    void* GetItem(int index) const;
    int Count() const { return static_cast<int>(FItems.size()); }
    int RecordSize() const { return FRecordSize; }
    void Clear();

private:
    std::vector<void*> FItems;
    int FRecordSize;
};
