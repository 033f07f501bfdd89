#pragma once

#include <QString>

namespace kiroda {

// One dlopen handle, closed when the holder goes.
class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    bool Load(const QString& path);
    void Unload();
    bool IsLoaded() const { return handle != nullptr; }
    // Null when not loaded or the symbol is missing.
    void* Symbol(const char* name) const;

    template <typename Function>
    Function Entry(const char* name) const {
        return reinterpret_cast<Function>(Symbol(name));
    }

private:
    void* handle = nullptr;
};

}  // namespace kiroda
