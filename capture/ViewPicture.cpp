#include "capture/ViewPicture.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kiroda {

const char* const kViewPictureCaps = "video/x-raw,format={ I420, YV12, NV12, NV21, YUY2, UYVY, YVYU, BGRx }";

namespace {

constexpr int kShift = 16;
constexpr int kHalf = 1 << (kShift - 1);

// YUV to RGB in 16-bit fixed point, rounded: GStreamer's own 8-bit conversion leaves
// pictures some levels darker.
struct Matrix {
    explicit Matrix(const GstVideoColorimetry& colorimetry) {
        double kr = 0.299;
        double kb = 0.114;
        gst_video_color_matrix_get_Kr_Kb(colorimetry.matrix, &kr, &kb);
        const bool full = colorimetry.range == GST_VIDEO_COLOR_RANGE_0_255;
        const double luma = full ? 1.0 : 255.0 / 219.0;
        const double chroma = full ? 1.0 : 255.0 / 224.0;
        const double kg = 1.0 - kr - kb;
        const auto fixed = [](double v) { return int(std::lround(v * (1 << kShift))); };
        black = full ? 0 : 16;
        y = fixed(luma);
        rv = fixed(2.0 * (1.0 - kr) * chroma);
        gu = fixed(2.0 * (1.0 - kb) * kb / kg * chroma);
        gv = fixed(2.0 * (1.0 - kr) * kr / kg * chroma);
        bu = fixed(2.0 * (1.0 - kb) * chroma);
    }
    inline QRgb operator()(int luma, int u, int v) const {
        const int l = (luma - black) * y + kHalf;
        u -= 128;
        v -= 128;
        const auto level = [](int value) { return std::clamp(value >> kShift, 0, 255); };
        return qRgb(level(l + rv * v), level(l - gu * u - gv * v), level(l + bu * u));
    }
    int black, y, rv, gu, gv, bu;
};

// Along one axis: the frame's pixel for each of the picture's, and where `from` lies.
struct Axis {
    Axis(double start, double length, int view, int frame) {
        if (view <= length) {
            for (int i = 0; i < view; ++i)
                at.push_back(std::clamp(int(start + (i + 0.5) * length / view), 0, frame - 1));
            first = 0;
            size = view;
            return;
        }
        const int from = std::clamp(int(std::floor(start)), 0, frame - 1);
        const int to = std::clamp(int(std::ceil(start + length)), from + 1, frame);
        for (int i = from; i < to; ++i) at.push_back(i);
        first = start - from;
        size = length;
    }
    std::vector<int> at;
    double first = 0;
    double size = 0;
};

// A component's bytes for the picture's columns or rows.
std::vector<int> Offsets(const std::vector<int>& at, int shift, int step) {
    std::vector<int> offsets;
    offsets.reserve(at.size());
    for (int i : at) offsets.push_back((i >> shift) * step);
    return offsets;
}

// A picture's column: the bytes of its three components in their rows.
struct Column {
    int y, u, v;
};

void FillYuv(const GstVideoFrame& frame, const Axis& columns, const Axis& rows, QImage& picture) {
    const GstVideoFormatInfo* format = frame.info.finfo;
    // A copy of its own, which the picture's stores cannot alias.
    const Matrix matrix(GST_VIDEO_INFO_COLORIMETRY(&frame.info));
    const int components[] = {GST_VIDEO_COMP_Y, GST_VIDEO_COMP_U, GST_VIDEO_COMP_V};
    std::vector<int> x[3];
    std::vector<int> y[3];
    const uint8_t* data[3];
    for (int c = 0; c < 3; ++c) {
        const int comp = components[c];
        data[c] = static_cast<const uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(&frame, comp));
        x[c] = Offsets(columns.at, GST_VIDEO_FORMAT_INFO_W_SUB(format, comp), GST_VIDEO_FRAME_COMP_PSTRIDE(&frame, comp));
        y[c] = Offsets(rows.at, GST_VIDEO_FORMAT_INFO_H_SUB(format, comp), GST_VIDEO_FRAME_COMP_STRIDE(&frame, comp));
    }
    std::vector<Column> at;
    at.reserve(columns.at.size());
    for (size_t i = 0; i < columns.at.size(); ++i) at.push_back({x[0][i], x[1][i], x[2][i]});
    const int width = int(at.size());
    for (int row = 0; row < picture.height(); ++row) {
        auto* out = reinterpret_cast<QRgb*>(picture.scanLine(row));
        const uint8_t* luma = data[0] + y[0][size_t(row)];
        const uint8_t* u = data[1] + y[1][size_t(row)];
        const uint8_t* v = data[2] + y[2][size_t(row)];
        const Column* column = at.data();
        for (int i = 0; i < width; ++i) out[i] = matrix(luma[column[i].y], u[column[i].u], v[column[i].v]);
    }
}

void FillBgrx(const GstVideoFrame& frame, const Axis& columns, const Axis& rows, QImage& picture) {
    const auto* data = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
    for (int row = 0; row < picture.height(); ++row) {
        auto* out = reinterpret_cast<QRgb*>(picture.scanLine(row));
        // BGRx in memory is RGB32 on a little-endian machine.
        const auto* in = reinterpret_cast<const QRgb*>(data + rows.at[size_t(row)] * stride);
        for (size_t column = 0; column < columns.at.size(); ++column) out[column] = in[columns.at[column]] | 0xff000000u;
    }
}

}  // namespace

QImage ViewPicture(const GstVideoFrame& frame, const QRectF& from, const QSize& to, QRectF& within) {
    const GstVideoFormat format = GST_VIDEO_FRAME_FORMAT(&frame);
    const bool yuv = GST_VIDEO_FORMAT_INFO_IS_YUV(frame.info.finfo) && GST_VIDEO_FRAME_COMP_DEPTH(&frame, 0) == 8 &&
                     GST_VIDEO_FRAME_N_COMPONENTS(&frame) == 3;
    if (!yuv && format != GST_VIDEO_FORMAT_BGRx) return {};
    if (to.isEmpty() || from.isEmpty()) return {};
    const Axis columns(from.x(), from.width(), to.width(), GST_VIDEO_FRAME_WIDTH(&frame));
    const Axis rows(from.y(), from.height(), to.height(), GST_VIDEO_FRAME_HEIGHT(&frame));
    QImage picture(int(columns.at.size()), int(rows.at.size()), QImage::Format_RGB32);
    if (yuv)
        FillYuv(frame, columns, rows, picture);
    else
        FillBgrx(frame, columns, rows, picture);
    within = QRectF(columns.first, rows.first, columns.size, rows.size);
    return picture;
}

}  // namespace kiroda
