/*
 * Builds the collections of the application data and gives them their lookups, change notices and
 * custom streaming. Each collection hands its base class the item's meta object and a factory for
 * new items. Lookups are linear scans that return the first match. DefineProperties streams what
 * the published properties leave out, and NotifyAll sends a change notice through each of the
 * three collections.
 */
#include "core/ApplicationData.h"

#include "platform/ComponentStream.h"
#include "platform/Guid.h"

#include <algorithm>
#include <atomic>

namespace {

template <class T>
TCollection::TItemFactory Factory()
{
    return [] { return std::make_unique<T>(); };
}

// Shared by the whole process and atomic, so messages made on different threads still get
// different numbers. The increment comes first, so the first message gets 1.
std::atomic<uint64_t> LastJournalSerial{0};

} // namespace

TJournalMessage::TJournalMessage() : Serial(++LastJournalSerial) {}

TJournalMessages::TJournalMessages(QObject* parent)
    : TUpdateCollection(TJournalMessage::staticMetaObject, Factory<TJournalMessage>(), parent)
{
}

void TJournalMessages::AddNewest(const QString& text, TDateTime created, uint8_t kind, int maxMessages)
{
    TCollectionUpdate update(*this);
    // Makes room before the insert: with maxMessages 39 and 39 messages, one is deleted from the
    // end and the insert brings the count back to 39. A limit of 0 or less empties the journal,
    // and the new message is still added.
    while (Count() > std::max(0, maxMessages - 1))
        Delete(Count() - 1);
    auto* m = static_cast<TJournalMessage*>(Insert(0));
    m->Text = text;
    m->Created = created;
    m->Kind = kind;
}

TSymbolGroupItems::TSymbolGroupItems(QObject* parent)
    : TUpdateCollection(TSymbolGroupItem::staticMetaObject, Factory<TSymbolGroupItem>(), parent)
{
}

int TSymbolGroupItems::IndexOf(const QString& ident, const QString& dataFeed) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->Ident == ident && GetItem(i)->DataFeed == dataFeed)
            return i;
    return -1;
}

TSymbolGroup::TSymbolGroup() : FItems(std::make_unique<TSymbolGroupItems>()) {}
TSymbolGroup::~TSymbolGroup() = default;

void TSymbolGroup::DefineProperties(TFiler& filer)
{
    filer.DefineProperty(
        "Ident", [this](TReader& r) { Ident = r.ReadString(); }, [this](TWriter& w) { w.WriteString(Ident); },
        !Ident.empty());
}

TSymbolGroups::TSymbolGroups(QObject* parent)
    : TUpdateCollection(TSymbolGroup::staticMetaObject, Factory<TSymbolGroup>(), parent)
{
}

TSymbolGroup* TSymbolGroups::Add()
{
    auto* group = static_cast<TSymbolGroup*>(TCollection::Add());
    group->Ident = GUIDToString(CreateGUID());
    // Called after Ident is set, so a listener that reacts finds the group with its identity.
    Changed();
    return group;
}

bool TSymbolGroups::CaptionExists(const QString& caption) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->Caption == caption)
            return true;
    return false;
}

int TSymbolGroups::IndexOfIdent(const std::string& ident) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->Ident == ident)
            return i;
    return -1;
}

TApplicationData::TApplicationData(QObject* owner)
    : TComponent(owner), FAlerts(std::make_unique<TAlerts>()), FSymbolList(std::make_unique<TSymbolGroups>()),
      FJournal(std::make_unique<TJournalMessages>()), FFavoriteWorkspaces(std::make_unique<TStringsProperty>())
{
    setObjectName("ApplicationData");
}

TApplicationData::~TApplicationData() = default;

void TStringsProperty::DefineProperties(TFiler& filer)
{
    filer.DefineProperty(
        "Strings",
        [this](TReader& r) {
            // Cleared first, so a read replaces the texts and does not append to them.
            Strings.clear();
            r.ReadListBegin();
            while (!r.EndOfList())
                Strings.push_back(r.ReadString());
            r.ReadListEnd();
        },
        [this](TWriter& w) {
            w.WriteListBegin();
            for (const std::string& s : Strings)
                w.WriteString(s);
            w.WriteListEnd();
        },
        !Strings.empty());
}

void TApplicationData::NotifyAll()
{
    FAlerts->Changed();
    FSymbolList->Changed();
    FJournal->Changed();
}
