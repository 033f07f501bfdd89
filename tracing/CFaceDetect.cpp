/*
 * Loads the face-detection library and looks up its three entry points, clearing the old pointers
 * first so a failed library load leaves them null.
 */
#include "tracing/CFaceDetect.h"

namespace kiroda {

bool CFaceDetect::Load(const QString& folder) {
    init = nullptr;
    detect = nullptr;
    getObject = nullptr;
    if (!library.Load(folder + QLatin1String(LibraryName))) return false;
    init = library.Entry<InitFaceDetectFn>("RCobj_InitFaceDetect");
    detect = library.Entry<DetectFacesFn>("RCobj_detectfaces");
    getObject = library.Entry<GetObjectFn>("RCobj_getObject");
    return IsAvailable();
}

}  // namespace kiroda
