/*
 * Holds the texts that tie a posted notice to its handler. TDataFeedContainer turns a name into a
 * message type through RegisterWindowMessage, both when it posts and when it installs the handler,
 * so the two meet only if the text is the same.
 */
#pragma once
// Names of the registered messages of the data-feed contract. Each side that
// posts or handles one registers it by the same name.
namespace FeedMessages {
// In TDataFeedContainer one such message stands for all waiting headlines: they lie in a queue
// that the handler empties in time slices.
inline constexpr const char* HandleNews = "HANDLENEWS";
inline constexpr const char* HandleTick = "HANDLETICK";
inline constexpr const char* HandleSymbolInfo = "HANDLESYMBOLINFO";
inline constexpr const char* HandleRate = "HANDLERATE";
inline constexpr const char* HandleBidAsk = "HANDLEBIDASK";
inline constexpr const char* HandleNewsBody = "CM_HANDLENEWSBODY";
inline constexpr const char* BeginNewsHistory = "CM_BEGINNEWSHISTORY";
inline constexpr const char* EndNewsHistory = "CM_ENDNEWSHISTORY";
inline constexpr const char* HandleNewsHistory = "CM_HANDLENEWSHISTORY";
inline constexpr const char* HandleNewsgroups = "CM_HANDLENEWSGROUPS";
inline constexpr const char* HandleTickSnapshot = "CM_HANDLETICKSNAPSHOT";
inline constexpr const char* HandleHistory = "CM_HANDLEHISTORY";
inline constexpr const char* BeginHistory = "CM_BEGINHISTORY";
inline constexpr const char* EndHistory = "CM_ENDHISTORY";
inline constexpr const char* HandleOptionChain = "CM_HANDLEOPTIONCHAIN";
inline constexpr const char* HandleFutureChain = "CM_HANDLEFUTURECHAIN";
inline constexpr const char* HandleSymbolChain = "CM_HANDLESYMBOLCHAIN";
inline constexpr const char* HandleMarkets = "CM_HANDLEMARKETS";
inline constexpr const char* HandleLeadersCategories = "CM_HANDLELEADERSCATEGORIES";
inline constexpr const char* HandleLeaders = "CM_HANDLELEADERS";
inline constexpr const char* HandleUserInfo = "CM_HANDLEUSERINFO";
// TDataFeedContainer sends the request's collected bars with this message, so they are delivered
// before the completion event fires.
inline constexpr const char* HandleHistoryCompleted = "CM_HANDLEHISTORYCOMPLETED";
inline constexpr const char* HandleMarketBookReset = "CM_HANDLEMARKETBOOKRESET";
} // namespace FeedMessages
