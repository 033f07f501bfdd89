#pragma once

#include "library/ThumbnailCache.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kiroda {

enum class ThumbnailKind { Sound, Video, Photo };

// One reload's worth of thumbnails to find or make.
struct ThumbnailRequest {
    struct File {
        int index;
        QString path;
        ThumbnailKind kind;
    };
    ThumbnailCache cache;
    QSize fit;         // the list's image size
    qreal ratio = 1;   // of the list's device pixels to its points: the thumbnails are made at the former
    QImage soundIcon;  // what a sound file's thumbnail shows (icons are drawn on the UI thread)
    std::vector<File> files;
};

// index's thumbnail scaled to fit at the device's pixels, or a null image when none can be made (the list
// keeps the file type's icon then).
struct ThumbnailResult {
    int index;
    QImage image;
};

// A few long-lived threads that read thumbnails from the cache, make the missing ones
// and store them. Each thread keeps its own video grabber. Results wait under the lock
// until the UI thread takes them.
class ThumbnailWorkers {
public:
    ThumbnailWorkers() = default;
    ~ThumbnailWorkers();
    ThumbnailWorkers(const ThumbnailWorkers&) = delete;
    ThumbnailWorkers& operator=(const ThumbnailWorkers&) = delete;

    // Replaces whatever is still to do; results of earlier requests are dropped.
    void Start(ThumbnailRequest request);
    void Cancel();
    std::vector<ThumbnailResult> TakeResults();

private:
    struct Job {
        unsigned generation;
        std::shared_ptr<const ThumbnailRequest> request;
        const ThumbnailRequest::File* file;
    };
    void Run();
    bool NextJob(Job& job);
    void Deliver(unsigned generation, ThumbnailResult result);

    std::mutex mutex;
    std::condition_variable wake;
    unsigned generation = 0;
    bool stopping = false;
    std::deque<Job> jobs;
    std::vector<ThumbnailResult> results;
    std::vector<std::thread> threads;  // started on the first request
};

}  // namespace kiroda
