#pragma once

// What the live video graphs do alike with the camera.
#include "media/GstRef.h"
#include "media/HResult.h"

class QWidget;

namespace kiroda {

// A capsfilter after the camera holding its default format, or 320 × 240 when
// limitWidth and the default is wider. Without a readable default ("Get Format
// failed!" when reportFailure) the camera negotiates freely.
HRESULT AddCaptureFormat(GstElement* graph, bool limitWidth, bool reportFailure, ElementRef& format);

// Connects camera to dest; after a failure opens the camera again, 50 ms later, up to
// 20 times, writing "connect fail" each time when reportRetries.
HRESULT ConnectCamera(GstElement* graph, ElementRef& camera, GstElement* dest, bool reportRetries, QWidget* parent);

}  // namespace kiroda
