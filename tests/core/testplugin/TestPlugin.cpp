// A plug-in module for the host tests. HV_PLUGIN_FAULT picks the step that
// raises: 0 none, 1 GetPlugin, 2 GetInfo, 3 Initialize. Every call is
// appended to the file named by HV_TESTPLUGIN_LOG, so a test can read what
// happened after the module is unloaded.
#include "core/contract/DataFeedIntf.h"
#include "platform/CodePage.h"
#include "platform/Exception.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#ifndef HV_PLUGIN_FAULT
#define HV_PLUGIN_FAULT 0
#endif

namespace {

const char* const Name = HV_PLUGIN_NAME;

// Opens, appends and closes on each call, so the line is already in the file when the caller
// throws next or the module is unloaded. With the variable unset, or the file refusing to open,
// the line is dropped silently.
void Log(const std::string& line)
{
    const char* file = std::getenv("HV_TESTPLUGIN_LOG");
    if (!file)
        return;
    if (FILE* f = std::fopen(file, "a")) {
        std::fprintf(f, "%s %s\n", Name, line.c_str());
        std::fclose(f);
    }
}

class TTestPlugin final : public IHalvernPlugin {
public:
    HRESULT QueryInterface(const TGUID& iid, void** obj) override
    {
        *obj = iid == IHalvernPlugin::IID ? this : nullptr;
        return *obj ? S_OK : E_NOINTERFACE;
    }
    // Nothing is counted here: the constant -1 goes with an object whose lifetime belongs to
    // Plugin below, so a Release never deletes it.
    int32_t AddRef() override { return -1; }
    int32_t Release() override { return -1; }

    void Initialize(IHalvernApplication* app) override
    {
        // Logged ahead of the fault check, so a run that raises here still shows that the step was
        // reached.
        Log("initialize");
        if (HV_PLUGIN_FAULT == 3)
            throw Exception("Initialize failed on purpose");
        IDataFeed* online = app->GetOnlineDataFeed();
        Log(std::string("online ") + (online ? online->GetCaption() : "none"));
        app->SetStatusText("plug-in ready");
        // Set last, so a raise in the fault check leaves FApp null.
        FApp = app;
    }
    void Finalize() override
    {
        Log("finalize");
        FApp = nullptr;
    }
    int32_t GetVerbCount() override { return 1; }
    void GetVerb(int32_t, TDataFeedVerbInfo& verb) override
    {
        verb = TDataFeedVerbInfo{};
        StringToFixedField("Run", verb.Caption, sizeof verb.Caption);
        verb.Enabled = LongTrue;
    }
    void ExecuteVerb(int32_t index) override { Log("verb " + std::to_string(index)); }
    void GetInfo(TPluginInfo& info) override
    {
        Log("info");
        if (HV_PLUGIN_FAULT == 2)
            throw Exception("GetInfo failed on purpose");
        StringToFixedField(Name, info.Name, sizeof info.Name);
    }

private:
    IHalvernApplication* FApp = nullptr;
};

// Sole owner of the plug-in object. GetPlugin lends out the raw pointer, the same one on repeated
// calls, and it dangles once the exported Finalize resets this.
std::unique_ptr<TTestPlugin> Plugin;

} // namespace

HV_EXPORT void GetPlugin(IHalvernPlugin** plugin)
{
    Log("get plugin");
    if (HV_PLUGIN_FAULT == 1)
        throw Exception("GetPlugin failed on purpose");
    // After the exported Finalize, a further call builds a fresh object.
    if (!Plugin)
        Plugin = std::make_unique<TTestPlugin>();
    *plugin = Plugin.get();
}

HV_EXPORT void Finalize()
{
    Log("module finalize");
    Plugin.reset();
}
