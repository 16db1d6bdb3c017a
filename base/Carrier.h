#pragma once
// Writes and reads the published (and custom streamed) properties of any
// persistent object as a component stream: a carrier component of class
// TCarrier with an empty name, whose one property Obj holds the object, so
// the object's properties appear in the stream as "Obj." and their name.
#include "platform/Persistent.h"
#include "platform/Stream.h"

class TCarrier : public TComponent {
    Q_OBJECT
    Q_PROPERTY(TPersistent* Obj READ Obj WRITE SetObj)
public:
    explicit TCarrier(QObject* owner = nullptr);
    TPersistent* Obj() const { return FObj; }
    void SetObj(TPersistent* obj) { FObj = obj; }

private:
    TPersistent* FObj = nullptr; // not owned
};

// Writes obj at the stream's position.
void WritePersistent(TStream& stream, TPersistent* obj);
// Reads such a stream from the stream's position into the existing obj:
// only properties are set (absent ones keep their values; collections are
// emptied and refilled). Leaves the stream just behind the component stream.
// Damaged data raises EReadError.
void ReadPersistent(TStream& stream, TPersistent* obj);
