// The real face-detection library on real faces, loaded from the program folder the
// way the program loads it.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>

#include "tests/facedetect/FaceFrames.h"
#include "tracing/CFaceDetect.h"

namespace kiroda::test {
namespace {

struct LoadedDetector {
    CFaceDetect library;
    int beforeInit = -1;  // the process's first detection, before any initialisation
};

// Loaded once per process, so the first detection is known to come before any Init.
LoadedDetector& Library() {
    static LoadedDetector detector;
    static const bool loaded = [] {
        if (!detector.library.Load(qEnvironmentVariable("KIRODA_PROGRAM_DIR") + QLatin1Char('/'))) return false;
        std::vector<unsigned char> frame(320 * 240 * 3, 128);
        detector.beforeInit = detector.library.detect(frame.data());
        return true;
    }();
    (void)loaded;
    return detector;
}

QRect Face(int index) {
    int left = -1, top = -1, width = -1, height = -1;
    Library().library.getObject(index, &left, &top, &width, &height);
    return QRect(left, top, width, height);
}

std::string Describe(const QRect& r) {
    return "(" + std::to_string(r.x()) + ", " + std::to_string(r.y()) + ", " + std::to_string(r.width()) + ", " +
           std::to_string(r.height()) + ")";
}

// A detection is on a face when its centre lies in the face and its size is the face's, give or take.
bool OnFace(const QRect& found, const QRect& face) {
    const double ratio = double(found.width()) / face.width();
    return face.contains(found.center()) && ratio > 0.7 && ratio < 1.45;
}

// A buffer that ends where an unreadable page begins: OpenCV is not built with the
// address sanitizer, so a read past the end must fault by itself.
class GuardedFrame {
public:
    explicit GuardedFrame(size_t size) : size(size) {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        mapped = (size + page - 1) / page * page + page;
        base = static_cast<unsigned char*>(
            mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(base + mapped - page, page, PROT_NONE);
    }
    ~GuardedFrame() { munmap(base, mapped); }
    GuardedFrame(const GuardedFrame&) = delete;
    GuardedFrame& operator=(const GuardedFrame&) = delete;
    unsigned char* data() const { return base + mapped - sysconf(_SC_PAGESIZE) - size; }

private:
    size_t size, mapped;
    unsigned char* base;
};

class FaceDetectTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString missing;
        if (!FacePhotosAvailable(&missing)) FAIL() << "missing " << missing.toStdString();
        ASSERT_TRUE(Library().library.IsAvailable())
            << "no " << CFaceDetect::LibraryName << " in " << qPrintable(qEnvironmentVariable("KIRODA_PROGRAM_DIR"));
    }
    static CFaceDetect& Detector() { return Library().library; }
};

TEST_F(FaceDetectTest, NothingIsFoundBeforeInitialisation) { EXPECT_EQ(Library().beforeInit, 0); }

TEST_F(FaceDetectTest, FindsTheFacesOfRealPhotosLeftToRight) {
    struct Case {
        const char* name;
        FaceFrame (*make)(int, int);
        int width, height;
    };
    const Case cases[] = {
        {"one face", OneFaceFrame, 320, 240},
        {"two faces", TwoFacesFrame, 320, 240},
        {"no frontal face", NoFaceFrame, 320, 240},
        // 318 x 3 bytes are padded to 956: the rows must be read at the padded stride.
        {"two faces, padded rows", TwoFacesFrame, 318, 238},
        {"one face, larger camera", OneFaceFrame, 640, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FaceFrame frame = c.make(c.width, c.height);
        const std::vector<unsigned char> pixels = BottomUpBgr24(frame.image);
        Detector().init(c.width, c.height);
        ASSERT_EQ(Detector().detect(pixels.data()), int(frame.faces.size()));
        for (size_t i = 0; i < frame.faces.size(); ++i) {
            const QRect found = Face(int(i));
            EXPECT_TRUE(OnFace(found, frame.faces[i]))
                << "face " << i << " found at " << Describe(found) << ", is at " << Describe(frame.faces[i]);
        }
    }
}

TEST_F(FaceDetectTest, FacesBeyondTheLastDetectionAreEmpty) {
    const FaceFrame frame = OneFaceFrame();
    const std::vector<unsigned char> pixels = BottomUpBgr24(frame.image);
    Detector().init(320, 240);
    ASSERT_EQ(Detector().detect(pixels.data()), 1);
    for (int index : {1, 2, -1, INT_MAX}) EXPECT_EQ(Face(index), QRect(0, 0, 0, 0)) << index;
    Detector().getObject(0, nullptr, nullptr, nullptr, nullptr);  // no out-pointers: nothing written
}

// The library cannot know how large a frame is: it must read exactly the initialised
// size, and a size that is no frame size leaves it reading nothing at all.
TEST_F(FaceDetectTest, ReadsNoMoreThanTheInitialisedFrame) {
    const FaceFrame faces = OneFaceFrame();
    const std::vector<unsigned char> pixels = BottomUpBgr24(faces.image);
    struct Size {
        int width, height;
    };
    for (Size size : {Size{160, 120}, Size{161, 121}, Size{1, 1}, Size{8192, 2}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        const GuardedFrame frame(size_t((size.width * 3 + 3) & ~3) * size.height);
        Detector().init(size.width, size.height);
        EXPECT_EQ(Detector().detect(frame.data()), 0);
        EXPECT_EQ(Detector().detect(nullptr), 0);
    }
    for (Size size :
         {Size{0, 0}, Size{-320, 240}, Size{320, -240}, Size{320, 0}, Size{100000, 240}, Size{INT_MAX, INT_MAX}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        Detector().init(320, 240);
        ASSERT_EQ(Detector().detect(pixels.data()), 1);
        Detector().init(size.width, size.height);
        const GuardedFrame tiny(1);
        EXPECT_EQ(Detector().detect(tiny.data()), 0);
        EXPECT_EQ(Face(0), QRect(0, 0, 0, 0));
    }
}

}  // namespace
}  // namespace kiroda::test
