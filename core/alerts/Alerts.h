#pragma once
// Price alerts as the application data keeps them: one watched field of a
// symbol's live quote compared with a value. The alert test and delivery
// work on these items (see AlertService.h).
#include "core/UpdateCollection.h"
#include "core/contract/DataFeedTypes.h"

#include <QString>

#include <cmath>
#include <iterator>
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

// The quote fields of one tick in TAlertField order, so that the many alerts
// a tick meets are tested without branching on their field and operation.
class TAlertTick {
public:
    explicit TAlertTick(const TTickData& tick)
        : FFields{tick.Open, tick.High, tick.Low, tick.Last, tick.TotalVolume, tick.Bid, tick.Ask}
    {
    }
    // The tick's value of an alert field (TAlert::Field); NaN when the field
    // is unknown or the tick has no value for it.
    double FieldValue(unsigned field) const
    {
        return field < std::size(FFields) ? FFields[field] : std::numeric_limits<double>::quiet_NaN();
    }
    // The alert's field is present and meets its condition.
    bool Met(const TAlert& alert) const
    {
        const auto field = unsigned(alert.Field);
        const auto operation = unsigned(alert.Operation);
        if (field >= std::size(FFields) || operation >= std::size(Wants))
            return false;
        const double current = FFields[field];
        const double value = alert.Value;
        // One bit for each way the two compare: above, below, equal or,
        // with a NaN value, none of these.
        unsigned order = unsigned(current > value) | unsigned(current < value) << 1 | unsigned(current == value) << 2;
        order |= unsigned(order == 0) << 3;
        return !std::isnan(current) && (Wants[operation] & order) != 0;
    }

private:
    // The orders each operation accepts, in TAlertOperation order.
    static constexpr unsigned char Wants[] = {1, 2, 4, 1 | 4, 2 | 4, 1 | 2 | 8};
    double FFields[7];
};
// Whether an armed alert fires on the tick, without disarming it.
inline bool AlertConditionMet(const TAlert& alert, const TTickData& tick)
{
    return TAlertTick(tick).Met(alert);
}
// The tick meets the alert's condition (a missing field never does). An
// armed alert that fires is disarmed and stamped with LastFound = now.
bool IsAlertTriggered(TAlert& alert, const TTickData& tick);
// "Last More 10 %": field, operation, value and unit joined by blanks.
void GetAlertConditionText(const TAlert& alert, std::string& text);
