#pragma once

#include <QStringList>

class QObject;
class QWidget;

namespace kiroda {

// Where the two ends of the hand-off lie.
struct UploadPlaces {
    QString listFile;      // Documents/Kiroda/Kiroda.xml
    QString uploaderPath;  // the program folder's TovexUploader
};

// The "Upload File(s) to Flickr" command on the selected photos' full paths: writes the
// list, then starts the uploader, which reads it. Messages are shown over parent, which
// also keeps the started uploader's end from lingering as a zombie. A photo whose name
// the list cannot hold is left out of it.
void UploadSelectedPhotos(QWidget* parent, const QStringList& paths, const UploadPlaces& places);

// The uploader in the program folder (which ends in '/').
QString GetUploaderPath(const QString& programFolder);

// Starts the uploader without arguments and leaves it alone. On failure the error number
// goes to standard output.
bool StartUploader(const QString& path, QObject* owner);

}  // namespace kiroda
