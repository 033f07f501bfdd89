#pragma once

// Frames of every layout filled with known colours, for the picture tests.
#include "media/GstRef.h"

#include <gst/video/video.h>

#include <functional>

namespace kiroda::test {

struct Yuv {
    int y, u, v;
};

// One frame of a format, mapped, each sample the YUV triple `at` gives for its place
// (a subsampled chroma sample: the place of its first luma sample; BGRx: the triple as
// its RGB).
class Frame {
public:
    Frame(GstVideoFormat format, int width, int height, const std::function<Yuv(int, int)>& at) {
        gst_video_info_set_format(&info, format, width, height);
        buffer.reset(gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&info), nullptr));
        gst_video_frame_map(&frame, &info, buffer.get(), GST_MAP_READWRITE);
        const GstVideoFormatInfo* finfo = info.finfo;
        const int comps[] = {GST_VIDEO_COMP_Y, GST_VIDEO_COMP_U, GST_VIDEO_COMP_V};
        for (int c = 0; c < 3 && GST_VIDEO_FORMAT_INFO_IS_YUV(finfo); ++c) {
            auto* data = static_cast<uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(&frame, comps[c]));
            const int rows = GST_VIDEO_FRAME_COMP_HEIGHT(&frame, comps[c]);
            const int columns = GST_VIDEO_FRAME_COMP_WIDTH(&frame, comps[c]);
            const int wsub = GST_VIDEO_FORMAT_INFO_W_SUB(finfo, comps[c]);
            const int hsub = GST_VIDEO_FORMAT_INFO_H_SUB(finfo, comps[c]);
            for (int row = 0; row < rows; ++row)
                for (int column = 0; column < columns; ++column) {
                    const Yuv value = at(column << wsub, row << hsub);
                    const int values[] = {value.y, value.u, value.v};
                    data[row * GST_VIDEO_FRAME_COMP_STRIDE(&frame, comps[c]) +
                         column * GST_VIDEO_FRAME_COMP_PSTRIDE(&frame, comps[c])] = uint8_t(values[c]);
                }
        }
        if (format == GST_VIDEO_FORMAT_BGRx) {
            auto* data = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
            for (int row = 0; row < height; ++row)
                for (int column = 0; column < width; ++column) {
                    uint8_t* pixel = data + row * GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0) + column * 4;
                    const Yuv value = at(column, row);
                    pixel[0] = uint8_t(value.v);
                    pixel[1] = uint8_t(value.u);
                    pixel[2] = uint8_t(value.y);
                }
        }
        // Filled, it is only read, by the tests and by graphs alike.
        gst_video_frame_unmap(&frame);
        gst_video_frame_map(&frame, &info, buffer.get(), GST_MAP_READ);
    }
    Frame(GstVideoFormat format, int width, int height, int y, int u, int v)
        : Frame(format, width, height, [=](int, int) {
              return Yuv{y, u, v};
          }) {}
    ~Frame() { gst_video_frame_unmap(&frame); }
    // The filled buffer, to push into a graph while the frame lives.
    GstBuffer* Buffer() const { return buffer.get(); }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    const GstVideoFrame& Mapped() const { return frame; }

private:
    GstVideoInfo info;
    BufferRef buffer;
    GstVideoFrame frame;
};

}  // namespace kiroda::test
