#pragma once
// The client of the workspace-sharing store: a remote store of named classes
// that hold objects. Requests are frames whose id is the operation; a reply's
// frame id is the id of the request it answers and its payload starts with
// the server's status. Replies are handled in the GUI thread (reads are
// synchronised), where the reply events run; a reply for no pending request
// is ignored.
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
// One class per line (CR LF, CR or LF).
TOhClassesInfo ParseClassList(const uint8_t* data, size_t size);
// A count, then count records of ObjectRecordSize bytes; raises
// EObjectHolderError when the records do not fit the payload.
TOhObjectsInfo ParseObjectList(const uint8_t* data, size_t size);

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

    // Each returns the request's id; Wait blocks until its reply has run.
    uint32_t ClassesEnumerate(const std::string& path, bool wait = false);
    uint32_t ClassCreate(const std::string& name, int32_t value, bool wait = false, const std::string& data = {});
    uint32_t ObjectsEnumerate(const std::string& className, bool wait = false);
    uint32_t ObjectCreate(const std::string& className, int32_t value, bool wait, const std::string& data);
    uint32_t ObjectUpdate(const TGUID& guid, const std::string& data, bool wait = false, int32_t offset = 0,
                          int32_t count = 0);
    uint32_t ObjectGet(const TGUID& guid, int32_t offset, int32_t count, bool wait = false);
    uint32_t ObjectDelete(const TGUID& guid, bool wait = false);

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
    uint32_t SendRequest(TRequestInfo request, const std::string& data, bool wait);
    void RemoveRequest(uint32_t id);
    uint32_t SendClassRequest(int32_t op, const TOhClassInfo& info, const std::string& data, bool wait);
    uint32_t SendObjectRequest(int32_t op, const TOhObjectInfo& info, int32_t offset, int32_t count,
                               const std::string& data, bool wait);
    void WaitFor(uint32_t id);
    void Deliver(TRequestInfo& request, const uint8_t* data, size_t size);

    std::vector<std::unique_ptr<TRequestInfo>> FRequests; // GUI thread only
    uint32_t FRequestCounter = 0;
};
