#pragma once
// The user's lasting data beside workspaces and window settings: alerts,
// named symbol groups, the journal and the favourite workspaces. The main
// data module keeps one TApplicationData and stores it as one component
// stream ("app data") in its storage file.
#include "core/alerts/Alerts.h"
#include "core/UpdateCollection.h"
#include "platform/DateTime.h"

#include <QString>

#include <string>
#include <vector>

class TJournalMessage : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Text MEMBER Text)
    Q_PROPERTY(double Created MEMBER Created)
    Q_PROPERTY(int Kind MEMBER Kind)
public:
    TJournalMessage();
    QString Text;
    double Created = 0; // TDateTime
    int Kind = 0;       // a byte: the journal window's image index
    // Tells messages apart for the journal's views: unique per run, given
    // at construction. Not stored.
    const uint64_t Serial;
};

// Journal messages, newest first.
class TJournalMessages : public TUpdateCollection {
    Q_OBJECT
public:
    explicit TJournalMessages(QObject* parent = nullptr);
    TJournalMessage* Add() { return static_cast<TJournalMessage*>(TUpdateCollection::Add()); }
    TJournalMessage* GetItem(int index) const { return ItemAs<TJournalMessage>(index); }
    // Puts a message at index 0 and drops the oldest beyond maxMessages, in
    // one update; its cost does not grow with the journal's size.
    void AddNewest(const QString& text, TDateTime created, uint8_t kind, int maxMessages = MaxMessages);
    static constexpr int MaxMessages = 39;
};

class TSymbolGroupItem : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Ident MEMBER Ident)
    Q_PROPERTY(QString DataFeed MEMBER DataFeed)
    Q_PROPERTY(QString Name MEMBER Name)
    Q_PROPERTY(QString Description MEMBER Description)
public:
    TSymbolGroupItem() = default;
    QString Ident;
    QString DataFeed;
    QString Name;
    QString Description;
};

class TSymbolGroupItems : public TUpdateCollection {
    Q_OBJECT
public:
    explicit TSymbolGroupItems(QObject* parent = nullptr);
    TSymbolGroupItem* Add() { return static_cast<TSymbolGroupItem*>(TUpdateCollection::Add()); }
    TSymbolGroupItem* GetItem(int index) const { return ItemAs<TSymbolGroupItem>(index); }
    // Exact match of both; -1 when absent.
    int IndexOf(const QString& ident, const QString& dataFeed) const;
};

// A named symbol group. Besides its published properties it streams its
// identity as the property "Ident" (a braced GUID text given when the group
// is added).
class TSymbolGroup : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(TSymbolGroupItems* Items READ Items)
    Q_PROPERTY(QString Caption MEMBER Caption)
public:
    TSymbolGroup();
    ~TSymbolGroup() override;
    TSymbolGroupItems* Items() const { return FItems.get(); }
    QString Caption;
    std::string Ident;
    void DefineProperties(TFiler& filer) override;

private:
    std::unique_ptr<TSymbolGroupItems> FItems;
};

class TSymbolGroups : public TUpdateCollection {
    Q_OBJECT
public:
    explicit TSymbolGroups(QObject* parent = nullptr);
    // A new group with a new GUID as its identity.
    TSymbolGroup* Add();
    TSymbolGroup* GetItem(int index) const { return ItemAs<TSymbolGroup>(index); }
    bool CaptionExists(const QString& caption) const;
    // The group of that identity; -1 when absent.
    int IndexOfIdent(const std::string& ident) const;
};

// A list of texts streamed as the class library streams its string lists:
// the custom property "Strings", a list of strings.
class TStringsProperty : public TPersistent {
    Q_OBJECT
public:
    explicit TStringsProperty(QObject* parent = nullptr) : TPersistent(parent) {}
    std::vector<std::string> Strings;
    void DefineProperties(TFiler& filer) override;
};

class TApplicationData : public TComponent {
    Q_OBJECT
    Q_PROPERTY(TAlerts* Alerts READ Alerts)
    Q_PROPERTY(TSymbolGroups* SymbolList READ SymbolList)
    Q_PROPERTY(TJournalMessages* Journal READ Journal)
    Q_PROPERTY(TStringsProperty* FavoriteWorkspaces READ FavoriteWorkspacesList)
public:
    explicit TApplicationData(QObject* owner = nullptr);
    ~TApplicationData() override;

    TAlerts* Alerts() const { return FAlerts.get(); }
    TSymbolGroups* SymbolList() const { return FSymbolList.get(); }
    TJournalMessages* Journal() const { return FJournal.get(); }
    // Workspace file paths.
    std::vector<std::string>& FavoriteWorkspaces() { return FFavoriteWorkspaces->Strings; }
    TStringsProperty* FavoriteWorkspacesList() const { return FFavoriteWorkspaces.get(); }

    // Tells the listeners of every collection (after a read).
    void NotifyAll();

private:
    std::unique_ptr<TAlerts> FAlerts;
    std::unique_ptr<TSymbolGroups> FSymbolList;
    std::unique_ptr<TJournalMessages> FJournal;
    std::unique_ptr<TStringsProperty> FFavoriteWorkspaces;
};
