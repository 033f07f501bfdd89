// The start-up mending of what a killed program left in the recordings folders, against
// damaged files, links and pipes, random changes to real recordings, and a recording
// started while it runs. Nothing but the user removes or shortens a recording.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "library/RecordingList.h"
#include "library/RecordingRecovery.h"
#include "media/AsfFile.h"
#include "platform/NativePath.h"
#include "tests/capture/LiveRecording.h"
#include "tests/capture/VideoTestKit.h"
#include "tests/support/TestHome.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <random>

namespace kiroda {
namespace {

using State = AsfFile::State;
using Streams = AsfWriter::Streams;
using test::Contents;
using test::Write;

constexpr qsizetype Packet = 4800;  // the muxer's packet size

uint64_t Le(const QByteArray& bytes, qsizetype at, int size) {
    uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = (value << 8) | uint8_t(bytes[at + i]);
    return value;
}

void SetLe(QByteArray& bytes, qsizetype at, uint64_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[at + i] = char((value >> (8 * i)) & 0xff);
}

qsizetype HeaderSize(const QByteArray& bytes) { return qsizetype(Le(bytes, 16, 8)); }
qsizetype Properties(const QByteArray& bytes) {
    return bytes.indexOf(QByteArray::fromHex("a1dcab8c47a9cf118ee400c00c205365"));
}
// Where packet n starts.
qsizetype PacketAt(const QByteArray& bytes, qsizetype n) { return HeaderSize(bytes) + 50 + n * Packet; }
qsizetype WholePackets(const QByteArray& bytes) { return (bytes.size() - PacketAt(bytes, 0)) / Packet; }

QByteArray RandomBytes(std::mt19937& random, qsizetype size) {
    QByteArray bytes(size, '\0');
    for (char& byte : bytes) byte = char(random() & 0xff);
    return bytes;
}

// A packet as the muxer lays them out (several payloads, word lengths), whose second
// payload claims replicated data of 2 GB.
QByteArray PacketWithHugeReplicatedData() {
    QByteArray packet(Packet, '\0');
    // Flags, properties (4-byte replicated lengths), length, padding, send time,
    // duration, then two payloads with word lengths.
    const char head[] = {0x51, 0x5f, char(0xc0), 0x12, 0, 0, 0, 0, 0, 0, 0, 0, char(0x82)};
    packet.replace(0, sizeof head, QByteArray(head, sizeof head));
    qsizetype at = sizeof head;
    for (int payload = 0; payload < 2; ++payload) {
        packet[at] = char(0x81);      // stream 1
        packet[at + 1] = 1;           // media object
        SetLe(packet, at + 2, 0, 4);  // offset
        SetLe(packet, at + 6, payload ? 0x80000000u : 8u, 4);
        at += 10 + (payload ? 0 : 8 + 2);  // replicated data, then the payload's length (0)
    }
    return packet;
}

// How the mending must leave a file.
enum class Expect {
    Untouched,  // byte for byte
    Mended,     // finished, and ffprobe and ffmpeg read and decode it
    Kept,       // there, and not shorter than its whole packets
    Removed,
};

class RecordingRecoveryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gst_init(nullptr, nullptr);
        bases = new QTemporaryDir;
        const QString at = bases->path() + QStringLiteral("/");
        soundCut = new QByteArray;
        soundWhole = new QByteArray;
        videoCut = new QByteArray;
        videoWhole = new QByteArray;
        test::RecordAndCut(at + QStringLiteral("sound.wma"), at + QStringLiteral("sound-cut.wma"), Streams::Sound, 3.0);
        test::RecordAndCut(at + QStringLiteral("video.wmv"), at + QStringLiteral("video-cut.wmv"),
                           Streams::SoundAndPicture, 4.0);
        *soundCut = Contents(at + QStringLiteral("sound-cut.wma"));
        *soundWhole = Contents(at + QStringLiteral("sound.wma"));
        *videoCut = Contents(at + QStringLiteral("video-cut.wmv"));
        *videoWhole = Contents(at + QStringLiteral("video.wmv"));
    }
    static void TearDownTestSuite() {
        delete bases;
        delete soundCut;
        delete soundWhole;
        delete videoCut;
        delete videoWhole;
    }
    void SetUp() override {
        ASSERT_EQ(AsfFile::Inspect(bases->path() + QStringLiteral("/sound-cut.wma")), State::Unfinished);
        ASSERT_EQ(AsfFile::Inspect(bases->path() + QStringLiteral("/video.wmv")), State::Finished);
        ASSERT_GT(WholePackets(*soundCut), 4);
        QDir().mkpath(folder);
        QDir().mkpath(outside);
    }

    static inline QTemporaryDir* bases = nullptr;
    static inline QByteArray* soundCut = nullptr;
    static inline QByteArray* soundWhole = nullptr;
    static inline QByteArray* videoCut = nullptr;
    static inline QByteArray* videoWhole = nullptr;
    test::TestHome home;
    QString folder = home.Path() + QStringLiteral("/Video/");
    QString outside = home.Path() + QStringLiteral("/elsewhere/");
};

// The recordings here are a few seconds long: a length of minutes comes from damage.
void CheckMended(const QString& path, double atLeast) {
    EXPECT_EQ(AsfFile::Inspect(path), State::Finished);
    const test::FileInfo info = test::Probe(path);
    EXPECT_TRUE(info.probed);
    EXPECT_GT(info.duration, atLeast);
    EXPECT_LT(info.duration, 30.0);
    EXPECT_EQ(info.decodeErrors, QString());
}

// Each damaged file as the start-up finds it in a mode's folder, all mended at once.
TEST_F(RecordingRecoveryTest, DamagedFilesAreMendedWhereUnderstoodAndOtherwiseLeftAlone) {
    const QByteArray& cut = *soundCut;
    const qsizetype header = HeaderSize(cut);
    const qsizetype properties = Properties(cut);
    std::mt19937 random(26);
    struct Case {
        QString name;
        QByteArray bytes;
        Expect expect;
    };
    std::vector<Case> cases = {
        {"cut inside the header.wma", cut.left(header / 2), Expect::Untouched},
        {"cut inside the data fields.wma", cut.left(header + 20), Expect::Untouched},
        {"only the header.wma", cut.left(header + 50), Expect::Removed},
        {"part of the first packet.wma", cut.left(header + 50 + 100), Expect::Untouched},
        {"cut at a packet edge.wma", cut.left(PacketAt(cut, 3)), Expect::Mended},
        {"cut past a packet edge.wma", cut.left(PacketAt(cut, 3) + 1), Expect::Mended},
        {"zero-length.wma", QByteArray(), Expect::Removed},
        {"random bytes.wma", RandomBytes(random, 3 * Packet), Expect::Untouched},
        {"random packets.wma", cut.left(header + 50) + RandomBytes(random, 3 * Packet), Expect::Kept},
        {"finished.wma", *soundWhole, Expect::Untouched},
        {"finished.wmv", *videoWhole, Expect::Untouched},
        // A finished recording cut later, into its packets or its index.
        {"finished, cut later.wmv", videoWhole->left(PacketAt(*videoWhole, WholePackets(*videoWhole) / 2) + 100),
         Expect::Mended},
        {"finished, index cut.wmv", videoWhole->left(videoWhole->size() - 100), Expect::Mended},
    };
    auto changed = [&](const char* name, const QByteArray& from, const std::function<void(QByteArray&)>& change,
                       Expect expect) {
        QByteArray bytes = from;
        change(bytes);
        cases.push_back({QString::fromUtf8(name), bytes, expect});
    };
    changed(
        "a 2 GB replicated length.wma", cut.left(PacketAt(cut, 4)),
        [&](QByteArray& b) { b.replace(PacketAt(b, 3), Packet, PacketWithHugeReplicatedData()); }, Expect::Kept);
    changed(
        "a last packet sent after 45 days.wma", cut.left(PacketAt(cut, 4)),
        [&](QByteArray& b) { SetLe(b, PacketAt(b, 3) + 6, 0xe8000000, 4); }, Expect::Mended);
    changed(
        "a packet longer than its size.wma", cut.left(PacketAt(cut, 4)),
        [&](QByteArray& b) { SetLe(b, PacketAt(b, 3) + 2, 0xffff, 2); }, Expect::Kept);
    changed(
        "a packet size of 4 GB.wma", cut,
        [&](QByteArray& b) {
            SetLe(b, properties + 92, 0xffffffff, 4);
            SetLe(b, properties + 96, 0xffffffff, 4);
        },
        Expect::Untouched);
    changed(
        "a negative header size.wma", cut, [&](QByteArray& b) { SetLe(b, 16, uint64_t(-200), 8); }, Expect::Untouched);
    changed(
        "a count of packets overwritten.wma", *soundWhole, [&](QByteArray& b) { SetLe(b, header + 40, 7777, 8); },
        Expect::Untouched);
    changed(
        "a file size overwritten.wma", *soundWhole, [&](QByteArray& b) { SetLe(b, properties + 40, 12345, 8); },
        Expect::Mended);
    // Every single changed bit of the smallest packet size.
    for (int bit = 0; bit < 32; ++bit) {
        QByteArray bytes = cut;
        SetLe(bytes, properties + 92, Le(bytes, properties + 92, 4) ^ (uint64_t(1) << bit), 4);
        cases.push_back({QStringLiteral("smallest packet size, bit %1.wma").arg(bit), bytes, Expect::Untouched});
    }
    for (const Case& c : cases) Write(folder + c.name, c.bytes);

    // A recording mended while it was still written, which then grew.
    const QString grown = folder + QStringLiteral("mended, then grown.wmv");
    const QByteArray& video = *videoCut;
    Write(grown, video.left(PacketAt(video, WholePackets(video) / 2)));
    AsfFile::MendLeftOver(grown);
    ASSERT_EQ(AsfFile::Inspect(grown), State::Finished);
    QByteArray grownBytes = Contents(grown) + video.mid(PacketAt(video, WholePackets(video) / 2));
    Write(grown, grownBytes);
    ASSERT_EQ(AsfFile::Inspect(grown), State::Unfinished);

    // What lies outside the folder is not the mending's, even when linked from it.
    const QString target = outside + QStringLiteral("target.wma");
    const QString hardTarget = outside + QStringLiteral("hard target.wma");
    Write(target, cut);
    Write(hardTarget, cut);
    const QByteArray link = QFile::encodeName(folder + QStringLiteral("link.wma"));
    const QByteArray hard = QFile::encodeName(folder + QStringLiteral("hard.wma"));
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), link.constData()), 0);
    ASSERT_EQ(::link(QFile::encodeName(hardTarget).constData(), hard.constData()), 0);
    const QString pipe = folder + QStringLiteral("pipe.wma");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    const QString unreadable = folder + QStringLiteral("unreadable.wma");
    Write(unreadable, cut);
    ASSERT_TRUE(QFile::setPermissions(unreadable, QFileDevice::Permissions()));
    const bool root = ::geteuid() == 0;  // reads every file: it is not unreadable

    QStringList files = RecordingsToMend({folder});
    files << pipe;  // listed only by a name taken before it became one
    const QStringList removed = MendUnfinishedRecordings(files);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = folder + c.name;
        EXPECT_EQ(removed.contains(path), c.expect == Expect::Removed);
        EXPECT_EQ(QFile::exists(path), c.expect != Expect::Removed);
        const QByteArray after = Contents(path);
        if (c.expect == Expect::Untouched) {
            EXPECT_TRUE(after == c.bytes);
        }
        if (c.expect == Expect::Kept || c.expect == Expect::Mended) {
            EXPECT_GE(after.size(), PacketAt(c.bytes, WholePackets(c.bytes)));
            EXPECT_TRUE(after.left(PacketAt(c.bytes, 0)).startsWith(c.bytes.left(30)));
        }
        if (c.expect == Expect::Mended) CheckMended(path, 1.0);
    }
    {
        SCOPED_TRACE("mended, then grown");
        EXPECT_GE(Contents(grown).size(), PacketAt(grownBytes, WholePackets(grownBytes)));
        CheckMended(grown, test::Probe(folder + QStringLiteral("finished.wmv")).duration - 1.5);
    }
    EXPECT_TRUE(Contents(target) == cut);
    EXPECT_TRUE(Contents(hardTarget) == cut);
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("link.wma")).isSymLink());
    struct stat st {};
    EXPECT_TRUE(::stat(QFile::encodeName(pipe).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
    QFile::setPermissions(unreadable, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!root) {
        EXPECT_TRUE(Contents(unreadable) == cut);
    }
    EXPECT_EQ(removed.size(), 2);
}

// A header that claims packets of 4 GB on a file of more than that (sparse, so it takes
// no disk), and one of the muxer's packet size over gigabytes of nothing: both are left
// as they are, and the mending reads no more than a packet of the muxer's at a time.
TEST_F(RecordingRecoveryTest, HugeClaimsOnSparseFilesTakeNeitherMemoryNorTheFile) {
    const qint64 size = qint64(0x120000000);  // 4.5 GB
    QByteArray huge = soundCut->left(PacketAt(*soundCut, 0));
    const qsizetype properties = Properties(huge);
    SetLe(huge, properties + 92, 0xffffffff, 4);
    SetLe(huge, properties + 96, 0xffffffff, 4);
    const QByteArray zeros = soundCut->left(PacketAt(*soundCut, 0));
    for (const auto& [name, head] : {std::pair{"huge packets.wma", huge}, std::pair{"nothing.wma", zeros}}) {
        const QString path = folder + QLatin1String(name);
        Write(path, head);
        ASSERT_TRUE(QFile::resize(path, size));
    }
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(MendUnfinishedRecordings(RecordingsToMend({folder})), QStringList());
    const qint64 ms = timer.elapsed();
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    const long grownKb = after.ru_maxrss - before.ru_maxrss;
    std::cout << "Mending two 4.5 GB sparse files: " << ms << " ms, peak memory grew by " << grownKb << " kB\n";
    EXPECT_LT(grownKb, 64 * 1024);
    EXPECT_LT(ms, 10000);
    for (const auto& [name, head] : {std::pair{"huge packets.wma", huge}, std::pair{"nothing.wma", zeros}}) {
        SCOPED_TRACE(name);
        QFile file(folder + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.size(), size);
        EXPECT_TRUE(file.read(head.size()) == head);
    }
}

// Real recordings changed at random, as a failing disk or a careless hand leaves them:
// the mending never crashes, never removes a file that holds more than its header and
// never cuts more than a partial packet or index from its end; once mended, a file is
// left as it is. Then real recordings cut anywhere: each is mended to play.
TEST_F(RecordingRecoveryTest, RandomChangesToRealRecordingsAreNeverRemovedNorCut) {
    const std::vector<const QByteArray*> sources = {soundCut, soundWhole, videoCut, videoWhole};
    std::mt19937 random(2026);
    const QString path = folder + QStringLiteral("changed.wmv");
    constexpr int Cases = 3000;
    constexpr qint64 BoundMs = 120000;
    QElapsedTimer timer;
    timer.start();
    int done = 0;
    for (; done < Cases && timer.elapsed() < BoundMs; ++done) {
        const QByteArray& source = *sources[random() % sources.size()];
        QByteArray bytes = source;
        const int changes = 1 + int(random() % 4);
        for (int i = 0; i < changes; ++i) {
            const uint32_t kind = random() % 10;
            const qsizetype headEnd = std::min(bytes.size(), PacketAt(source, 1));
            if (bytes.isEmpty()) break;
            if (kind < 6) {  // a bit in the header or the first packet
                const qsizetype at = qsizetype(random() % uint32_t(headEnd));
                bytes[at] = char(bytes[at] ^ (1 << (random() % 8)));
            } else if (kind < 7) {  // a bit anywhere
                const qsizetype at = qsizetype(random() % uint32_t(bytes.size()));
                bytes[at] = char(bytes[at] ^ (1 << (random() % 8)));
            } else if (kind < 9) {  // a word of the header or the last packet, at an extreme
                static constexpr uint32_t Words[] = {0, 0xffffffff, 0x80000000, 0x7fffffff, 1};
                const bool last = random() % 2 && bytes.size() > Packet + 4;
                const qsizetype from = last ? bytes.size() - Packet : 0;
                const qsizetype span = last ? Packet - 4 : std::max<qsizetype>(1, headEnd - 4);
                const qsizetype at = from + qsizetype(random() % uint32_t(span));
                if (at + 4 <= bytes.size()) SetLe(bytes, at, Words[random() % 5], 4);
            } else {  // cut
                bytes.truncate(qsizetype(random() % uint32_t(bytes.size())));
            }
        }
        Write(path, bytes);
        const QStringList removed = MendUnfinishedRecordings(RecordingsToMend({folder}));
        AsfFile::Streams(path);
        SCOPED_TRACE(done);
        if (!removed.isEmpty()) {
            ASSERT_TRUE(bytes.isEmpty() || (bytes.size() >= 24 && bytes.size() == qsizetype(Le(bytes, 16, 8)) + 50));
            continue;
        }
        const QByteArray after = Contents(path);
        // A whole index of these short recordings is a few kB.
        ASSERT_GE(after.size(), bytes.size() - Packet - 4096);
        if (after != bytes) {
            ASSERT_EQ(AsfFile::Inspect(path), State::Finished);
            MendUnfinishedRecordings(RecordingsToMend({folder}));
            ASSERT_TRUE(Contents(path) == after);
        }
    }
    std::cout << "Random changes: " << done << " cases in " << timer.elapsed() << " ms\n";
    EXPECT_GE(done, 500);

    for (int i = 0; i < 12; ++i) {
        const QByteArray& source = *sources[size_t(i) % sources.size()];
        const qsizetype from = PacketAt(source, 2);
        const qsizetype at = from + qsizetype(random() % uint32_t(source.size() - from));
        SCOPED_TRACE(at);
        Write(path, source.left(at));
        EXPECT_EQ(MendUnfinishedRecordings(RecordingsToMend({folder})), QStringList());
        CheckMended(path, 0.1);
    }
}

// Record pressed as soon as the window is there, while the start-up mending works
// through many files of another mode: the new recording is the writer's alone. Stopped,
// it is whole; killed, what it leaves is mended at the next start.
TEST_F(RecordingRecoveryTest, ARecordingStartedWhileTheMendingRunsIsLeftToItsWriter) {
    const QString documents = home.Path() + QStringLiteral("/Kiroda/");
    std::array<QString, RecordingModeCount> folders;
    const char* names[] = {"AudioSolo", "AudioConference", "Video", "TVideo", "Photo"};
    for (int m = 0; m < RecordingModeCount; ++m) {
        folders[size_t(m)] = documents + QLatin1String(names[m]) + QLatin1Char('/');
        QDir().mkpath(folders[size_t(m)]);
    }
    // Short ones: what takes the mending's time is the number of files.
    constexpr int LeftOver = 2000;
    const QByteArray leftOverBytes = soundCut->left(PacketAt(*soundCut, 2) + 100);
    for (int i = 0; i < LeftOver; ++i)
        Write(folders[0] + QStringLiteral("20070305-09%1.wma").arg(i, 4, 10, QLatin1Char('0')), leftOverBytes);
    const QString killedCopy = outside + QStringLiteral("20070305-100000.wmv");

    for (bool kill : {false, true}) {
        SCOPED_TRACE(kill ? "killed" : "stopped");
        for (const QString& name : FileNamesIn(folders[0])) Write(folders[0] + name, leftOverBytes);
        const QString path = folders[2] + QStringLiteral("20070305-10000%1.wmv").arg(int(kill));
        auto list = std::make_unique<RecordingList>();
        list->SetFolders(folders);
        QElapsedTimer mending;
        mending.start();
        list->RecoverUnfinishedRecordings();
        double recorded = 0;
        {
            test::LiveRecording recording(path, Streams::SoundAndPicture);
            // Until the mending is done and the recording has a few seconds.
            const QStringList leftOver = FileNamesIn(folders[0]);
            ASSERT_TRUE(test::WaitUntil(
                [&] {
                    return std::all_of(leftOver.begin(), leftOver.end(), [&](const QString& name) {
                        return AsfFile::Inspect(folders[0] + name) == State::Finished;
                    });
                },
                60000));
            const qint64 mendingMs = mending.elapsed();
            list.reset();
            std::cout << "Mending " << LeftOver << " left-over recordings took about " << mendingMs << " ms\n";
            ASSERT_TRUE(test::WaitUntil([&] { return recording.Position() >= 3.0; }, 20000));
            test::RunFor(500);
            EXPECT_EQ(AsfFile::Inspect(path), State::Unfinished);
            if (kill) {
                recorded = recording.Position();
                Write(killedCopy, Contents(path));
            }
        }
        const QString saved = path.left(path.size() - 4) + QStringLiteral("_1.wmv");
        EXPECT_FALSE(QFile::exists(saved));
        CheckMended(path, 3.0);
        if (kill) {
            // The next start, in a folder of its own.
            const QString next = folders[3] + QStringLiteral("20070305-100000.wmv");
            QFile::rename(killedCopy, next);
            EXPECT_EQ(MendUnfinishedRecordings(RecordingsToMend({folders[3]})), QStringList());
            CheckMended(next, recorded - 1.5);
        }
    }
}

// The recorder's file is locked while it is written: even named to the mending, it is
// left to the writer.
TEST_F(RecordingRecoveryTest, AFileBeingWrittenIsNotMended) {
    const QString path = folder + QStringLiteral("20070305-110000.wma");
    {
        test::LiveRecording recording(path, Streams::Sound);
        ASSERT_TRUE(test::WaitUntil([&] { return recording.Position() >= 2.0; }, 20000));
        ASSERT_EQ(AsfFile::Inspect(path), State::Unfinished);
        const QByteArray before = Contents(path);
        EXPECT_EQ(MendUnfinishedRecordings(RecordingsToMend({folder})), QStringList());
        EXPECT_EQ(AsfFile::Inspect(path), State::Unfinished);
        EXPECT_TRUE(Contents(path).startsWith(before.left(PacketAt(before, 0))));
        test::RunFor(1000);
    }
    CheckMended(path, 2.5);
}

}  // namespace
}  // namespace kiroda
