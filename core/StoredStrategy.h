#pragma once
// What the strategy store needs of a back-test strategy: its name, its own
// component stream, and the union of the event types of its rules. The chart
// engine's strategy class implements it.
#include <cstdint>
#include <string>

class TStream;

class IStoredStrategy {
public:
    virtual std::string StrategyName() const = 0;
    // Writes the strategy as a component stream at the stream's position.
    virtual void WriteToStream(TStream& stream) = 0;
    virtual uint8_t GetRulesEventTypes() const = 0;

protected:
    ~IStoredStrategy() = default;
};
