// What a V4L2 camera reports becomes the sheet's widgets. No V4L2 device exists on the
// test machines, so the camera here answers the control ioctls from records of what a
// USB webcam (uvcvideo) reports, the way the driver does.
#include "audio/DevicePropertySheet.h"
#include "capture/V4l2Controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

namespace kiroda {
namespace {

// One control as the driver describes it, together with its present state. SetControl changes
// value and, for the white balance temperature, flags; the rest stays as recorded.
struct Record {
    uint32_t id;
    v4l2_ctrl_type type;
    const char* name;
    int32_t minimum, maximum, step, defaultValue;
    uint32_t flags;
    int32_t value;
    std::map<uint32_t, const char*> menu;  // MENU: index → name
    std::map<uint32_t, int64_t> numbers;   // INTEGER_MENU: index → value
};

// A class entry is only a heading, with no value to read or write, hence both flags at once.
constexpr uint32_t ClassFlags = V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_WRITE_ONLY;

// In id order, as the driver walks them with V4L2_CTRL_FLAG_NEXT_CTRL.
std::vector<Record> Webcam() {
    // A new entry has to go in at its id's place. QueryControl answers with the first record whose
    // id is greater, so an entry placed too early would make the walk skip the smaller ids behind
    // it.
    return {
        {V4L2_CID_USER_CLASS, V4L2_CTRL_TYPE_CTRL_CLASS, "User Controls", 0, 0, 0, 0, ClassFlags, 0, {}, {}},
        {V4L2_CID_BRIGHTNESS, V4L2_CTRL_TYPE_INTEGER, "Brightness", 0, 255, 1, 128, 0, 140, {}, {}},
        {V4L2_CID_CONTRAST, V4L2_CTRL_TYPE_INTEGER, "Contrast", 0, 255, 1, 32, 0, 32, {}, {}},
        {V4L2_CID_AUTO_WHITE_BALANCE,
         V4L2_CTRL_TYPE_BOOLEAN,
         "White Balance Temperature, Auto",
         0,
         1,
         1,
         1,
         V4L2_CTRL_FLAG_UPDATE,
         1,
         {},
         {}},
        {V4L2_CID_DO_WHITE_BALANCE,
         V4L2_CTRL_TYPE_BUTTON,
         "Do White Balance",
         0,
         0,
         0,
         0,
         V4L2_CTRL_FLAG_DISABLED,
         0,
         {},
         {}},
        {V4L2_CID_GAIN, V4L2_CTRL_TYPE_INTEGER, "Gain", 0, 255, 1, 0, V4L2_CTRL_FLAG_GRABBED, 0, {}, {}},
        {V4L2_CID_POWER_LINE_FREQUENCY,
         V4L2_CTRL_TYPE_MENU,
         "Power Line Frequency",
         0,
         2,
         1,
         2,
         0,
         1,
         {{0, "Disabled"}, {1, "50 Hz"}, {2, "60 Hz"}},
         {}},
        {V4L2_CID_WHITE_BALANCE_TEMPERATURE,
         V4L2_CTRL_TYPE_INTEGER,
         "White Balance Temperature",
         2800,
         6500,
         10,
         4000,
         V4L2_CTRL_FLAG_INACTIVE,
         4000,
         {},
         {}},
        {V4L2_CID_CAMERA_CLASS, V4L2_CTRL_TYPE_CTRL_CLASS, "Camera Controls", 0, 0, 0, 0, ClassFlags, 0, {}, {}},
        // uvcvideo offers only two of the four modes; the others fail to query.
        {V4L2_CID_EXPOSURE_AUTO,
         V4L2_CTRL_TYPE_MENU,
         "Exposure, Auto",
         0,
         3,
         1,
         3,
         V4L2_CTRL_FLAG_UPDATE,
         3,
         {{1, "Manual Mode"}, {3, "Aperture Priority Mode"}},
         {}},
        {V4L2_CID_EXPOSURE_ABSOLUTE,
         V4L2_CTRL_TYPE_INTEGER,
         "Exposure (Absolute)",
         3,
         2047,
         1,
         250,
         V4L2_CTRL_FLAG_INACTIVE,
         250,
         {},
         {}},
        {V4L2_CID_PAN_RESET, V4L2_CTRL_TYPE_BUTTON, "Pan, Reset", 0, 0, 0, 0, V4L2_CTRL_FLAG_WRITE_ONLY, 0, {}, {}},
        {V4L2_CID_FOCUS_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, "Focus (absolute)", 0, 250, 5, 0, 0, 25, {}, {}},
        {V4L2_CID_PRIVACY, V4L2_CTRL_TYPE_BOOLEAN, "Privacy", 0, 1, 1, 0, V4L2_CTRL_FLAG_READ_ONLY, 1, {}, {}},
        {V4L2_CID_IMAGE_PROC_CLASS,
         V4L2_CTRL_TYPE_CTRL_CLASS,
         "Image Processing Controls",
         0,
         0,
         0,
         0,
         ClassFlags,
         0,
         {},
         {}},
        {V4L2_CID_LINK_FREQ,
         V4L2_CTRL_TYPE_INTEGER_MENU,
         "Link Frequency",
         0,
         1,
         1,
         0,
         0,
         0,
         {},
         {{0, 456000000}, {1, 912000000}}},
        {V4L2_CID_PIXEL_RATE, V4L2_CTRL_TYPE_INTEGER64, "Pixel Rate", 0, 0, 1, 0, V4L2_CTRL_FLAG_READ_ONLY, 0, {}, {}},
        {V4L2_CID_TEST_PATTERN + 1,
         V4L2_CTRL_TYPE_STRING,
         "Sensor Name",
         0,
         32,
         1,
         0,
         V4L2_CTRL_FLAG_READ_ONLY,
         0,
         {},
         {}},
    };
}

// Answers as a driver does; errno tells why a call failed. The automatic white
// balance makes the manual temperature inactive, as on a real webcam.
class RecordedCamera : public V4l2Device {
public:
    explicit RecordedCamera(std::vector<Record> records) : records(std::move(records)) {}

    bool QueryControl(v4l2_queryctrl& query) override {
        const Record* record = nullptr;
        // With the flag set, the caller asks for the first control after the given id, so
        // brightness with the flag yields contrast. The flag bits are removed first, because with
        // them the id would be greater than any in the list.
        if (query.id & V4L2_CTRL_FLAG_NEXT_CTRL) {
            const uint32_t after = query.id & ~(V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND);
            for (const Record& r : records)
                if (r.id > after) {
                    record = &r;
                    break;
                }
        } else {
            record = Find(query.id);
        }
        // The walk ends here too: after the last record nothing is found, and EINVAL tells the
        // caller that there are no more controls.
        if (!Answering() || !record) return Fail(EINVAL);
        // The answer carries the plain id without the flag, so a caller that walks on has to set
        // the flag again for its next query.
        query = {};
        query.id = record->id;
        query.type = record->type;
        // The field holds 32 bytes. "White Balance Temperature, Auto" has 31 characters and just
        // fits with its terminator; a longer name would be cut.
        std::snprintf(reinterpret_cast<char*>(query.name), sizeof query.name, "%s", record->name);
        query.minimum = record->minimum;
        query.maximum = record->maximum;
        query.step = record->step;
        query.default_value = record->defaultValue;
        query.flags = record->flags;
        return true;
    }
    // A MENU entry is answered with a name and an INTEGER_MENU entry with a number. An index in
    // neither map fails with EINVAL, as index 0 of "Exposure, Auto" does, and the caller has to go
    // on to the next index.
    bool QueryMenu(v4l2_querymenu& query) override {
        const Record* record = Find(query.id);
        if (!Answering() || !record) return Fail(EINVAL);
        if (auto name = record->menu.find(query.index); name != record->menu.end()) {
            std::strncpy(reinterpret_cast<char*>(query.name), name->second, sizeof query.name);
            return true;
        }
        if (auto number = record->numbers.find(query.index); number != record->numbers.end()) {
            query.value = number->second;
            return true;
        }
        return Fail(EINVAL);
    }
    bool GetControl(v4l2_control& control) override {
        const Record* record = Find(control.id);
        if (!Answering() || !record) return Fail(EINVAL);
        // A write-only control such as "Pan, Reset" has no value to read, so a caller must manage
        // without one.
        if (record->flags & V4L2_CTRL_FLAG_WRITE_ONLY) return Fail(EACCES);
        control.value = record->value;
        return true;
    }
    // Checks come before changes, so a refused call leaves the record and the counter as they
    // were. The error tells the reasons apart: EACCES for read-only, EBUSY for inactive or
    // grabbed, ERANGE for a value outside the limits.
    bool SetControl(v4l2_control& control) override {
        Record* record = Find(control.id);
        if (!Answering() || !record) return Fail(EINVAL);
        if (record->flags & V4L2_CTRL_FLAG_READ_ONLY) return Fail(EACCES);
        if (record->flags & (V4L2_CTRL_FLAG_INACTIVE | V4L2_CTRL_FLAG_GRABBED)) return Fail(EBUSY);
        // A button's value means nothing; the V4L2 core ignores it.
        if (record->type != V4L2_CTRL_TYPE_BUTTON &&
            (control.value < record->minimum || control.value > record->maximum))
            return Fail(ERANGE);
        ++sets;
        record->value = control.value;
        if (control.id == V4L2_CID_AUTO_WHITE_BALANCE) {
            Record* temperature = Find(V4L2_CID_WHITE_BALANCE_TEMPERATURE);
            // Replaces all the flags, which is enough because the temperature is recorded with no
            // flag other than this one. While it is inactive, setting it fails with EBUSY.
            temperature->flags = control.value ? V4L2_CTRL_FLAG_INACTIVE : 0;
        }
        return true;
    }

    // Reads the record directly, past the unplugged check, so a test can see what the camera holds
    // even after it has gone. The id must be one of the recorded ones.
    int32_t Value(uint32_t id) { return Find(id)->value; }
    // While true, all four calls fail with EINVAL, whatever they ask for.
    bool unplugged = false;
    // Counts accepted settings only; a refused one returns before the counter is raised.
    int sets = 0;

private:
    // The pointer stays valid because records are neither added nor removed after construction.
    Record* Find(uint32_t id) {
        for (Record& r : records)
            if (r.id == id) return &r;
        return nullptr;
    }
    bool Answering() const { return !unplugged; }
    static bool Fail(int error) {
        errno = error;
        return false;
    }
    std::vector<Record> records;
};

// What the sheet should get for one record. The limits and the value are plain ints here, and
// choices holds only the labels, in list order.
struct Expected {
    const char* name;
    ControlKind kind;
    int minimum, maximum, step, defaultValue, value;
    bool enabled;
    bool hasDefault;
    QStringList choices;
};

TEST(V4l2Controls, EveryUsableControlBecomesAWidgetOfItsKind) {
    V4l2Controls controls(std::make_unique<RecordedCamera>(Webcam()));
    // Twelve of the eighteen records become controls. The three class headings, the disabled
    // button, the 64-bit number and the string are left out. Grabbed, inactive and read-only
    // controls stay but are not enabled. The read-only one and the button have no default, and the
    // button's recorded step of 0 becomes 1.
    const Expected expected[] = {
        {"Brightness", ControlKind::Slider, 0, 255, 1, 128, 140, true, true, {}},
        {"Contrast", ControlKind::Slider, 0, 255, 1, 32, 32, true, true, {}},
        {"White Balance Temperature, Auto", ControlKind::CheckBox, 0, 1, 1, 1, 1, true, true, {}},
        {"Gain", ControlKind::Slider, 0, 255, 1, 0, 0, false, true, {}},
        {"Power Line Frequency", ControlKind::List, 0, 2, 1, 2, 1, true, true, {"Disabled", "50 Hz", "60 Hz"}},
        {"White Balance Temperature", ControlKind::Slider, 2800, 6500, 10, 4000, 4000, false, true, {}},
        {"Exposure, Auto", ControlKind::List, 0, 3, 1, 3, 3, true, true, {"Manual Mode", "Aperture Priority Mode"}},
        {"Exposure (Absolute)", ControlKind::Slider, 3, 2047, 1, 250, 250, false, true, {}},
        {"Pan, Reset", ControlKind::Button, 0, 0, 1, 0, 0, true, false, {}},
        {"Focus (absolute)", ControlKind::Slider, 0, 250, 5, 0, 25, true, true, {}},
        {"Privacy", ControlKind::CheckBox, 0, 1, 1, 0, 1, false, false, {}},
        {"Link Frequency", ControlKind::List, 0, 1, 1, 0, 0, true, true, {"456000000", "912000000"}},
    };
    const std::vector<DeviceControl> got = controls.Controls();
    // Has to stop the test on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(got.size(), std::size(expected));
    for (size_t i = 0; i < got.size(); ++i) {
        const Expected& e = expected[i];
        const DeviceControl& c = got[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(c.name, QString::fromLatin1(e.name));
        EXPECT_EQ(c.kind, e.kind);
        EXPECT_EQ(c.minimum, e.minimum);
        EXPECT_EQ(c.maximum, e.maximum);
        EXPECT_EQ(c.step, e.step);
        EXPECT_EQ(c.defaultValue, e.defaultValue);
        EXPECT_EQ(c.value, e.value);
        EXPECT_EQ(c.enabled, e.enabled);
        EXPECT_EQ(c.hasDefault, e.hasDefault);
        QStringList labels;
        for (const ControlChoice& choice : c.choices) labels << choice.label;
        EXPECT_EQ(labels, e.choices);
    }
    // Menu entries keep the driver's indices across its gaps.
    EXPECT_EQ(got[6].choices[1].value, 3);
}

class V4l2SheetTest : public ::testing::Test {
protected:
    V4l2SheetTest() {
        auto recorded = std::make_unique<RecordedCamera>(Webcam());
        // The address is taken before ownership moves into the controls and from there into the
        // sheet. It is valid only as long as the sheet lives.
        camera = recorded.get();
        std::vector<std::unique_ptr<DeviceControls>> sources;
        sources.push_back(std::make_unique<V4l2Controls>(std::move(recorded)));
        sheet = std::make_unique<DevicePropertySheet>(nullptr, QStringLiteral("Capture Filter"), std::move(sources));
    }
    // Returns the named control as the wanted widget type. If it is missing or of another type,
    // the test is marked as failed and the result is null.
    template <typename Widget>
    Widget* Find(const char* name) {
        auto* widget = qobject_cast<Widget*>(sheet->ControlWidget(QString::fromLatin1(name)));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    RecordedCamera* camera;
    std::unique_ptr<DevicePropertySheet> sheet;
};

TEST_F(V4l2SheetTest, WidgetsShowRangesValuesAndWhatCannotBeChanged) {
    QSlider* brightness = Find<QSlider>("Brightness");
    QSlider* focus = Find<QSlider>("Focus (absolute)");
    QComboBox* exposure = Find<QComboBox>("Exposure, Auto");
    ASSERT_TRUE(brightness && focus && exposure);
    EXPECT_EQ(brightness->minimum(), 0);
    EXPECT_EQ(brightness->maximum(), 255);
    EXPECT_EQ(brightness->value(), 140);
    // The slider takes over the driver's step, so one key press moves to the next value the camera
    // accepts.
    EXPECT_EQ(focus->singleStep(), 5);
    EXPECT_EQ(exposure->count(), 2);
    EXPECT_EQ(exposure->currentText(), QStringLiteral("Aperture Priority Mode"));
    EXPECT_TRUE(Find<QCheckBox>("White Balance Temperature, Auto")->isChecked());
    EXPECT_TRUE(Find<QPushButton>("Pan, Reset")->isEnabled());
    // These have a widget so that their value can be seen, but it is disabled because the camera
    // would refuse a change.
    for (const char* name : {"Gain", "White Balance Temperature", "Exposure (Absolute)", "Privacy"}) {
        ASSERT_NE(sheet->ControlWidget(QString::fromLatin1(name)), nullptr) << name;
        EXPECT_FALSE(sheet->ControlWidget(QString::fromLatin1(name))->isEnabled()) << name;
    }
    for (const char* absent : {"User Controls", "Do White Balance", "Pixel Rate", "Sensor Name"})
        EXPECT_EQ(sheet->ControlWidget(QString::fromLatin1(absent)), nullptr) << absent;
}

TEST_F(V4l2SheetTest, ChangesApplyAtOnceAndOthersFollowTheDevice) {
    Find<QSlider>("Brightness")->setValue(200);
    EXPECT_EQ(camera->Value(V4L2_CID_BRIGHTNESS), 200);
    // Off the focus step grid: the nearest step is set.
    Find<QSlider>("Focus (absolute)")->setValue(52);
    // The steps start at the minimum of 0. 52 / 5 is 10.4, which rounds to 10, and 10 * 5 gives
    // 50. The slider must move to 50 too, to show what the camera really holds.
    EXPECT_EQ(camera->Value(V4L2_CID_FOCUS_ABSOLUTE), 50);
    EXPECT_EQ(Find<QSlider>("Focus (absolute)")->value(), 50);
    // Turning the automatic white balance off makes the temperature usable.
    Find<QCheckBox>("White Balance Temperature, Auto")->click();
    EXPECT_EQ(camera->Value(V4L2_CID_AUTO_WHITE_BALANCE), 0);
    // Nothing here touches the temperature's widget. It is enabled because the camera dropped the
    // inactive flag when the automatic was switched off.
    EXPECT_TRUE(Find<QSlider>("White Balance Temperature")->isEnabled());
    // Qt sends activated only for a user's choice, not for setCurrentIndex, so the test raises the
    // signal itself. Its argument is the position in the list.
    Find<QComboBox>("Power Line Frequency")->activated(0);
    EXPECT_EQ(camera->Value(V4L2_CID_POWER_LINE_FREQUENCY), 0);
    const int before = camera->sets;
    Find<QPushButton>("Pan, Reset")->click();
    // A button has no value to compare, so the number of accepted settings is the only trace that
    // a press leaves.
    EXPECT_EQ(camera->sets, before + 1);
    EXPECT_EQ(sheet->Status(), QString());

    // Another program holds the gain (EBUSY): it keeps its value, and the sheet says so.
    Find<QSlider>("Gain")->setValue(90);
    // A disabled slider ignores the user but still takes setValue, so the attempt reaches the
    // camera. After the refusal, the slider returns to the camera's 0.
    EXPECT_EQ(camera->Value(V4L2_CID_GAIN), 0);
    EXPECT_EQ(Find<QSlider>("Gain")->value(), 0);
    EXPECT_EQ(sheet->Status(), QStringLiteral("Gain: the device did not take the new setting."));
    Find<QSlider>("Brightness")->setValue(100);
    // The message lasts only until the next change that succeeds.
    EXPECT_EQ(sheet->Status(), QString());
}

TEST_F(V4l2SheetTest, DefaultsRestoreWhatCanBeSet) {
    Find<QSlider>("Brightness")->setValue(10);
    Find<QComboBox>("Power Line Frequency")->activated(0);
    Find<QCheckBox>("White Balance Temperature, Auto")->click();
    // Possible only because the click before switched the automatic off; otherwise the camera
    // would answer EBUSY.
    Find<QSlider>("White Balance Temperature")->setValue(5000);
    sheet->DefaultsButton()->click();
    EXPECT_EQ(camera->Value(V4L2_CID_BRIGHTNESS), 128);
    EXPECT_EQ(camera->Value(V4L2_CID_POWER_LINE_FREQUENCY), 2);
    EXPECT_EQ(camera->Value(V4L2_CID_AUTO_WHITE_BALANCE), 1);
    // The camera refuses a temperature while the automatic is on. Ending with 4000 and the
    // automatic at 1 therefore needs the temperature to be set while the automatic is still off,
    // so the order in which defaults are applied matters.
    EXPECT_EQ(camera->Value(V4L2_CID_WHITE_BALANCE_TEMPERATURE), 4000);
    // This test never moved the focus, which started at 25, so Defaults resets untouched controls
    // as well.
    EXPECT_EQ(camera->Value(V4L2_CID_FOCUS_ABSOLUTE), 0);
    // Read-only and grabbed controls keep what they have.
    EXPECT_EQ(camera->Value(V4L2_CID_PRIVACY), 1);
    EXPECT_EQ(Find<QSlider>("Brightness")->value(), 128);
    // Controls that cannot be set do not count as failures: the grabbed gain leaves no message
    // here.
    EXPECT_EQ(sheet->Status(), QString());
}

TEST_F(V4l2SheetTest, ACameraThatGoesAwayKeepsTheOldValuesAndSaysSo) {
    camera->unplugged = true;
    Find<QSlider>("Brightness")->setValue(30);
    EXPECT_EQ(camera->Value(V4L2_CID_BRIGHTNESS), 140);
    EXPECT_EQ(Find<QSlider>("Brightness")->value(), 140);
    // A camera that no longer answers gets its own message, different from the one for a single
    // refused setting, and its widgets are disabled.
    EXPECT_EQ(sheet->Status(), QStringLiteral("The device is no longer there."));
    EXPECT_FALSE(Find<QSlider>("Brightness")->isEnabled());
    sheet->DefaultsButton()->click();
    // Neither the slider nor Defaults got a setting accepted after the camera went away.
    EXPECT_EQ(camera->sets, 0);
}

}  // namespace
}  // namespace kiroda
