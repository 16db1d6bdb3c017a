#include "indicators/studies/IndicatorRegistry.h"

#include "indicators/studies/IndicatorParams.h"
#include "platform/ClassRegistry.h"

TIndicatorClassList& GetIndicatorClassList()
{
    static TIndicatorClassList list;
    return list;
}

void RegisterIndicators(const char*, std::initializer_list<const TChartIndicatorClass*> Classes)
{
    RegisterIndicatorItemClasses();
    for (const TChartIndicatorClass* cls : Classes) {
        GetIndicatorClassList().push_back(cls);
        auto create = cls->CreateNamed;
        RegisterClass(*cls->MetaObject, [create](QObject* Owner) -> QObject* { return create(Owner, QString()); });
    }
}

TIndicatorClassList ListIndicatorClasses(TVisibility V)
{
    TIndicatorClassList result;
    for (const TChartIndicatorClass* cls : GetIndicatorClassList())
        if (cls->Visibility(QString()) & V)
            result.push_back(cls);
    return result;
}
