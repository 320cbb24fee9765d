// The background thumbnails over a list in memory: the order the workers
// take the photos in, photos removed while theirs is made, and the stores
// while the window idles, which keep away from busy windows, ticked photos
// and saves.
#include <QtTest>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/ui/fake_photo_list.h"
#include "ui/main_thumbnail_job.h"

using kovra::test::TFakePhotoList;
using kovra::ui::TThumbnailJob;

namespace {

// A list of count photos without thumbnails, added to the job one by one as
// the window adds them.
struct TJobRig {
  TFakePhotoList photos;
  kovra::TKovraSettings settings{"en"};
  std::unique_ptr<TThumbnailJob> job;

  TJobRig(int count, bool save_thumb, unsigned workers = 2) {
    settings.LoadEmptyItemsFromDefaults();
    settings.SetSaveThumb(save_thumb);
    job = std::make_unique<TThumbnailJob>(photos, settings, workers);
    photos.add_without_thumbnails = true;
    for (int i = 0; i < count; ++i)
      job->PhotoAdded(photos.AddFile("/photos/" + std::to_string(i + 1) + ".jpg"));
  }
  bool AllMade() const {
    for (const auto& photo : photos.photos)
      if (photo.thumbnail.empty())
        return false;
    return true;
  }
  // Each photo shows the thumbnail made from its own file.
  bool ThumbnailsMatch() const {
    for (const auto& photo : photos.photos) {
      QImage image;
      if (!image.loadFromData(photo.thumbnail.data(), static_cast<int>(photo.thumbnail.size())) ||
          image.width() != kovra::test::MadeThumbnailWidth(photo.path))
        return false;
    }
    return true;
  }
};

}  // namespace

class TestThumbnailJob : public QObject {
  Q_OBJECT

 private slots:
  // The photos in view go first, then the others in grid order; a scroll
  // before they are made moves other photos first.
  void photosInViewFirst() {
    TJobRig rig(0, false, 1);
    std::vector<int> shown;
    connect(rig.job.get(), &TThumbnailJob::ThumbnailMade,
            [&](int index) { shown.push_back(index); });
    // The only worker is held by the first photo until all are queued.
    rig.photos.HoldMakers(true);
    rig.photos.add_without_thumbnails = true;
    for (int i = 0; i < 30; ++i)
      rig.job->PhotoAdded(rig.photos.AddFile("/photos/" + std::to_string(i + 1) + ".jpg"));
    QTRY_COMPARE(rig.photos.InMaker(), 1);
    rig.job->SetInView(20, 23);
    rig.job->SetInView(12, 14);  // scrolled up
    rig.photos.HoldMakers(false);
    QTRY_VERIFY(rig.AllMade());
    std::vector<int> expected{0, 12, 13, 14};
    for (int i = 1; i < 30; ++i)
      if (i < 12 || i > 14)
        expected.push_back(i);
    QCOMPARE(shown, expected);
    QVERIFY(rig.ThumbnailsMatch());
  }

  // Photos removed while theirs are waiting or being made: nothing lands on
  // the wrong photo, nothing on a removed one, nothing crashes.
  void photosRemovedMeanwhile() {
    TJobRig rig(0, false, 2);
    // Two photos are in the making (0 and 1) and the others wait.
    rig.photos.HoldMakers(true);
    rig.photos.add_without_thumbnails = true;
    for (int i = 0; i < 40; ++i)
      rig.job->PhotoAdded(rig.photos.AddFile("/photos/" + std::to_string(i + 1) + ".jpg"));
    QTRY_COMPARE(rig.photos.InMaker(), 2);
    for (int index : {35, 20, 7, 6, 0}) {
      rig.job->PhotoRemoving(index);
      rig.photos.Remove(index);
    }
    rig.photos.HoldMakers(false);
    QTRY_VERIFY(rig.AllMade());
    QCOMPARE(rig.photos.Count(), 35);
    QVERIFY(rig.ThumbnailsMatch());
    // Photos added after removals are placed and matched as well.
    for (int i = 0; i < 5; ++i)
      rig.job->PhotoAdded(rig.photos.AddFile("/more/" + std::to_string(i) + ".jpg"));
    QTRY_VERIFY(rig.AllMade());
    QVERIFY(rig.ThumbnailsMatch());
    // The removed photos that still waited were never made.
    const std::vector<std::string> made = rig.photos.ThumbnailsMade();
    for (const char* removed : {"/photos/36.jpg", "/photos/21.jpg", "/photos/8.jpg"})
      QVERIFY(std::find(made.begin(), made.end(), removed) == made.end());
  }

  // With SaveThumb on, made thumbnails are stored once the window idles,
  // never those of ticked or modified photos, and not while the window is
  // busy; Finish stores the rest.
  void storedWhileIdle() {
    TJobRig rig(6, true, 2);
    rig.photos.photos[1].checked = true;
    rig.photos.photos[2].modified = true;
    rig.job->SetWindowBusy(true);
    QTRY_VERIFY(rig.AllMade());
    // The idle delay passes while busy: nothing is stored.
    auto* idle = rig.job->findChild<QTimer*>("tmrIdleStore");
    QVERIFY(idle);
    QTRY_VERIFY(!idle->isActive());
    QVERIFY(rig.photos.ThumbnailsStored().empty());
    rig.job->SetWindowBusy(false);
    QTRY_COMPARE(rig.photos.ThumbnailsStored(),
                 (std::vector<std::string>{"/photos/1.jpg", "/photos/4.jpg", "/photos/5.jpg",
                                           "/photos/6.jpg"}));
    // The last store's report may still be on its way.
    QTRY_COMPARE(rig.job->Remaining(), 2);
    QVERIFY(rig.photos.photos[1].unsaved_thumbnail);
    QVERIFY(!rig.photos.photos[0].unsaved_thumbnail);
    rig.job->Finish();
    QCOMPARE(rig.job->Remaining(), 0);
    QCOMPARE(rig.photos.ThumbnailsStored().size(), std::size_t{6});
    QVERIFY(rig.job->Failures().isEmpty());
  }

  // A save pauses the stores: while it lives none starts.
  void pausedWhileSaving() {
    TJobRig rig(3, true, 2);
    {
      const TThumbnailJob::TPause pause(*rig.job);
      QTRY_VERIFY(rig.AllMade());
      auto* idle = rig.job->findChild<QTimer*>("tmrIdleStore");
      QTRY_VERIFY(!idle->isActive());
      QVERIFY(rig.photos.ThumbnailsStored().empty());
    }
    QTRY_COMPARE(rig.photos.ThumbnailsStored().size(), std::size_t{3});
  }
};

QTEST_MAIN(TestThumbnailJob)
#include "tst_thumbnail_job.moc"
