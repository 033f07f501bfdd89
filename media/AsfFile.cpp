#include "media/AsfFile.h"

#include <QFile>
#include <algorithm>
#include <tuple>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/DebugOutput.h"
#include "platform/NativePath.h"

namespace kiroda {
namespace {

const QByteArray Header = QByteArray::fromHex("3026b2758e66cf11a6d900aa0062ce6c");
const QByteArray FileProperties = QByteArray::fromHex("a1dcab8c47a9cf118ee400c00c205365");
const QByteArray Data = QByteArray::fromHex("3626b2758e66cf11a6d900aa0062ce6c");
const QByteArray SimpleIndex = QByteArray::fromHex("90080033b1e5cf1189f400a0c90349cb");
const QByteArray StreamProperties = QByteArray::fromHex("9107dcb7b7a9cf118ee600c00c205365");
const QByteArray AudioMedia = QByteArray::fromHex("409e69f84d5bcf11a8fd00805f5c442b");
const QByteArray VideoMedia = QByteArray::fromHex("c0ef19bc4d5bcf11a8fd00805f5c442b");
constexpr qint64 HeaderHead = 30;      // the header object's GUID, size, count and reserved bytes
constexpr qint64 StreamSpecific = 78;  // where a stream properties object's type-specific data starts
// The sound's WAVEFORMATEX starts with its format tag; the picture's BITMAPINFOHEADER
// follows 11 bytes of its own and holds its FourCC 16 bytes in.
constexpr qint64 VideoFourCC = StreamSpecific + 11 + 16;
constexpr qint64 ObjectHead = 24;  // an object's GUID and size
constexpr qint64 DataHead = 50;    // the data object's fields before its packets
constexpr qint64 FilePropertiesSize = 104;
constexpr qint64 LargestHeader = 1 << 20;
// The muxer writes packets of 4800 bytes; a packet's own length field is a word, and
// one smaller than its fixed fields cannot be ours.
constexpr uint32_t SmallestPacket = 64;
constexpr uint32_t LargestPacket = 0xffff;
constexpr uint64_t LargestPreroll = 60 * 1000;  // ms; the muxer's is 5000
// A power loss may leave the last packets as zeros: so many are looked back over for
// the last one that reads as a packet.
constexpr qint64 PacketsLookedBack = 64;

// Little-endian number of bytes at at; 0 where data does not hold them.
uint64_t ReadLe(const QByteArray& data, qint64 at, int bytes) {
    if (at < 0 || bytes > data.size() - at) return 0;
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | uint8_t(data[at + i]);
    return value;
}

QByteArray LittleEndian(uint64_t value, int bytes) {
    QByteArray out(bytes, '\0');
    for (int i = 0; i < bytes; ++i) out[i] = char((value >> (8 * i)) & 0xff);
    return out;
}

// Reads one packet's fields in order and never past its end: whatever a damaged packet
// claims, a read beyond it only marks the packet as not understood.
class PacketReader {
public:
    explicit PacketReader(const QByteArray& packet) : packet(packet) {}
    uint64_t Take(int bytes) {
        const uint64_t value = ReadLe(packet, at, bytes);
        Skip(uint64_t(bytes));
        return value;
    }
    // A field of 0, 1, 2 or 4 bytes, as an ASF packet's length types give it.
    uint64_t Field(int type) {
        static constexpr int Bytes[] = {0, 1, 2, 4};
        return Take(Bytes[type & 3]);
    }
    void Skip(uint64_t bytes) {
        if (bytes > uint64_t(packet.size() - at)) {
            ok = false;
            at = packet.size();
        } else {
            at += qint64(bytes);
        }
    }
    void Fail() { ok = false; }
    bool Ok() const { return ok; }
    bool AtEnd() const { return at >= packet.size(); }
    qint64 At() const { return at; }

private:
    const QByteArray& packet;
    qint64 at = 0;
    bool ok = true;
};

// What a packet says of itself.
struct Packet {
    uint64_t endMs = 0;       // where its last payload is presented, on the file's clock (after the preroll)
    qint64 lengthAt = -1;     // where its length field lies, when that is a word shorter than the packet
    bool understood = false;  // every field and payload lies within the packet
};

// The latest presentation time of the payloads that follow: the packet is sent up to
// the preroll before its payloads play, so its send time would cut off their end.
uint64_t LatestPresentation(PacketReader& reader, uint8_t flags, uint8_t properties) {
    const bool several = flags & 1;
    int count = 1;
    int lengthType = 0;
    if (several) {
        const uint8_t head = uint8_t(reader.Take(1));
        count = head & 0x3f;
        lengthType = head >> 6;
    }
    uint64_t latest = 0;
    for (int i = 0; i < count && reader.Ok(); ++i) {
        if ((reader.Take(1) & 0x7f) == 0) reader.Fail();  // stream numbers start at 1
        reader.Field((properties >> 4) & 3);              // media object number
        reader.Field((properties >> 2) & 3);              // offset into the media object
        const uint64_t replicated = reader.Field(properties & 3);
        if (replicated >= 8) {
            reader.Take(4);  // media object size
            latest = std::max(latest, reader.Take(4));
            reader.Skip(replicated - 8);
        } else {
            reader.Skip(replicated);
        }
        if (several) reader.Skip(reader.Field(lengthType));
    }
    return latest;
}

Packet ReadPacket(const QByteArray& bytes, uint32_t size, uint64_t preroll) {
    PacketReader reader(bytes);
    uint8_t flags = uint8_t(reader.Take(1));
    if (flags & 0x80) {  // error correction data
        reader.Skip(flags & 0x0f);
        flags = uint8_t(reader.Take(1));
    }
    const uint8_t properties = uint8_t(reader.Take(1));
    const int lengthType = (flags >> 5) & 3;
    const qint64 lengthAt = reader.At();
    const uint64_t length = reader.Field(lengthType);
    reader.Field((flags >> 1) & 3);  // sequence
    const uint64_t padding = reader.Field((flags >> 3) & 3);
    const uint64_t sendMs = reader.Take(4);
    const uint64_t durationMs = reader.Take(2);
    Packet packet;
    packet.endMs = std::max(sendMs + durationMs + preroll, LatestPresentation(reader, flags, properties));
    packet.understood = reader.Ok() && length <= size && padding <= size;
    if (lengthType == 2 && length < size && length + padding == size && size <= 0xffff) packet.lengthAt = lengthAt;
    return packet;
}

// Where the parts of an ASF file lie, from its header.
struct Layout {
    QByteArray head;  // the header object and the data object's fields
    qint64 properties = -1;
    qint64 data = -1;
    uint32_t packetSize = 0;
    uint64_t preroll = 0;
    qint64 size = 0;     // of the file as it is
    qint64 packets = 0;  // whole packets: as counted by the muxer, or as the file's size holds
    bool finished = false;
};

// The header's objects must tile it as its count says, with one file properties object.
bool ReadObjects(Layout& layout) {
    const QByteArray& head = layout.head;
    const uint64_t count = ReadLe(head, 24, 4);
    uint64_t found = 0;
    qint64 at = HeaderHead;
    while (at < layout.data) {
        const uint64_t size = ReadLe(head, at + 16, 8);
        if (size < uint64_t(ObjectHead) || size > uint64_t(layout.data - at)) return false;
        if (head.mid(at, 16) == FileProperties) {
            if (layout.properties >= 0 || size < uint64_t(FilePropertiesSize)) return false;
            layout.properties = at;
        }
        at += qint64(size);
        ++found;
    }
    return found == count && layout.properties >= 0;
}

// The whole packets of a file with counts: as counted, while the file's size matches
// them or only its index was cut; as its size holds, when it was cut into its packets
// after it was finished, or grew after it was mended (as one mended while it was still
// written does). A file with more after its whole index is finished.
void CountPackets(QFile& file, Layout& layout, qint64 counted) {
    const qint64 packetsEnd = layout.data + DataHead + counted * layout.packetSize;
    const qint64 sizeField = qint64(ReadLe(layout.head, layout.properties + 40, 8));
    layout.finished = sizeField == layout.size;
    if (layout.finished) {
        layout.packets = counted;
    } else if (layout.size >= packetsEnd && file.seek(packetsEnd) && file.read(16) == SimpleIndex) {
        layout.finished = layout.size > sizeField;
        layout.packets = counted;
    }
}

// The header object and the data object's fields; false when the file has none.
bool ReadHeader(QFile& file, Layout& layout) {
    QByteArray& head = layout.head;
    layout.size = file.size();
    head = file.read(HeaderHead);
    if (head.size() < HeaderHead || !head.startsWith(Header)) return false;
    const uint64_t headerSize = ReadLe(head, 16, 8);
    if (headerSize < uint64_t(HeaderHead) || headerSize > uint64_t(LargestHeader)) return false;
    layout.data = qint64(headerSize);
    head += file.read(layout.data + DataHead - head.size());
    return head.size() >= layout.data + DataHead && head.mid(layout.data, Data.size()) == Data;
}

// False when the file is not one this program writes, or its header does not add up.
bool ReadLayout(QFile& file, Layout& layout) {
    if (!ReadHeader(file, layout) || !ReadObjects(layout)) return false;
    const QByteArray& head = layout.head;
    const qint64 properties = layout.properties;
    layout.packetSize = uint32_t(ReadLe(head, properties + 92, 4));
    layout.preroll = ReadLe(head, properties + 80, 8);
    if (layout.packetSize != ReadLe(head, properties + 96, 4) || layout.packetSize < SmallestPacket ||
        layout.packetSize > LargestPacket || layout.preroll > LargestPreroll)
        return false;
    const qint64 held = (layout.size - layout.data - DataHead) / layout.packetSize;
    // An unfinished file has no counts; a finished one's counts agree with each other.
    const uint64_t counted = ReadLe(head, properties + 56, 8);
    layout.packets = held;
    if (counted == 0) return true;
    if (counted > uint64_t(1) << 40 || ReadLe(head, layout.data + 40, 8) != counted ||
        ReadLe(head, layout.data + 16, 8) != uint64_t(DataHead) + counted * layout.packetSize)
        return false;
    CountPackets(file, layout, qint64(counted));
    return true;
}

// The last packet that reads as one, looked for from the file's last whole packet back.
bool FindLastPacket(QFile& file, const Layout& layout, Packet& last, qint64& at) {
    for (qint64 n = layout.packets - 1; n >= 0 && n >= layout.packets - PacketsLookedBack; --n) {
        at = layout.data + DataHead + n * qint64(layout.packetSize);
        if (!file.seek(at)) return false;
        const QByteArray bytes = file.read(layout.packetSize);
        if (bytes.size() < qsizetype(layout.packetSize)) return false;
        last = ReadPacket(bytes, layout.packetSize, layout.preroll);
        // The sound alone takes 8000 bytes a second: a time later than a quarter of that
        // could hold is damage, which would give the file a length of days.
        const uint64_t heldMs = uint64_t(at + layout.packetSize - layout.data) / 2;
        if (last.understood && last.endMs <= layout.preroll + 1000 + heldMs) return true;
    }
    return false;
}

// Gives the muxer's short last packet its full length, as its padding says, and tells
// where the file's last sound or picture plays. False when no packet near the end reads
// as one: the file is then not understood.
bool MendLastPacket(QFile& file, const Layout& layout, Packet& last) {
    qint64 at = 0;
    if (!FindLastPacket(file, layout, last, at)) return false;
    if (last.lengthAt >= 0 && at == layout.data + DataHead + (layout.packets - 1) * qint64(layout.packetSize)) {
        file.seek(at + last.lengthAt);
        file.write(LittleEndian(layout.packetSize, 2));
    }
    return true;
}

// The counts and length a finished file has; it has no index. The file ends after its
// last whole packet: what followed was part of one, or part of the index.
void WriteCounts(QFile& file, const Layout& layout, const Packet& last) {
    const qint64 properties = layout.properties;
    const qint64 data = layout.data;
    const uint64_t packets = uint64_t(layout.packets);
    const qint64 size = data + DataHead + layout.packets * qint64(layout.packetSize);
    if (size < layout.size) file.resize(size);
    const uint64_t preroll = layout.preroll;
    const uint64_t hundredNs = 10000;
    const uint64_t playMs = std::max(last.endMs, preroll);
    for (auto [offset, value, bytes] :
         {std::tuple{properties + 40, uint64_t(size), 8}, std::tuple{properties + 56, packets, 8},
          std::tuple{properties + 64, playMs * hundredNs, 8},
          std::tuple{properties + 72, (playMs - preroll) * hundredNs, 8},
          std::tuple{properties + 88, uint64_t(2), 4},  // seekable, not broadcast
          std::tuple{data + 16, uint64_t(DataHead) + packets * layout.packetSize, 8},
          std::tuple{data + 40, packets, 8}}) {
        file.seek(offset);
        file.write(LittleEndian(value, bytes));
    }
}

// Mends file, whose layout has been read: false when it was not understood and so
// left as it is.
bool MendOpen(QFile& file, const Layout& layout) {
    Packet last;
    if (layout.finished) return MendLastPacket(file, layout, last);
    if (!MendLastPacket(file, layout, last)) return false;
    WriteCounts(file, layout, last);
    return true;
}

// Opens a file found in a recordings folder for mending, or says why it is left alone.
const char* OpenLeftOver(QFile& file, const QString& path) {
    // Not blocking: a pipe is opened only to be told apart.
    const int fd = ::open(NativePath(path).constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return "it cannot be opened for writing, or is a symbolic link";
    struct stat st {};
    const char* refused = nullptr;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        refused = "it is not a regular file";
    else if (st.st_nlink != 1)
        refused = "it has other links: the file is not this folder's alone";
    else if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        refused = "it is being written";
    else if (!file.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle))
        refused = "it cannot be read";
    else
        return nullptr;
    ::close(fd);
    return refused;
}

// Whether path still names the file held open, so a removal takes that one only.
bool NamesFile(const QString& path, const QFile& file) {
    struct stat named {};
    struct stat held {};
    return ::stat(NativePath(path).constData(), &named) == 0 && ::fstat(file.handle(), &held) == 0 &&
           named.st_dev == held.st_dev && named.st_ino == held.st_ino;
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
    if (!OpenNative(file, path, QIODevice::ReadOnly) || !ReadHeader(file, layout)) return {};
    const QByteArray& head = layout.head;
    std::vector<Stream> streams;
    for (qint64 at = HeaderHead; at + ObjectHead <= layout.data;) {
        const qint64 size = qint64(ReadLe(head, at + 16, 8));
        if (size < ObjectHead || at + size > layout.data) break;
        if (head.mid(at, 16) == StreamProperties && size >= StreamSpecific) {
            const QByteArray media = head.mid(at + ObjectHead, 16);
            if (media == AudioMedia && size >= StreamSpecific + 2)
                streams.push_back({Stream::Audio, uint32_t(ReadLe(head, at + StreamSpecific, 2))});
            else if (media == VideoMedia && size >= VideoFourCC + 4)
                streams.push_back({Stream::Video, uint32_t(ReadLe(head, at + VideoFourCC, 4))});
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
    if (!layout.finished && layout.packets <= 0) {
        RemoveNative(path);
        return Mended::RemovedUnwritten;
    }
    MendOpen(file, layout);
    return Mended::Kept;
}

AsfFile::Mended AsfFile::MendLeftOver(const QString& path) {
    QFile file;
    const char* leftAlone = OpenLeftOver(file, path);
    Layout layout;
    if (!leftAlone && file.size() > 0 && !ReadLayout(file, layout))
        leftAlone = "it is not a recording whose header adds up";
    // Only a file that holds nothing past its header goes.
    if (!leftAlone && (file.size() == 0 || file.size() == layout.data + DataHead) && NamesFile(path, file)) {
        const bool empty = file.size() == 0;
        RemoveNative(path);
        return empty ? Mended::RemovedEmpty : Mended::RemovedUnwritten;
    }
    if (!leftAlone && !layout.finished) {
        if (layout.packets <= 0)
            leftAlone = "it holds no whole packet";
        else if (!MendOpen(file, layout))
            leftAlone = "its last packets cannot be read";
        else
            OutputDebugString(QStringLiteral("Mended the unfinished recording %1").arg(path));
    }
    if (leftAlone) OutputDebugString(QStringLiteral("Left %1 as it is: %2").arg(path, QLatin1String(leftAlone)));
    return Mended::Kept;
}

}  // namespace kiroda
