// Median time of RCobj_detectfaces on a 320 x 240 frame against OpenCV's
// detectMultiScale alone with the same cascade and settings on the same picture (already
// grey and top-down): the difference is the library's conversion and bookkeeping.
// Usage: bench_facedetect PROGRAM_FOLDER [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#include <vector>

#include "facedetect/DetectorSettings.h"
#include "tests/facedetect/FaceFrames.h"
#include "tracing/CFaceDetect.h"

namespace {

using namespace kiroda;

double Milliseconds(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The picture as OpenCV's own callers would hand it over: grey, top row first.
cv::Mat Grey(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const cv::Mat wrapped(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()), rgb.bytesPerLine());
    cv::Mat grey;
    cv::cvtColor(wrapped, grey, cv::COLOR_RGB2GRAY);
    return grey;
}

bool Measure(const char* name, const test::FaceFrame& frame, CFaceDetect& library, int runs) {
    using namespace kiroda::facedetect;
    cv::CascadeClassifier cascade(CascadeFile);
    if (cascade.empty()) return false;
    const cv::Mat grey = Grey(frame.image);
    const std::vector<unsigned char> pixels = test::BottomUpBgr24(frame.image);
    library.init(frame.image.width(), frame.image.height());

    std::vector<double> ours, alone;
    int found = 0;
    std::vector<cv::Rect> faces;
    for (int i = 0; i < runs + 5; ++i) {  // the first runs warm the caches and are dropped
        const double a = Milliseconds([&] {
            cascade.detectMultiScale(grey, faces, ScaleFactor, MinNeighbours, 0, cv::Size(MinFaceSize, MinFaceSize));
        });
        const double o = Milliseconds([&] { found = library.detect(pixels.data()); });
        if (i < 5) continue;
        alone.push_back(a);
        ours.push_back(o);
    }
    const double o = Median(ours), a = Median(alone);
    std::printf(
        "%s: RCobj_detectfaces median %.2f ms (%d faces), detectMultiScale alone %.2f ms (%zu faces), "
        "ratio %.3f (target <= 1.15)\n",
        name, o, found, a, faces.size(), o / a);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROGRAM_FOLDER [RUNS]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 101;
    cv::setNumThreads(0);  // the library scans on the calling thread; so does the reference
    CFaceDetect library;
    if (!test::FacePhotosAvailable() || !library.Load(QString::fromLocal8Bit(argv[1]) + QLatin1Char('/'))) {
        std::fprintf(stderr, "needs %s in %s and python3-skimage's photos\n", CFaceDetect::LibraryName, argv[1]);
        return 1;
    }
    const bool ok = Measure("one face, 320 x 240", test::OneFaceFrame(), library, runs) &&
                    Measure("two faces, 320 x 240", test::TwoFacesFrame(), library, runs) &&
                    Measure("no frontal face, 320 x 240", test::NoFaceFrame(), library, runs);
    return ok ? 0 : 1;
}
