#pragma once
// Price alerts as the application data keeps them: one watched field of a
// symbol's live quote compared with a value. The alert test and delivery
// work on these items (see AlertService.h).
#include "core/UpdateCollection.h"
#include "core/contract/DataFeedTypes.h"

#include <QString>

#include <cmath>
#include <limits>
#include <string>

class TAlert : public TCollectionItem {
    Q_OBJECT
public:
    enum TAlertField { afOpen, afHigh, afLow, afLast, afVolume, atBid, atAsk };
    Q_ENUM(TAlertField)
    enum TAlertOperation { aoMore, aoLess, aoEq, aoMoreEq, aoLestEq, aoNotEq };
    Q_ENUM(TAlertOperation)
    enum TAlertValueKind { avkPoint, avkPercent };
    Q_ENUM(TAlertValueKind)
    enum TAlertDetection { adDisable, adOnceOnly, adFloat };
    Q_ENUM(TAlertDetection)

private:
    Q_PROPERTY(QString SymbolIdent MEMBER SymbolIdent)
    Q_PROPERTY(QString SymbolDescription MEMBER SymbolDescription)
    Q_PROPERTY(QString DataFeed MEMBER DataFeed)
    Q_PROPERTY(TAlertField Field MEMBER Field)
    Q_PROPERTY(bool PlayMusic MEMBER PlayMusic)
    Q_PROPERTY(bool SendLetter MEMBER SendLetter)
    Q_PROPERTY(bool ShowDialog MEMBER ShowDialog)
    Q_PROPERTY(double LastFound MEMBER LastFound)
    Q_PROPERTY(TAlertOperation Operation MEMBER Operation)
    Q_PROPERTY(double Value MEMBER Value)
    Q_PROPERTY(TAlertValueKind ValueKind MEMBER ValueKind)
    Q_PROPERTY(TAlertDetection Detection MEMBER Detection STORED false)
    Q_PROPERTY(bool Detecting MEMBER Detecting)
    Q_PROPERTY(QString Address MEMBER Address)
    Q_PROPERTY(bool PlayExternalFile MEMBER PlayExternalFile)
    Q_PROPERTY(QString SoundFile MEMBER SoundFile)
    Q_PROPERTY(bool Cyclically MEMBER Cyclically)

public:
    TAlert() = default;
    // Copies every property of source.
    void Assign(const TAlert& source);

    // The fields the tick test reads come first, so they share a cache line.
    bool Detecting = false; // armed
    TAlertField Field = afLast;
    TAlertOperation Operation = aoMore;
    double Value = 0;
    QString SymbolIdent;
    QString SymbolDescription;
    QString DataFeed; // the feed's GUID text
    bool PlayMusic = false;
    bool SendLetter = false;
    bool ShowDialog = false;
    double LastFound = 0; // TDateTime of the last firing
    TAlertValueKind ValueKind = avkPoint;
    TAlertDetection Detection = adOnceOnly;
    QString Address;
    bool PlayExternalFile = false;
    QString SoundFile;
    bool Cyclically = false;
};

class TAlerts : public TUpdateCollection {
    Q_OBJECT
public:
    explicit TAlerts(QObject* parent = nullptr);

    TAlert* Add() { return static_cast<TAlert*>(TUpdateCollection::Add()); }
    TAlert* GetItem(int index) const { return ItemAs<TAlert>(index); }
    // An alert for exactly this feed and identifier (case-sensitive) exists.
    bool Exists(const std::string& dataFeed, const std::string& ident) const;
};

// The comparison of an alert: Current against Value.
inline bool CheckAlertCondition(TAlert::TAlertOperation operation, double value, double current)
{
    switch (operation) {
    case TAlert::aoMore: return current > value;
    case TAlert::aoLess: return current < value;
    case TAlert::aoEq: return current == value;
    case TAlert::aoMoreEq: return current >= value;
    case TAlert::aoLestEq: return current <= value;
    case TAlert::aoNotEq: return current != value;
    }
    return false;
}
// The quote field an alert watches; NaN when the tick lacks it.
inline double AlertFieldValue(TAlert::TAlertField field, const TTickData& tick)
{
    switch (field) {
    case TAlert::afOpen: return tick.Open;
    case TAlert::afHigh: return tick.High;
    case TAlert::afLow: return tick.Low;
    case TAlert::afLast: return tick.Last;
    case TAlert::afVolume: return tick.TotalVolume;
    case TAlert::atBid: return tick.Bid;
    case TAlert::atAsk: return tick.Ask;
    }
    return std::numeric_limits<double>::quiet_NaN();
}
// Whether an armed alert fires on the tick, without disarming it.
inline bool AlertConditionMet(const TAlert& alert, const TTickData& tick)
{
    const double current = AlertFieldValue(alert.Field, tick);
    return !std::isnan(current) && CheckAlertCondition(alert.Operation, alert.Value, current);
}
// The tick meets the alert's condition (a missing field never does). An
// armed alert that fires is disarmed and stamped with LastFound = now.
bool IsAlertTriggered(TAlert& alert, const TTickData& tick);
// "Last More 10 %": field, operation, value and unit joined by blanks.
void GetAlertConditionText(const TAlert& alert, std::string& text);
