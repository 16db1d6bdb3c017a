#include "StudyStreams.h"

#include "platform/ClassRegistry.h"
#include "platform/ComponentStream.h"
#include "platform/Stream.h"

#include <algorithm>
#include <gtest/gtest.h>

void TStudyList::GetChildren(std::vector<QObject*>& children)
{
    for (TChartIndicator* s : Studies())
        children.push_back(s);
}

std::vector<TChartIndicator*> TStudyList::Studies() const
{
    std::vector<TChartIndicator*> list;
    for (QObject* c : children())
        if (auto* s = qobject_cast<TChartIndicator*>(c))
            list.push_back(s);
    return list;
}

std::vector<uint8_t> SaveStudies(QObject* root)
{
    TMemoryStream stream;
    TWriter(stream).WriteRootComponent(root);
    return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.GetSize());
}

std::unique_ptr<QObject> LoadStudies(const std::vector<uint8_t>& bytes, QObject* owner)
{
    RegisterClass<TStudyList>();
    TMemoryStream stream(bytes);
    return TReader(stream).ReadRootComponent(TStudyList::staticMetaObject, owner);
}

void PatchBytes(std::vector<uint8_t>& bytes, const std::string& from, const std::string& to)
{
    auto it = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    ASSERT_NE(it, bytes.end()) << from;
    it = bytes.erase(it, it + static_cast<std::ptrdiff_t>(from.size()));
    bytes.insert(it, to.begin(), to.end());
}
