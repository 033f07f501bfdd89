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

// The format lists a camera may offer (KIRODA_FAKE_CAMERA_FORMATS).
enum class Formats { Raw, Uvc };
Formats formatsNamed(const char *name);

// Every size and format the camera offers, the default first. Raw: the default
// size in I420 and YUY2, smaller standard sizes following, as a webcam lists its
// modes. Uvc: a common USB webcam's list, whatever the size: YUY2 640x480 at 30
// frames a second, YUY2 1280x720 at 10 only, and JPEG 1280x720 at 30.
GstCaps *cameraCaps(int width, int height, Formats formats = Formats::Raw);

// The largest picture of the uvc list: what its sensor is read out at.
constexpr int kUvcWidth = 1280;
constexpr int kUvcHeight = 720;

// A decoder for files that begin with "KIRODA-STALL" that never puts anything out
// (stalldecoder.cpp).
gboolean registerStallDecoder(GstPlugin *plugin);

} // namespace kirodafake
