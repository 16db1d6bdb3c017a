#pragma once
// The named streams of the main data module's storage file:
//   "app data"               the application data as a component stream
//   "Strategy/" + name       one strategy as a component stream
//   "!Strategy/" + name      one byte: the event types of its rules
//   "Chart Template/" + name one chart template, as the chart gives it
// Every save is one transaction of the storage file, so a save that is cut
// off (even by the end of the process) leaves the last saved state. A
// strategy's flag stream follows it when it is renamed or deleted.
#include <cstdint>
#include <string>
#include <vector>

class TApplicationData;
class TCompoundStorage;
class TStream;
class IStoredStrategy;

class TApplicationStreams {
public:
    explicit TApplicationStreams(TCompoundStorage& storage) : FStorage(storage) {}

    static constexpr const char* AppDataStream = "app data";
    static constexpr const char* StrategyPrefix = "Strategy/";
    static constexpr const char* StrategyFlagPrefix = "!Strategy/";
    static constexpr const char* ChartTemplatePrefix = "Chart Template/";
    // Longest stream name the storage keeps; longer names raise EStorageError.
    static constexpr size_t MaxStreamName = 231;

    // Replaces "app data" with the component stream of data.
    void SaveApplicationData(TApplicationData& data);
    // Reads "app data" into data when it holds anything; false when empty.
    // Damaged data raises EReadError; what was read before stays.
    bool ReadApplicationData(TApplicationData& data);

    // Names of the strategies in the storage's order, the prefix removed.
    void GetStrategyNames(std::vector<std::string>& names);
    bool StrategyExists(const std::string& name);
    // Appends the whole stored strategy to dest at its position; nothing
    // when there is none.
    void ReadStrategy(TStream& dest, const std::string& name);
    // Stores the strategy and its flag byte in one transaction.
    void WriteStrategy(IStoredStrategy& strategy);
    // Renames the strategy and its flag stream in one transaction. Raises
    // EHashListError when newName is taken; nothing when oldName is absent.
    void RenameStrategy(const std::string& oldName, const std::string& newName);
    void DeleteStrategy(const std::string& name);
    // The first byte of the flag stream; 0 when it is missing or empty.
    uint8_t GetStrategyFlag(const std::string& name);

    void GetChartTemplateNames(std::vector<std::string>& names);
    bool ChartTemplateExists(const std::string& name);
    void ReadChartTemplate(TStream& dest, const std::string& name);
    // Replaces the template with the whole of source.
    void WriteChartTemplate(TStream& source, const std::string& name);
    void DeleteChartTemplate(const std::string& name);

private:
    void ListNames(const std::string& prefix, std::vector<std::string>& names);
    void CopyOut(const std::string& streamName, TStream& dest);
    void Delete(const std::string& streamName);

    TCompoundStorage& FStorage;
};
