// A reference dropped by hand, which the check must find.
#include <gst/gst.h>

void Drop(GstElement* element) { gst_object_unref(element); }
