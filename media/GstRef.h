#pragma once

#include <gst/gst.h>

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
    static GstRef RefSink(T* object) {
        return GstRef(object ? static_cast<T*>(gst_object_ref_sink(object)) : nullptr);
    }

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

// Holders for the mini-objects, which are not GstObjects.
struct GstCapsDeleter {
    void operator()(GstCaps* caps) const { gst_caps_unref(caps); }
};
struct GstSampleDeleter {
    void operator()(GstSample* sample) const { gst_sample_unref(sample); }
};
struct GstMessageDeleter {
    void operator()(GstMessage* message) const { gst_message_unref(message); }
};

}  // namespace kiroda

// ---- Holders the players use: GLib strings and errors, iterators, and names for the
// caps and message holders.
namespace kiroda {

struct GFreeDeleter {
    void operator()(void* memory) const { g_free(memory); }
};
using GCharRef = std::unique_ptr<gchar, GFreeDeleter>;

struct GErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorRef = std::unique_ptr<GError, GErrorDeleter>;

struct GstIteratorDeleter {
    void operator()(GstIterator* iterator) const { gst_iterator_free(iterator); }
};
using IteratorRef = std::unique_ptr<GstIterator, GstIteratorDeleter>;

using CapsRef = std::unique_ptr<GstCaps, GstCapsDeleter>;
using MessageRef = std::unique_ptr<GstMessage, GstMessageDeleter>;

}  // namespace kiroda
