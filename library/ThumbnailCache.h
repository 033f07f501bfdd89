#pragma once

#include <QImage>
#include <QString>

namespace kiroda {

// The desktop's shared thumbnail cache ($XDG_CACHE_HOME/thumbnails), read and written
// the way the freedesktop Thumbnail Managing Standard says, so the file managers and
// Kiroda make each thumbnail only once between them. Safe to use from any thread.
class ThumbnailCache {
public:
    // The cache of the current user; read once, on the UI thread, since it reads the environment.
    static ThumbnailCache ForCurrentUser();
    explicit ThumbnailCache(QString root) : root(std::move(root)) {}

    enum class State { Missing, Valid, Failed };
    struct Entry {
        State state = State::Missing;
        QImage image;  // set when Valid
    };

    // A thumbnail of path that still describes the file: its URI and modification time
    // match. A recorded failure counts as well. The size that serves one of `wanted`
    // pixels is looked at first (normal, then large; large first beyond the normal size).
    Entry Lookup(const QString& path, int wanted = NormalSize) const;
    // Stores a thumbnail of image for path (never enlarged): normal size, or large for
    // one wanted beyond the normal size.
    bool Store(const QString& path, const QImage& image, int wanted = NormalSize) const;
    // Records that no thumbnail can be made for path, so nobody tries again until it changes.
    bool StoreFailure(const QString& path) const;
    // Drops what any program cached for path, of every size, and its recorded failures:
    // the file has gone.
    void Forget(const QString& path) const;

    // The file's URI as the standard spells it, and the cache file name made from it.
    static QByteArray Uri(const QString& path);
    QString NormalPath(const QString& path) const;

    static constexpr int NormalSize = 128;
    static constexpr int LargeSize = 256;

private:
    bool Write(const QString& folder, const QString& path, const QImage& image) const;

    QString root;
};

}  // namespace kiroda
