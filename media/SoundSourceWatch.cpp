/*
 * Polls a sound source on a timer and calls back once when the device it reports using is no
 * longer the one named at the start. Watch arms the timer, Moved compares the names, and a
 * difference disarms the watch before the callback runs.
 */
#include "media/SoundSourceWatch.h"

#include <QTimerEvent>

namespace kiroda {
namespace {

std::string StringProperty(GstElement* element, const char* property) {
    // g_object_get warns about a property the class lacks, so such an element gives an empty name
    // instead.
    if (!element || !g_object_class_find_property(G_OBJECT_GET_CLASS(element), property)) return {};
    gchar* raw = nullptr;
    g_object_get(element, property, &raw, nullptr);
    const CharsRef value(raw);
    return value ? value.get() : "";
}

}  // namespace

std::string SoundSourceWatch::SourceName(GstElement* source) {
    return StringProperty(source, "device");
}

void SoundSourceWatch::Watch(GstElement* watched, const std::string& sourceName,
                             std::function<void()> onLost) {
    Stop();
    // Without a name there is nothing to compare with, so no timer starts.
    if (sourceName.empty()) return;
    source = ElementRef::Ref(watched);
    name = sourceName;
    lost = std::move(onLost);
    timer = startTimer(IntervalMs);
}

void SoundSourceWatch::Stop() {
    if (timer) killTimer(std::exchange(timer, 0));
    source.Reset();
    lost = nullptr;
}

void SoundSourceWatch::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timer) return QObject::timerEvent(event);
    if (!Moved()) return;
    // The call may end the recording, and with it this watch.
    const std::function<void()> call = std::exchange(lost, nullptr);
    Stop();
    call();
}

bool SoundSourceWatch::Moved() const {
    const std::string current = StringProperty(source.get(), "current-device");
    // An empty current name means the device is not known, which does not count as a move.
    return !current.empty() && current != name;
}

}  // namespace kiroda
