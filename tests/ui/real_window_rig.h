// The main window over a real photo list of generated JPEG files in a fresh
// folder, for tests that follow values from the editor into the files.
#pragma once

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/kovra_process.h"
#include "model/kovra_photo.h"
#include "settings/kovra_language.h"
#include "tests/support/kovra_test_jpeg.h"
#include "ui/kovra_draw_grid.h"
#include "ui/kovra_toolkit.h"
#include "ui/kovra_tr.h"
#include "ui/main.h"
#include "ui/photos_list_adapter.h"

namespace kovra::test {

// A window over `count` generated photos 01.jpg.. in a fresh folder, added
// through the window's own Add folder path.
struct TRig {
  kovra::TKovraSettings settings{"en"};
  kovra::test::TTempDir dir;
  kovra::ui::TPhotosListAdapter* photos = nullptr;
  std::unique_ptr<kovra::ui::TfrmMain> window;

  // before_window: runs first, before the defaults fill the settings and
  // the window starts (settings the window reads at its start, files in dir).
  explicit TRig(int count, const std::function<void(TRig&)>& before_window = {}) {
    if (before_window)
      before_window(*this);
    settings.LoadEmptyItemsFromDefaults();
    settings.SetColCount(3);
    for (int i = 1; i <= count; ++i) {
      const std::string name = (i < 10 ? "0" : "") + std::to_string(i) + ".jpg";
      kovra::test::WriteFile(dir / name, kovra::test::MakeTestJpeg(64 + i, 48));
    }
    auto list = std::make_unique<kovra::ui::TPhotosListAdapter>(settings);
    photos = list.get();
    window = std::make_unique<kovra::ui::TfrmMain>(settings, std::move(list));
    window->show();
    QApplication::setActiveWindow(window.get());
    if (!QTest::qWaitForWindowActive(window.get()))
      qFatal("window not active");
    if (count > 0)
      window->AddFolder(QString::fromStdString(dir.Path().string()));
  }

  kovra::TPhoto& photo(int index) { return photos->List().Items(index); }
  // Every photo shows a thumbnail: those the files lack are made by workers
  // after the add, so a test that looks at them waits for this.
  bool ThumbnailsMade() const {
    for (int index = 0; index < photos->Count(); ++index)
      if (photos->Thumbnail(index).empty())
        return false;
    return true;
  }
  // Writes the values set up so far into the files: every photo starts unmodified.
  void SaveAll() { photos->List().SaveModified(); }
  QWidget* field(const char* name) { return window->findChild<QWidget*>(name); }
  QComboBox* combo(const char* name) { return window->findChild<QComboBox*>(name); }
  QLabel* label(const char* name) { return window->findChild<QLabel*>(name); }
  QAction* action(const char* name) { return window->findChild<QAction*>(name); }

  QString text(const char* name) {
    QWidget* control = field(name);
    if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
      return memo->toPlainText();
    return static_cast<QLineEdit*>(control)->text();
  }

  void Click(int index, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    kovra::ui::TDrawGrid& grid = window->Grid();
    const int cols = grid.ColCount();
    grid.verticalScrollBar()->setValue(index / cols * grid.RowHeight());
    const QPoint centre = grid.CellRect(index % cols, index / cols).center();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, modifiers, centre);
    QTRY_VERIFY(!window->findChild<QTimer*>("tmrProcessSelection")->isActive());
  }
  void Tick(std::initializer_list<int> indexes) {
    bool first = true;
    for (int index : indexes) {
      Click(index, first ? Qt::NoModifier : Qt::ControlModifier);
      first = false;
    }
  }
  // Entering and leaving a field the way the keyboard does.
  // A window of an earlier test going away can take the activation with it.
  void Activate() {
    if (!window->isActiveWindow()) {
      QApplication::setActiveWindow(window.get());
      QTRY_VERIFY(window->isActiveWindow());
    }
  }
  void Enter(const char* name) {
    Activate();
    // The editor is enabled 20 ms after the ticks change; a disabled field
    // takes no focus.
    QTRY_VERIFY(field(name)->isEnabled());
    field(name)->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), field(name));
  }
  void Leave() { window->Grid().setFocus(Qt::TabFocusReason); }
  // Types over the field's whole text.
  void Type(const char* name, const QString& text) {
    Enter(name);
    QMetaObject::invokeMethod(field(name), "selectAll");
    for (QChar c : text)
      TypeChar(name, QString(c));
  }
  // A character arriving from the keyboard, whatever the layout.
  void TypeChar(const char* name, const QString& character) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, character);
    QApplication::sendEvent(field(name), &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, character);
    QApplication::sendEvent(field(name), &release);
  }
};

// A JPEG of a scene whose left half is red and right half blue, stored as a
// landscape picture, with an Exif block that holds only the orientation.
inline TBytes HalvesJpeg(int orientation) {
  QImage scene(120, 80, QImage::Format_RGB32);
  scene.fill(Qt::blue);
  for (int y = 0; y < scene.height(); ++y)
    for (int x = 0; x < scene.width() / 2; ++x)
      scene.setPixel(x, y, qRgb(255, 0, 0));
  QByteArray encoded;
  QBuffer buffer(&encoded);
  buffer.open(QIODevice::WriteOnly);
  scene.save(&buffer, "JPEG", 95);
  const auto value = static_cast<std::uint8_t>(orientation);
  const TBytes exif = Concat({
      TBytes{'E', 'x', 'i', 'f', 0, 0},
      TBytes{'I', 'I', 42, 0, 8, 0, 0, 0},   // little-endian, IFD0 at 8
      TBytes{1, 0},                          // one entry:
      TBytes{0x12, 0x01, 3, 0, 1, 0, 0, 0},  // 0x0112, one SHORT
      TBytes{value, 0, 0, 0},                // the orientation
      TBytes{0, 0, 0, 0},                    // no next IFD
  });
  const TBytes jpeg(encoded.begin(), encoded.end());
  return InsertAfterSoi(jpeg, {JpegSegment(0xE1, exif)});
}

// The interface in a language for the life of the object, the toolkit's
// own texts included; English again after.
struct TLanguage {
  kovra::TCatalogueSearch search{KOVRA_SOURCE_DIR, "kovra", "/nonexistent"};
  explicit TLanguage(const std::string& code) {
    const kovra::TLanguageOutcome outcome = kovra::ApplyInterfaceLanguage(code, search);
    if (code != "en" && outcome.code != code)
      qFatal("no catalogue for %s", code.c_str());
    kovra::ui::InstallToolkitTranslation(outcome);
  }
  ~TLanguage() {
    kovra::ui::InstallToolkitTranslation(kovra::ApplyInterfaceLanguage("en", search));
  }
  TLanguage(const TLanguage&) = delete;
  TLanguage& operator=(const TLanguage&) = delete;
};

// Acts once on the first modal window of type W that shows up while a
// command runs its own loop (a dialog's exec).
template <typename W>
class TOnModal {
 public:
  explicit TOnModal(std::function<void(W&)> act) : act_(std::move(act)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* window = qobject_cast<W*>(QApplication::activeModalWidget());
      if (window == nullptr || seen_)
        return;
      seen_ = true;
      timer_.stop();
      act_(*window);
    });
    timer_.start(10);
  }
  bool Seen() const { return seen_; }

 private:
  std::function<void(W&)> act_;
  QTimer timer_;
  bool seen_ = false;
};

// Runs the program with or without its administrator switch.
struct TAdminMode {
  explicit TAdminMode(bool on) {
    kovra::process::SetArguments(on ? std::vector<std::string>{"kovra", "-FieldTechView"}
                                    : std::vector<std::string>{"kovra"});
  }
  ~TAdminMode() { kovra::process::SetArguments({"kovra"}); }
};

// Answers the window's questions in turn (then OK) and keeps them.
struct TAnswers {
  std::vector<ui::TDialogButton> replies;
  std::vector<ui::TQuestion> asked;
  ui::TQuestionHandler previous;
  explicit TAnswers(std::vector<ui::TDialogButton> answers = {}) : replies(std::move(answers)) {
    previous = ui::SetQuestionHandler([this](QWidget*, const ui::TQuestion& question) {
      asked.push_back(question);
      return asked.size() <= replies.size() ? replies[asked.size() - 1] : ui::TDialogButton::Ok;
    });
  }
  ~TAnswers() { ui::SetQuestionHandler(previous); }
};

}  // namespace kovra::test
