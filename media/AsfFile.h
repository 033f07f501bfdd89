#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace kiroda {

// A recording's ASF file as the muxer left it. The muxer writes the header's counts,
// length and index only at end of stream: a file it could not finish (the process was
// killed, the machine lost power, the disk filled up) has none, so players read no
// length and cannot seek. Mending makes such a file end at its last whole packet and
// gives it what a finished file has but the index. A file whose header does not add up
// (its objects, its packet sizes, its counts) is not taken for one of ours.
class AsfFile {
public:
    enum class State {
        NotAsf,      // not a file this program writes, or unreadable: left alone
        Finished,    // the muxer wrote its counts and index, and the file holds them
        Unfinished,  // whole packets, but no counts or counts the file's size does not match
        Empty,       // no bytes at all: the devices never delivered
        Unwritten,   // a header but not one whole packet: the writes failed
    };
    enum class Mended {
        Kept,             // the file holds a readable recording (or was left alone)
        RemovedEmpty,     // nothing was recorded
        RemovedUnwritten  // nothing whole could be written, so there is nothing to keep
    };

    // A stream the header declares: its kind and its codec (the sound's format tag, the
    // picture's FourCC as a little-endian number).
    struct Stream {
        enum Kind { Audio, Video, Other } kind;
        uint32_t codec;
    };

    static State Inspect(const QString& path);
    // The streams in the header's order; none when the file is not ASF or unreadable.
    // Reads the header only, so it answers at once, however long the file.
    static std::vector<Stream> Streams(const QString& path);
    // Mends the file this program has just closed: an unfinished one in place, and a
    // finished one's short last packet gets its full length, which other players
    // require. A file with nothing to play is removed.
    static Mended Mend(const QString& path);
    // Mends a file found in a recordings folder, which a killed program may have left.
    // Only a regular file of one link, named by path itself (not through a symbolic
    // link) and not being written (the writer holds a lock on it), is touched. It loses
    // at most a partial packet or index at its end, and is removed only when it holds
    // nothing past its header: what cannot be understood is left as it is (a debug line).
    static Mended MendLeftOver(const QString& path);
};

}  // namespace kiroda
