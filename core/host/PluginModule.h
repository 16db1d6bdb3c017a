#pragma once
// One loaded plug-in module (a shared library opened with dlopen). The
// module is closed when the object is destroyed; the owner calls the
// module's Finalize export before that.
#include <memory>
#include <string>

class TPluginModule {
public:
    // Opens the module at path, which must be absolute. Answers nullptr and
    // sets error when it is relative or cannot be loaded.
    static std::unique_ptr<TPluginModule> Load(const std::string& path, std::string& error);
    ~TPluginModule();
    TPluginModule(const TPluginModule&) = delete;
    TPluginModule& operator=(const TPluginModule&) = delete;

    const std::string& Path() const { return FPath; }
    void* Handle() const { return FHandle; }
    // The address of an export; nullptr when the module lacks it.
    void* Export(const char* name) const;
    template <class T>
    T ExportAs(const char* name) const
    {
        return reinterpret_cast<T>(Export(name));
    }

private:
    TPluginModule(std::string path, void* handle) : FPath(std::move(path)), FHandle(handle) {}
    std::string FPath;
    void* FHandle;
};
