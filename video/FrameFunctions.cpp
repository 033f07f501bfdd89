/*
 * Lets a read through to the grabber only while the running flag is set and a grabber is present,
 * and reduces its HRESULT to true or false. GetImageSize must succeed before GetImage, which
 * passes the remembered byte count on as the buffer's capacity; GetBitmapInfoHeader does not
 * depend on either.
 */
#include "video/FrameFunctions.h"

#include "platform/DebugOutput.h"

namespace kiroda {
namespace {

QString Hex(HRESULT hr) { return QString::number(static_cast<uint32_t>(hr), 16); }

}  // namespace

bool FrameFunctions::GetImageSize(int32_t& size) {
    if (!running) {
        OutputDebugString(QStringLiteral("Image Process object needed to initial first!"));
        return false;
    }
    // One load of the atomic, so the null test and the call use the same pointer.
    SampleGrabber* g = grabber;
    const HRESULT hr = g ? g->GetCurrentBuffer(frameSize, nullptr) : E_POINTER;
    if (FAILED(hr)) {
        // GetImage now refuses until a later size query succeeds.
        sizeKnown = false;
        OutputDebugString(QStringLiteral("GetImageSize: GetCurrentBuffer function fail, error code: 0x") + Hex(hr));
        return false;
    }
    size = frameSize;
    sizeKnown = true;
    return true;
}

// The buffer must hold at least frameSize bytes, which cannot be checked here. If the picture has
// since grown, the grabber returns E_OUTOFMEMORY and the caller must ask for the size again.
bool FrameFunctions::GetImage(uint8_t* buffer) {
    if (!running) {
        OutputDebugString(QStringLiteral("GetImage: Image Process object needed to initial first!"));
        return false;
    }
    if (!sizeKnown) {
        OutputDebugString(QStringLiteral("Please get Image size first!"));
        return false;
    }
    if (!buffer) return false;
    SampleGrabber* g = grabber;
    const HRESULT hr = g ? g->GetCurrentBuffer(frameSize, buffer) : E_POINTER;
    if (FAILED(hr)) {
        OutputDebugString(QStringLiteral("GetImage: GetCurrentBuffer fucntion fail: hr=") + Hex(hr));
        return false;
    }
    return true;
}

bool FrameFunctions::GetBitmapInfoHeader(BITMAPINFOHEADER& header) {
    if (!running) {
        OutputDebugString(QStringLiteral("GetBitmapInfoHeader: Image Process object needed to initial first!"));
        return false;
    }
    SampleGrabber* g = grabber;
    BITMAPINFOHEADER format;
    const HRESULT hr = g ? g->GetConnectedMediaType(format) : E_POINTER;
    // This is a failure code too, so it is tested before the general FAILED branch.
    if (hr == VFW_E_INVALIDMEDIATYPE) {
        OutputDebugString(QStringLiteral("GetBitmapInfoHeader: Wrong format!! error code: VFW_E_INVALIDMEDIATYPE\n"));
        return false;
    }
    if (FAILED(hr)) {
        OutputDebugString(QStringLiteral("GetImage: GetConnectedMediaType function fail: hr=") + Hex(hr));
        return false;
    }
    header = format;
    return true;
}

}  // namespace kiroda
