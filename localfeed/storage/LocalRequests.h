#pragma once
// What the local feed answers, independent of the plug-in contract: the
// local symbol identifier, symbol information and history of MetaStock and
// CSI folders. The feed module turns these into contract records and
// listener calls.
#include "platform/DateTime.h"
#include "platform/Exception.h"

#include <cstdint>
#include <string>

namespace localfeed {

HV_DECLARE_EXCEPTION(ELocalFeedError, Exception);

// "Format|Folder|Symbol|Periodicity|Interval": the format "MetaStock" or
// "CSI" (any other text counts as CSI), the folder, the MetaStock symbol or
// CSI code, the periodicity index 0..6 and the interval in minutes.
struct TLocalIdent {
    std::string Format;
    std::string Folder;
    std::string Symbol;
    uint8_t Periodicity = 0;
    int Interval = 0;
    bool IsMetaStock() const { return Format == "MetaStock"; }
};

// Each of the first four fields runs to the next "|" (empty when there is
// none), the fifth is the rest. A periodicity or interval that is not a
// number raises EConvertError.
TLocalIdent ParseLocalIdent(const std::string& ident);
// Raises ELocalFeedError for a folder whose path holds "|", which no
// identifier can carry.
std::string MakeLocalIdent(const std::string& format, const std::string& folder, const std::string& symbol,
                           int periodicity, int interval);
void CheckIdentFolder(const std::string& folder);

struct TLocalSymbolInfo {
    std::string Description;
    TDateTime HistoryFrom = -1.0;
    TDateTime HistoryTo = -1.0;
    uint8_t HistoryPeriodicity = 1; // 0 intraday, 1 daily, 2 weekly, 3 monthly
    int HistoryInterval = 0;
    bool TickHistory = false;
};

// Symbol information of an identifier. False when a MetaStock folder or
// entry is not found; a CSI identifier is always answered (with
// HistoryFrom -1 and HistoryTo today when its code is not found). Errors of
// the folder pass to the caller. Each answer reads the folder through a
// storage of its own, opened read-only, so answers may run on any thread.
bool GetLocalSymbolInfo(const TLocalIdent& ident, TLocalSymbolInfo& info);

struct TLocalBar {
    TDateTime DateTime = 0; // UTC for intraday MetaStock entries, else as stored
    double Open = 0, High = 0, Low = 0, Close = 0; // NaN when the file lacks the field
    int64_t Volume = 0;
    int64_t OpenInterest = 0;
};

// Which bars: the last Count, or those from the record at or before FromDate.
struct TLocalHistoryRange {
    bool ByCount = false;
    int Count = 0;
    TDateTime FromDate = 0;
};

// Receives one history answer: Begin, the bars oldest first, then Finish,
// which comes also when reading the bars failed (the error passes on after).
class ILocalHistorySink {
public:
    virtual ~ILocalHistorySink() = default;
    virtual void Begin() = 0;
    virtual void Bar(const TLocalBar& bar) = 0;
    virtual void Finish() = 0;
};

// MetaStock: a folder that is not one answers Begin and Finish only; a folder
// that cannot be opened raises before Begin. CSI: every record of the code.
// The sink may call the feed again from inside its calls.
void SendLocalHistory(const TLocalIdent& ident, const TLocalHistoryRange& range, ILocalHistorySink& sink);

} // namespace localfeed
