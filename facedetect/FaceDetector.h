#pragma once

#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>
#include <vector>

namespace kiroda::facedetect {

// Finds frontal faces in bottom-up BGR24 frames of one size.
class FaceDetector {
public:
    // False, and nothing is detected until a later Init succeeds, when the size is not
    // a plausible frame size or the cascade cannot be read.
    bool Init(int width, int height);
    // The frame holds height rows of Stride() bytes, the bottom row first, as in a
    // Windows bitmap. Returns the number of faces found.
    int Detect(const unsigned char* bottomUpBgr24);
    // The face at index of the last detection, left to right, top-left origin; an
    // empty rectangle when there is no such face.
    cv::Rect Face(int index) const;

    int Stride() const { return (width * 3 + 3) & ~3; }

private:
    int width = 0;
    int height = 0;
    cv::CascadeClassifier cascade;
    cv::Mat gray;  // kept between frames to save the allocation
    std::vector<cv::Rect> faces;
};

}  // namespace kiroda::facedetect
