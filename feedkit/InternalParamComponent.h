#pragma once
// The parameter component: a setting that a feed offers to the host's options
// dialog. A feed's parameters are the components it owns that are of this
// class (or derived from it), in the order it owns them; each yields its
// IInternalParam. The typed parameters derive from it.
#include "base/InternalParam.h"

#include <QObject>

#include <string>

class TIInternalParam : public QObject, public IInternalParam {
    Q_OBJECT
public:
    explicit TIInternalParam(QObject* owner);

    std::string Description;
    std::string Category;
    std::string ParamName;
    bool ReadOnly = false;
    bool Visible = true;

    HRESULT QueryInterface(const TGUID& iid, void** obj) override;
    int32_t AddRef() override { return -1; }
    int32_t Release() override { return -1; }

    const char* GetDescription() override { return Description.c_str(); }
    const char* GetCategory() override { return Category.c_str(); }
    bool IsReadOnly() override { return ReadOnly; }
    const char* GetName() override { return ParamName.c_str(); }
    bool IsVisible() override { return Visible; }
};
