/*
 * Maps strategies, chart templates and the application data to named streams by putting a fixed
 * prefix before the caller's name. Content to be saved is first built in memory, then Replace puts
 * it in the storage, under the caller's transaction or with none passed. Reads go through CopyOut,
 * which leaves the destination alone when the stream is missing. A strategy owns two streams, so
 * writing or renaming it handles both before one Commit.
 */
#include "core/ApplicationStreams.h"

#include "base/storage/CompoundStream.h"
#include "core/ApplicationData.h"
#include "core/StoredStrategy.h"
#include "platform/ComponentStream.h"

#include <cctype>

namespace {

const std::string& CheckedName(const std::string& name)
{
    // The limit counts the prefix too. "!Strategy/" takes 10 of the 231 characters, so a strategy
    // name can have at most 221; "Chart Template/" takes 15, which leaves 216 for a template.
    if (name.size() > TApplicationStreams::MaxStreamName)
        throw EStorageError("Stream name is too long: \"" + name.substr(0, 40) + "...\"");
    return name;
}

// Removes every occurrence of prefix, ignoring case.
std::string StripPrefix(const std::string& name, const std::string& prefix)
{
    std::string out;
    for (size_t i = 0; i < name.size();) {
        bool match = i + prefix.size() <= name.size();
        for (size_t k = 0; match && k < prefix.size(); ++k)
            match = std::tolower(static_cast<unsigned char>(name[i + k])) ==
                    std::tolower(static_cast<unsigned char>(prefix[k]));
        // An empty prefix matches at every position; without this test i would not advance and the
        // loop would not end.
        if (match && !prefix.empty()) {
            i += prefix.size();
        } else {
            out += name[i];
            ++i;
        }
    }
    return out;
}

// Replaces a stream's content inside a transaction.
void Replace(TCompoundStorage& storage, TStorageTransaction* t, const std::string& name, TStream& content)
{
    TCompoundStream s(storage, t, false, CheckedName(name));
    // Emptied first, so content shorter than the old one leaves no old bytes at the end. Empty
    // content skips the copy and leaves an empty stream.
    s.SetSize(0);
    content.SetPosition(0);
    if (content.GetSize() > 0)
        s.CopyFrom(content, 0);
    s.Close();
}

} // namespace

void TApplicationStreams::SaveApplicationData(TApplicationData& data)
{
    TMemoryStream content;
    TWriter writer(content);
    writer.WriteRootComponent(&data);
    Replace(FStorage, nullptr, AppDataStream, content);
}

bool TApplicationStreams::ReadApplicationData(TApplicationData& data)
{
    if (!FStorage.StreamExists(AppDataStream))
        return false;
    TMemoryStream content;
    CopyOut(AppDataStream, content);
    if (content.GetSize() == 0)
        return false;
    // CopyOut leaves the position behind the copied bytes, so the reader has to be sent back to
    // the start.
    content.SetPosition(0);
    TReader reader(content);
    reader.ReadRootComponent(&data);
    return true;
}

void TApplicationStreams::ListNames(const std::string& prefix, std::vector<std::string>& names)
{
    names.clear();
    std::vector<std::string> found;
    FStorage.ListStreams(prefix + "*", found);
    for (const std::string& n : found)
        names.push_back(StripPrefix(n, prefix));
}

void TApplicationStreams::CopyOut(const std::string& streamName, TStream& dest)
{
    if (!FStorage.StreamExists(streamName))
        return;
    TCompoundStream s(FStorage, nullptr, true, streamName);
    if (s.GetSize() > 0)
        dest.CopyFrom(s, 0);
    s.Close();
}

void TApplicationStreams::Delete(const std::string& streamName)
{
    if (FStorage.StreamExists(streamName))
        FStorage.DeleteStream(streamName);
}

void TApplicationStreams::GetStrategyNames(std::vector<std::string>& names)
{
    ListNames(StrategyPrefix, names);
}

bool TApplicationStreams::StrategyExists(const std::string& name)
{
    return FStorage.StreamExists(StrategyPrefix + name);
}

void TApplicationStreams::ReadStrategy(TStream& dest, const std::string& name)
{
    CopyOut(StrategyPrefix + name, dest);
}

void TApplicationStreams::WriteStrategy(IStoredStrategy& strategy)
{
    // The name is taken once, so both streams get the same one. Content and flag are complete
    // before the transaction starts: if the strategy fails to write itself, the storage has not
    // been touched.
    const std::string name = strategy.StrategyName();
    TMemoryStream content;
    strategy.WriteToStream(content);
    TMemoryStream flag;
    flag.WriteValue<uint8_t>(strategy.GetRulesEventTypes());
    TStorageTransactionGuard t(FStorage);
    Replace(FStorage, t.Get(), StrategyPrefix + name, content);
    Replace(FStorage, t.Get(), StrategyFlagPrefix + name, flag);
    t.Commit();
}

void TApplicationStreams::RenameStrategy(const std::string& oldName, const std::string& newName)
{
    if (oldName == newName || !StrategyExists(oldName))
        return;
    // Checks the longer of the two new names before anything is deleted or renamed. A newName of
    // 222 characters would fit as a strategy stream (231) but not as its flag stream (232).
    CheckedName(StrategyFlagPrefix + newName);
    // A flag stream without its strategy (a delete cut off between the two
    // streams) must not be taken for the renamed strategy's.
    if (!StrategyExists(newName))
        Delete(StrategyFlagPrefix + newName);
    TStorageTransactionGuard t(FStorage);
    FStorage.RenameStream(StrategyPrefix + oldName, StrategyPrefix + newName, t.Get());
    // A strategy may have no flag stream; it is then renamed alone and its flag still reads as 0.
    if (FStorage.StreamExists(StrategyFlagPrefix + oldName))
        FStorage.RenameStream(StrategyFlagPrefix + oldName, StrategyFlagPrefix + newName, t.Get());
    t.Commit();
}

void TApplicationStreams::DeleteStrategy(const std::string& name)
{
    // The strategy goes first: if the second delete is not reached, only a flag stream remains,
    // which StrategyExists does not see and a later write or rename to this name replaces or
    // removes.
    Delete(StrategyPrefix + name);
    Delete(StrategyFlagPrefix + name);
}

uint8_t TApplicationStreams::GetStrategyFlag(const std::string& name)
{
    TMemoryStream flag;
    CopyOut(StrategyFlagPrefix + name, flag);
    return flag.GetSize() > 0 ? flag.Memory()[0] : 0;
}

void TApplicationStreams::GetChartTemplateNames(std::vector<std::string>& names)
{
    ListNames(ChartTemplatePrefix, names);
}

bool TApplicationStreams::ChartTemplateExists(const std::string& name)
{
    return FStorage.StreamExists(ChartTemplatePrefix + name);
}

void TApplicationStreams::ReadChartTemplate(TStream& dest, const std::string& name)
{
    CopyOut(ChartTemplatePrefix + name, dest);
}

void TApplicationStreams::WriteChartTemplate(TStream& source, const std::string& name)
{
    // The source is read completely before Replace empties the stored template, so a source that
    // fails to read leaves the old template in place.
    TMemoryStream content;
    content.CopyFrom(source, 0);
    Replace(FStorage, nullptr, ChartTemplatePrefix + name, content);
}

void TApplicationStreams::DeleteChartTemplate(const std::string& name)
{
    Delete(ChartTemplatePrefix + name);
}
