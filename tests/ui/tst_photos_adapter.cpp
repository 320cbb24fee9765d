// The window over the program's real photo list: photos loaded from JPEG files
// in a temporary folder, thumbnails generated for files without one and
// written back only when the settings ask for it, unreadable files reported.
#include <QtTest>

#include <filesystem>
#include <memory>

#include "base/kovra_file.h"
#include "metadata/kovra_image.h"
#include "ui/kovra_toolkit.h"
#include "ui/main.h"
#include "ui/photos_list_adapter.h"

using kovra::ui::TDialogButton;
using kovra::ui::TfrmMain;

namespace {

// A plain baseline JPEG without any metadata segment.
void WriteJpeg(const QString& path, int width, int height) {
  kovra::TPicture picture;
  picture.width = picture.source_width = width;
  picture.height = picture.source_height = height;
  picture.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0; i < picture.rgb.size(); ++i)
    picture.rgb[i] = static_cast<std::uint8_t>(i * 7 % 251);
  kovra::ReplaceFileContents(path.toStdString(), kovra::EncodeJpeg(picture, 85));
}

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TestPhotosAdapter : public QObject {
  Q_OBJECT

 private slots:
  void addFolderGeneratesThumbnails_data() {
    QTest::addColumn<bool>("save_thumb");
    QTest::newRow("generated thumbnails kept in memory") << false;
    QTest::newRow("generated thumbnails written at the end") << true;
  }

  void addFolderGeneratesThumbnails() {
    QFETCH(bool, save_thumb);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    WriteJpeg(dir.filePath("b.jpg"), 640, 480);
    WriteJpeg(dir.filePath("A.JPG"), 300, 400);
    const QByteArray before = FileBytes(dir.filePath("b.jpg"));
    {
      kovra::TKovraSettings settings;
      settings.LoadEmptyItemsFromDefaults();
      settings.SetSaveThumb(save_thumb);
      auto list = std::make_unique<kovra::ui::TPhotosListAdapter>(settings);
      kovra::ui::TPhotosListAdapter* photos = list.get();
      TfrmMain window(settings, std::move(list));
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window));
      window.AddFolder(dir.path());
      QCOMPARE(photos->Count(), 2);
      QCOMPARE(QString::fromStdString(photos->Facts(0).FileName), dir.filePath("A.JPG"));
      QCOMPARE(photos->Facts(1).Width, 640);
      QCOMPARE(photos->Facts(1).Height, 480);
      // Made by the workers after the add.
      QTRY_VERIFY(!photos->Thumbnail(0).empty() && !photos->Thumbnail(1).empty());
      for (int index = 0; index < 2; ++index)
        QVERIFY(!photos->Facts(index).IsModified);
      QImage thumbnail;
      const auto bytes = photos->Thumbnail(1);
      QVERIFY(thumbnail.loadFromData(bytes.data(), static_cast<int>(bytes.size())));
      QCOMPARE(thumbnail.size(), QSize(160, 120));
      // Stored while the window idles when the settings ask for it; never
      // otherwise.
      if (save_thumb)
        QTRY_VERIFY(FileBytes(dir.filePath("b.jpg")) != before);
      window.close();
    }
    QCOMPARE(FileBytes(dir.filePath("b.jpg")) == before, !save_thumb);
  }

  // A file that is no JPEG is left out, the others are added, and the
  // message names it with the reader's reason.
  void unreadablePhotoIsLeftOut() {
    QTemporaryDir dir;
    WriteJpeg(dir.filePath("1.jpg"), 64, 48);
    QFile broken(dir.filePath("2.jpg"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a JPEG at all");
    broken.close();
    WriteJpeg(dir.filePath("3.jpg"), 64, 48);

    kovra::TKovraSettings settings;
    settings.LoadEmptyItemsFromDefaults();
    settings.SetSaveThumb(false);
    auto list = std::make_unique<kovra::ui::TPhotosListAdapter>(settings);
    kovra::ui::TPhotosListAdapter* photos = list.get();
    TfrmMain window(settings, std::move(list));
    QStringList errors;
    const auto previous =
        kovra::ui::SetQuestionHandler([&](QWidget*, const kovra::ui::TQuestion& question) {
          errors << question.text;
          return TDialogButton::Ok;
        });
    window.AddFolder(dir.path());
    kovra::ui::SetQuestionHandler(previous);
    QCOMPARE(photos->Count(), 2);
    QCOMPARE(photos->Facts(1).FileName, dir.filePath("3.jpg").toStdString());
    QCOMPARE(errors, QStringList{"These files could not be added:\n" + dir.filePath("2.jpg") +
                                 ": JPEG header is not valid"});
    QVERIFY(!window.IsBusy());
  }
};

QTEST_MAIN(TestPhotosAdapter)
#include "tst_photos_adapter.moc"
