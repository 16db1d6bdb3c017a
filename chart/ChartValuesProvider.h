#pragma once
// What anything that has values at a date shows of them, by index: the
// price series, the studies and most drawing tools. The cross-alert test,
// the strategy report and the alert actions read it.
#include "platform/DateTime.h"
#include "platform/Interface.h"

#include <QString>
#include <cstdint>

enum TEventsMode : uint8_t { emDisabled, emOnEveryTick, emOnNewPeriod };

// Kinds of GetValueKind.
constexpr uint8_t vkPriceSeries = 1;
constexpr uint8_t vkDrawingTool = 2;
constexpr uint8_t vkIndicatorLine = 3;

class IChartValuesProvider : public IInterface {
public:
    static constexpr TGUID IID{0x4AE5E300, 0xA4C5, 0x4B7D, {0xB6, 0x53, 0xC2, 0xC2, 0xEE, 0x32, 0x0B, 0xA2}};

    virtual TEventsMode GetEventsMode() = 0;
    virtual int GetValueCount() = 0;
    virtual QString GetValueName(int Index) = 0;
    virtual uint8_t GetValueKind(int Index) = 0;
    // NaN when there is no value at Date.
    virtual double GetValueAt(int Index, TDateTime Date) = 0;
    // The value is the same at every date.
    virtual bool IsLevel(int Index) = 0;
    virtual void SetEventsMode(TEventsMode Value) = 0;

protected:
    ~IChartValuesProvider() = default;
};
