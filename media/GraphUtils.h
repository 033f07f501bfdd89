#pragma once

// The graph utilities every media object builds its pipelines with. Each returns an
// HRESULT; a null pointer argument gives E_POINTER. S_FALSE from these ends an
// operation like a failure in the callers.
#include "core/HResult.h"
#include "media/GstRef.h"

#include <initializer_list>

class QString;
class QWidget;

namespace kiroda {

// GStreamer is initialised once per process, on first use.
void EnsureMediaFramework();

enum class DeviceCategory { VideoInput, AudioInput };

// A new, empty pipeline.
HRESULT CreateCaptureGraph(ElementRef& graph, const char* name = nullptr);

// The running time now of the graph holding element, read from the topmost bin: the
// elements inside learn its base time only as each goes to playing, after their first
// data may have come. GST_CLOCK_TIME_NONE before the graph runs on a clock.
GstClockTime GraphRunningTime(GstElement* element);

// Makes an element of the factory and adds it under name (made unique in the graph).
HRESULT AddFilterByClsid(GstElement* graph, const char* factory, const char* name, ElementRef* filter = nullptr);
// Adds an element made elsewhere (a bin of ours, a device's source) the same way.
HRESULT AddFilter(GstElement* graph, GstElement* element, const char* name);

// The first pad of the direction that is not linked, asking for a request pad when all
// fixed ones are taken. E_FAIL when there is none.
HRESULT FindUnconnectedPin(GstElement* filter, GstPadDirection direction, PadRef& pin);

// Makes an element of the factory inside a bin of ours (its own name); null when the
// factory is missing.
GstElement* AddChild(GstElement* bin, const char* factory);
// Shows a child's pad on the outside of a bin of ours under name.
bool AddGhostPad(GstElement* bin, GstElement* child, const char* childPad, const char* name);

// Links an output pad to the first free input of dest, inserting a video or audio
// converter when their formats do not meet.
HRESULT ConnectToFilter(GstElement* graph, GstPad* output, GstElement* dest);
// The same from the first free output of source.
HRESULT ConnectFilters(GstElement* graph, GstElement* source, GstElement* dest);

// Links each element of the chain to the next, first free output to first free input,
// without asking either what formats it takes: for elements known to meet (a tee, a bin
// of ours that starts with a queue, the fixed chain inside such a bin). The caps
// queries of ConnectFilters travel through all that is linked on either side, a few
// milliseconds a link in a graph the size of a camera's; a format that does not meet
// shows when the graph starts. E_POINTER for a null element, E_FAIL when one has no
// free pad, VFW_E_CANNOT_CONNECT when the two are not in the same bin.
HRESULT ConnectMatching(std::initializer_list<GstElement*> chain);

// Sets up a sound source for a recording. A recording needs no quick sound: 40 ms
// pieces instead of 10 ms ones wake the whole graph a quarter as often. And the source
// hands on its sound as it comes, unaltered: the writer puts it on the clock, which a
// source slaved to it does only by dropping or repeating whole pieces.
void UseForRecording(GstElement* source);

// Runs graph on the system's monotonic clock, which cameras stamp their frames with
// and which a sound device's own clock drifts from.
void UseSystemClock(GstElement* graph);

// Adds the first capture device of the category as "Capture Filter" or "Audio Capture
// Filter". No device: tells the user ("Webcam device is not detected.!" or
// "Microphone device is not detected.!") and returns S_FALSE.
HRESULT FindDeviceFilter(GstElement* graph, DeviceCategory category, ElementRef& filter, QWidget* parent = nullptr);
// The same without a word, for a lookup off the UI thread: S_FALSE when there is no
// device, which DeviceMissingText then tells.
HRESULT FindDevice(GstElement* graph, DeviceCategory category, ElementRef& filter);
QString DeviceMissingText(DeviceCategory category);

// Every format the first capture device of the category offers, its default first;
// null when there is no device or it offers none.
CapsRef DeviceCaps(DeviceCategory category);

}  // namespace kiroda
