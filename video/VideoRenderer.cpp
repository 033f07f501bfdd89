#include "video/VideoRenderer.h"

#include "media/GraphUtils.h"
#include "video/ViewPicture.h"

#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QThread>
#include <QWidget>

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cmath>

namespace kiroda {

// The window a renderer paints into. Only the UI thread touches it.
class VideoWindow : public QWidget {
public:
    explicit VideoWindow(VideoRenderer& renderer) : renderer(renderer) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
    }

    int FramesPainted() const { return renderer.FramesPainted(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override { renderer.Resized(width(), height()); }

private:
    VideoRenderer& renderer;
    ViewPicture picture;
};

namespace {

VideoRect WholeOf(int width, int height) { return {0, 0, width, height}; }

bool VideoSize(GstElement* sink, int& width, int& height) {
    const PadRef pad = PadRef::Adopt(gst_element_get_static_pad(sink, "sink"));
    const CapsRef caps(gst_pad_get_current_caps(pad.get()));
    GstVideoInfo info;
    if (!caps || !gst_video_info_from_caps(&info, caps.get())) return false;
    width = GST_VIDEO_INFO_WIDTH(&info);
    height = GST_VIDEO_INFO_HEIGHT(&info);
    return true;
}

// Where a rectangle of the source frame lies in a picture of the given size: the frame
// stands for the largest part of its own shape centred in the picture.
QRectF InPicture(const VideoRect& rect, const VideoRect& frame, int pictureWidth, int pictureHeight) {
    const VideoRect part = WholePicture(pictureWidth, pictureHeight, frame);
    const double x = double(part.width) / frame.width;
    const double y = double(part.height) / frame.height;
    return {part.left + rect.left * x, part.top + rect.top * y, rect.width * x, rect.height * y};
}

// What a view shows of its frames, read under the renderer's lock.
struct Placement {
    VideoRect source;
    bool sourceSet = false;  // else the whole frame
    VideoRect destination;
    VideoRect frame;  // empty for the picture's own size
};

// How many device pixels a logical one is under the painter: 0 when it does not map
// the view onto the device by one scale alike in both directions.
qreal DeviceScale(const QPainter& painter) {
    const QTransform transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxScale || transform.m11() <= 0 || transform.m11() != transform.m22()) return 0;
    return transform.m11();
}

// The device pixels of a rectangle of the view.
QRect OnDevice(const VideoRect& rect, qreal scale) {
    const auto at = [scale](int v) { return int(std::lround(v * scale)); };
    return QRect(QPoint(at(rect.left), at(rect.top)),
                 QPoint(at(rect.left + rect.width) - 1, at(rect.top + rect.height) - 1));
}

// Where the source is drawn in the destination: all of it when the source has the
// destination's shape, as the tracer's zoom rectangles have to within its rounding (a
// hundredth of the ratio and a pixel or two); else the largest rectangle of the
// source's own shape, centred, and black where the destination's shape leaves room.
QRect Shown(const VideoRect& source, const QRect& destination) {
    if (source.width <= 0 || source.height <= 0 || destination.isEmpty()) return destination;
    const double mismatch = double(source.width) * destination.height() / (double(source.height) * destination.width());
    const double rounding = 0.015 + 2.0 / std::min(source.width, source.height);
    if (std::abs(mismatch - 1) <= rounding) return destination;
    QRect shown = destination;
    if (mismatch > 1)  // wider than the destination
        shown.setHeight(std::max(1, int(std::lround(destination.height() / mismatch))));
    else
        shown.setWidth(std::max(1, int(std::lround(destination.width() * mismatch))));
    shown.moveTo(destination.left() + (destination.width() - shown.width()) / 2,
                 destination.top() + (destination.height() - shown.height()) / 2);
    return shown;
}

// A device rectangle in the view's own units.
QRectF InView(const QRect& device, qreal scale) {
    return {QPointF(device.topLeft()) / scale, QSizeF(device.size()) / scale};
}

// The painter's own pixels at `to`, device pixels under the view, when the view's
// picture can be made there as it is: an image of 32-bit pixels, moved and scaled by
// its own pixel ratio only, with all of `to` inside what may be painted. That saves
// drawing a picture made apart, a copy as large. A null image otherwise.
QImage PixelsUnder(QPainter& painter, const QRect& to) {
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || painter.hasClipping()) return {};
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return {};
    const auto* image = static_cast<const QImage*>(device);
    const QImage::Format format = image->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied)
        return {};
    const QTransform transform = painter.deviceTransform();
    if (DeviceScale(painter) != image->devicePixelRatio()) return {};
    const QPoint offset(qRound(transform.dx()), qRound(transform.dy()));
    if (QPointF(offset) != QPointF(transform.dx(), transform.dy())) return {};
    const QRect target = to.translated(offset);
    // The system clip is in the device's pixels.
    const QRegion clip = engine->systemClip();
    if (!image->rect().contains(target) || (!clip.isEmpty() && !QRegion(target).subtracted(clip).isEmpty())) return {};
    // Where the engine itself writes, as it began with them: without the detaching a
    // shared image's non-const access would do.
    uchar* pixels = const_cast<uchar*>(image->constBits()) + target.y() * image->bytesPerLine() + target.x() * 4;
    return QImage(pixels, target.width(), target.height(), image->bytesPerLine(), QImage::Format_RGB32);
}

// Paints the part of the sample the view shows, as ViewPicture makes it at the device's
// pixels, with black around it in the destination; false when the sample cannot be read.
bool PaintPicture(QPainter& painter, qreal scale, GstSample* sample, Placement placement, ViewPicture& view) {
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample))) return false;
    GstVideoFrame mapped;
    if (!gst_video_frame_map(&mapped, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) return false;
    const int width = GST_VIDEO_FRAME_WIDTH(&mapped);
    const int height = GST_VIDEO_FRAME_HEIGHT(&mapped);
    VideoRect& frame = placement.frame;
    if (frame.width <= 0 || frame.height <= 0) frame = WholeOf(width, height);
    const VideoRect source = placement.sourceSet ? placement.source : frame;
    const QRectF from = InPicture(source, frame, width, height);
    const QRect destination = OnDevice(placement.destination, scale);
    const QRect to = Shown(source, destination);
    for (const QRect& part : QRegion(destination).subtracted(QRegion(to)))
        painter.fillRect(InView(part, scale), Qt::black);
    const QRectF drawn = InView(to, scale);
    QImage pixels = PixelsUnder(painter, to);
    bool painted = !pixels.isNull() && view.Fill(mapped, from, pixels);
    if (pixels.isNull()) {
        const QImage& picture = view.Make(mapped, from, to.size());
        painted = !picture.isNull();
        if (painted) painter.drawImage(drawn, picture);
    }
    gst_video_frame_unmap(&mapped);
    return painted;
}

}  // namespace

void VideoWindow::paintEvent(QPaintEvent*) {
    SampleRef sample;
    Placement placement;
    {
        std::lock_guard lock(renderer.mutex);
        sample = RefMini(renderer.latest.get());
        placement = {renderer.source, renderer.sourceSet,
                     renderer.destinationSet ? renderer.destination : WholeOf(width(), height()),
                     WholeOf(renderer.frameWidth, renderer.frameHeight)};
    }
    QPainter painter(this);
    const VideoRect& destination = placement.destination;
    const QRect to(destination.left, destination.top, destination.width, destination.height);
    // Only what the picture leaves is painted black.
    for (const QRect& part : QRegion(rect()).subtracted(QRegion(to))) painter.fillRect(part, Qt::black);
    // Only the pixels drawn are converted, filtered where magnified, and drawn 1:1 on
    // the device, at its own pixels on a screen of more than one a point.
    const qreal scale = DeviceScale(painter);
    if (!sample || scale <= 0 || !PaintPicture(painter, scale, sample.get(), placement, picture)) {
        painter.fillRect(to, Qt::black);
        return;
    }
    renderer.framesPainted.fetch_add(1);
}

VideoRenderer::VideoRenderer() : window(std::make_unique<VideoWindow>(*this)) {}

HRESULT VideoRenderer::Add(GstElement* graph, const char* name, Timing timing,
                           std::unique_ptr<VideoRenderer>& renderer) {
    if (!graph || !name) return E_POINTER;
    std::unique_ptr<VideoRenderer> made(new VideoRenderer);
    HRESULT hr = AddFilterByClsid(graph, "appsink", name, &made->sink);
    if (FAILED(hr)) return hr;
    const CapsRef caps(gst_caps_from_string(ViewPictureCaps));
    // A live view waiting for its frames' time would wait for the slowest source of the
    // graph (a sound server's latency) and hold the camera back; nor does the graph
    // wait for a live view's first frame, which a view out of sight never gets.
    const gboolean clocked = timing == Timing::Clocked;
    g_object_set(made->sink.get(), "caps", caps.get(), "sync", clocked, "qos", clocked, "async", clocked, "max-buffers",
                 1u, "drop", TRUE, "enable-last-sample", FALSE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_preroll = [](GstAppSink* sink, gpointer self) { return OnNewPreroll(GST_ELEMENT(sink), self); };
    callbacks.new_sample = [](GstAppSink* sink, gpointer self) { return OnNewSample(GST_ELEMENT(sink), self); };
    gst_app_sink_set_callbacks(GST_APP_SINK(made->sink.get()), &callbacks, made.get(), nullptr);
    renderer = std::move(made);
    return S_OK;
}

VideoRenderer::~VideoRenderer() {
    // No streaming thread may call back once the window is gone.
    if (sink) {
        gst_element_set_state(sink.get(), GST_STATE_NULL);
        GstAppSinkCallbacks none{};
        gst_app_sink_set_callbacks(GST_APP_SINK(sink.get()), &none, nullptr, nullptr);
    }
    window.reset();
}

GstFlowReturn VideoRenderer::OnNewSample(GstElement* sink, gpointer self) {
    return static_cast<VideoRenderer*>(self)->Keep(SampleRef(gst_app_sink_pull_sample(GST_APP_SINK(sink))));
}

GstFlowReturn VideoRenderer::OnNewPreroll(GstElement* sink, gpointer self) {
    return static_cast<VideoRenderer*>(self)->Keep(SampleRef(gst_app_sink_pull_preroll(GST_APP_SINK(sink))));
}

// Streaming thread: keep the newest frame and ask for one repaint; frames that come
// while a repaint is pending replace each other instead of queueing up.
GstFlowReturn VideoRenderer::Keep(SampleRef sample) {
    if (!sample) return GST_FLOW_OK;
    {
        std::lock_guard lock(mutex);
        latest = std::move(sample);
    }
    framesReceived.fetch_add(1);
    if (!repaintQueued.exchange(true)) {
        QMetaObject::invokeMethod(
            window.get(),
            [this] {
                repaintQueued = false;
                window->update();
            },
            Qt::QueuedConnection);
    }
    return GST_FLOW_OK;
}

void VideoRenderer::Resized(int width, int height) {
    std::lock_guard lock(mutex);
    windowWidth = width;
    windowHeight = height;
}

HRESULT VideoRenderer::GetSourcePosition(VideoRect& rect) {
    int width = 0;
    int height = 0;
    const bool known = VideoSize(sink.get(), width, height);
    std::lock_guard lock(mutex);
    if (sourceSet) {
        rect = source;
        return S_OK;
    }
    if (!known) return VFW_E_NOT_CONNECTED;
    rect = SourceFrame(width, height);
    return S_OK;
}

HRESULT VideoRenderer::SetSourcePosition(const VideoRect& rect) {
    int width = 0;
    int height = 0;
    if (!VideoSize(sink.get(), width, height)) return VFW_E_NOT_CONNECTED;
    std::lock_guard lock(mutex);
    const VideoRect frame = SourceFrame(width, height);
    if (rect.width <= 0 || rect.height <= 0 || rect.left < 0 || rect.top < 0 || rect.left + rect.width > frame.width ||
        rect.top + rect.height > frame.height)
        return E_INVALIDARG;
    source = rect;
    sourceSet = true;
    return S_OK;
}

HRESULT VideoRenderer::GetDestinationPosition(VideoRect& rect) {
    std::lock_guard lock(mutex);
    rect = Destination();
    return S_OK;
}

HRESULT VideoRenderer::SetDestinationPosition(const VideoRect& rect) {
    if (rect.width <= 0 || rect.height <= 0) return E_INVALIDARG;
    std::lock_guard lock(mutex);
    destination = rect;
    destinationSet = true;
    return S_OK;
}

void VideoRenderer::UseSourceFrame(int width, int height) {
    std::lock_guard lock(mutex);
    frameWidth = width;
    frameHeight = height;
}

VideoRect VideoRenderer::SourceFrame(int videoWidth, int videoHeight) const {
    return frameWidth > 0 && frameHeight > 0 ? WholeOf(frameWidth, frameHeight) : WholeOf(videoWidth, videoHeight);
}

VideoRect VideoRenderer::Destination() const {
    return destinationSet ? destination : WholeOf(windowWidth, windowHeight);
}

HRESULT VideoRenderer::PlaceVideoWindow(QWidget* owner, int x, int y) {
    if (!owner) return E_POINTER;
    // The owner's size is read where the owner lives, on the UI thread.
    auto place = [this, owner = QPointer<QWidget>(owner), x, y] {
        if (!owner) return;
        if (window->parentWidget() != owner) window->setParent(owner);
        window->setGeometry(x, y, owner->width(), owner->height());
        window->show();
        inSight = window->geometry().intersects(owner->rect());
    };
    if (QThread::currentThread() == window->thread())
        place();
    else
        QMetaObject::invokeMethod(window.get(), place, Qt::QueuedConnection);
    return S_OK;
}

void VideoRenderer::DetachVideoWindow() {
    inSight = false;
    window->hide();
    window->setParent(nullptr);
}

QWidget* VideoRenderer::Window() const { return window.get(); }

// A clocked sink waits for its first frame after every start, pause and seek (its
// preroll), and the graph with it: a view out of sight takes that frame all the same.
bool VideoRenderer::WantsFrames() const {
    return InSight() || gst_element_get_state(sink.get(), nullptr, nullptr, 0) == GST_STATE_CHANGE_ASYNC;
}

HRESULT AddColourConverter(GstElement* graph, const char* name, ElementRef& converter, const VideoRenderer* liveView) {
    if (!graph || !name) return E_POINTER;
    ElementRef bin = ElementRef::RefSink(gst_bin_new(nullptr));
    GstElement* convert = AddChild(bin.get(), "videoconvert");
    if (!convert) return E_NOINTERFACE;
    GstElement* first = convert;
    if (!liveView) {
        first = AddChild(bin.get(), "queue");
        if (!first) return E_NOINTERFACE;
        g_object_set(first, "max-size-buffers", 3u, "max-size-bytes", 0u, "max-size-time", guint64(0), nullptr);
        if (FAILED(ConnectMatching({first, convert}))) return E_FAIL;
    }
    AddGhostPad(bin.get(), first, "sink", "sink");
    AddGhostPad(bin.get(), convert, "src", "src");
    if (liveView) DropUnwantedFrames(bin.get(), *liveView);
    const HRESULT hr = AddFilter(graph, bin.get(), name);
    if (SUCCEEDED(hr)) converter = bin;
    return hr;
}

void DropUnwantedFrames(GstElement* converter, const VideoRenderer& view) {
    gst_pad_add_probe(
        PadRef::Adopt(gst_element_get_static_pad(converter, "sink")).get(), GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo*, gpointer view) {
            return static_cast<const VideoRenderer*>(view)->WantsFrames() ? GST_PAD_PROBE_OK : GST_PAD_PROBE_DROP;
        },
        const_cast<VideoRenderer*>(&view), nullptr);
}

HRESULT VideoViews::Add(GstElement* graph, View view, const char* name, VideoRenderer::Timing timing) {
    return VideoRenderer::Add(graph, name, timing, views[Index(view)]);
}

void VideoViews::UseSourceFrame(int width, int height) {
    for (auto& view : views)
        if (view) view->UseSourceFrame(width, height);
}

HRESULT VideoViews::Place(const VideoWindows& windows) {
    const struct {
        View view;
        QWidget* owner;
        int at;
    } places[] = {{View::Whole, windows.whole, 0}, {View::Right, windows.right, 600}, {View::Left, windows.left, 600}};
    for (const auto& place : places) {
        VideoRenderer* renderer = Of(place.view);
        const HRESULT hr = renderer ? renderer->PlaceVideoWindow(place.owner, place.at, place.at) : E_POINTER;
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

void VideoViews::Release() {
    Detach();
    for (auto& view : views) view.reset();
}

void VideoViews::Detach() {
    for (auto& view : views)
        if (view) view->DetachVideoWindow();
}

int FramesPaintedBy(const QWidget* widget) {
    const auto* window = dynamic_cast<const VideoWindow*>(widget);
    return window ? window->FramesPainted() : -1;
}

}  // namespace kiroda
