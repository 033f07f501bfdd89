// The libpulse holders are no place for a GStreamer reference dropped by hand.
#include <gst/gst.h>

inline void Drop(GstCaps* caps) { gst_caps_unref(caps); }
