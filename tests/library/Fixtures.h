#pragma once

#include "library/RecordingList.h"
#include "platform/MessageBox.h"
#include "tests/support/TestHome.h"

#include <QListView>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace kiroda::test {

// Sample recordings, kept tiny.
void MakeFile(const QString& path, const QByteArray& content = {});
// Two seconds of video (black for the first 0.9 s, then white) with sound.
void MakeVideo(const QString& path);
void MakePhoto(const QString& path, QSize size = QSize(640, 480));

// A RecordingList on a list control laid out as the dialog has it, in a home of its own
// (at the path GLib keeps, so the trash is the home's), with the messages it shows recorded.
class ListTest : public ::testing::Test {
protected:
    ListTest();
    ~ListTest() override;

    QString Folder(RecordingMode mode) const { return folders[size_t(mode)]; }
    void UseVideoLayout() { list->SetThumbnailLayout(QSize(87, 65), 90); }
    // Reloads and waits until every thumbnail is in.
    void ReloadAndWait(RecordingMode mode);
    void WaitForThumbnails();
    QStringList ItemTexts() const;
    std::vector<int> SelectedRows() const;
    QImage ItemImage(int row) const;
    int ScrollValue() const;

    TestHome home{TestHome::Folder::SameInEveryTest};
    std::array<QString, RecordingModeCount> folders;
    std::unique_ptr<QListView> view;
    std::unique_ptr<RecordingList> list;
    std::vector<Message> messages;
};

}  // namespace kiroda::test
