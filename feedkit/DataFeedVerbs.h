#pragma once
// Menu verbs of a feed: commands the host shows in its plug-in menu and runs
// on the user's click.
#include "platform/HandleTable.h"

#include <QIcon>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class THalvernDataFeed;

class TDataFeedVerb {
public:
    TDataFeedVerb() = default;
    ~TDataFeedVerb();
    TDataFeedVerb(const TDataFeedVerb&) = delete;
    TDataFeedVerb& operator=(const TDataFeedVerb&) = delete;

    std::string Caption;
    bool Enabled = true;
    bool BeginGroup = false;
    // Runs the command; the sender is the feed module, not the verb.
    std::function<void(THalvernDataFeed* sender)> OnExecute;

    const QIcon& Icon() const { return FIcon; }
    void SetIcon(const QIcon& icon);
    // The icon's handle-table id, made on first use; 0 for an empty icon.
    uint32_t IconHandle();

    void Assign(const TDataFeedVerb& source);

private:
    QIcon FIcon;
    uint32_t FIconHandle = 0;
};

// The owned verbs of one feed module.
class TDataFeedVerbs {
public:
    TDataFeedVerb& Add();
    int Count() const { return static_cast<int>(FItems.size()); }
    // Raises EListError for an index outside the collection.
    TDataFeedVerb& Items(int index) const;
    void Clear() { FItems.clear(); }
    void Assign(const TDataFeedVerbs& source);

private:
    std::vector<std::unique_ptr<TDataFeedVerb>> FItems;
};
