#include "audio/MicArraySource.h"

#include "media/GraphUtils.h"
#include "micarray/PulseSources.h"

namespace kiroda {
namespace {

// webrtcdsp works on 48 Hz 16-bit blocks; without a playback probe it has no echo
// reference, so echo cancelling stays off (the speakers are muted while recording).
constexpr const char* ArrayFilterDescription =
    "pulsesrc name=source ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,rate=48000 "
    "! webrtcdsp echo-cancel=false noise-suppression=true gain-control=true ! audioconvert";

}  // namespace

std::string FindMicArraySource() {
    PulseConnection pulse;
    for (const SourceSummary& source : pulse.Sources())
        if (IsMicArray(source)) return source.name;
    return {};
}

ElementRef MakeArrayFilter(const std::string& sourceName) {
    EnsureMediaFramework();
    ErrorRef error;
    ElementRef bin = ElementRef::RefSink(gst_parse_bin_from_description(ArrayFilterDescription, TRUE, OutRef(error)));
    if (!bin) return {};
    ElementRef source = ElementRef::Adopt(gst_bin_get_by_name(GST_BIN(bin.get()), "source"));
    g_object_set(source.get(), "device", sourceName.c_str(), nullptr);
    UseForRecording(source.get());
    return bin;
}

}  // namespace kiroda
