#pragma once

#include "media/GstRef.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>

namespace kiroda {

// Notices that a recording's sound source went away. When a source goes (unplugged, its
// module unloaded), the sound server moves its streams to another source without an
// error, and the recording would go on with the wrong sound; so the watch follows the
// server's announcements over the process's connection: the source removed, or one of
// this process's streams that read from it now reading elsewhere. Nothing is asked of
// the server while nothing changes; lost is called on the thread the watch belongs to.
class SoundSourceWatch : public QObject {
public:
    SoundSourceWatch();
    ~SoundSourceWatch() override;
    SoundSourceWatch(const SoundSourceWatch&) = delete;
    SoundSourceWatch& operator=(const SoundSourceWatch&) = delete;

    // The name the server knows source (a pulsesrc) by; empty for other elements.
    static std::string SourceName(GstElement* source);

    // Watches source, opened on the server's source name, from now on: calls lost once
    // when its stream reads elsewhere. Nothing to watch without a name.
    void Watch(GstElement* source, const std::string& name, std::function<void()> lost);
    void Stop();

    // What the sound server's thread learns of the watched source.
    struct Follow;

private:
    void OnLost(const Follow* follow);

    std::shared_ptr<Follow> follow;
    int subscription = 0;
    std::function<void()> lost;
};

}  // namespace kiroda
