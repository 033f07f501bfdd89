#include "facedetect/FaceDetector.h"

#include <algorithm>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "facedetect/DetectorSettings.h"

namespace kiroda::facedetect {
namespace {

// Larger than any camera we trace, small enough that a stride times the height fits an int.
constexpr int MaxSide = 8192;

}  // namespace

bool FaceDetector::Init(int frameWidth, int frameHeight) {
    width = 0;
    height = 0;
    faces.clear();
    if (frameWidth <= 0 || frameHeight <= 0 || frameWidth > MaxSide || frameHeight > MaxSide) return false;
    if (cascade.empty() && !cascade.load(CascadeFile)) return false;
    cv::setNumThreads(0);  // see DetectorSettings.h: scan on the caller's thread only
    width = frameWidth;
    height = frameHeight;
    return true;
}

int FaceDetector::Detect(const unsigned char* bottomUpBgr24) {
    faces.clear();
    if (width == 0 || !bottomUpBgr24) return 0;
    // OpenCV only reads the frame: the cast wraps the caller's buffer without copying it.
    const cv::Mat frame(height, width, CV_8UC3, const_cast<unsigned char*>(bottomUpBgr24), Stride());
    cv::cvtColor(frame, gray, cv::COLOR_BGR2GRAY);
    cv::flip(gray, gray, 0);  // to the top-left origin the tracer's rectangles use
    cascade.detectMultiScale(gray, faces, ScaleFactor, MinNeighbours, 0, cv::Size(MinFaceSize, MinFaceSize));
    std::sort(faces.begin(), faces.end(),
              [](const cv::Rect& a, const cv::Rect& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    return static_cast<int>(faces.size());
}

cv::Rect FaceDetector::Face(int index) const {
    if (index < 0 || index >= static_cast<int>(faces.size())) return {};
    return faces[index];
}

}  // namespace kiroda::facedetect
