#include "video/ViewPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace kiroda {

const char* const ViewPictureCaps = "video/x-raw,format={ I420, YV12, NV12, NV21, YUY2, UYVY, YVYU, BGRx }";

namespace {

// The pixel loops are made twice on x86-64, once more for AVX2 (twice as wide a vector),
// and the processor's own picked as the program loads.
#if defined(__x86_64__) && defined(__GNUC__)
#define KIRODA_PIXEL_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define KIRODA_PIXEL_LOOP
#endif

constexpr int Shift = 16;
constexpr int Half = 1 << (Shift - 1);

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
        const auto fixed = [](double v) { return int(std::lround(v * (1 << Shift))); };
        black = full ? 0 : 16;
        y = fixed(luma);
        rv = fixed(2.0 * (1.0 - kr) * chroma);
        gu = fixed(2.0 * (1.0 - kb) * kb / kg * chroma);
        gv = fixed(2.0 * (1.0 - kr) * kr / kg * chroma);
        bu = fixed(2.0 * (1.0 - kb) * chroma);
    }
    // A row's samples, side by side in three arrays: a loop the compiler makes vector
    // code of.
    KIRODA_PIXEL_LOOP void Convert(const uint8_t* ys, const uint8_t* us, const uint8_t* vs, int width,
                                   QRgb* out) const {
        // Copies of its own, which the picture's stores cannot alias.
        const int low = black, scale = y, red = rv, greenU = gu, greenV = gv, blue = bu;
        for (int i = 0; i < width; ++i) {
            const int l = (ys[i] - low) * scale + Half;
            const int u = us[i] - 128;
            const int v = vs[i] - 128;
            out[i] = qRgb(Level(l + red * v), Level(l - greenU * u - greenV * v), Level(l + blue * u));
        }
    }
    static int Level(int value) { return std::clamp(value >> Shift, 0, 255); }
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
        } else {
            const int from = std::clamp(int(std::floor(start)), 0, frame - 1);
            const int to = std::clamp(int(std::ceil(start + length)), from + 1, frame);
            for (int i = from; i < to; ++i) at.push_back(i);
            first = start - from;
            size = length;
            magnifies = true;
        }
        for (size_t i = 0; i < at.size() && contiguous; ++i) contiguous = at[i] == at.front() + int(i);
    }
    std::vector<int> at;
    bool magnifies = false;
    bool contiguous = true;  // the frame's pixels side by side, from the first
    double first = 0;
    double size = 0;
};

// One component of a YUV layout along the picture's columns: a row's samples for them,
// side by side. Read in place where they already are (planar luma), doubled from a
// half-width plane, else gathered.
class Component {
public:
    Component(const GstVideoFormatInfo* format, int comp, const Axis& columns)
        : width(int(columns.at.size())), first(columns.at.front()) {
        const int step = GST_VIDEO_FORMAT_INFO_PSTRIDE(format, comp);
        const int shift = GST_VIDEO_FORMAT_INFO_W_SUB(format, comp);
        if (columns.contiguous && step == 1 && shift == 0) {
            way = Way::InPlace;
        } else if (columns.contiguous && step == 1 && shift == 1) {
            way = Way::Doubled;
        } else {
            way = Way::Gathered;
            offsets.reserve(columns.at.size());
            for (int i : columns.at) offsets.push_back((i >> shift) * step);
        }
    }
    // The samples of a row that starts at line; into has room for them.
    const uint8_t* Samples(const uint8_t* line, uint8_t* into) const {
        switch (way) {
        case Way::InPlace: return line + first;
        case Way::Doubled: {
            const uint8_t* from = line + first / 2;
            uint8_t* to = into;
            int left = width;
            if (first % 2) *to++ = *from++, --left;
            const int pairs = left / 2;
            for (int i = 0; i < pairs; ++i) to[2 * i] = to[2 * i + 1] = from[i];
            if (left % 2) to[2 * pairs] = from[pairs];
            return into;
        }
        case Way::Gathered: {
            // Held apart from the members, which the bytes stored could alias.
            const int* at = offsets.data();
            const int count = width;
            for (int i = 0; i < count; ++i) into[i] = line[at[i]];
            return into;
        }
        }
        return into;
    }

private:
    enum class Way { InPlace, Doubled, Gathered } way;
    int width;
    int first;
    std::vector<int> offsets;
};

// A YUV frame's rows for the picture's columns, in RGB.
class YuvRows {
public:
    YuvRows(const GstVideoFrame& frame, const std::vector<Component>& components, std::vector<uint8_t>& samples,
            int width)
        : matrix(GST_VIDEO_INFO_COLORIMETRY(&frame.info)), components(components), width(width) {
        const int comps[] = {GST_VIDEO_COMP_Y, GST_VIDEO_COMP_U, GST_VIDEO_COMP_V};
        for (int c = 0; c < 3; ++c) {
            data[c] = static_cast<const uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(&frame, comps[c]));
            stride[c] = GST_VIDEO_FRAME_COMP_STRIDE(&frame, comps[c]);
            shift[c] = GST_VIDEO_FORMAT_INFO_H_SUB(frame.info.finfo, comps[c]);
            into[c] = samples.data() + size_t(c) * size_t(width);
        }
    }
    void Row(int row, QRgb* out) {
        const uint8_t* luma = components[0].Samples(Line(0, row), into[0]);
        // Rows that share their chroma (4:2:0) read it once.
        const uint8_t* u = Line(1, row);
        const uint8_t* v = Line(2, row);
        if (u != chromaLine[0] || v != chromaLine[1]) {
            chroma[0] = components[1].Samples(u, into[1]);
            chroma[1] = components[2].Samples(v, into[2]);
            chromaLine[0] = u;
            chromaLine[1] = v;
        }
        matrix.Convert(luma, chroma[0], chroma[1], width, out);
    }

private:
    const uint8_t* Line(int c, int row) const { return data[c] + (row >> shift[c]) * stride[c]; }

    const Matrix matrix;
    const std::vector<Component>& components;
    const int width;
    const uint8_t* data[3];
    int stride[3];
    int shift[3];
    uint8_t* into[3];
    const uint8_t* chromaLine[2] = {nullptr, nullptr};
    const uint8_t* chroma[2] = {nullptr, nullptr};
};

// A BGRx frame's rows for the picture's columns.
class BgrxRows {
public:
    BgrxRows(const GstVideoFrame& frame, const Axis& columns)
        : data(static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0))),
          stride(GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0)),
          columns(columns) {}
    void Row(int row, QRgb* out) const {
        // BGRx in memory is RGB32 on a little-endian machine.
        const auto* in = reinterpret_cast<const QRgb*>(data + row * stride);
        const int width = int(columns.at.size());
        const int* at = columns.at.data();
        if (columns.contiguous)
            for (int i = 0; i < width; ++i) out[i] = in[at[0] + i] | 0xff000000u;
        else
            for (int i = 0; i < width; ++i) out[i] = in[at[i]] | 0xff000000u;
    }

private:
    const uint8_t* data;
    const int stride;
    const Axis& columns;
};

// Along a magnified axis of the view: the part's two pixels each of the view's lies
// between and the second one's weight in 256ths, for a bilinear filter.
struct Taps {
    Taps(const Axis& axis, int view) {
        if (!axis.magnifies) return;
        const int last = int(axis.at.size()) - 1;
        for (int i = 0; i < view; ++i) {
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

// Bytes of two rows mixed, each `weights[i]` 256ths of the second: in 16 bits (at most
// 255 * 256 + 128), a loop the compiler makes vector code of.
KIRODA_PIXEL_LOOP void MixBytes(const uint8_t* a, const uint8_t* b, const uint16_t* weights, int count, uint8_t* to) {
    for (int i = 0; i < count; ++i)
        to[i] = uint8_t(uint16_t(uint16_t(a[i] * uint16_t(256 - weights[i])) + uint16_t(b[i] * weights[i]) + 128) >> 8);
}

// The same with one weight for the whole row.
KIRODA_PIXEL_LOOP void MixRows(const QRgb* near, const QRgb* far, int w, int width, QRgb* out) {
    const auto* a = reinterpret_cast<const uint8_t*>(near);
    const auto* b = reinterpret_cast<const uint8_t*>(far);
    auto* to = reinterpret_cast<uint8_t*>(out);
    const auto keep = uint16_t(256 - w);
    const auto weight = uint16_t(w);
    for (int i = 0; i < width * 4; ++i)
        to[i] = uint8_t(uint16_t(uint16_t(a[i] * keep) + uint16_t(b[i] * weight) + 128) >> 8);
}

bool Drawable(const GstVideoFrame& frame, const QRectF& from, const QSize& to) {
    const bool yuv = GST_VIDEO_FORMAT_INFO_IS_YUV(frame.info.finfo) && GST_VIDEO_FRAME_COMP_DEPTH(&frame, 0) == 8 &&
                     GST_VIDEO_FRAME_N_COMPONENTS(&frame) == 3;
    return (yuv || GST_VIDEO_FRAME_FORMAT(&frame) == GST_VIDEO_FORMAT_BGRx) && !to.isEmpty() && !from.isEmpty();
}

}  // namespace

// How frames of one layout become pictures of one view's rectangles, and the rows it
// works in.
class ViewPicture::Plan {
public:
    Plan(const GstVideoFrame& frame, const QRectF& from, const QSize& to)
        : format(GST_VIDEO_FRAME_FORMAT(&frame)),
          frameSize(GST_VIDEO_FRAME_WIDTH(&frame), GST_VIDEO_FRAME_HEIGHT(&frame)),
          from(from),
          to(to),
          columns(from.x(), from.width(), to.width(), frameSize.width()),
          rows(from.y(), from.height(), to.height(), frameSize.height()),
          columnTaps(columns, to.width()),
          rowTaps(rows, to.height()),
          part(columns.at.size() + 1),
          near(size_t(to.width())),
          far(size_t(to.width())),
          left(size_t(to.width())),
          right(size_t(to.width())) {
        for (int w : columnTaps.weight) weights.insert(weights.end(), 4, uint16_t(w));
        if (format == GST_VIDEO_FORMAT_BGRx) return;
        for (int comp : {GST_VIDEO_COMP_Y, GST_VIDEO_COMP_U, GST_VIDEO_COMP_V})
            components.emplace_back(frame.info.finfo, comp, columns);
        samples.resize(columns.at.size() * 3);
    }

    bool Fits(const GstVideoFrame& frame, const QRectF& part, const QSize& size) const {
        return GST_VIDEO_FRAME_FORMAT(&frame) == format &&
               QSize(GST_VIDEO_FRAME_WIDTH(&frame), GST_VIDEO_FRAME_HEIGHT(&frame)) == frameSize && part == from &&
               size == to;
    }

    void Draw(const GstVideoFrame& frame, QImage& picture) {
        if (format == GST_VIDEO_FORMAT_BGRx) {
            BgrxRows source(frame, columns);
            Draw(source, picture);
        } else {
            YuvRows source(frame, components, samples, int(columns.at.size()));
            Draw(source, picture);
        }
    }

private:
    // Each of the part's rows is made once, when the view's rows first reach it.
    template <typename Rows>
    void Draw(Rows& source, QImage& picture) {
        uchar* const bits = picture.bits();
        const qsizetype stride = picture.bytesPerLine();
        const auto out = [&](int row) { return reinterpret_cast<QRgb*>(bits + row * stride); };
        if (!rows.magnifies) {
            for (int row = 0; row < to.height(); ++row) Line(source, rows.at[size_t(row)], out(row));
            return;
        }
        int nearRow = -1;
        int farRow = -1;
        for (int row = 0; row < to.height(); ++row) {
            const int first = rowTaps.near[size_t(row)];
            const int second = rowTaps.far[size_t(row)];
            if (nearRow != first) {
                if (farRow == first) {
                    std::swap(near, far);
                    std::swap(nearRow, farRow);
                } else {
                    Line(source, rows.at[size_t(nearRow = first)], near.data());
                }
            }
            const int w = rowTaps.weight[size_t(row)];
            if (w == 0) {
                std::copy(near.begin(), near.end(), out(row));
                continue;
            }
            if (farRow != second) Line(source, rows.at[size_t(farRow = second)], far.data());
            MixRows(near.data(), far.data(), w, to.width(), out(row));
        }
    }

    // One of the frame's rows as one of the view's: widened where the columns magnify.
    template <typename Rows>
    void Line(Rows& source, int row, QRgb* out) {
        if (!columns.magnifies) {
            source.Row(row, out);
            return;
        }
        source.Row(row, part.data());
        // The pixel after the part's last stands for it: a pixel's two lie side by side.
        part.back() = part[part.size() - 2];
        const int width = to.width();
        const int* at = columnTaps.near.data();
        const QRgb* in = part.data();
        QRgb* a = left.data();
        QRgb* b = right.data();
        for (int i = 0; i < width; ++i) {
            uint64_t pair;
            std::memcpy(&pair, in + at[i], sizeof pair);
            a[i] = QRgb(pair);
            b[i] = QRgb(pair >> 32);
        }
        MixBytes(reinterpret_cast<const uint8_t*>(left.data()), reinterpret_cast<const uint8_t*>(right.data()),
                 weights.data(), width * 4, reinterpret_cast<uint8_t*>(out));
    }

    const GstVideoFormat format;
    const QSize frameSize;
    const QRectF from;
    const QSize to;
    const Axis columns;
    const Axis rows;
    const Taps columnTaps;
    const Taps rowTaps;
    std::vector<uint16_t> weights;  // of each byte of a widened row
    std::vector<Component> components;
    std::vector<uint8_t> samples;
    // The part's row, the view's two rows a row of the view is mixed from, and the two
    // pixels of the part each pixel of a widened row is mixed from.
    std::vector<QRgb> part, near, far, left, right;
};

ViewPicture::ViewPicture() = default;
ViewPicture::~ViewPicture() = default;

const QImage& ViewPicture::Make(const GstVideoFrame& frame, const QRectF& from, const QSize& to) {
    if (!Drawable(frame, from, to)) {
        picture = QImage();
        return picture;
    }
    if (picture.size() != to) picture = QImage(to, QImage::Format_RGB32);
    Fill(frame, from, picture);
    return picture;
}

bool ViewPicture::Fill(const GstVideoFrame& frame, const QRectF& from, QImage& into) {
    const QSize to = into.size();
    if (!Drawable(frame, from, to) || into.depth() != 32) return false;
    if (!plan || !plan->Fits(frame, from, to)) plan = std::make_unique<Plan>(frame, from, to);
    plan->Draw(frame, into);
    return true;
}

}  // namespace kiroda
