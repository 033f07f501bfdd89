/*
 * Finds or makes thumbnails on background threads. Start turns a request into one job per file and
 * starts threads as needed; each runs Run, which takes a job, works on it without the lock and
 * delivers the image. The mutex guards the queue, the results, the stop flag and the generation
 * number, which tells a current job from one already replaced. Finished images wait until
 * TakeResults empties the list.
 */
#include "library/ThumbnailWorkers.h"

#include "media/VideoFrameGrabber.h"
#include "platform/ConditionWait.h"
#include "platform/NativePath.h"

#include <QFile>
#include <QImageReader>

#include <algorithm>

namespace kiroda {
namespace {

// Enough to keep up with a folder of videos without crowding out the recording graphs.
constexpr unsigned MaxThreads = 4;

QImage ReadPhoto(const QString& path, int wanted) {
    QFile file;
    OpenNative(file, path, QIODevice::ReadOnly);
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    // An unreadable size is invalid, with negative sides, so no scaling is asked for and read()
    // decides. The box is square, so a photo turned by its orientation still fits: 4000x3000
    // wanted at 256 is decoded at 256x192.
    const QSize size = reader.size();
    // JPEG decodes straight to a smaller size, much faster than scaling afterwards.
    if (size.width() > wanted || size.height() > wanted)
        reader.setScaledSize(size.scaled(wanted, wanted, Qt::KeepAspectRatio));
    return reader.read();
}

// The cache's size that serves the list's images at its device pixels.
int WantedSize(const ThumbnailRequest& request) {
    // The longer side in device pixels decides: a fit of 96x96 at ratio 1.5 is 144 pixels, beyond
    // 128, so the large size is used.
    const QSize device = request.fit * request.ratio;
    return std::max(device.width(), device.height()) > ThumbnailCache::NormalSize ? ThumbnailCache::LargeSize
                                                                                  : ThumbnailCache::NormalSize;
}

QImage MakeThumbnail(const ThumbnailRequest& request, const ThumbnailRequest::File& file,
                     std::unique_ptr<VideoFrameGrabber>& grabber) {
    switch (file.kind) {
    case ThumbnailKind::Sound: return request.soundIcon;
    case ThumbnailKind::Photo: return ReadPhoto(file.path, WantedSize(request));
    case ThumbnailKind::Video:
        if (!grabber) grabber = std::make_unique<VideoFrameGrabber>();
        return grabber->Grab(file.path);
    }
    return {};
}

// From the cache when it has a current one; else made and stored for next time.
QImage FindOrMake(const ThumbnailRequest& request, const ThumbnailRequest::File& file,
                  std::unique_ptr<VideoFrameGrabber>& grabber) {
    const int wanted = WantedSize(request);
    ThumbnailCache::Entry entry = request.cache.Lookup(file.path, wanted);
    if (entry.state == ThumbnailCache::State::Failed) return {};
    if (entry.state == ThumbnailCache::State::Missing) {
        entry.image = MakeThumbnail(request, file, grabber);
        if (entry.image.isNull()) {
            // A failed video is recorded only while the grabber is usable, or files would be
            // marked bad for a fault that isn't theirs. MakeThumbnail has made the grabber by
            // then, so it isn't null here.
            if (file.kind != ThumbnailKind::Video || grabber->Usable()) request.cache.StoreFailure(file.path);
            return {};
        }
        request.cache.Store(file.path, entry.image, wanted);
    }
    QImage fitted = entry.image.scaled(request.fit * request.ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    fitted.setDevicePixelRatio(request.ratio);
    return fitted;
}

}  // namespace

ThumbnailWorkers::~ThumbnailWorkers() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
        jobs.clear();
    }
    wake.notify_all();
    // Queued jobs are gone, but a thread in the middle of one finishes it first, so this can wait
    // for a slow file.
    for (std::thread& thread : threads) thread.join();
}

void ThumbnailWorkers::Start(ThumbnailRequest request) {
    auto shared = std::make_shared<const ThumbnailRequest>(std::move(request));
    {
        std::lock_guard lock(mutex);
        ++generation;
        jobs.clear();
        results.clear();
        // The job's plain file pointer points into the shared request, which the job also holds,
        // so it outlives a later Start or Cancel.
        for (const ThumbnailRequest::File& file : shared->files) jobs.push_back({generation, shared, &file});
        // hardware_concurrency may return 0, hence the lower bound. Existing threads count towards
        // the total, so a later, longer list only adds the difference.
        const unsigned wanted = std::clamp(std::thread::hardware_concurrency(), 1u, MaxThreads);
        while (threads.size() < std::min<size_t>(wanted, jobs.size())) threads.emplace_back([this] { Run(); });
    }
    wake.notify_all();
}

void ThumbnailWorkers::Cancel() {
    std::lock_guard lock(mutex);
    ++generation;
    jobs.clear();
    results.clear();
}

std::vector<ThumbnailResult> ThumbnailWorkers::TakeResults() {
    std::lock_guard lock(mutex);
    return std::exchange(results, {});
}

void ThumbnailWorkers::Run() {
    std::unique_ptr<VideoFrameGrabber> grabber;  // made on this thread's first video
    Job job;
    while (NextJob(job)) {
        QImage image = FindOrMake(*job.request, *job.file, grabber);
        Deliver(job.generation, {job.file->index, std::move(image)});
        // Lets go of the request before waiting, or an idle thread would keep its file list and
        // icon alive.
        job = {};
    }
}

bool ThumbnailWorkers::NextJob(Job& job) {
    std::unique_lock lock(mutex);
    WaitOn(wake, lock, [this] { return stopping || !jobs.empty(); });
    if (stopping) return false;
    job = std::move(jobs.front());
    jobs.pop_front();
    return true;
}

void ThumbnailWorkers::Deliver(unsigned jobGeneration, ThumbnailResult result) {
    std::lock_guard lock(mutex);
    if (jobGeneration != generation) return;  // the list has been reloaded since
    results.push_back(std::move(result));
}

}  // namespace kiroda
