#pragma once

#include "media/GstRef.h"

#include <QObject>

#include <functional>
#include <string>

namespace kiroda {

// Notices that a recording's sound source went away. When a source goes (unplugged, its
// module unloaded), the sound server moves its streams to another source without an
// error, and the recording would go on with the wrong sound; so where the stream reads
// is looked at every IntervalMs, on the thread the watch belongs to.
class SoundSourceWatch : public QObject {
public:
    // The name the server knows source (a pulsesrc) by; empty for other elements.
    static std::string SourceName(GstElement* source);

    // Watches source, opened on the server's source name, from now on: calls lost once
    // when its stream reads elsewhere. Nothing to watch without a name.
    void Watch(GstElement* source, const std::string& name, std::function<void()> lost);
    void Stop();

    static constexpr int IntervalMs = 250;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    bool Moved() const;

    ElementRef source;
    std::string name;
    std::function<void()> lost;
    int timer = 0;
};

}  // namespace kiroda
