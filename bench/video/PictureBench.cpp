// The views' picture of one camera frame against GStreamer's own converter making the
// same picture (the same part, converted to BGRx and scaled bilinearly to the same
// size) on the same frame, one thread each:
//   bench_view_picture [PICTURES [CASE]]
// prints, for each case (or the one whose name starts with CASE), microseconds per
// picture on both sides and their ratio.
#include "media/GstRef.h"
#include "video/ViewPicture.h"

#include <gst/video/video.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

struct Case {
    const char* name;
    GstVideoFormat format;
    int width, height;
    QRectF from;
    QSize to;
};

// A frame with every sample varying, as a camera's are.
kiroda::BufferRef Filled(const GstVideoInfo& info) {
    kiroda::BufferRef buffer(gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&info), nullptr));
    GstMapInfo map;
    gst_buffer_map(buffer.get(), &map, GST_MAP_WRITE);
    for (gsize i = 0; i < map.size; ++i) map.data[i] = guint8(16 + (i * 7 + i / 613 * 5) % 224);
    gst_buffer_unmap(buffer.get(), &map);
    return buffer;
}

// The fastest of batches of ten: what other work on the machine adds falls out.
double MicrosecondsEach(int pictures, const std::function<void()>& make) {
    make();  // the first one sets up what later ones reuse
    double fastest = 1e300;
    for (int done = 0; done < pictures; done += 10) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 10; ++i) make();
        fastest = std::min(
            fastest, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / 10);
    }
    return fastest;
}

double Reference(const GstVideoInfo& in, GstBuffer* buffer, const Case& c, int pictures) {
    GstVideoInfo out;
    gst_video_info_set_format(&out, GST_VIDEO_FORMAT_BGRx, c.to.width(), c.to.height());
    GstStructure* config =
        gst_structure_new("config", GST_VIDEO_CONVERTER_OPT_RESAMPLER_METHOD, GST_TYPE_VIDEO_RESAMPLER_METHOD,
                          GST_VIDEO_RESAMPLER_METHOD_LINEAR, GST_VIDEO_CONVERTER_OPT_SRC_X, G_TYPE_INT, int(c.from.x()),
                          GST_VIDEO_CONVERTER_OPT_SRC_Y, G_TYPE_INT, int(c.from.y()), GST_VIDEO_CONVERTER_OPT_SRC_WIDTH,
                          G_TYPE_INT, int(c.from.width()), GST_VIDEO_CONVERTER_OPT_SRC_HEIGHT, G_TYPE_INT,
                          int(c.from.height()), GST_VIDEO_CONVERTER_OPT_THREADS, G_TYPE_UINT, 1u, nullptr);
    // The converter takes the configuration.
    const kiroda::VideoConverterRef converter(gst_video_converter_new(const_cast<GstVideoInfo*>(&in), &out, config));
    const kiroda::BufferRef target(gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&out), nullptr));
    GstVideoFrame source;
    GstVideoFrame dest;
    gst_video_frame_map(&source, const_cast<GstVideoInfo*>(&in), buffer, GST_MAP_READ);
    gst_video_frame_map(&dest, &out, target.get(), GST_MAP_WRITE);
    const double each = MicrosecondsEach(pictures, [&] { gst_video_converter_frame(converter.get(), &source, &dest); });
    gst_video_frame_unmap(&dest);
    gst_video_frame_unmap(&source);
    return each;
}

double Views(const GstVideoInfo& in, GstBuffer* buffer, const Case& c, int pictures) {
    GstVideoFrame source;
    gst_video_frame_map(&source, const_cast<GstVideoInfo*>(&in), buffer, GST_MAP_READ);
    kiroda::ViewPicture picture;
    const double each = MicrosecondsEach(pictures, [&] { picture.Make(source, c.from, c.to); });
    gst_video_frame_unmap(&source);
    return each;
}

}  // namespace

int main(int argc, char** argv) {
    gst_init(&argc, &argv);
    const int pictures = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    // The Video view at rest (the camera's whole 320 x 240, magnified to 335 x 251 in the
    // 431 x 251 view), the same at 2x, a traced face zoomed in, and a larger camera's
    // 4:3 part shrunk, also at 2x.
    const Case cases[] = {
        {"I420 320x240 rest", GST_VIDEO_FORMAT_I420, 320, 240, {0, 0, 320, 240}, {335, 251}},
        {"YUY2 320x240 rest", GST_VIDEO_FORMAT_YUY2, 320, 240, {0, 0, 320, 240}, {335, 251}},
        {"YUY2 320x240 rest 2x", GST_VIDEO_FORMAT_YUY2, 320, 240, {0, 0, 320, 240}, {670, 502}},
        {"I420 320x240 zoom", GST_VIDEO_FORMAT_I420, 320, 240, {100, 60, 120, 70}, {431, 251}},
        {"I420 1280x720 shrink", GST_VIDEO_FORMAT_I420, 1280, 720, {160, 0, 960, 720}, {335, 251}},
        {"I420 1280x720 shrink 2x", GST_VIDEO_FORMAT_I420, 1280, 720, {160, 0, 960, 720}, {670, 502}},
    };
    const char* only = argc > 2 ? argv[2] : "";
    for (const Case& c : cases) {
        if (std::strncmp(c.name, only, std::strlen(only)) != 0) continue;
        GstVideoInfo in;
        gst_video_info_set_format(&in, c.format, c.width, c.height);
        const kiroda::BufferRef buffer = Filled(in);
        const double reference = Reference(in, buffer.get(), c, pictures);
        const double views = Views(in, buffer.get(), c, pictures);
        std::printf("%s: views %.1f us, GstVideoConverter %.1f us per picture; ratio %.2f\n", c.name, views, reference,
                    views / reference);
    }
    return 0;
}
