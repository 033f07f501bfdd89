#include "capture/PhotoPreview.h"

#include "capture/CameraGraph.h"
#include "media/GraphUtils.h"
#include "media/HeldFile.h"
#include "platform/DebugOutput.h"
#include "platform/InputDeferringWait.h"
#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <QWidget>

#include <new>
#include <vector>

namespace kiroda {
namespace {

HRESULT Run(GstElement* graph) {
    return gst_element_set_state(graph, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE ? E_FAIL : S_OK;
}

HRESULT Stop(GstElement* graph) {
    return gst_element_set_state(graph, GST_STATE_NULL) == GST_STATE_CHANGE_FAILURE ? E_FAIL : S_OK;
}

}  // namespace

PhotoPreview::~PhotoPreview() { Release(); }

HRESULT PhotoPreview::Start(QWidget* ownerWindow) {
    // A pipeline cannot take the same elements twice: what is left is built anew.
    if (graph) Release();
    owner = ownerWindow;
    QWidget* parent = ownerWindow ? ownerWindow->window() : nullptr;
    HRESULT hr = CreateCaptureGraph(graph, "Photo Graph");
    if (FAILED(hr)) return hr;
    hr = FindDeviceFilter(graph.get(), DeviceCategory::VideoInput, camera, parent);
    if (hr != S_OK) return hr;
    hr = SampleGrabber::Add(graph.get(), "SampleGrabber Filter", 0, 0, grabber);
    if (SUCCEEDED(hr)) hr = AddColourConverter(graph.get(), "Whole Color Filter", colour);
    if (SUCCEEDED(hr))
        hr = VideoRenderer::Add(graph.get(), "Whole VideoRenderer Filter", VideoRenderer::Timing::Live, renderer);
    // The camera keeps its own default format, so photos have its full size.
    if (SUCCEEDED(hr)) hr = AddCaptureFormat(graph.get(), false, captureFormat);
    if (FAILED(hr)) return hr;
    hr = ConnectCamera(graph.get(), camera, captureFormat.get(), false, parent);
    if (hr != S_OK) return FAILED(hr) ? hr : S_FALSE;
    // Past the capture format every element takes what the one before gives.
    hr = CheckPictureIsRaw(captureFormat.get());
    if (SUCCEEDED(hr))
        hr = ConnectMatching({captureFormat.get(), colour.get(), grabber->Element(), renderer->Element()});
    if (SUCCEEDED(hr)) hr = renderer->PlaceVideoWindow(owner, 0, 0);
    if (FAILED(hr)) return hr;
    return Run(graph.get());
}

HRESULT PhotoPreview::Pause() {
    if (!renderer) return S_OK;
    const HRESULT hr = Stop(graph.get());
    renderer->DetachVideoWindow();
    return hr;
}

void PhotoPreview::Resume() {
    if (!renderer) return;
    renderer->PlaceVideoWindow(owner, 0, 0);
    Run(graph.get());
}

void PhotoPreview::Release() {
    if (graph) Stop(graph.get());
    if (renderer) renderer->DetachVideoWindow();
    camera.Reset();
    captureFormat.Reset();
    grabber.reset();
    colour.Reset();
    renderer.reset();
    graph.Reset();
}

HRESULT PhotoPreview::TakePhoto(const QString& jpgName) {
    if (!grabber) return S_FALSE;
    // The frame is written as a bitmap beside the JPEG first.
    const QFileInfo jpgInfo(jpgName);
    const QString bmpName =
        FreeFileName(jpgInfo.path() + QLatin1Char('/') + jpgInfo.completeBaseName() + QStringLiteral(".bmp"));
    // The live picture keeps painting while the camera settles; clicks wait.
    InputDeferringWait().Wait(500);
    int32_t size = 0;
    const HRESULT result = grabber->GetCurrentBuffer(size, nullptr);
    std::vector<uint8_t> pixels;
    try {
        pixels.resize(static_cast<size_t>(std::max(size, 0)));
    } catch (const std::bad_alloc&) {
        OutputDebugString(QStringLiteral(" new buffer fail"));
        return result;
    }
    if (FAILED(result)) return result;
    grabber->GetCurrentBuffer(size, pixels.data());
    BITMAPINFOHEADER header;
    const HRESULT format = grabber->GetConnectedMediaType(header);
    if (format == VFW_E_INVALIDMEDIATYPE) return VFW_E_INVALIDMEDIATYPE;
    if (FAILED(format)) {
        OutputDebugString(QStringLiteral(" GetConnectedMediaType fail"));
        return format;
    }
    QWidget* parent = owner ? owner->window() : nullptr;
    if (!WriteBitmapFile(bmpName, header, pixels.data(), size)) {
        ShowMessage(parent,
                    QCoreApplication::translate("PhotoPreview",
                                                "The photo could not be saved: the disk is full or the folder can not "
                                                "be written."),
                    MessageIcon::Error);
        return E_FAIL;
    }
    // The bitmap goes only once the JPEG is whole: a photo that cannot be converted is
    // kept as it was taken.
    QSaveFile jpg(jpgName);
    const QImage image(bmpName, "BMP");
    if (image.isNull() || !jpg.open(QIODevice::WriteOnly) || !image.save(&jpg, "JPEG") || !jpg.commit()) {
        ShowMessage(
            parent,
            QCoreApplication::translate("PhotoPreview", "The photo could not be saved as JPEG; it is kept as %1.")
                .arg(bmpName),
            MessageIcon::Error);
        return E_FAIL;
    }
    QFile::remove(bmpName);
    return result;
}

// Written whole or not at all.
bool WriteBitmapFile(const QString& path, const BITMAPINFOHEADER& header, const uint8_t* pixels, int32_t size) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint16(0x4D42) << quint32(size + 54) << quint16(0) << quint16(0) << quint32(54);
    // Only the size, planes and bit count of the frame's header go to the file.
    out << quint32(40) << qint32(header.biWidth) << qint32(header.biHeight) << quint16(header.biPlanes)
        << quint16(header.biBitCount);
    for (int i = 0; i < 6; ++i) out << quint32(0);
    out.writeRawData(reinterpret_cast<const char*>(pixels), size);
    return out.status() == QDataStream::Ok && file.commit();
}

}  // namespace kiroda
