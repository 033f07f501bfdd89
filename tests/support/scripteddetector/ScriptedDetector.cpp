// A face detector that answers from a script instead of looking at the frame.
//
// KIRODA_SCRIPTED_FACES names the script, read at each RCobj_InitFaceDetect and
// ScriptedDetector_Restart. One line per detection: the count the detection returns,
// then the rectangles RCobj_getObject hands out for indices 0, 1, ... as
// "left top width height"; a leading "N*" stands for N such lines; '#' starts a
// comment. "hang MS" before a line makes its detection take MS milliseconds, as a
// library stuck on a frame; alone it finds nothing. After the last line the last answer repeats; without a
// script every detection finds nothing.
//
//   8* 1  100 50 100 100
//   2  40 60 80 80  200 60 80 80
//   hang 3000 2  40 60 80 80  200 60 80 80
//
// Each detection reads the whole frame of the initialised size, so that a tracer
// handing on too small a buffer shows up under the address sanitizer.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Answer {
    int count = 0;
    int hangMs = 0;
    std::vector<int> rects;  // four numbers per face
};

struct Script {
    std::mutex mutex;
    std::vector<Answer> answers;
    size_t next = 0;
    int calls = 0;
    int width = 0, height = 0;
    const Answer* last = nullptr;
};

Script& State() {
    static Script script;
    return script;
}

std::vector<Answer> Read(const char* path) {
    std::vector<Answer> answers;
    std::ifstream in(path ? path : "");
    for (std::string line; std::getline(in, line);) {
        line = line.substr(0, line.find('#'));
        int repeat = 1;
        if (const auto star = line.find('*'); star != std::string::npos) {
            repeat = std::atoi(line.substr(0, star).c_str());
            line = line.substr(star + 1);
        }
        std::istringstream words(line);
        Answer answer;
        std::string first;
        if (!(words >> first)) continue;
        if (first == "hang") {
            if (!(words >> answer.hangMs)) continue;
            words >> answer.count;
        } else {
            answer.count = std::atoi(first.c_str());
        }
        for (int n; words >> n;) answer.rects.push_back(n);
        answers.insert(answers.end(), repeat > 0 ? repeat : 0, answer);
    }
    return answers;
}

void Restart(Script& s) {
    s.answers = Read(std::getenv("KIRODA_SCRIPTED_FACES"));
    s.next = 0;
    s.calls = 0;
    s.last = nullptr;
}

void Store(int* target, int value) {
    if (target) *target = value;
}

}  // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT void RCobj_InitFaceDetect(int width, int height) {
    Script& s = State();
    std::lock_guard lock(s.mutex);
    const bool valid = width > 0 && height > 0 && width <= 8192 && height <= 8192;
    s.width = valid ? width : 0;
    s.height = valid ? height : 0;
    Restart(s);
}

EXPORT int RCobj_detectfaces(const unsigned char* bottomUpBgr24) {
    Script& s = State();
    int hangMs = 0;
    int count = 0;
    {
        std::lock_guard lock(s.mutex);
        if (s.width == 0 || !bottomUpBgr24) return 0;
        const size_t size = size_t((s.width * 3 + 3) & ~3) * s.height;
        volatile unsigned sum = 0;
        for (size_t i = 0; i < size; ++i) sum = sum + bottomUpBgr24[i];
        ++s.calls;
        if (s.next < s.answers.size()) s.last = &s.answers[s.next++];
        hangMs = s.last ? s.last->hangMs : 0;
        count = s.last ? s.last->count : 0;
    }
    // Stuck outside the lock, so that the tests can still count.
    if (hangMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(hangMs));
    return count;
}

EXPORT void RCobj_getObject(int index, int* left, int* top, int* width, int* height) {
    Script& s = State();
    std::lock_guard lock(s.mutex);
    const auto number = [&](int i) {
        const size_t at = size_t(index) * 4 + i;
        return s.last && index >= 0 && at < s.last->rects.size() ? s.last->rects[at] : 0;
    };
    Store(left, number(0));
    Store(top, number(1));
    Store(width, number(2));
    Store(height, number(3));
}

// For the tests: detections answered since the script was read.
EXPORT int ScriptedDetector_Calls() {
    Script& s = State();
    std::lock_guard lock(s.mutex);
    return s.calls;
}

// For the tests: reads the script again, from its first line.
EXPORT void ScriptedDetector_Restart() {
    Script& s = State();
    std::lock_guard lock(s.mutex);
    Restart(s);
}
