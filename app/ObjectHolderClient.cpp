/*
 * Turns calls into request frames and matches the replies to them by id. The public operations
 * fill a TRequestInfo and pass it to SendRequest, which numbers it, writes the payload, enters it
 * in FRequests and sends it. DoMessage takes the request out again when its reply arrives, reads
 * the status, and Deliver parses the rest and runs the event for the operation. The parsing
 * functions come first and use no client state, so they can be called without a connection.
 */
#include "app/ObjectHolderClient.h"

#include "base/Conversions.h"
#include "platform/Stream.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

constexpr uint32_t LastRequestId = 0xFFFFFFF4u;
// Integers go out as the four bytes they have in memory, so the wire has the machine's own byte
// order; ReadInt does the same in reverse.
void WriteInt(TStream& s, int32_t v)
{
    s.WriteBuffer(&v, 4);
}

int32_t ReadInt(const uint8_t* p)
{
    // Copied bytewise, since p may point anywhere in a payload and need not be aligned for an
    // int32_t.
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

std::string Lower(std::string s)
{
    // The parameter is unsigned char because tolower is undefined for negative values, which a
    // plain char above 127 may have.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

} // namespace

std::string GetDelimitedPart(const std::string& text, int index, const std::string& delimiters)
{
    int field = 1;
    size_t start = 0;
    // The loop goes one step past the text so that its end closes the last field: in "a/b" the
    // slash at 1 ends field 1 and i = 3 ends field 2, "b". Neighbouring delimiters enclose an
    // empty field, which counts; an index below 1 finds nothing.
    for (size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || delimiters.find(text[i]) != std::string::npos) {
            if (field == index)
                return text.substr(start, i - start);
            ++field;
            start = i + 1;
        }
    return {};
}

// Both "CLASS/Charts/7" and "Charts/7" give the name "Charts" and 7, as a leading "class" in any
// case is skipped. "Charts" alone gives -1.
TOhClassInfo ParseClassPath(const std::string& text)
{
    int first = 1;
    if (Lower(GetDelimitedPart(text, 1, "/")) == "class")
        first = 2;
    TOhClassInfo info;
    info.Name = GetDelimitedPart(text, first, "/");
    const std::string number = GetDelimitedPart(text, first + 1, "/");
    info.Int = -1;
    // Eleven characters hold the longest value, "-2147483648", and are few enough never to
    // overflow long long. The checks below then turn away "12x", where used is 2 of 3, and
    // "3000000000", which is out of range; "abc" makes stoll throw and also leaves -1.
    if (!number.empty() && number.size() <= 11) {
        size_t used = 0;
        try {
            const long long v = std::stoll(number, &used, 10);
            if (used == number.size() && v >= INT32_MIN && v <= INT32_MAX)
                info.Int = static_cast<int32_t>(v);
        } catch (const std::exception&) {
        }
    }
    return info;
}

TGUID StrToGUIDDef(const std::string& text)
{
    TGUID g;
    // Cleared on failure, so the result does not depend on what the failed conversion left in g.
    if (!TryStringToGUID(text, g))
        g = TGUID{};
    return g;
}

TOhClassesInfo ParseClassList(const uint8_t* data, size_t size, size_t limit, int64_t* total)
{
    TOhClassesInfo classes;
    int64_t lines = 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start) {
            // Counted before the limit is applied, so total covers lines that are not kept: "A/1"
            // and "B/2" with a limit of 1 give one class and a total of 2. Empty lines count for
            // neither.
            ++lines;
            if (classes.size() < limit)
                classes.push_back(ParseClassPath(std::string(text.substr(start, end - start))));
        }
        start = end + 1;
        if (end < text.size() && text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
    if (total)
        *total = lines;
    return classes;
}

TOhObjectsInfo ParseObjectList(const uint8_t* data, size_t size, size_t limit, int64_t* total)
{
    if (size < 4)
        throw EObjectHolderError("The object list is cut short");
    const int32_t count = ReadInt(data);
    // Dividing the size avoids the overflow that multiplying an untested count could cause. A
    // payload of 516 bytes has room for (516 - 4) / 256 = 2 records, so a count of 3 raises the
    // error. Bytes left over after the records are ignored.
    if (count < 0 || size_t(count) > (size - 4) / ObjectRecordSize)
        throw EObjectHolderError("The object list names " + std::to_string(count) + " objects that its " +
                                 std::to_string(size) + " bytes cannot hold");
    if (total)
        *total = count;
    TOhObjectsInfo objects(std::min(static_cast<size_t>(count), limit));
    for (size_t i = 0; i < objects.size(); ++i) {
        const uint8_t* r = data + 4 + i * ObjectRecordSize;
        // A record starts with a length byte and up to 235 bytes of GUID text, followed by the two
        // values at 236 and 244. The cap keeps a larger length from reading into the values.
        const size_t length = std::min<size_t>(r[0], 235);
        objects[i].GUID = StrToGUIDDef(std::string(reinterpret_cast<const char*>(r + 1), length));
        std::memcpy(&objects[i].Value1, r + 236, 8);
        std::memcpy(&objects[i].Value2, r + 244, 8);
    }
    return objects;
}

// ---- client

TObjectHolderClient::TObjectHolderClient()
{
    AutoReconnect = false;
    // FRequests has no lock; it relies on replies being handled in the GUI thread, where requests
    // are made.
    SynchronizeReads = true;
    SetMaxFrameLength(MaxReplyLength);
    // A server that drops every connection is not asked again at once.
    ReconnectDelayMs = 5000;
    MaxReconnectDelayMs = 60000;
}

TObjectHolderClient::~TObjectHolderClient()
{
    // Done here and not left to the base class, because DoMessage and FRequests no longer exist
    // once this destructor has finished.
    Shutdown();
}

void TObjectHolderClient::SetConnected(bool connected)
{
    if (connected)
        Open();
    else
        Disconnect();
}

void TObjectHolderClient::DoConnected()
{
    TTailTCPClient::DoConnected();
    // Sent before OnReady runs, so requests made in that event follow the greeting. It is not
    // entered in FRequests, as it has no request id.
    SendFrame(ohGreeting, nullptr, 0);
    if (OnReady)
        OnReady(*this);
}

uint32_t TObjectHolderClient::NewRequestId()
{
    const uint32_t start = FRequestCounter;
    // A fresh counter at 0 gives 1 first, and 2 if 1 is still pending. Coming back to the start
    // means that the whole circle is taken, which raises the error.
    do {
        FRequestCounter = FRequestCounter >= LastRequestId ? 0 : FRequestCounter + 1;
        if (!IsPending(FRequestCounter))
            return FRequestCounter;
    } while (FRequestCounter != start);
    throw EObjectHolderError("Unable to generate new request id");
}

bool TObjectHolderClient::IsPending(uint32_t id) const
{
    return FRequests.count(id) != 0;
}

void TObjectHolderClient::ClearRequests()
{
    FRequests.clear();
}

void TObjectHolderClient::AddRequest(TRequestInfo request)
{
    // Taken before the request is moved into the map. A duplicate id raises the error and leaves
    // the earlier request in place.
    const uint32_t id = request.Id;
    if (!FRequests.emplace(id, std::move(request)).second)
        throw EObjectHolderError("Unable to create request info: request id = " + std::to_string(id) +
                                 " already exists");
}

void TObjectHolderClient::RemoveRequest(uint32_t id)
{
    if (FRequests.erase(id) == 0)
        throw EObjectHolderError("Unable to destroy request info: pointer not found");
}

uint32_t TObjectHolderClient::SendRequest(TRequestInfo request, const std::string& data)
{
    const uint32_t id = NewRequestId();
    // The operation numbers are ordered: those below ohObjectCreate (50) concern classes, the rest
    // objects. The choice decides which info is sent and the layout of the payload.
    const bool isClass = request.Op < ohObjectCreate;
    const std::string& name = isClass ? request.ClassInfo.Name : request.ObjectInfo.Name;
    TMemoryStream payload;
    WriteInt(payload, int32_t(id));
    WriteChunkedString(payload, name);
    WriteInt(payload, isClass ? request.ClassInfo.Int : request.ObjectInfo.Int);
    // After id, name and Int, a class request states the length of its data. An object request has
    // the GUID, offset and count there instead, and its data simply runs to the end of the
    // payload.
    if (isClass) {
        WriteInt(payload, int32_t(data.size()));
    } else {
        payload.WriteBuffer(&request.ObjectInfo.GUID, 16);
        WriteInt(payload, request.Offset);
        WriteInt(payload, request.Count);
    }
    payload.WriteBuffer(data.data(), int64_t(data.size()));
    // Copied, as the move below empties request; name refers into request as well, so the payload
    // must be complete by then.
    const int32_t op = request.Op;
    request.Id = id;
    // Entered before sending, so that the reply finds its request. When sending throws, the entry
    // is removed again and the caller gets the exception, with no request left pending for a reply
    // that cannot come.
    AddRequest(std::move(request));
    try {
        SendFrame(uint32_t(op), payload.Memory(), int32_t(payload.GetSize()));
    } catch (...) {
        RemoveRequest(id);
        throw;
    }
    return id;
}

uint32_t TObjectHolderClient::SendClassRequest(int32_t op, const TOhClassInfo& info, const std::string& data)
{
    TRequestInfo r;
    r.Op = op;
    r.ClassInfo = info;
    return SendRequest(std::move(r), data);
}

uint32_t TObjectHolderClient::SendObjectRequest(int32_t op, const TOhObjectInfo& info, int32_t offset, int32_t count,
                                                const std::string& data)
{
    TRequestInfo r;
    r.Op = op;
    r.ObjectInfo = info;
    r.Offset = offset;
    r.Count = count;
    return SendRequest(std::move(r), data);
}

uint32_t TObjectHolderClient::ClassesEnumerate(const std::string& path)
{
    return SendClassRequest(ohClassesEnumerate, {path, 0}, {});
}

uint32_t TObjectHolderClient::ClassCreate(const std::string& name, int32_t value, const std::string& data)
{
    return SendClassRequest(ohClassCreate, {name, value}, data);
}

uint32_t TObjectHolderClient::ObjectsEnumerate(const std::string& className)
{
    TOhObjectInfo info;
    info.Name = className;
    return SendObjectRequest(ohObjectsEnumerate, info, 0, 0, {});
}

uint32_t TObjectHolderClient::ObjectCreate(const std::string& className, int32_t value, const std::string& data)
{
    TOhObjectInfo info;
    info.Name = className;
    info.Int = value;
    return SendObjectRequest(ohObjectCreate, info, 0, 0, data);
}

// The object is named by its GUID alone; the class name stays empty and Int 0, as in ObjectGet and
// ObjectDelete.
uint32_t TObjectHolderClient::ObjectUpdate(const TGUID& guid, const std::string& data, int32_t offset, int32_t count)
{
    TOhObjectInfo info;
    info.GUID = guid;
    return SendObjectRequest(ohObjectUpdate, info, offset, count, data);
}

uint32_t TObjectHolderClient::ObjectGet(const TGUID& guid, int32_t offset, int32_t count)
{
    TOhObjectInfo info;
    info.GUID = guid;
    return SendObjectRequest(ohObjectGet, info, offset, count, {});
}

uint32_t TObjectHolderClient::ObjectDelete(const TGUID& guid)
{
    TOhObjectInfo info;
    info.GUID = guid;
    return SendObjectRequest(ohObjectDelete, info, 0, 0, {});
}

void TObjectHolderClient::DoMessage(uint32_t id, const uint8_t* data, int32_t length)
{
    auto it = FRequests.find(id);
    if (it == FRequests.end())
        return;
    // The request leaves the list before its event runs, so the event may
    // send new requests (or clear the list) freely.
    auto request = std::make_unique<TRequestInfo>(std::move(it->second));
    FRequests.erase(it);
    ResetReconnectDelay(); // the server answers what it was asked
    try {
        if (length < 4)
            throw EObjectHolderError("The server's reply is cut short");
        request->Status = ReadInt(data);
        Deliver(*request, data + 4, size_t(length - 4));
    } catch (const EObjectHolderError& e) {
        // The events run inside Deliver, so an EObjectHolderError thrown by a handler ends up here
        // too, not just one from parsing. Other exceptions pass through.
        if (!OnReplyError)
            throw;
        OnReplyError(*this, *request, e.Message());
    }
}

void TObjectHolderClient::Deliver(TRequestInfo& r, const uint8_t* data, size_t size)
{
    // An event that is not set is skipped, but its arguments are worked out first: a listing is
    // parsed, and may raise an error, even with no handler.
    auto fire = [](const auto& event, auto&&... args) {
        if (event)
            event(std::forward<decltype(args)>(args)...);
    };
    // A get's content as text; a listing of many megabytes is parsed in
    // place, not copied on the GUI thread first.
    const auto content = [&] { return std::string(reinterpret_cast<const char*>(data), size); };
    switch (r.Op) {
    case ohClassCreate: return fire(OnClassCreate, *this, r);
    case ohClassExists: return fire(OnClassExists, *this, r, r.Status == ohClassExisted);
    case ohClassUpdate: return fire(OnClassUpdate, *this, r);
    case ohClassDelete: return fire(OnClassDelete, *this, r);
    case ohClassGet: return fire(OnClassGet, *this, r, content());
    // A status other than 0 gives an empty list with Total 0 and the payload is not parsed, so a
    // handler must look at Status to tell a refusal from an empty store. Total is filled in before
    // the event runs.
    case ohClassesEnumerate:
        return fire(OnClassesEnumerate, *this, r,
                    r.Status == 0 ? ParseClassList(data, size, MaxListedEntries, &r.Total) : TOhClassesInfo{});
    case ohObjectCreate: return fire(OnObjectCreate, *this, r);
    case ohObjectUpdate: return fire(OnObjectUpdate, *this, r);
    case ohObjectDelete: return fire(OnObjectDelete, *this, r);
    case ohObjectGet: return fire(OnObjectGet, *this, r, content());
    case ohObjectsEnumerate:
        return fire(OnObjectsEnumerate, *this, r,
                    r.Status == 0 ? ParseObjectList(data, size, MaxListedEntries, &r.Total) : TOhObjectsInfo{});
    // The request has already left FRequests, so an operation with no case here ends without an
    // event.
    default: return;
    }
}
