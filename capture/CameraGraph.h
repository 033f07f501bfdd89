#pragma once

// What the live video graphs do alike with the camera.
#include "core/HResult.h"
#include "media/GstRef.h"

#include <memory>

class QWidget;

namespace kiroda {

// The size of the tracer's frames and of the recording when the camera's default is
// wider.
constexpr int FrameWidth = 320;
constexpr int FrameHeight = 240;

// What the Video modes take from the camera: the picture the views are drawn from, and
// whether the frames for the tracer and the recording are 320 × 240 made from it.
struct LiveFormat {
    int width = 0;  // of the picture, 0 when the camera negotiates freely
    int height = 0;
    bool downscaled = false;
    bool jpeg = false;  // JPEG pictures, decoded in the graph
};

// A capsfilter after the camera holding its default format. With live given, the
// format of the Video modes: when the default is wider than 320, the camera's largest
// format from 320 × 240 up to 1280 × 720 at 25 frames a second or more, raw where a
// raw one is as large, else JPEG (or else the default at 320 × 240), with frames
// downscaled from it. Without a readable
// default ("Get Format failed!" when reportFailure) the camera negotiates freely.
HRESULT AddCaptureFormat(GstElement* graph, bool reportFailure, ElementRef& format, LiveFormat* live = nullptr);

// The format AddCaptureFormat sets for the Video modes, chosen from the camera's
// formats (its default first), and what the graph takes from it.
CapsRef LiveCaptureCaps(const GstCaps* offered, LiveFormat& live);

// The JPEG decoder the live format needs after the capture format, named "Picture
// Decoder"; nothing for a raw one (decoder stays empty).
HRESULT AddPictureDecoder(GstElement* graph, const LiveFormat& live, ElementRef& decoder);

// The branch that makes the frames from the live picture: the largest centred part of
// the frames' shape, scaled to 320 × 240, when downscaled; the picture as it is else.
// It works in the camera's thread, after the views have their frame: its sinks never
// wait, and the writer's queue keeps an encoder from holding the camera back.
HRESULT AddFrameScaler(GstElement* graph, const char* name, const LiveFormat& live, ElementRef& scaler);

// S_OK when the views' colour converters take the picture the capture format lets
// through (any when it holds no format); VFW_E_CANNOT_CONNECT for one they do not, a
// compressed one: nothing in the live graphs decodes.
HRESULT CheckPictureIsRaw(GstElement* captureFormat);

// Connects camera to dest; after a failure opens the camera again, 50 ms later, up to
// 20 times, writing "connect fail" each time when reportRetries.
HRESULT ConnectCamera(GstElement* graph, ElementRef& camera, GstElement* dest, bool reportRetries, QWidget* parent);

}  // namespace kiroda
