// Adding photos that have no thumbnail through the real window: the grid is
// whole at once and works while workers make the thumbnails; closing stores
// those left, and a file another program changed meanwhile is left as that
// program wrote it.
#include <QtTest>

#include <filesystem>
#include <string>

#include "metadata/kovra_exif.h"
#include "tests/metadata/jpeg_test_util.h"
#include "tests/support/kovra_test_peers.h"
#include "tests/ui/real_window_rig.h"
#include "ui/kovra_toolkit.h"

using kovra::test::TRig;

namespace {

// How long a test waits for the worker pool (an upper bound, not a goal).
constexpr int kWorkersTimeoutMs = 60000;

// Answers every question (the save question when closing) with answer.
struct TAnswer {
  kovra::ui::TQuestionHandler previous;
  explicit TAnswer(kovra::ui::TDialogButton answer) {
    previous = kovra::ui::SetQuestionHandler(
        [answer](QWidget*, const kovra::ui::TQuestion&) { return answer; });
  }
  ~TAnswer() { kovra::ui::SetQuestionHandler(previous); }
};

// The files of the folder whose Exif block holds a thumbnail, as exiftool
// reads them.
int FilesWithThumbnail(const std::filesystem::path& folder) {
  const kovra::test::TToolResult result =
      kovra::test::RunTool("exiftool -q -q -if '$ThumbnailImage' -p '$FileName' " +
                           kovra::test::ShellQuote(folder.string()));
  int count = 0;
  for (const QString& line : QString::fromStdString(result.output).split('\n'))
    count += line.endsWith(".jpg") ? 1 : 0;
  return count;
}

}  // namespace

class TestInstantGrid : public QObject {
  Q_OBJECT

 private slots:
  // 300 photos without a thumbnail: every cell is there when the add
  // returns; ticks and typing reach the photos while the workers fill the
  // grid; closing right after makes and stores what is left.
  void wholeGridAtOnceAndEveryThumbnailStored() {
    KOVRA_QT_NEED_PEER("exiftool");
    constexpr int kPhotos = 300;
    TRig rig(0);
    rig.settings.SetSaveThumb(true);
    for (int i = 1; i <= kPhotos; ++i)
      kovra::test::WriteFile(rig.dir / QString::asprintf("%03d.jpg", i).toStdString(),
                             kovra::test::MakeTestJpeg(320, 240));
    rig.window->AddFolder(QString::fromStdString(rig.dir.Path().string()));
    QCOMPARE(rig.photos->Count(), kPhotos);
    QCOMPARE(rig.window->Grid().RowCount(), kPhotos / 3);

    rig.Click(4);
    rig.Type("memHeadLineEng", "Ice drift");
    rig.Click(250);
    QCOMPARE(rig.photo(4).HeadlineEng(), std::string("Ice drift"));
    QVERIFY(rig.photo(250).IsChecked());
    QVERIFY(!rig.photo(4).IsChecked());

    const TAnswer save(kovra::ui::TDialogButton::Yes);
    QVERIFY(rig.window->close());
    QVERIFY(!rig.window->IsBusy());
    for (int i = 0; i < kPhotos; ++i)
      QVERIFY2(!rig.photo(i).ThumbnailCreated(), rig.photo(i).FileName().c_str());
    QCOMPARE(FilesWithThumbnail(rig.dir.Path()), kPhotos);
    QCOMPARE(kovra::TPhoto(rig.photo(4).FileName(), rig.settings).HeadlineEng(),
             std::string("Ice drift"));
  }

  // Another program rewrites a photo's file after the photo was added and
  // before its generated thumbnail is stored: however the photo then goes,
  // the file stays as the other program wrote it, and the others get theirs.
  void aFileChangedMeanwhileIsLeftAsTheOtherProgramWroteIt_data() {
    QTest::addColumn<QString>("then");
    QTest::newRow("stored while idle, then closed") << "idle";
    QTest::newRow("closed at once") << "close";
    QTest::newRow("removed") << "remove";
    QTest::newRow("window destroyed") << "destroy";
  }
  void aFileChangedMeanwhileIsLeftAsTheOtherProgramWroteIt() {
    QFETCH(QString, then);
    TRig rig(3);
    rig.settings.SetSaveThumb(true);
    // No event has run since the add: nothing can have been stored yet.
    const std::filesystem::path changed = rig.dir / "02.jpg";
    const kovra::test::TBytes theirs = kovra::test::MakeTestJpeg(90, 70);
    kovra::test::WriteFile(changed, theirs);
    // The workers run at a lowered priority: on a machine busy with other
    // work they may take far longer than the default five seconds.
    QTRY_VERIFY_WITH_TIMEOUT(rig.ThumbnailsMade(), kWorkersTimeoutMs);
    const std::filesystem::path other = rig.dir / "03.jpg";
    const auto has_thumbnail = [](const std::filesystem::path& file) {
      kovra::TJpegMetadata blocks;
      kovra::test::LoadBlocks(file, blocks);
      return !blocks.Exif.GetThumbnail().Empty();
    };
    if (then == "idle") {
      QTRY_VERIFY_WITH_TIMEOUT(has_thumbnail(other), kWorkersTimeoutMs);
      QTRY_VERIFY_WITH_TIMEOUT(!rig.photo(1).ThumbnailCreated(), kWorkersTimeoutMs);
      QCOMPARE(kovra::test::ReadFile(changed), theirs);
      QVERIFY(rig.window->close());
    } else if (then == "close") {
      QVERIFY(rig.window->close());
    } else if (then == "remove") {
      rig.Click(1);
      rig.action("actRemove")->trigger();
      QCOMPARE(rig.photos->Count(), 2);
      QVERIFY(rig.window->close());
    } else {
      rig.window.reset();
    }
    QCOMPARE(kovra::test::ReadFile(changed), theirs);
    QVERIFY(has_thumbnail(other));
  }
};

QTEST_MAIN(TestInstantGrid)
#include "tst_instant_grid.moc"
