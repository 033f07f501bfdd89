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

// Along one axis: the frame's pixel for each of the picture's and, where the view
// magnifies, where `from` lies among them.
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
        magnifies = true;
    }
    std::vector<int> at;
    bool magnifies = false;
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
    // Each row's samples gathered first, so that the conversion is a loop over three
    // arrays that the compiler makes vector code of.
    std::vector<uint8_t> samples(size_t(width) * 3);
    uint8_t* const ys = samples.data();
    uint8_t* const us = ys + width;
    uint8_t* const vs = us + width;
    const uint8_t* chroma[2] = {nullptr, nullptr};
    for (int row = 0; row < picture.height(); ++row) {
        const uint8_t* luma = data[0] + y[0][size_t(row)];
        const Column* column = at.data();
        for (int i = 0; i < width; ++i) ys[i] = luma[column[i].y];
        // Rows that share their chroma (4:2:0) gather it once.
        const uint8_t* u = data[1] + y[1][size_t(row)];
        const uint8_t* v = data[2] + y[2][size_t(row)];
        if (u != chroma[0] || v != chroma[1]) {
            for (int i = 0; i < width; ++i) {
                us[i] = u[column[i].u];
                vs[i] = v[column[i].v];
            }
            chroma[0] = u;
            chroma[1] = v;
        }
        auto* out = reinterpret_cast<QRgb*>(picture.scanLine(row));
        for (int i = 0; i < width; ++i) out[i] = matrix(ys[i], us[i], vs[i]);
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

// Along one axis of the view: the part's two pixels each of the view's lies between and
// the second one's weight in 256ths, for a bilinear filter. Where the axis is not
// magnified the part already has the view's pixels, and each is taken whole.
struct Taps {
    Taps(const Axis& axis, int view) {
        const int last = int(axis.at.size()) - 1;
        for (int i = 0; i < view; ++i) {
            if (!axis.magnifies) {
                near.push_back(i);
                far.push_back(i);
                weight.push_back(0);
                continue;
            }
            const double at = std::clamp(axis.first + (i + 0.5) * axis.size / view - 0.5, 0.0, double(last));
            int left = int(at);
            int w = int(std::lround((at - left) * 256));
            if (w == 256) ++left, w = 0;
            near.push_back(left);
            far.push_back(std::min(left + 1, last));
            weight.push_back(w);
        }
    }
    std::vector<int> near, far, weight;
};

// Two 32-bit pixels mixed, each 8-bit channel on its own, `w` 256ths of the second.
inline QRgb Mix(QRgb a, QRgb b, uint32_t w) {
    const uint32_t keep = 256 - w;
    const uint32_t redBlue = ((a & 0xff00ffu) * keep + (b & 0xff00ffu) * w + 0x800080u) >> 8 & 0xff00ffu;
    const uint32_t alphaGreen = (((a >> 8) & 0xff00ffu) * keep + ((b >> 8) & 0xff00ffu) * w + 0x800080u) & 0xff00ff00u;
    return redBlue | alphaGreen;
}

// One of the part's rows widened to the view's width.
void Widen(const QImage& part, int row, const Taps& columns, QRgb* out) {
    const auto* in = reinterpret_cast<const QRgb*>(part.constScanLine(row));
    const int* left = columns.near.data();
    const int* right = columns.far.data();
    const int* weight = columns.weight.data();
    const int width = int(columns.near.size());
    for (int i = 0; i < width; ++i) out[i] = Mix(in[left[i]], in[right[i]], uint32_t(weight[i]));
}

// Two rows mixed byte by byte, `w` 256ths of the second: in 16 bits, a loop the
// compiler makes vector code of.
void MixRows(const QRgb* near, const QRgb* far, int w, int width, QRgb* out) {
    const auto* a = reinterpret_cast<const uint8_t*>(near);
    const auto* b = reinterpret_cast<const uint8_t*>(far);
    auto* to = reinterpret_cast<uint8_t*>(out);
    const auto keep = uint16_t(256 - w);
    const auto weight = uint16_t(w);
    for (int i = 0; i < width * 4; ++i)
        to[i] = uint8_t(uint16_t(uint16_t(a[i] * keep) + uint16_t(b[i] * weight) + 128) >> 8);
}

// The part magnified into the view's size with a bilinear filter: drawn as it is, the
// painter has no transform to make. Each of the part's rows is widened once, when the
// view's rows first reach it.
QImage Magnified(const QImage& part, const Axis& columnsAxis, const Axis& rowsAxis, const QSize& to) {
    if (!columnsAxis.magnifies && !rowsAxis.magnifies) return part;
    const Taps columns(columnsAxis, to.width());
    const Taps rows(rowsAxis, to.height());
    QImage picture(to, QImage::Format_RGB32);
    const int width = to.width();
    struct Widened {
        int row;
        std::vector<QRgb> pixels;
    } near{-1, std::vector<QRgb>(size_t(width))}, far{-1, std::vector<QRgb>(size_t(width))};
    for (int row = 0; row < to.height(); ++row) {
        const int first = rows.near[size_t(row)];
        const int second = rows.far[size_t(row)];
        if (near.row != first) {
            if (far.row == first) std::swap(near, far);
            else Widen(part, near.row = first, columns, near.pixels.data());
        }
        auto* out = reinterpret_cast<QRgb*>(picture.scanLine(row));
        const int w = rows.weight[size_t(row)];
        if (w == 0) {
            std::copy(near.pixels.begin(), near.pixels.end(), out);
            continue;
        }
        if (far.row != second) Widen(part, far.row = second, columns, far.pixels.data());
        MixRows(near.pixels.data(), far.pixels.data(), w, width, out);
    }
    return picture;
}

}  // namespace

QImage ViewPicture(const GstVideoFrame& frame, const QRectF& from, const QSize& to) {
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
    return Magnified(picture, columns, rows, to);
}

}  // namespace kiroda
