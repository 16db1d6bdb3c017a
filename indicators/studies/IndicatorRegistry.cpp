/*
 * Keeps two lists of study classes, one offered in dialogs and one for streams only, and registers
 * a stream creator for both kinds. Registration first brings in the parameter and line classes, so
 * that a streamed study can rebuild its items. Lookup by name searches both lists, while the
 * visibility filter looks at the offered one.
 */
#include "indicators/studies/IndicatorRegistry.h"

#include "indicators/studies/IndicatorParams.h"
#include "platform/ClassRegistry.h"

TIndicatorClassList& GetIndicatorClassList()
{
    static TIndicatorClassList list;
    return list;
}

namespace {

TIndicatorClassList& StreamedOnly()
{
    static TIndicatorClassList list;
    return list;
}

void RegisterForStreams(const TChartIndicatorClass& Class)
{
    auto create = Class.CreateNamed;
    RegisterClass(*Class.MetaObject, [create](QObject* Owner) -> QObject* { return create(Owner, QString()); });
}

} // namespace

void RegisterIndicators(const char*, std::initializer_list<const TChartIndicatorClass*> Classes)
{
    RegisterIndicatorItemClasses();
    for (const TChartIndicatorClass* cls : Classes) {
        GetIndicatorClassList().push_back(cls);
        RegisterForStreams(*cls);
    }
}

void RegisterStreamedIndicator(const TChartIndicatorClass& Class)
{
    RegisterIndicatorItemClasses();
    // Only the address is kept, so Class must outlive the list.
    StreamedOnly().push_back(&Class);
    RegisterForStreams(Class);
}

const TChartIndicatorClass* FindIndicatorClass(const std::string& ClassName)
{
    // The offered list is searched first, so its class wins when a name stands in both.
    for (const TIndicatorClassList* list : {&GetIndicatorClassList(), &StreamedOnly()})
        for (const TChartIndicatorClass* c : *list)
            if (ClassName == c->MetaObject->className())
                return c;
    return nullptr;
}

TIndicatorClassList ListIndicatorClasses(TVisibility V)
{
    TIndicatorClassList result;
    for (const TChartIndicatorClass* cls : GetIndicatorClassList())
        if (cls->Visibility(QString()) & V)
            result.push_back(cls);
    return result;
}
