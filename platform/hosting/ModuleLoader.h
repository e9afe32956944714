#pragma once
// Loads a screen module (a shared object) and finds its exports.

#include <stdexcept>
#include <string>
#include "platform/hosting/Export.h"

namespace hlv {

class HLV_HOSTING_API EModuleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class HLV_HOSTING_API TModule {
public:
    TModule() = default;
    // Loads the module at path; throws EModuleError with the loader's reason.
    explicit TModule(const std::string& path);
    ~TModule();
    TModule(TModule&& other) noexcept;
    TModule& operator=(TModule&& other) noexcept;
    TModule(const TModule&) = delete;
    TModule& operator=(const TModule&) = delete;

    bool Loaded() const { return handle_ != nullptr; }
    const std::string& Path() const { return path_; }

    // Address of an exported symbol, or null when the module has none.
    void* FindSymbol(const std::string& name) const;
    // Address of an exported symbol; throws EModuleError naming it when missing.
    void* Symbol(const std::string& name) const;

    template <class Fn>
    Fn Function(const std::string& name) const {
        return reinterpret_cast<Fn>(Symbol(name));
    }
    template <class T>
    T* Variable(const std::string& name) const {
        return static_cast<T*>(Symbol(name));
    }

    // Unloads the module (nothing when not loaded).
    void Unload();

private:
    void* handle_ = nullptr;
    std::string path_;
};

}  // namespace hlv
