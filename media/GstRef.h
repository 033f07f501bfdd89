#pragma once

// The only place where GStreamer and GLib references are dropped: everything else holds
// them in these.
#include <gst/gst.h>
#include <gst/video/video-converter.h>

#include <memory>
#include <utility>

namespace kiroda {

// One counted GStreamer reference. Say at construction what happens to the pointer:
// Adopt takes over a reference the caller already owns (a "transfer full" return),
// Ref takes a new one, RefSink sinks a floating reference (a new element) or refs.
template <typename T>
class GstRef {
public:
    GstRef() = default;
    static GstRef Adopt(T* object) { return GstRef(object); }
    static GstRef Ref(T* object) { return GstRef(object ? static_cast<T*>(gst_object_ref(object)) : nullptr); }
    static GstRef RefSink(T* object) { return GstRef(object ? static_cast<T*>(gst_object_ref_sink(object)) : nullptr); }

    ~GstRef() { Reset(); }
    GstRef(const GstRef& other) : object(other.object ? static_cast<T*>(gst_object_ref(other.object)) : nullptr) {}
    GstRef(GstRef&& other) noexcept : object(std::exchange(other.object, nullptr)) {}
    GstRef& operator=(GstRef other) noexcept {
        std::swap(object, other.object);
        return *this;
    }

    void Reset() {
        if (object) gst_object_unref(std::exchange(object, nullptr));
    }
    T* get() const { return object; }
    T* operator->() const { return object; }
    explicit operator bool() const { return object != nullptr; }
    // Hands the reference to the caller.
    T* Release() { return std::exchange(object, nullptr); }

private:
    explicit GstRef(T* object) : object(object) {}
    T* object = nullptr;
};

using ElementRef = GstRef<GstElement>;
using PadRef = GstRef<GstPad>;
using BusRef = GstRef<GstBus>;
using ObjectRef = GstRef<GstObject>;
using ClockRef = GstRef<GstClock>;
using DeviceRef = GstRef<GstDevice>;
using DeviceMonitorRef = GstRef<GstDeviceMonitor>;
using DeviceProviderRef = GstRef<GstDeviceProvider>;

// Plain GObjects that are no GstObjects (a discoverer and its results), adopted.
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectRef = std::unique_ptr<T, GObjectUnref>;

// The mini-objects (caps, buffers, samples, events, messages, queries) are counted apart
// from GstObjects. Their holders adopt the reference they are given; RefMini takes a new one.
struct MiniObjectUnref {
    template <typename T>
    void operator()(T* object) const {
        gst_mini_object_unref(GST_MINI_OBJECT_CAST(object));
    }
};
template <typename T>
using MiniRef = std::unique_ptr<T, MiniObjectUnref>;
using CapsRef = MiniRef<GstCaps>;
using BufferRef = MiniRef<GstBuffer>;
using SampleRef = MiniRef<GstSample>;
using EventRef = MiniRef<GstEvent>;
using MessageRef = MiniRef<GstMessage>;
using QueryRef = MiniRef<GstQuery>;

template <typename T>
MiniRef<T> RefMini(T* object) {
    return MiniRef<T>(object ? reinterpret_cast<T*>(gst_mini_object_ref(GST_MINI_OBJECT_CAST(object))) : nullptr);
}

// Plain owned GLib and GStreamer values: errors, strings from g_strdup and property
// getters, structures.
struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
struct GstStructureFree {
    void operator()(GstStructure* structure) const { gst_structure_free(structure); }
};
struct GStrvFree {
    void operator()(gchar** strings) const { g_strfreev(strings); }
};
using ErrorRef = std::unique_ptr<GError, GErrorFree>;
using CharsRef = std::unique_ptr<gchar, GFree>;
using StrvRef = std::unique_ptr<gchar*, GStrvFree>;  // a null-ended array of strings
using StructureRef = std::unique_ptr<GstStructure, GstStructureFree>;

struct GstIteratorFree {
    void operator()(GstIterator* iterator) const { gst_iterator_free(iterator); }
};
using IteratorRef = std::unique_ptr<GstIterator, GstIteratorFree>;

struct GstVideoConverterFree {
    void operator()(GstVideoConverter* converter) const { gst_video_converter_free(converter); }
};
using VideoConverterRef = std::unique_ptr<GstVideoConverter, GstVideoConverterFree>;

// Fills a holder from a C function's out-parameter when the call's statement ends:
//     gst_message_parse_error(message, OutRef(error), nullptr);
template <typename Holder>
class OutRef {
public:
    using Pointer = typename Holder::pointer;
    explicit OutRef(Holder& holder) : holder(holder) {}
    ~OutRef() { holder.reset(raw); }
    OutRef(const OutRef&) = delete;
    OutRef& operator=(const OutRef&) = delete;
    operator Pointer*() { return &raw; }

private:
    Holder& holder;
    Pointer raw = nullptr;
};

}  // namespace kiroda
