// The three entry points the tracer looks up by name. Calls come from one tracing
// worker at a time, but successive workers are different threads: the lock orders them.
#include <exception>
#include <mutex>

#include "facedetect/FaceDetector.h"

namespace {

std::mutex detectorMutex;

kiroda::facedetect::FaceDetector& Detector() {
    static kiroda::facedetect::FaceDetector detector;
    return detector;
}

void Store(int* target, int value) {
    if (target) *target = value;
}

}  // namespace

extern "C" {

// Sizes frames for every later detection; a size that is not a frame size leaves the
// detector unready, and every detection then finds nothing.
__attribute__((visibility("default"))) void RCobj_InitFaceDetect(int width, int height) {
    std::lock_guard lock(detectorMutex);
    try {
        Detector().Init(width, height);
    } catch (const std::exception&) {
        Detector().Init(0, 0);
    }
}

// The frame must hold the initialised height of rows, each the initialised width
// times 3 bytes rounded up to a multiple of 4, bottom row first; nothing beyond is read.
// Before a successful initialisation: 0.
__attribute__((visibility("default"))) int RCobj_detectfaces(const unsigned char* bottomUpBgr24) {
    std::lock_guard lock(detectorMutex);
    try {
        return Detector().Detect(bottomUpBgr24);
    } catch (const std::exception&) {
        return 0;  // OpenCV reports failures by exceptions, which must not cross into C
    }
}

// Face index of the last detection, counted from the left; zeros when there is none.
__attribute__((visibility("default"))) void RCobj_getObject(int index, int* left, int* top, int* width, int* height) {
    std::lock_guard lock(detectorMutex);
    const cv::Rect face = Detector().Face(index);
    Store(left, face.x);
    Store(top, face.y);
    Store(width, face.width);
    Store(height, face.height);
}

}  // extern "C"
