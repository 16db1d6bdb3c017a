/*
 * Wraps the caller's object in a short-lived carrier component on the stack and hands that carrier
 * to the component writer or reader as root.
 */
#include "base/Carrier.h"

#include "platform/ComponentStream.h"

TCarrier::TCarrier(QObject* owner) : TComponent(owner)
{
}

void WritePersistent(TStream& stream, TPersistent* obj)
{
    TCarrier carrier;
    carrier.SetObj(obj);
    TWriter writer(stream);
    writer.WriteRootComponent(&carrier);
}

void ReadPersistent(TStream& stream, TPersistent* obj)
{
    TCarrier carrier;
    carrier.SetObj(obj);
    TReader reader(stream);
    reader.ReadRootComponent(&carrier);
}
