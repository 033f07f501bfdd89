/*
 * Loads a shared library and looks up its symbols; Load and Unload close the previous library, so
 * pointers taken from it must not outlive it.
 */
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

namespace kiroda {

DynamicLibrary::~DynamicLibrary() { Unload(); }

bool DynamicLibrary::Load(const QString& path) {
    Unload();
    handle = ::dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    return handle != nullptr;
}

void DynamicLibrary::Unload() {
    if (handle) ::dlclose(handle);
    handle = nullptr;
}

void* DynamicLibrary::Symbol(const char* name) const { return handle ? ::dlsym(handle, name) : nullptr; }

}  // namespace kiroda
