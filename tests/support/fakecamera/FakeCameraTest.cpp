// Checks the fake camera the way production code meets it: found through a
// GstDeviceMonitor filtered on "Video/Source", then played through the
// element the device creates. Needs GST_PLUGIN_PATH to hold
// libgstkirodafake.so.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/colorbalance.h>
#include <gst/video/video.h>
#include <glib/gstdio.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Deleter behind Ref. A Ref takes over one reference that the caller already owns and adds none,
// so a borrowed pointer needs gst_object_ref first. unique_ptr skips the deleter for null, so an
// empty Ref is fine.
struct ObjectUnref {
    void operator()(gpointer object) const { gst_object_unref(object); }
};
template <typename T> using Ref = std::unique_ptr<T, ObjectUnref>;

// Caps are mini objects rather than GObjects, so they need their own unref call and cannot share
// the deleter above.
struct CapsUnref {
    void operator()(GstCaps *caps) const { gst_caps_unref(caps); }
};
using CapsRef = std::unique_ptr<GstCaps, CapsUnref>;

// Takes ownership of a GLib string: it is copied, then freed, so the caller must not use the
// pointer again. Null becomes an empty string.
std::string takeString(gchar *text)
{
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

// Sets the camera's environment for one scope; nullptr unsets a variable.
class CameraEnv {
public:
    // Writes all three variables each time, so an argument left out unsets its variable instead of
    // letting an earlier value through. The object must outlive the probe and the playing that
    // depend on it.
    CameraEnv(const char *source, const char *size = nullptr, const char *formats = nullptr)
    {
        set("KIRODA_FAKE_CAMERA", source);
        set("KIRODA_FAKE_CAMERA_SIZE", size);
        set("KIRODA_FAKE_CAMERA_FORMATS", formats);
    }
    // Unsets the variables instead of restoring what they held before, so scopes follow one
    // another and do not nest.
    ~CameraEnv()
    {
        g_unsetenv("KIRODA_FAKE_CAMERA");
        g_unsetenv("KIRODA_FAKE_CAMERA_SIZE");
        g_unsetenv("KIRODA_FAKE_CAMERA_FORMATS");
    }
    CameraEnv(const CameraEnv &) = delete;
    CameraEnv &operator=(const CameraEnv &) = delete;

private:
    static void set(const char *name, const char *value)
    {
        if (value)
            g_setenv(name, value, TRUE);
        else
            g_unsetenv(name);
    }
};

// Tells the fake camera from others by its "device.api" property, not by its display name. A
// device without properties, or without that field, counts as another camera: g_strcmp0 accepts
// null.
bool isFakeCamera(GstDevice *device)
{
    GstStructure *props = gst_device_get_properties(device);
    // The string belongs to the structure, so the comparison has to be finished before the
    // structure is freed.
    bool fake
        = props && g_strcmp0(gst_structure_get_string(props, "device.api"), "kirodafake") == 0;
    if (props)
        gst_structure_free(props);
    return fake;
}

// Consumes the list, both its nodes and the reference each node holds. A kept device gets a
// reference of its own first, which is why it survives the g_list_free_full below.
std::vector<Ref<GstDevice>> keepFakeCameras(GList *devices)
{
    std::vector<Ref<GstDevice>> result;
    for (GList *l = devices; l; l = l->next) {
        auto *device = GST_DEVICE(l->data);
        if (isFakeCamera(device))
            result.emplace_back(GST_DEVICE(gst_object_ref(device)));
    }
    g_list_free_full(devices, gst_object_unref);
    return result;
}

// As production code does it. Only the fake camera counts, so that a real
// webcam on a developer's machine does not disturb the checks.
std::vector<Ref<GstDevice>> camerasFromMonitor()
{
    Ref<GstDeviceMonitor> monitor(gst_device_monitor_new());
    gst_device_monitor_add_filter(monitor.get(), "Video/Source", nullptr);
    if (!gst_device_monitor_start(monitor.get()))
        return {};
    // The devices are fetched while the monitor runs. They carry their own references, so they
    // stay usable after the monitor is stopped and released.
    auto cameras = keepFakeCameras(gst_device_monitor_get_devices(monitor.get()));
    gst_device_monitor_stop(monitor.get());
    return cameras;
}

// Asks the provider directly, without a monitor and without starting it, so the list comes from a
// probe made for this call. A missing factory would give an empty list as well; SetUp rules that
// out before each test.
std::vector<Ref<GstDevice>> camerasFromProvider()
{
    Ref<GstDeviceProvider> provider(gst_device_provider_factory_get_by_name("kirodafakeprovider"));
    if (!provider)
        return {};
    return keepFakeCameras(gst_device_provider_get_devices(provider.get()));
}

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size &) const = default;
};

// Lets the test library print a size as "640x480" in failure messages, and serves the summary line
// of the frame rate test through PrintToString.
std::ostream &operator<<(std::ostream &os, const Size &s)
{
    return os << s.width << "x" << s.height;
}

// A field that is absent or not a plain integer, such as a range, leaves its 0 in place, so a mode
// without a fixed size never equals an expected one.
Size sizeOf(const GstStructure *s)
{
    Size size;
    gst_structure_get_int(s, "width", &size.width);
    gst_structure_get_int(s, "height", &size.height);
    return size;
}

// Caps sizes in order, one entry per size even where several formats share it.
std::vector<Size> capsSizes(GstCaps *caps)
{
    std::vector<Size> sizes;
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        Size size = sizeOf(gst_caps_get_structure(caps, i));
        // Only neighbours are merged. I420 640x480, YUY2 640x480, I420 352x288 gives two entries,
        // while a size that came back later in the list would show up again and fail the
        // comparison.
        if (sizes.empty() || !(sizes.back() == size))
            sizes.push_back(size);
    }
    return sizes;
}

// What the tests need to know of a sample, copied out so that the sample can be released at once.
// centerLuma stays -1 when no luma was read, which is below every lower bound in the tests and so
// cannot pass for black.
struct Frame {
    Size size;
    std::string format;
    GstClockTime pts = GST_CLOCK_TIME_NONE;
    std::chrono::steady_clock::time_point arrival;
    int centerLuma = -1;
};

// The state starts as a failure, so a run that gives up before reaching PAUSED does not look like
// a start. frames may hold fewer than were asked for; callers check its size before they index it.
struct Capture {
    GstStateChangeReturn pausedReturn = GST_STATE_CHANGE_FAILURE;
    std::vector<Frame> frames;
    std::string error;
};

// Borrows the sample; the caller still releases it. The arrival time is taken first, so that
// mapping the picture does not add to it.
Frame describe(GstSample *sample)
{
    Frame frame;
    frame.arrival = std::chrono::steady_clock::now();
    const GstStructure *s = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
    // JPEG buffers hold compressed bytes with no pixel to read at an offset, so the size comes
    // from the caps and the luma stays at -1.
    if (gst_structure_has_name(s, "image/jpeg")) {
        frame.size = sizeOf(s);
        frame.format = "JPEG";
        frame.pts = GST_BUFFER_PTS(gst_sample_get_buffer(sample));
        return frame;
    }
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample)))
        return frame;
    frame.size = {GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info)};
    frame.format = gst_video_format_to_string(GST_VIDEO_INFO_FORMAT(&info));
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    frame.pts = GST_BUFFER_PTS(buffer);
    GstVideoFrame video;
    if (gst_video_frame_map(&video, &info, buffer, GST_MAP_READ)) {
        if (GST_VIDEO_INFO_IS_YUV(&info)) {
            // Component 0 is Y. The row stride may include padding and the pixel stride depends on
            // the format: I420 has one byte between luma samples, YUY2 two. With unpadded rows,
            // the centre of 640x480 is at 240 * 640 + 320 = 153920 in I420 and at 240 * 1280 + 320
            // * 2 = 307840 in YUY2.
            const auto *y = static_cast<const guint8 *>(GST_VIDEO_FRAME_COMP_DATA(&video, 0));
            const int stride = GST_VIDEO_FRAME_COMP_STRIDE(&video, 0);
            const int pstride = GST_VIDEO_FRAME_COMP_PSTRIDE(&video, 0);
            frame.centerLuma
                = y[(frame.size.height / 2) * stride + (frame.size.width / 2) * pstride];
        }
        gst_video_frame_unmap(&video);
    }
    return frame;
}

// Returns the first error waiting on the bus, or an empty string, without blocking. Other messages
// ahead of it are dropped by the filtered pop, so nothing else can be read from the bus
// afterwards.
std::string busError(GstElement *pipeline)
{
    Ref<GstBus> bus(gst_element_get_bus(pipeline));
    GstMessage *message = gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR);
    if (!message)
        return {};
    GError *error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    std::string text = error ? error->message : "error without message";
    g_clear_error(&error);
    gst_message_unref(message);
    return text;
}

// Plays "camera [! capsfilter] ! appsink" until `count` frames arrived.
Capture capture(GstDevice *device, const char *request, int count)
{
    Capture result;
    Ref<GstElement> pipeline(gst_pipeline_new("capture"));
    GstElement *camera = gst_device_create_element(device, "camera");
    GstElement *sink = gst_element_factory_make("appsink", "sink");
    if (!camera || !sink) {
        result.error = "cannot create elements";
        // A new element has a floating reference that no bin has taken yet. Sinking it first turns
        // it into an ordinary reference, which the unref then releases.
        if (camera)
            gst_object_unref(gst_object_ref_sink(camera));
        if (sink)
            gst_object_unref(gst_object_ref_sink(sink));
        return result;
    }
    // From here the pipeline owns both elements; the plain pointers stay valid as long as it
    // lives, and the early return below needs no cleanup of its own.
    gst_bin_add_many(GST_BIN(pipeline.get()), camera, sink, nullptr);
    bool linked = false;
    // The filter makes the camera negotiate exactly the requested mode. Without it appsink accepts
    // whatever comes, so the frames show the camera's own default.
    if (request) {
        GstElement *filter = gst_element_factory_make("capsfilter", "request");
        CapsRef caps(gst_caps_from_string(request));
        g_object_set(filter, "caps", caps.get(), nullptr);
        gst_bin_add(GST_BIN(pipeline.get()), filter);
        linked = gst_element_link_many(camera, filter, sink, nullptr);
    } else {
        linked = gst_element_link(camera, sink);
    }
    if (!linked) {
        result.error = "cannot link the camera";
        return result;
    }

    // PAUSED is a step of its own because its return value is evidence: NO_PREROLL marks a live
    // source, FAILURE a camera that could not be opened. PLAYING is tried only if this step did
    // not fail.
    result.pausedReturn = gst_element_set_state(pipeline.get(), GST_STATE_PAUSED);
    if (result.pausedReturn != GST_STATE_CHANGE_FAILURE
        && gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
        while (static_cast<int>(result.frames.size()) < count) {
            // Null means that three seconds passed without a frame, or that the stream ended. The
            // loop then stops short, and the caller sees too few frames instead of a test that
            // hangs.
            GstSample *sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 3 * GST_SECOND);
            if (!sample)
                break;
            result.frames.push_back(describe(sample));
            gst_sample_unref(sample);
        }
    }
    // The error has to be read before the change to NULL, because a pipeline flushes its bus on
    // the way down by default.
    result.error = busError(pipeline.get());
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    return result;
}

// Shares one temporary folder of small media files among all tests, written once per suite. Each
// test sets up its own camera environment and finds the device anew, so no camera is kept in the
// fixture.
class FakeCameraTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        GError *error = nullptr;
        gchar *dir = g_dir_make_tmp("kirodafake-XXXXXX", &error);
        ASSERT_NE(dir, nullptr) << (error ? error->message : "");
        tempDir = takeString(dir);
        // Frames of known brightness: white (luma 235) and black (16).
        writeMedia("white.png", "videotestsrc num-buffers=1 pattern=white"
                                " ! video/x-raw,width=200,height=100 ! pngenc");
        writeMedia("black.jpg", "videotestsrc num-buffers=1 pattern=black"
                                " ! video/x-raw,width=320,height=240 ! jpegenc");
        // A third of a second, so that a one-second capture must loop it.
        writeMedia("white.avi", "videotestsrc num-buffers=10 pattern=white"
                                " ! video/x-raw,width=320,height=240,framerate=30/1"
                                " ! jpegenc ! avimux");
    }

    static void TearDownTestSuite()
    {
        // g_rmdir removes only an empty folder, so every file that SetUpTestSuite writes must be
        // named in this list too.
        for (const char *name : {"white.png", "black.jpg", "white.avi"})
            g_remove(path(name).c_str());
        g_rmdir(tempDir.c_str());
    }

    void SetUp() override
    {
        // Looks for the plugin before each test body. A wrong plugin path then gives this one
        // message and not a row of missing cameras.
        Ref<GstDeviceProviderFactory> factory(
            gst_device_provider_factory_find("kirodafakeprovider"));
        ASSERT_TRUE(factory) << "libgstkirodafake.so is not on GST_PLUGIN_PATH";
    }

    static std::string path(const std::string &name) { return tempDir + "/" + name; }

    // "@name" stands for a file written by SetUpTestSuite.
    static std::string resolve(const std::string &source)
    {
        return source.starts_with("@") ? path(source.substr(1)) : source;
    }

    // Needs a CameraEnv in scope, as the environment is read when the monitor probes. A wrong
    // count is recorded without ending the test, since a function that returns a value cannot use
    // ASSERT; callers therefore assert on the result before using it.
    static Ref<GstDevice> onlyCamera()
    {
        auto cameras = camerasFromMonitor();
        if (cameras.size() != 1) {
            ADD_FAILURE() << "expected exactly one fake camera, found " << cameras.size();
            return Ref<GstDevice>();
        }
        return std::move(cameras.front());
    }

private:
    // Runs an encoder description to its end with a file as the sink. The location is quoted so
    // that a space in the temporary path does not split the description.
    static void writeMedia(const char *name, const std::string &encoder)
    {
        std::string description = encoder + " ! filesink location=\"" + path(name) + "\"";
        GError *error = nullptr;
        Ref<GstElement> pipeline(gst_parse_launch(description.c_str(), &error));
        ASSERT_TRUE(pipeline) << (error ? error->message : "");
        gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
        Ref<GstBus> bus(gst_element_get_bus(pipeline.get()));
        // Waits for the end of the stream, not just for data: avimux completes its index only
        // then. A timeout gives null and counts as failure, like an error message does.
        GstMessage *message = gst_bus_timed_pop_filtered(
            bus.get(), 10 * GST_SECOND,
            static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        const bool eos = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
        if (message)
            gst_message_unref(message);
        // Stopping closes the file and comes before the assertion, which returns from the
        // function: a pipeline must not be released while it still runs.
        gst_element_set_state(pipeline.get(), GST_STATE_NULL);
        ASSERT_TRUE(eos) << "cannot write " << name;
    }

    static inline std::string tempDir;
};

TEST_F(FakeCameraTest, AnnouncesACameraOnlyWhileTheEnvironmentAsksForOne)
{
    struct Lookup {
        const char *name;
        std::vector<Ref<GstDevice>> (*find)();
    };
    // Both ways in are held to the same result: the monitor with its class filter, and the
    // provider asked by name.
    const Lookup lookups[] = {{"monitor", camerasFromMonitor}, {"provider", camerasFromProvider}};
    for (const Lookup &lookup : lookups) {
        SCOPED_TRACE(lookup.name);
        {
            CameraEnv env("pattern:smpte");
            EXPECT_EQ(lookup.find().size(), 1u);
        }
        // Read again on every probe: the same provider now has nothing.
        for (const char *source : {static_cast<const char *>(nullptr), ""}) {
            SCOPED_TRACE(source ? "empty" : "unset");
            CameraEnv env(source);
            EXPECT_TRUE(lookup.find().empty());
        }
    }
}

TEST_F(FakeCameraTest, ListsTheDefaultSizeFirstThenSmallerStandardSizes)
{
    struct Case {
        const char *size;
        std::vector<Size> expected;
    };
    // Only standard sizes smaller than the default follow it: 176x144 leaves just 160x120,
    // 1280x720 starts with 800x600, and 100x100 has nothing below it. Text that is not a size
    // gives the same list as an unset variable, starting at 640x480.
    const Case cases[] = {
        {nullptr, {{640, 480}, {352, 288}, {320, 240}, {176, 144}, {160, 120}}},
        {"176x144", {{176, 144}, {160, 120}}},
        {"1280x720",
         {{1280, 720}, {800, 600}, {640, 480}, {352, 288}, {320, 240}, {176, 144}, {160, 120}}},
        {"100x100", {{100, 100}}},
        {"junk", {{640, 480}, {352, 288}, {320, 240}, {176, 144}, {160, 120}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size ? c.size : "default");
        CameraEnv env("pattern:smpte", c.size);
        Ref<GstDevice> camera = onlyCamera();
        ASSERT_TRUE(camera);
        CapsRef caps(gst_device_get_caps(camera.get()));
        ASSERT_TRUE(caps);
        EXPECT_EQ(capsSizes(caps.get()), c.expected);
        // The first entry is the one a client gets when it expresses no preference, so its format
        // is pinned as well as its size.
        const GstStructure *first = gst_caps_get_structure(caps.get(), 0);
        EXPECT_STREQ(gst_structure_get_name(first), "video/x-raw");
        EXPECT_STREQ(gst_structure_get_string(first, "format"), "I420");
        for (guint i = 0; i < gst_caps_get_size(caps.get()); ++i) {
            int num = 0;
            int den = 0;
            // Succeeds only for a fixed fraction; a range of frame rates would fail here even if
            // it contained 30/1.
            EXPECT_TRUE(gst_structure_get_fraction(gst_caps_get_structure(caps.get(), i),
                                                   "framerate", &num, &den));
            EXPECT_EQ(num, 30);
            EXPECT_EQ(den, 1);
        }
    }
}

TEST_F(FakeCameraTest, ShowsTheChosenPictureLiveAtThirtyFramesPerSecond)
{
    struct Case {
        const char *name;
        const char *source;
        const char *size; // KIRODA_FAKE_CAMERA_SIZE, nullptr: unset
        const char *request; // downstream caps, nullptr: none
        // What the device lists first and what arrives can differ: in the 320x240 case the device
        // still announces 640x480 while the request scales the frames down.
        Size deviceSize;
        Size frameSize;
        // Bounds for the centre pixel. White is 235 and black is 16, so 200 and 40 leave room for
        // scaling and lossy JPEG. The 0 to 255 of the colour bars accepts any luma, yet still
        // rejects the -1 of an unread frame.
        int lumaMin;
        int lumaMax;
        int frames;
    };
    const Case cases[] = {
        {"smpte at the default size",
         "pattern:smpte",
         nullptr,
         nullptr,
         {640, 480},
         {640, 480},
         0,
         255,
         20},
        {"black pattern, small camera",
         "pattern:black",
         "176x144",
         nullptr,
         {176, 144},
         {176, 144},
         0,
         40,
         20},
        {"white pattern, 320x240 asked for",
         "pattern:white",
         "640x480",
         "video/x-raw,width=320,height=240",
         {640, 480},
         {320, 240},
         200,
         255,
         20},
        {"png still", "@white.png", nullptr, nullptr, {640, 480}, {640, 480}, 200, 255, 20},
        {"jpeg still, small camera",
         "@black.jpg",
         "320x240",
         nullptr,
         {320, 240},
         {320, 240},
         0,
         40,
         20},
        // 30 frames from a 10-frame file: it has to loop.
        {"looping video", "@white.avi", nullptr, nullptr, {640, 480}, {640, 480}, 200, 255, 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = resolve(c.source);
        CameraEnv env(source.c_str(), c.size);
        Ref<GstDevice> camera = onlyCamera();
        ASSERT_TRUE(camera);
        EXPECT_EQ(takeString(gst_device_get_display_name(camera.get())), "Kiroda Test Camera");
        EXPECT_TRUE(gst_device_has_classes(camera.get(), "Video/Source"));
        CapsRef caps(gst_device_get_caps(camera.get()));
        ASSERT_TRUE(caps);
        EXPECT_EQ(sizeOf(gst_caps_get_structure(caps.get(), 0)), c.deviceSize);

        const auto start = std::chrono::steady_clock::now();
        Capture got = capture(camera.get(), c.request, c.frames);
        const double seconds
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(got.error, "");
        // A live source does not preroll.
        EXPECT_EQ(got.pausedReturn, GST_STATE_CHANGE_NO_PREROLL);
        // Fatal, because the lines below use the first and last frame and divide by the time
        // between them.
        ASSERT_EQ(static_cast<int>(got.frames.size()), c.frames);
        for (const Frame &frame : got.frames) {
            EXPECT_EQ(frame.size, c.frameSize);
            EXPECT_GE(frame.centerLuma, c.lumaMin);
            EXPECT_LE(frame.centerLuma, c.lumaMax);
        }

        // Timestamps in running time, about 1/30 s apart, and frames arriving
        // at that pace rather than as fast as they can be made.
        const Frame &first = got.frames.front();
        const Frame &last = got.frames.back();
        ASSERT_TRUE(GST_CLOCK_TIME_IS_VALID(first.pts));
        // Growth must be strict. This matters most for the looping file, which holds ten frames:
        // its timestamps have to carry on when it starts over.
        for (size_t i = 1; i < got.frames.size(); ++i)
            EXPECT_GT(got.frames[i].pts, got.frames[i - 1].pts) << "frame " << i;
        // n frames span n - 1 intervals. Twenty frames at the right pace cover 19 / 30 s, about
        // 0.633 s, and 19 / 0.633 gives 30 again; dividing 20 by that span would report about
        // 31.6.
        const double ptsFps = (c.frames - 1) * double(GST_SECOND) / double(last.pts - first.pts);
        const double wallFps
            = (c.frames - 1) / std::chrono::duration<double>(last.arrival - first.arrival).count();
        // Timestamps may be off by 4 frames a second, arrivals by 6, since the wall clock also
        // measures how the machine schedules the threads.
        EXPECT_NEAR(ptsFps, 30.0, 4.0);
        EXPECT_NEAR(wallFps, 30.0, 6.0);
        std::printf("%-34s %s  pts %.2f fps  wall %.2f fps  luma %d  %.2f s\n", c.name,
                    testing::PrintToString(got.frames.back().size).c_str(), ptsFps, wallFps,
                    got.frames.back().centerLuma, seconds);
    }
}

// Takes the requests from the device's own caps, so a mode added to the list is tested without a
// change here. Pattern, still and video are each run through the whole list.
TEST_F(FakeCameraTest, DeliversEveryModeItAdvertises)
{
    for (const char *source : {"pattern:smpte", "@white.png", "@white.avi"}) {
        SCOPED_TRACE(source);
        const std::string resolved = resolve(source);
        CameraEnv env(resolved.c_str());
        Ref<GstDevice> camera = onlyCamera();
        ASSERT_TRUE(camera);
        CapsRef caps(gst_device_get_caps(camera.get()));
        ASSERT_TRUE(caps);
        for (guint i = 0; i < gst_caps_get_size(caps.get()); ++i) {
            const GstStructure *mode = gst_caps_get_structure(caps.get(), i);
            // The structure is turned into text because capture parses its request from a string;
            // the same text labels a failure.
            const std::string request = takeString(gst_structure_to_string(mode));
            SCOPED_TRACE(request);
            Capture got = capture(camera.get(), request.c_str(), 2);
            EXPECT_EQ(got.error, "");
            ASSERT_EQ(got.frames.size(), 2u);
            EXPECT_EQ(got.frames.back().size, sizeOf(mode));
            // Compares text, not pointers: the left side is a std::string.
            EXPECT_EQ(got.frames.back().format, gst_structure_get_string(mode, "format"));
        }
    }
}

// A common USB webcam's list: raw 720p at a third of the rate of its JPEG
// 720p. Each mode comes at its own rate, the JPEG one as JPEG pictures.
TEST_F(FakeCameraTest, TheUvcListDeliversEachModeAtItsOwnRate)
{
    const struct {
        const char *request;
        Size size;
        const char *format;
        int fps;
    } modes[] = {
        {"video/x-raw,format=YUY2,width=640,height=480,framerate=30/1", {640, 480}, "YUY2", 30},
        {"video/x-raw,format=YUY2,width=1280,height=720,framerate=10/1", {1280, 720}, "YUY2", 10},
        {"image/jpeg,width=1280,height=720,framerate=30/1", {1280, 720}, "JPEG", 30},
    };
    for (const char *source : {"pattern:smpte", "@white.png", "@white.avi"}) {
        SCOPED_TRACE(source);
        const std::string resolved = resolve(source);
        // The uvc list does not depend on the size variable: 320x240 is set here, yet the three
        // modes above and the 640x480 default are expected unchanged.
        CameraEnv env(resolved.c_str(), "320x240", "uvc");
        Ref<GstDevice> camera = onlyCamera();
        ASSERT_TRUE(camera);
        CapsRef caps(gst_device_get_caps(camera.get()));
        ASSERT_TRUE(caps);
        // Fatal, as the loop below uses the positions of modes as indexes into the caps.
        ASSERT_EQ(gst_caps_get_size(caps.get()), std::size(modes));
        for (size_t i = 0; i < std::size(modes); ++i) {
            CapsRef mode(gst_caps_from_string(modes[i].request));
            CapsRef offered(gst_caps_copy_nth(caps.get(), guint(i)));
            // Position counts: request i has to fit entry i. Intersecting tolerates extra fields
            // in the offered caps, which a test for equality would not.
            EXPECT_TRUE(gst_caps_can_intersect(mode.get(), offered.get())) << modes[i].request;
            EXPECT_EQ(sizeOf(gst_caps_get_structure(caps.get(), guint(i))), modes[i].size);
        }
        for (const auto &mode : modes) {
            SCOPED_TRACE(mode.request);
            // Half a second of intervals plus the frame that starts them: 16 frames at 30 a
            // second, 6 at 10. Both spans are 0.5 s, so the slow mode does not lengthen the test.
            const int frames = mode.fps / 2 + 1;
            Capture got = capture(camera.get(), mode.request, frames);
            EXPECT_EQ(got.error, "");
            ASSERT_EQ(static_cast<int>(got.frames.size()), frames);
            EXPECT_EQ(got.frames.back().size, mode.size);
            EXPECT_EQ(got.frames.back().format, mode.format);
            const double ptsFps = (frames - 1) * double(GST_SECOND)
                                  / double(got.frames.back().pts - got.frames.front().pts);
            // A fifth either way means 24 to 36 for the fast modes and 8 to 12 for the slow one,
            // so neither rate can be mistaken for the other.
            EXPECT_NEAR(ptsFps, mode.fps, mode.fps / 5.0);
        }
        // Asked for nothing, it gives its default.
        Capture got = capture(camera.get(), nullptr, 2);
        ASSERT_EQ(got.frames.size(), 2u);
        EXPECT_EQ(got.frames.back().size, (Size {640, 480}));
    }
}

// Production code stops a camera pipeline and starts it again, e.g. when
// the preview is hidden and shown.
TEST_F(FakeCameraTest, RestartsAfterStoppingAndPausing)
{
    for (const char *source : {"pattern:ball", "@black.jpg", "@white.avi"}) {
        SCOPED_TRACE(source);
        const std::string resolved = resolve(source);
        CameraEnv env(resolved.c_str());
        Ref<GstDevice> camera = onlyCamera();
        ASSERT_TRUE(camera);
        // Declared before the guard further down, so it is destroyed after it and is still alive
        // when the guard sets it to NULL.
        Ref<GstElement> pipeline(gst_pipeline_new("restart"));
        GstElement *element = gst_device_create_element(camera.get(), nullptr);
        GstElement *sink = gst_element_factory_make("appsink", nullptr);
        ASSERT_TRUE(element && sink);
        gst_bin_add_many(GST_BIN(pipeline.get()), element, sink, nullptr);
        ASSERT_TRUE(gst_element_link(element, sink));

        // Each return to PLAYING comes from a deeper stop: first PAUSED, then READY, then NULL.
        // The same elements are used throughout, so whatever a stop tears down has to be built
        // again by the next start.
        const GstState steps[]
            = {GST_STATE_PLAYING, GST_STATE_PAUSED, GST_STATE_PLAYING, GST_STATE_READY,
               GST_STATE_PLAYING, GST_STATE_NULL,   GST_STATE_PLAYING};
        // Back to NULL even when a check below gives up early.
        auto stop = std::unique_ptr<GstElement, void (*)(GstElement *)>(
            pipeline.get(), [](GstElement *p) { gst_element_set_state(p, GST_STATE_NULL); });
        for (size_t step = 0; step < std::size(steps); ++step) {
            const GstState state = steps[step];
            SCOPED_TRACE(std::to_string(step) + ": " + gst_element_state_get_name(state));
            ASSERT_NE(gst_element_set_state(pipeline.get(), state), GST_STATE_CHANGE_FAILURE);
            // Frames are asked for only while playing; for the other states it is enough that the
            // change did not fail.
            if (state != GST_STATE_PLAYING)
                continue;
            for (int i = 0; i < 3; ++i) {
                GstSample *sample
                    = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 3 * GST_SECOND);
                // The message is built only when the check fails, so the bus is left alone while
                // frames keep coming.
                ASSERT_TRUE(sample) << "no frame " << i << ": " << busError(pipeline.get());
                EXPECT_EQ(describe(sample).size, (Size {640, 480}));
                gst_sample_unref(sample);
            }
        }
    }
}

TEST_F(FakeCameraTest, BrokenSourceFailsToStartWithAnError)
{
    for (const char *source : {"/nonexistent/kiroda/camera.png", "pattern:no-such-pattern"}) {
        SCOPED_TRACE(source);
        CameraEnv env(source);
        // Announced all the same: the failure shows when the camera is opened.
        Ref<GstDevice> camera = onlyCamera();
        ASSERT_TRUE(camera);
        Capture got = capture(camera.get(), nullptr, 1);
        EXPECT_EQ(got.pausedReturn, GST_STATE_CHANGE_FAILURE);
        // A failed state change is not enough: the camera must also have put an error on the bus,
        // where an application can read the reason.
        EXPECT_NE(got.error, "");
        EXPECT_TRUE(got.frames.empty());
    }
}

// The camera's own settings: any element of it changes them, every element
// shows them, and an unplugged camera takes none.
TEST_F(FakeCameraTest, ColourBalanceBelongsToTheCameraAndChangesItsPicture)
{
    CameraEnv env("pattern:black");
    Ref<GstDevice> camera = onlyCamera();
    ASSERT_TRUE(camera);
    // This element never joins a pipeline, so no bin sinks its floating reference and the test has
    // to. It stays stopped throughout and serves only as a handle to the camera's settings.
    Ref<GstElement> settings(
        GST_ELEMENT(gst_object_ref_sink(gst_device_create_element(camera.get(), nullptr))));
    ASSERT_TRUE(GST_IS_COLOR_BALANCE(settings.get()));
    auto *balance = GST_COLOR_BALANCE(settings.get());
    EXPECT_EQ(gst_color_balance_get_balance_type(balance), GST_COLOR_BALANCE_HARDWARE);
    std::vector<std::string> labels;
    GstColorBalanceChannel *brightness = nullptr;
    // The list and its channels belong to the element. The brightness pointer kept from it is
    // borrowed and is good only while settings lives.
    for (const GList *l = gst_color_balance_list_channels(balance); l; l = l->next) {
        auto *channel = GST_COLOR_BALANCE_CHANNEL(l->data);
        labels.push_back(channel->label);
        EXPECT_EQ(channel->min_value, -100);
        EXPECT_EQ(channel->max_value, 100);
        EXPECT_EQ(gst_color_balance_get_value(balance, channel), 0) << channel->label;
        if (labels.back() == "BRIGHTNESS")
            brightness = channel;
    }
    // Order is part of the check, because the labels were collected in list order.
    EXPECT_EQ(labels, (std::vector<std::string> {"BRIGHTNESS", "CONTRAST", "SATURATION", "HUE"}));
    ASSERT_NE(brightness, nullptr);

    const struct {
        int brightness;
        // The source is black, luma 16: 60 must lift the centre to between 150 and 190, and -100
        // must keep it at 20 or below. Each return to 0 has to bring black back, which shows that
        // a value replaces the last one and does not add to it.
        int lumaMin, lumaMax;
    } cases[] = {{60, 150, 190}, {0, 0, 40}, {-100, 0, 20}, {0, 0, 40}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.brightness);
        gst_color_balance_set_value(balance, brightness, c.brightness);
        EXPECT_EQ(gst_color_balance_get_value(balance, brightness), c.brightness);
        // capture makes a new element from the device, so the picture proves that a value set on
        // one element reaches another created afterwards.
        Capture got = capture(camera.get(), nullptr, 3);
        ASSERT_EQ(got.frames.size(), 3u) << got.error;
        EXPECT_GE(got.frames.back().centerLuma, c.lumaMin);
        EXPECT_LE(got.frames.back().centerLuma, c.lumaMax);
    }

    // Unsetting the variable unplugs the camera while its element is still held. The last case
    // left brightness at 0, so a 50 that was accepted would show in the reading.
    g_unsetenv("KIRODA_FAKE_CAMERA");
    gst_color_balance_set_value(balance, brightness, 50);
    EXPECT_EQ(gst_color_balance_get_value(balance, brightness), 0);
}

} // namespace

int main(int argc, char **argv)
{
    // GStreamer is initialised first, since the fixture already builds pipelines before the first
    // test. It also removes its own options from argv, leaving the rest for the test library.
    gst_init(&argc, &argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // After this no GStreamer call may follow, so the result is stored first and each test has to
    // have released its objects by now.
    gst_deinit();
    return result;
}
