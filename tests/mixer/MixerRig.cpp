/*
 * Sets and reads the volume and mute of the sink named speakers by sending pactl commands and
 * parsing the replies, so tests see what the server holds and not what the program under test
 * believes. Also takes the server away for the life of an object by redirecting PULSE_SERVER.
 */
#include "tests/mixer/MixerRig.h"

#include "mixer/PulseMixerDevice.h"
#include "mixer/VolumeFunctions.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QThread>

namespace kiroda::test {

Speakers::Speakers() : server(SoundServer::Shared()) {}

bool Speakers::Muted() const {
    return server.Pactl({QStringLiteral("get-sink-mute"), QStringLiteral("speakers")}).contains(QStringLiteral("yes"));
}

void Speakers::SetMuted(bool muted) const {
    server.Pactl({QStringLiteral("set-sink-mute"), QStringLiteral("speakers"),
                  muted ? QStringLiteral("1") : QStringLiteral("0")});
}

QList<uint32_t> Speakers::Raw() const {
    const QString text = server.Pactl({QStringLiteral("get-sink-volume"), QStringLiteral("speakers")});
    QList<uint32_t> channels;
    // Takes the number between a channel's colon and the first slash: "front-left: 32768 / 50% /"
    // gives 32768. A reply without a match gives an empty list.
    static const QRegularExpression channel(QStringLiteral(":\\s*(\\d+)\\s*/"));
    for (auto match = channel.globalMatch(text); match.hasNext();) channels << match.next().captured(1).toUInt();
    return channels;
}

void Speakers::SetRaw(const QList<uint32_t>& channels) const {
    QStringList arguments{QStringLiteral("set-sink-volume"), QStringLiteral("speakers")};
    for (uint32_t value : channels) arguments << QString::number(value);
    server.Pactl(arguments);
}

void Speakers::SetValue(uint32_t value) const { SetRaw({PulseMixerDevice::ToSinkVolume(value)}); }

// An unset variable and one set to nothing both read as an empty array, so wasSet tells the
// destructor which to restore.
NoSoundServer::NoSoundServer() : old(qgetenv("PULSE_SERVER")), wasSet(qEnvironmentVariableIsSet("PULSE_SERVER")) {
    qputenv("PULSE_SERVER", "unix:/nonexistent/kiroda-no-server");
    ResetVolumeFunctions();
}

NoSoundServer::~NoSoundServer() {
    if (wasSet)
        qputenv("PULSE_SERVER", old);
    else
        qunsetenv("PULSE_SERVER");
    ResetVolumeFunctions();
}

}  // namespace kiroda::test
