#pragma once
// The client of the workspace-sharing store: a remote store of named classes
// that hold objects. Requests are frames whose id is the operation; a reply's
// frame id is the id of the request it answers and its payload starts with
// the server's status. Replies are handled in the GUI thread (reads are
// synchronised), where the reply events run; a reply for no pending request
// is ignored. Nothing here waits for a reply: the caller learns of it from
// its event and keeps its own bounded wait.
//
// The store carries no rights: whatever a client may see or change is the
// server's business alone.
#include "base/networking/TailTCPClient.h"
#include "platform/Exception.h"
#include "platform/Guid.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

HV_DECLARE_EXCEPTION(EObjectHolderError, Exception);

struct TOhClassInfo {
    std::string Name;
    int32_t Int = 0;
};

struct TOhObjectInfo {
    std::string Name; // the class the object belongs to
    int32_t Int = 0;
    TGUID GUID;
    int64_t Value1 = 0, Value2 = 0; // the server's, kept as they come
};

using TOhClassesInfo = std::vector<TOhClassInfo>;
using TOhObjectsInfo = std::vector<TOhObjectInfo>;

enum TOhOperation : int32_t {
    ohGreeting = 10,
    ohClassCreate = 20,
    ohClassExists = 21,
    ohClassUpdate = 25,
    ohClassDelete = 27,
    ohClassGet = 28,
    ohClassesEnumerate = 35,
    ohObjectCreate = 50,
    ohObjectUpdate = 55,
    ohObjectDelete = 57,
    ohObjectGet = 58,
    ohObjectsEnumerate = 65,
};

constexpr int32_t ohPending = 2; // the status of a request without reply
constexpr int32_t ohClassExisted = 21;

struct TRequestInfo {
    uint32_t Id = 0;
    int32_t Op = 0;
    int32_t Status = ohPending;
    TOhClassInfo ClassInfo;
    TOhObjectInfo ObjectInfo;
    int32_t Offset = 0, Count = 0; // the byte range of an object request
    int64_t Total = 0;             // of an enumeration: what the server listed, kept or not
};

// One enumerated object record on the wire.
constexpr int ObjectRecordSize = 256;

// ---- text operations
// The Index-th field (from 1) of text split at any of delimiters; empty when
// there are fewer fields.
std::string GetDelimitedPart(const std::string& text, int index, const std::string& delimiters);
// "[CLASS/]name/int"; Int is -1 when it is not a decimal number.
TOhClassInfo ParseClassPath(const std::string& text);
// The GUID of a braced GUID text, else all zeros.
TGUID StrToGUIDDef(const std::string& text);

// ---- reply payloads (after the status)
// What one enumeration hands on; the rest is only counted (total).
constexpr size_t MaxListedEntries = 5000;
// One class per line (CR LF, CR or LF); the first limit of them.
TOhClassesInfo ParseClassList(const uint8_t* data, size_t size, size_t limit = MaxListedEntries,
                              int64_t* total = nullptr);
// A count, then count records of ObjectRecordSize bytes; the first limit of
// them. Raises EObjectHolderError when the records do not fit the payload.
TOhObjectsInfo ParseObjectList(const uint8_t* data, size_t size, size_t limit = MaxListedEntries,
                               int64_t* total = nullptr);

class TObjectHolderClient : public TTailTCPClient {
public:
    using TCommonEvent = std::function<void(TObjectHolderClient& Sender, TRequestInfo& Request)>;
    using TContentEvent =
        std::function<void(TObjectHolderClient& Sender, TRequestInfo& Request, const std::string& Content)>;
    using TClassesEvent =
        std::function<void(TObjectHolderClient& Sender, TRequestInfo& Request, const TOhClassesInfo& Classes)>;
    using TObjectsEvent =
        std::function<void(TObjectHolderClient& Sender, TRequestInfo& Request, const TOhObjectsInfo& Objects)>;
    using TExistsEvent = std::function<void(TObjectHolderClient& Sender, TRequestInfo& Request, bool Exists)>;

    // Frames larger than this drop the connection.
    static constexpr int32_t MaxReplyLength = 64 * 1024 * 1024;

    TObjectHolderClient();
    ~TObjectHolderClient() override;

    bool Connected() const { return State() == csConnected; }
    void SetConnected(bool connected);

    // Each sends its request and returns its id; the reply comes as an event.
    uint32_t ClassesEnumerate(const std::string& path);
    uint32_t ClassCreate(const std::string& name, int32_t value, const std::string& data = {});
    uint32_t ObjectsEnumerate(const std::string& className);
    uint32_t ObjectCreate(const std::string& className, int32_t value, const std::string& data);
    uint32_t ObjectUpdate(const TGUID& guid, const std::string& data, int32_t offset = 0, int32_t count = 0);
    uint32_t ObjectGet(const TGUID& guid, int32_t offset, int32_t count);
    uint32_t ObjectDelete(const TGUID& guid);

    // Advances the counter, wrapping to 0 at or above $FFFFFFF4, skipping ids
    // still pending.
    uint32_t NewRequestId();
    bool IsPending(uint32_t id) const;
    int PendingCount() const { return static_cast<int>(FRequests.size()); }
    // Forgets every pending request (their replies are then ignored).
    void ClearRequests();
    // For tests: where the counter stands.
    void SetRequestCounter(uint32_t value) { FRequestCounter = value; }

    std::string UserName, Password; // kept, never sent

    TCommonEvent OnClassCreate, OnClassUpdate, OnClassDelete;
    TExistsEvent OnClassExists;
    TContentEvent OnClassGet, OnObjectGet;
    TClassesEvent OnClassesEnumerate;
    TCommonEvent OnObjectCreate, OnObjectUpdate, OnObjectDelete;
    TObjectsEvent OnObjectsEnumerate;
    // The connection is up and the greeting sent (the client's thread).
    std::function<void(TObjectHolderClient& Sender)> OnReady;
    // A reply that could not be read (its request is then finished); GUI thread.
    std::function<void(TObjectHolderClient& Sender, TRequestInfo& Request, const std::string& Error)> OnReplyError;

protected:
    void DoConnected() override;
    void DoMessage(uint32_t id, const uint8_t* data, int32_t length) override;

private:
    void AddRequest(TRequestInfo request);
    uint32_t SendRequest(TRequestInfo request, const std::string& data);
    void RemoveRequest(uint32_t id);
    uint32_t SendClassRequest(int32_t op, const TOhClassInfo& info, const std::string& data);
    uint32_t SendObjectRequest(int32_t op, const TOhObjectInfo& info, int32_t offset, int32_t count,
                               const std::string& data);
    void Deliver(TRequestInfo& request, const uint8_t* data, size_t size);

    std::unordered_map<uint32_t, TRequestInfo> FRequests; // by id; GUI thread only
    uint32_t FRequestCounter = 0;
};
