// The graph utilities over real elements: null arguments, names, pads, converters on
// connect, and device discovery through the rig's camera plugin.
#include "media/GraphUtils.h"
#include "platform/MessageBox.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace kiroda::test {
namespace {

// Gives each test a fresh capture graph and the helpers to fill it, run it and look at what was
// linked to what.
class GraphUtilsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CreateCaptureGraph(graph, "Test Graph"), S_OK); }
    // The graph must be in the NULL state before its last reference goes. The message sink is
    // cleared because a test's sink may refer to that test's local variables.
    void TearDown() override {
        gst_element_set_state(graph.get(), GST_STATE_NULL);
        SetMessageSink({});
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value; the test goes
    // on with whatever element came back.
    ElementRef Add(const char* factory, const char* name) {
        ElementRef element;
        EXPECT_EQ(AddFilterByClsid(graph.get(), factory, name, &element), S_OK) << factory;
        return element;
    }
    // A capsfilter lets through only the given format, which pins down one side of a link so that
    // a test can decide whether the two sides agree.
    ElementRef Capsfilter(const char* name, const char* caps) {
        ElementRef filter = Add("capsfilter", name);
        const CapsRef parsed(gst_caps_from_string(caps));
        g_object_set(filter.get(), "caps", parsed.get(), nullptr);
        return filter;
    }
    // The names of the graph's direct children, joined with commas. The sorted iterator goes from
    // the sinks back towards the sources, so with several children the list runs against the data
    // flow. Each item holds a reference to its element, which the reset drops before the next
    // round.
    std::string ChildNames() {
        std::string names;
        const IteratorRef it(gst_bin_iterate_sorted(GST_BIN(graph.get())));
        GValue item = G_VALUE_INIT;
        while (gst_iterator_next(it.get(), &item) == GST_ITERATOR_OK) {
            if (!names.empty()) names += ", ";
            names += GST_OBJECT_NAME(g_value_get_object(&item));
            g_value_reset(&item);
        }
        g_value_unset(&item);
        return names;
    }
    // Runs the graph to its end; the sink got the format given.
    void ExpectRunsToEnd(GstElement* sink, const char* format) {
        gst_element_set_state(graph.get(), GST_STATE_PLAYING);
        BusRef bus = BusRef::Adopt(gst_element_get_bus(graph.get()));
        // Waits for an error as well as the end, so a graph that breaks fails the test at once
        // instead of after 10 s. No message at all in that time is a failure too.
        const MessageRef end(gst_bus_timed_pop_filtered(bus.get(), 10 * GST_SECOND,
                                                        GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
        ASSERT_TRUE(end);
        EXPECT_EQ(GST_MESSAGE_TYPE(end.get()), GST_MESSAGE_EOS);
        PadRef in = PadRef::Adopt(gst_element_get_static_pad(sink, "sink"));
        // The caps are read while the graph is still up, since the pad loses them when it is shut
        // down.
        const CapsRef caps(gst_pad_get_current_caps(in.get()));
        ASSERT_TRUE(caps);
        const CapsRef wanted(gst_caps_from_string(format));
        // A subset, not equality: the negotiated caps also fix things the wanted format leaves
        // open, such as the rate or the frame size.
        EXPECT_TRUE(gst_caps_is_subset(caps.get(), wanted.get()));
    }
    // The factory of the element between out and in, or "" when they are linked directly.
    static std::string Between(GstElement* out, GstElement* in) {
        // Looks just one step downstream of out's "src" pad. It names the neighbour found there
        // but does not check that the neighbour leads on to in. A pad without a peer gives
        // "unlinked", so "" proves a direct link.
        PadRef outPad = PadRef::Adopt(gst_element_get_static_pad(out, "src"));
        PadRef peer = PadRef::Adopt(gst_pad_get_peer(outPad.get()));
        if (!peer) return "unlinked";
        ElementRef next = ElementRef::Adopt(gst_pad_get_parent_element(peer.get()));
        if (next.get() == in) return "";
        return GST_OBJECT_NAME(gst_element_get_factory(next.get()));
    }

    ElementRef graph;
};

// Each case passes null for one argument and valid values for the others, so an E_POINTER can only
// come from the argument named. The single child left at the end shows that the checks come before
// any change to the graph.
TEST_F(GraphUtilsTest, NullArgumentsArePointerErrors) {
    ElementRef identity = Add("identity", "identity");
    GstElement* g = graph.get();
    GstElement* e = identity.get();
    PadRef src = PadRef::Adopt(gst_element_get_static_pad(e, "src"));
    GstPad* p = src.get();
    ElementRef out;
    PadRef pin;
    struct Case {
        const char* call;
        std::function<HRESULT()> run;
    };
    const Case cases[] = {
        {"AddFilterByClsid graph", [&] { return AddFilterByClsid(nullptr, "tee", "tee"); }},
        {"AddFilterByClsid factory", [&] { return AddFilterByClsid(g, nullptr, "tee"); }},
        {"AddFilterByClsid name", [&] { return AddFilterByClsid(g, "tee", nullptr); }},
        {"AddFilter graph", [&] { return AddFilter(nullptr, e, "x"); }},
        {"AddFilter element", [&] { return AddFilter(g, nullptr, "x"); }},
        {"AddFilter name", [&] { return AddFilter(g, e, nullptr); }},
        {"FindUnconnectedPin", [&] { return FindUnconnectedPin(nullptr, GST_PAD_SRC, pin); }},
        {"ConnectToFilter graph", [&] { return ConnectToFilter(nullptr, p, e); }},
        {"ConnectToFilter pad", [&] { return ConnectToFilter(g, nullptr, e); }},
        {"ConnectToFilter dest", [&] { return ConnectToFilter(g, p, nullptr); }},
        {"ConnectFilters graph", [&] { return ConnectFilters(nullptr, e, e); }},
        {"ConnectFilters source", [&] { return ConnectFilters(g, nullptr, e); }},
        {"ConnectFilters dest", [&] { return ConnectFilters(g, e, nullptr); }},
        {"FindDeviceFilter", [&] { return FindDeviceFilter(nullptr, DeviceCategory::VideoInput, out); }},
    };
    for (const Case& c : cases) EXPECT_EQ(c.run(), E_POINTER) << c.call;
    EXPECT_EQ(ChildNames(), "identity");  // nothing was added on the way
    EXPECT_FALSE(pin);
    EXPECT_FALSE(out);
}

// The first element keeps the plain name, and later ones get a space and a four-digit number:
// "Converter", "Converter 0001", "Converter 0002". Both ways of adding, by factory and with a
// ready element, share this numbering, and a name not yet taken, such as "Other", is left as it
// is.
TEST_F(GraphUtilsTest, TakenNamesAreMadeUnique) {
    Add("identity", "Converter");
    Add("identity", "Converter");
    ElementRef made = ElementRef::RefSink(gst_element_factory_make("identity", nullptr));
    ASSERT_EQ(AddFilter(graph.get(), made.get(), "Converter"), S_OK);
    Add("identity", "Other");
    EXPECT_STREQ(GST_OBJECT_NAME(made.get()), "Converter 0002");
    for (const char* name : {"Converter", "Converter 0001", "Converter 0002", "Other"}) {
        ElementRef found = ElementRef::Adopt(gst_bin_get_by_name(GST_BIN(graph.get()), name));
        EXPECT_TRUE(found) << name;
    }
    // An unknown factory has its own result, apart from the pointer errors.
    EXPECT_EQ(AddFilterByClsid(graph.get(), "no-such-factory", "Missing"), E_NOINTERFACE);
}

// Looks for free pads first on single elements, then again after linking, when the pads found
// before are taken.
TEST_F(GraphUtilsTest, FirstFreePadIncludingRequestPads) {
    ElementRef src = Add("audiotestsrc", "src");
    ElementRef tee = Add("tee", "tee");
    ElementRef one = Add("fakesink", "one");
    ElementRef two = Add("fakesink", "two");

    PadRef pin;
    ASSERT_EQ(FindUnconnectedPin(src.get(), GST_PAD_SRC, pin), S_OK);
    EXPECT_STREQ(GST_PAD_NAME(pin.get()), "src");
    EXPECT_EQ(FindUnconnectedPin(src.get(), GST_PAD_SINK, pin), E_FAIL);  // a source has no input
    ASSERT_EQ(FindUnconnectedPin(tee.get(), GST_PAD_SINK, pin), S_OK);
    EXPECT_STREQ(GST_PAD_NAME(pin.get()), "sink");

    // A tee asks for an output; one asked for but not linked is still the first free one.
    PadRef first;
    // The tee has no output until one is requested. Both calls must give the same pad: if each
    // requested a new one, unlinked outputs would pile up on the tee.
    ASSERT_EQ(FindUnconnectedPin(tee.get(), GST_PAD_SRC, first), S_OK);
    PadRef again;
    ASSERT_EQ(FindUnconnectedPin(tee.get(), GST_PAD_SRC, again), S_OK);
    EXPECT_EQ(first.get(), again.get());

    ASSERT_EQ(ConnectFilters(graph.get(), src.get(), tee.get()), S_OK);
    // Uses up the output requested above, as it is still unlinked, so the next call has to request
    // another one.
    ASSERT_EQ(ConnectFilters(graph.get(), tee.get(), one.get()), S_OK);
    ASSERT_EQ(ConnectFilters(graph.get(), tee.get(), two.get()), S_OK);
    // The first output feeds the first sink, a new one the second.
    PadRef oneIn = PadRef::Adopt(gst_element_get_static_pad(one.get(), "sink"));
    PadRef twoIn = PadRef::Adopt(gst_element_get_static_pad(two.get(), "sink"));
    PadRef oneFrom = PadRef::Adopt(gst_pad_get_peer(oneIn.get()));
    PadRef twoFrom = PadRef::Adopt(gst_pad_get_peer(twoIn.get()));
    EXPECT_EQ(oneFrom.get(), first.get());
    ASSERT_TRUE(twoFrom);
    EXPECT_NE(twoFrom.get(), first.get());
    EXPECT_EQ(FindUnconnectedPin(src.get(), GST_PAD_SRC, pin), E_FAIL);  // its one output is taken
    EXPECT_EQ(FindUnconnectedPin(one.get(), GST_PAD_SINK, pin), E_FAIL);
}

// Only the link between the two capsfilters goes through ConnectFilters; the links around it are
// made directly, so whatever stands between from and to was put there by that one call.
TEST_F(GraphUtilsTest, ConnectInsertsAConverterWhenFormatsDiffer) {
    struct Case {
        const char* source;
        const char* from;
        const char* to;
        const char* converter;  // "" when the pads link directly
        HRESULT result;
    };
    // Two audio or two video formats that differ get the converter of their kind, equal formats
    // get none, and audio to video cannot be joined by either.
    const Case cases[] = {
        {"audiotestsrc", "audio/x-raw,format=F32LE", "audio/x-raw,format=S16LE", "audioconvert", S_OK},
        {"audiotestsrc", "audio/x-raw,format=S16LE", "audio/x-raw,format=S16LE", "", S_OK},
        {"videotestsrc", "video/x-raw,format=I420", "video/x-raw,format=RGB", "videoconvert", S_OK},
        {"audiotestsrc", "audio/x-raw,format=F32LE", "video/x-raw", "unlinked", VFW_E_CANNOT_CONNECT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        // Each case starts with a new graph, so the names "src", "from", "to" and "sink" are free
        // again and no converter is left over from the case before. The old graph is stopped
        // before its reference is replaced.
        gst_element_set_state(graph.get(), GST_STATE_NULL);
        ASSERT_EQ(CreateCaptureGraph(graph, "Test Graph"), S_OK);
        ElementRef src = Add(c.source, "src");
        // Three buffers make the stream end by itself, which ExpectRunsToEnd waits for.
        g_object_set(src.get(), "num-buffers", 3, nullptr);
        ElementRef from = Capsfilter("from", c.from);
        ElementRef to = Capsfilter("to", c.to);
        ElementRef sink = Add("fakesink", "sink");
        ASSERT_TRUE(gst_element_link(src.get(), from.get()));
        ASSERT_TRUE(gst_element_link(to.get(), sink.get()));

        EXPECT_EQ(ConnectFilters(graph.get(), from.get(), to.get()), c.result);
        EXPECT_EQ(Between(from.get(), to.get()), c.converter);
        if (c.result != S_OK) {
            // None of the elements the test adds has "Converter" in its name, so a match could
            // only come from one that ConnectFilters added and did not take out.
            EXPECT_EQ(ChildNames().find("Converter"), std::string::npos) << "a failed converter stays behind";
            continue;
        }
        // And the graph runs: the sink gets the format it asked for.
        ExpectRunsToEnd(sink.get(), c.to);
    }
}

TEST_F(GraphUtilsTest, ConnectMatchingLinksChainsAsTheyStandAndRuns) {
    // A tee's request pads, a bin's ghost pads and static pads; the chain runs.
    ElementRef src = Add("videotestsrc", "src");
    g_object_set(src.get(), "num-buffers", 3, nullptr);
    ElementRef tee = Add("tee", "tee");
    // A new bin has a floating reference, which RefSink turns into one the test owns. The bin is
    // thus still held by the test after it joins the graph.
    ElementRef bin = ElementRef::RefSink(gst_bin_new(nullptr));
    GstElement* queue = AddChild(bin.get(), "queue");
    GstElement* convert = AddChild(bin.get(), "videoconvert");
    ASSERT_EQ(ConnectMatching({queue, convert}), S_OK);
    // The ghost pads show the queue's input and the converter's output as the bin's own "sink" and
    // "src", so the chain can treat the bin like a plain element. The inner link has to be made
    // separately, as the outer chain does not reach inside.
    ASSERT_TRUE(AddGhostPad(bin.get(), queue, "sink", "sink"));
    ASSERT_TRUE(AddGhostPad(bin.get(), convert, "src", "src"));
    ASSERT_EQ(AddFilter(graph.get(), bin.get(), "branch"), S_OK);
    ElementRef to = Capsfilter("to", "video/x-raw,format=RGB");
    ElementRef sink = Add("fakesink", "sink");
    ElementRef second = Add("fakesink", "second");
    // Five elements make four links. The converter inside the bin is what turns the test picture
    // into RGB; none is added on the way.
    ASSERT_EQ(ConnectMatching({src.get(), tee.get(), bin.get(), to.get(), sink.get()}), S_OK);
    // Requests a second output from the tee. The queue in the other branch gives that branch its
    // own thread; without it, one sink waiting for the graph to start would hold up the tee, and
    // the other would never get its first buffer.
    ASSERT_EQ(ConnectMatching({tee.get(), second.get()}), S_OK);
    EXPECT_EQ(Between(to.get(), sink.get()), "");
    ExpectRunsToEnd(sink.get(), "video/x-raw,format=RGB");
}

TEST_F(GraphUtilsTest, ConnectMatchingFailures) {
    ElementRef src = Add("audiotestsrc", "src");
    ElementRef video = Capsfilter("video", "video/x-raw");
    ElementRef sink = Add("fakesink", "sink");
    // Never added to the graph, so it shares no parent with the filter it is to be linked to.
    ElementRef outside = ElementRef::RefSink(gst_element_factory_make("fakesink", nullptr));
    ElementRef bin = ElementRef::RefSink(gst_bin_new(nullptr));
    ASSERT_EQ(AddFilter(graph.get(), bin.get(), "bin"), S_OK);
    // Its parent is the inner bin, while the filter's parent is the graph. Pads of elements in
    // different bins cannot be linked directly; that takes a ghost pad.
    GstElement* inner = AddChild(bin.get(), "fakesink");
    const struct {
        const char* name;
        std::initializer_list<GstElement*> chain;
        HRESULT result;
    } cases[] = {
        {"a null element", {src.get(), nullptr}, E_POINTER},
        {"a sink has no output", {sink.get(), video.get()}, E_FAIL},
        {"an element of no bin", {video.get(), outside.get()}, VFW_E_CANNOT_CONNECT},
        {"an element inside another bin", {video.get(), inner}, VFW_E_CANNOT_CONNECT},
        {"one element links nothing", {sink.get()}, S_OK},
        // Nothing asks what the two take: that is for the caller to know.
        {"formats that do not meet", {src.get(), video.get()}, S_OK},
    };
    // The cases share one graph and run in order: the failing ones must leave the pads free, as
    // the last one needs the video filter's input. The check after the loop shows that its link
    // was really made, since an unlinked pad would give "unlinked".
    for (const auto& c : cases) EXPECT_EQ(ConnectMatching(c.chain), c.result) << c.name;
    EXPECT_EQ(Between(src.get(), video.get()), "");
}

TEST_F(GraphUtilsTest, FindDeviceFilterTakesTheRigsCamera) {
    QStringList messages;
    // The sink refers to the local list, so it must not be called after the test body ends;
    // TearDown takes it away.
    SetMessageSink([&](const Message& m) { messages << m.text; });
    struct Case {
        const char* camera;  // KIRODA_FAKE_CAMERA, null for unset
        HRESULT result;
        QStringList messages;
        const char* added;  // the name in the graph, null for none
    };
    // The graph is kept across the cases, which is why the third finds "Capture Filter" taken and
    // gets the number 0001. A missing camera gives S_FALSE, which counts as success in an HRESULT
    // check, so callers have to compare with S_OK or look at the filter.
    const Case cases[] = {
        {nullptr, S_FALSE, {QStringLiteral("Webcam device is not detected.!")}, nullptr},
        {"pattern:smpte", S_OK, {}, "Capture Filter"},
        {"pattern:smpte", S_OK, {}, "Capture Filter 0001"},  // a second camera filter in the same graph
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.camera ? c.camera : "no camera");
        if (c.camera)
            qputenv("KIRODA_FAKE_CAMERA", c.camera);
        else
            qunsetenv("KIRODA_FAKE_CAMERA");
        // Leaves only this case's messages to compare; a camera that is found must produce none.
        messages.clear();
        ElementRef filter;
        EXPECT_EQ(FindDeviceFilter(graph.get(), DeviceCategory::VideoInput, filter), c.result);
        EXPECT_EQ(messages, c.messages);
        if (!c.added) {
            EXPECT_FALSE(filter);
            continue;
        }
        ASSERT_TRUE(filter);
        EXPECT_STREQ(GST_OBJECT_NAME(filter.get()), c.added);
        // The filter comes back already inside the graph, so the caller must not add it again.
        EXPECT_EQ(GST_ELEMENT_PARENT(filter.get()), graph.get());
    }
    // The variable belongs to the whole process, and later tests would otherwise still find a
    // camera.
    qunsetenv("KIRODA_FAKE_CAMERA");
}

}  // namespace
}  // namespace kiroda::test
