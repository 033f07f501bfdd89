// Fake camera for Kiroda's tests: a device provider that announces one
// "Video/Source" device, and the live source bin that device creates.
// Which picture the camera shows is chosen by environment variables read at
// probe time (see fakeprovider.cpp).
#pragma once

#include <gst/gst.h>

G_BEGIN_DECLS

#define KIRODA_TYPE_FAKE_SRC (kiroda_fake_src_get_type())
G_DECLARE_FINAL_TYPE(KirodaFakeSrc, kiroda_fake_src, KIRODA, FAKE_SRC, GstBin)

#define KIRODA_TYPE_FAKE_DEVICE (kiroda_fake_device_get_type())
G_DECLARE_FINAL_TYPE(KirodaFakeDevice, kiroda_fake_device, KIRODA, FAKE_DEVICE, GstDevice)

#define KIRODA_TYPE_FAKE_PROVIDER (kiroda_fake_provider_get_type())
G_DECLARE_FINAL_TYPE(KirodaFakeProvider, kiroda_fake_provider, KIRODA, FAKE_PROVIDER,
                     GstDeviceProvider)

#define KIRODA_TYPE_STALL_DECODER (kiroda_stall_decoder_get_type())
G_DECLARE_FINAL_TYPE(KirodaStallDecoder, kiroda_stall_decoder, KIRODA, STALL_DECODER, GstElement)

G_END_DECLS

namespace kirodafake {

constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;
constexpr int kFps = 30;
constexpr const char *kDefaultSource = "pattern:smpte";

// Every size and format the camera offers, the default size first. Smaller
// standard sizes follow, as a webcam lists its modes.
GstCaps *cameraCaps(int width, int height);

// A decoder for files that begin with "KIRODA-STALL" that never puts anything out
// (stalldecoder.cpp).
gboolean registerStallDecoder(GstPlugin *plugin);

} // namespace kirodafake
