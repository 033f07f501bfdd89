#include "media/AsfFile.h"

#include <QFile>
#include <algorithm>
#include <tuple>

#include "platform/NativePath.h"

namespace kiroda {
namespace {

const QByteArray kHeader = QByteArray::fromHex("3026b2758e66cf11a6d900aa0062ce6c");
const QByteArray kFileProperties = QByteArray::fromHex("a1dcab8c47a9cf118ee400c00c205365");
const QByteArray kData = QByteArray::fromHex("3626b2758e66cf11a6d900aa0062ce6c");
const QByteArray kStreamProperties = QByteArray::fromHex("9107dcb7b7a9cf118ee600c00c205365");
const QByteArray kAudioMedia = QByteArray::fromHex("409e69f84d5bcf11a8fd00805f5c442b");
const QByteArray kVideoMedia = QByteArray::fromHex("c0ef19bc4d5bcf11a8fd00805f5c442b");
constexpr qint64 kHeaderHead = 30;     // the header object's GUID, size, count and reserved bytes
constexpr qint64 kStreamSpecific = 78;  // where a stream properties object's type-specific data starts
// The sound's WAVEFORMATEX starts with its format tag; the picture's BITMAPINFOHEADER
// follows 11 bytes of its own and holds its FourCC 16 bytes in.
constexpr qint64 kVideoFourCC = kStreamSpecific + 11 + 16;
constexpr qint64 kObjectHead = 24;  // an object's GUID and size
constexpr qint64 kDataHead = 50;    // the data object's fields before its packets
constexpr qint64 kLargestHeader = 1 << 20;

uint64_t ReadLe(const QByteArray& data, qsizetype at, int bytes) {
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | uint8_t(data[at + i]);
    return value;
}

QByteArray LittleEndian(uint64_t value, int bytes) {
    QByteArray out(bytes, '\0');
    for (int i = 0; i < bytes; ++i) out[i] = char((value >> (8 * i)) & 0xff);
    return out;
}

// Little-endian field of 0, 1, 2 or 4 bytes, as an ASF packet's length types give it.
uint32_t ReadField(const QByteArray& data, int& at, int type) {
    static constexpr int kBytes[] = {0, 1, 2, 4};
    uint32_t value = 0;
    for (int i = 0; i < kBytes[type] && at + i < data.size(); ++i)
        value |= uint32_t(uint8_t(data[at + i])) << (8 * i);
    at += kBytes[type];
    return value;
}

// Where the parts of an ASF file lie, from its header.
struct Layout {
    QByteArray head;  // the header object and the data object's fields
    qint64 properties = -1;
    qint64 data = -1;
    uint32_t packetSize = 0;
    qint64 packets = 0;  // whole packets: as counted by the muxer, or as the file's size holds
    bool finished = false;
};

bool ReadLayout(QFile& file, Layout& layout) {
    QByteArray& head = layout.head;
    head = file.read(30);
    if (head.size() < 30 || !head.startsWith(kHeader)) return false;
    const qint64 headerSize = qint64(ReadLe(head, 16, 8));
    if (headerSize < 30 || headerSize > kLargestHeader) return false;
    head += file.read(headerSize + kDataHead - head.size());
    layout.data = headerSize;
    layout.properties = head.indexOf(kFileProperties);
    if (head.size() < headerSize + kDataHead || head.mid(layout.data, kData.size()) != kData ||
        layout.properties < 0 || layout.properties + 100 > headerSize)
        return false;
    layout.packetSize = uint32_t(ReadLe(head, layout.properties + 92, 4));
    if (layout.packetSize == 0) return false;
    // A finished file's index follows its packets, so only an unfinished one is
    // measured by its size.
    const qint64 counted = qint64(ReadLe(head, layout.properties + 56, 8));
    layout.finished = counted != 0;
    layout.packets = layout.finished ? qint64(ReadLe(head, layout.data + 40, 8))
                                     : (file.size() - layout.data - kDataHead) / layout.packetSize;
    return true;
}

struct LastPacket {
    uint64_t endMs = 0;  // where its last payload is presented, on the file's clock (after the preroll)
};

// The latest presentation time of the packet's payloads: the packet is sent up to the
// preroll before its payloads play, so its send time would cut off their end.
uint64_t LatestPresentation(const QByteArray& packet, int at, uint8_t flags, uint8_t properties) {
    int count = 1;
    int lengthType = 0;
    if (flags & 1) {  // several payloads
        if (at >= packet.size()) return 0;
        count = uint8_t(packet[at]) & 0x3f;
        lengthType = uint8_t(packet[at]) >> 6;
        ++at;
    }
    uint64_t latest = 0;
    for (int i = 0; i < count && at < packet.size(); ++i) {
        ++at;                                          // stream number
        ReadField(packet, at, (properties >> 4) & 3);  // media object number
        ReadField(packet, at, (properties >> 2) & 3);  // offset into the media object
        const uint32_t replicated = ReadField(packet, at, properties & 3);
        if (replicated >= 8 && at + 8 <= packet.size()) latest = std::max(latest, ReadLe(packet, at + 4, 4));
        at += int(replicated);
        if (!(flags & 1)) break;
        at += int(ReadField(packet, at, lengthType));
    }
    return latest;
}

// Gives the muxer's short last packet its full length, as its padding says, and
// tells where the file's last sound or picture plays.
bool MendLastPacket(QFile& file, const Layout& layout, LastPacket& last) {
    const qint64 at = layout.data + kDataHead + (layout.packets - 1) * qint64(layout.packetSize);
    if (!file.seek(at)) return false;
    const QByteArray packet = file.read(layout.packetSize);
    if (packet.size() < 32) return false;
    int offset = 0;
    if (uint8_t(packet[0]) & 0x80) offset += 1 + (uint8_t(packet[0]) & 0x0f);  // error correction data
    const uint8_t flags = uint8_t(packet[offset]);
    const uint8_t properties = uint8_t(packet[offset + 1]);
    offset += 2;
    const int lengthType = (flags >> 5) & 3;
    const int lengthAt = offset;
    const uint32_t length = ReadField(packet, offset, lengthType);
    ReadField(packet, offset, (flags >> 1) & 3);  // sequence
    const uint32_t padding = ReadField(packet, offset, (flags >> 3) & 3);
    const uint64_t sendMs = ReadLe(packet, offset, 4);
    const uint64_t durationMs = ReadLe(packet, offset + 4, 2);
    const uint64_t preroll = ReadLe(layout.head, layout.properties + 80, 8);
    last.endMs =
        std::max(sendMs + durationMs + preroll, LatestPresentation(packet, offset + 6, flags, properties));
    const uint32_t size = layout.packetSize;
    if (lengthType == 2 && length < size && length + padding == size && size <= 0xffff) {
        file.seek(at + lengthAt);
        file.write(LittleEndian(size, 2));
    }
    return true;
}

// The counts and length a finished file has; it has no index.
void WriteCounts(QFile& file, const Layout& layout, const LastPacket& last) {
    const qint64 properties = layout.properties;
    const qint64 data = layout.data;
    const uint64_t packets = uint64_t(layout.packets);
    const qint64 size = data + kDataHead + layout.packets * qint64(layout.packetSize);
    file.resize(size);
    const uint64_t preroll = ReadLe(layout.head, properties + 80, 8);
    const uint64_t hundredNs = 10000;
    const uint64_t playMs = std::max(last.endMs, preroll);
    for (auto [offset, value, bytes] :
         {std::tuple{properties + 40, uint64_t(size), 8}, std::tuple{properties + 56, packets, 8},
          std::tuple{properties + 64, playMs * hundredNs, 8},
          std::tuple{properties + 72, (playMs - preroll) * hundredNs, 8},
          std::tuple{properties + 88, uint64_t(2), 4},  // seekable, not broadcast
          std::tuple{data + 16, uint64_t(kDataHead) + packets * layout.packetSize, 8},
          std::tuple{data + 40, packets, 8}}) {
        file.seek(offset);
        file.write(LittleEndian(value, bytes));
    }
}

}  // namespace

AsfFile::State AsfFile::Inspect(const QString& path) {
    QFile file;
    if (!OpenNative(file, path, QIODevice::ReadOnly)) return State::NotAsf;
    if (file.size() == 0) return State::Empty;
    Layout layout;
    if (!ReadLayout(file, layout)) return State::NotAsf;
    if (layout.finished) return State::Finished;
    return layout.packets > 0 ? State::Unfinished : State::Unwritten;
}

std::vector<AsfFile::Stream> AsfFile::Streams(const QString& path) {
    QFile file;
    Layout layout;
    if (!OpenNative(file, path, QIODevice::ReadOnly) || !ReadLayout(file, layout)) return {};
    const QByteArray& head = layout.head;
    std::vector<Stream> streams;
    for (qint64 at = kHeaderHead; at + kObjectHead <= layout.data;) {
        const qint64 size = qint64(ReadLe(head, at + 16, 8));
        if (size < kObjectHead || at + size > layout.data) break;
        if (head.mid(at, 16) == kStreamProperties && size >= kStreamSpecific) {
            const QByteArray media = head.mid(at + kObjectHead, 16);
            if (media == kAudioMedia && size >= kStreamSpecific + 2)
                streams.push_back({Stream::Audio, uint32_t(ReadLe(head, at + kStreamSpecific, 2))});
            else if (media == kVideoMedia && size >= kVideoFourCC + 4)
                streams.push_back({Stream::Video, uint32_t(ReadLe(head, at + kVideoFourCC, 4))});
            else
                streams.push_back({Stream::Other, 0});
        }
        at += size;
    }
    return streams;
}

AsfFile::Mended AsfFile::Mend(const QString& path) {
    QFile file;
    if (!OpenNative(file, path, QIODevice::ReadWrite)) return Mended::Kept;
    // A device that never delivered leaves the muxer nothing to write: no file rather
    // than one no player can read.
    if (file.size() == 0) {
        RemoveNative(path);
        return Mended::RemovedEmpty;
    }
    Layout layout;
    if (!ReadLayout(file, layout)) return Mended::Kept;
    LastPacket last;
    if (layout.finished) {
        if (layout.packets > 0) MendLastPacket(file, layout, last);
        return Mended::Kept;
    }
    if (layout.packets <= 0) {
        RemoveNative(path);
        return Mended::RemovedUnwritten;
    }
    if (MendLastPacket(file, layout, last)) WriteCounts(file, layout, last);
    return Mended::Kept;
}

}  // namespace kiroda
