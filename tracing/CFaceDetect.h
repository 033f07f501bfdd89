#pragma once

#include "platform/DynamicLibrary.h"

#include <QString>

namespace kiroda {

// The face-detection library and its three entry points.
class CFaceDetect {
public:
    using InitFaceDetectFn = void (*)(int width, int height);
    using DetectFacesFn = int (*)(const unsigned char* bottomUpBgr24);
    using GetObjectFn = void (*)(int index, int* left, int* top, int* width, int* height);

    static constexpr const char* LibraryName = "libfacedetect.so";

    // Loads the library from the given folder; false when it or an entry point is missing.
    bool Load(const QString& folder);
    bool IsAvailable() const { return library.IsLoaded() && init && detect && getObject; }

    InitFaceDetectFn init = nullptr;
    DetectFacesFn detect = nullptr;
    GetObjectFn getObject = nullptr;

private:
    DynamicLibrary library;
};

}  // namespace kiroda
