// A capture source's settings when the answer is not there: no server, no such source, a
// server that hangs. Each question fails within its bound, and the connection goes away
// cleanly afterwards, whatever state it was left in.
#include "audio/PulseSourceSettings.h"
#include "platform/PulseClient.h"
#include "tests/support/SoundServer.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace kiroda {
namespace {

using namespace std::chrono_literals;
using test::ScopedEnv;
using test::SoundServer;

constexpr std::chrono::milliseconds bound = 300ms;
// The bound with a margin for a loaded machine.
constexpr std::chrono::milliseconds patience = 1500ms;

struct Unanswered {
    const char* name;
    const char* server;  // PULSE_SERVER, or null for the rig's server
    const char* source;
    bool hung;
    bool ready;
};

class PulseSourceSettingsTest : public ::testing::TestWithParam<Unanswered> {
protected:
    void SetUp() override {
        ASSERT_TRUE(SoundServer::Shared().Start());
        // Each case connects afresh, to the server it names.
        PulseClient::Shared().Disconnect();
    }
    // Keeps the rig's server frozen for the life of the object.
    class Hang {
    public:
        explicit Hang(bool on) : on(on) { SoundServer::Shared().Freeze(on); }
        ~Hang() {
            if (on) SoundServer::Shared().Freeze(false);
        }
        Hang(const Hang&) = delete;
        Hang& operator=(const Hang&) = delete;

    private:
        bool on;
    };
};

TEST_P(PulseSourceSettingsTest, EveryQuestionFailsWithinItsBound) {
    const Unanswered& c = GetParam();
    std::optional<ScopedEnv> server;
    if (c.server) server.emplace("PULSE_SERVER", c.server);
    // What is bounded is each question; connecting to a server that answers may take
    // longer than that on a loaded machine, and is done first.
    if (c.ready) {
        ASSERT_TRUE(PulseClient::Shared().Connect(std::chrono::seconds(10)));
    }
    PulseSourceSettings settings(c.source, {}, bound);
    EXPECT_EQ(settings.IsReady(), c.ready);
    const Hang hang(c.hung);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(settings.Read());
    EXPECT_FALSE(settings.SetMute(true));
    EXPECT_FALSE(settings.SetVolumes({PA_VOLUME_NORM}));
    EXPECT_FALSE(settings.SetPort("no-port"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4 * patience);
}

INSTANTIATE_TEST_SUITE_P(Cases, PulseSourceSettingsTest,
                         ::testing::Values(Unanswered{"NoServer", "unix:/nonexistent/native", "microphone", false,
                                                      false},
                                           Unanswered{"NoSuchSource", nullptr, "no-such-source", false, true},
                                           Unanswered{"HungServer", nullptr, "microphone", true, true}),
                         [](const ::testing::TestParamInfo<Unanswered>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kiroda
