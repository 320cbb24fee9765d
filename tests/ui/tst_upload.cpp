// The Upload command through the real window: the check dialogs, the target
// dialog, the outbox that queues and sends on its own threads while the
// window stays fully usable (the outbox's state in the status bar, the
// outbox window with its Cancel), the marks and the report that appears
// beside the window once an Upload's items have ended.
// The peers are real and on 127.0.0.1: two pyftpdlib targets (the agency's,
// source "hlv", and a stock agency) and the stand-in of the service.
#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "base/kovra_process.h"
#include "settings/kovra_settings.h"
#include "tests/support/kovra_test_peers.h"
#include "tests/ui/real_window_rig.h"
#include "tests/upload/fake_service.h"
#include "tests/upload/ftp_server.h"
#include "tests/upload/secure_servers.h"
#include "ui/kovra_toolkit.h"
#include "ui/outbox.h"
#include "ui/report.h"
#include "ui/targets.h"
#include "upload/kovra_outbox_journal.h"

using kovra::test::TFakeService;
using kovra::test::TFtpServer;
using kovra::test::TOnModal;
using kovra::test::TRig;
using kovra::ui::TDialogButton;
using kovra::ui::TQuestion;

namespace {

namespace fs = std::filesystem;

// Answers the check dialogs in turn and keeps what they said.
struct TQuestions {
  std::vector<TDialogButton> answers;
  std::vector<TQuestion> asked;
  kovra::ui::TQuestionHandler previous;
  explicit TQuestions(std::vector<TDialogButton> replies = {}) : answers(std::move(replies)) {
    previous = kovra::ui::SetQuestionHandler([this](QWidget*, const TQuestion& question) {
      asked.push_back(question);
      const std::size_t turn = asked.size() - 1;
      return turn < answers.size() ? answers[turn] : TDialogButton::Ok;
    });
  }
  ~TQuestions() { kovra::ui::SetQuestionHandler(previous); }
};

// Watches the window while the outbox sends: the samples are taken by a
// timer of the interface thread, so they exist only if the window kept
// working.
struct TWatch {
  QTimer timer;
  int samples = 0;
  bool any_action_enabled = false;
  QStringList status_texts;
  explicit TWatch(kovra::ui::TfrmMain& window) {
    QObject::connect(&timer, &QTimer::timeout, [this, &window] {
      if (!window.StatusText(2).startsWith("Sending"))
        return;
      ++samples;
      for (QAction* action : window.findChildren<QAction*>())
        if (action->objectName().startsWith("act") && action->isEnabled())
          any_action_enabled = true;
      const QString text = window.StatusText(1);
      if (status_texts.isEmpty() || status_texts.back() != text)
        status_texts << text;
    });
    timer.start(5);
  }
};

// The text of the next report that appears beside the window, which is then
// closed; nothing when none came within the time.
std::optional<QString> NextReport(kovra::ui::TfrmMain& window,
                                  std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    for (auto* report : window.findChildren<kovra::ui::TfrmReport*>()) {
      if (!report->isVisible())
        continue;
      const QString text = report->findChild<QPlainTextEdit*>("memReport")->toPlainText();
      report->findChild<QPushButton*>("btnClose")->click();
      QTest::qWait(0);  // the closed report goes away
      return text;
    }
    QTest::qWait(10);
  }
  return std::nullopt;
}

// A status text of a transfer to the agency target of the file name.
bool IsAgencyStage(const QString& text, const QString& file) {
  static const QRegularExpression sending("^Sending (.+) to Agency: \\d{1,3}%$");
  const QRegularExpressionMatch match = sending.match(text);
  return text == "Connecting to Agency..." || text == "Waiting for Agency to confirm..." ||
         (match.hasMatch() && match.captured(1) == file);
}

// The window over three photos with every required field, saved; the
// settings point at the peers and at a configuration file of the test's own.
struct TUploadRig {
  // An outbox of the rig's own, set before the window starts: nothing an
  // earlier case left is sent again.
  TRig rig{3, [](TRig& r) {
             qputenv("XDG_STATE_HOME", QByteArray::fromStdString((r.dir / "state").string()));
           }};
  TFtpServer agency;
  TFtpServer stock{"stock", "stock-pass"};
  TFakeService service;
  std::vector<kovra::test::TBytes> saved;  // the files as the save left them

  explicit TUploadRig(const kovra::test::TFtpBehaviour& agency_behaviour = {})
      : agency("agency", "agency-pass", agency_behaviour) {
    if (!agency.Running() || !stock.Running() || !service.Running())
      qFatal("a peer did not start");
    kovra::process::OverrideClock([] { return kovra::EncodeDate(2026, 12, 14) + 0.5; });
    kovra::process::OverrideShortDateFormat(kovra::process::TShortDateFormat{'.', "dmy"});
    kovra::SetKovraConfigFileFullName(rig.dir / "kovra.cfg");

    kovra::TKovraAuthorSettings& author = Author();
    author.AuthorNameEng = "Ivan";
    author.AuthorFamilyEng = "Petrov";
    author.Photocode = "ABC";
    author.CounterDate = kovra::EncodeDate(2026, 12, 14);
    author.DailyCounter = 7;
    author.ZentaroInUse = true;
    author.ZentaroAddress = service.Address();
    author.ZentaroLogin = "reporter";
    author.ZentaroPassword = "service-pass";
    kovra::TKovraSiteSettingsList& targets = rig.settings.UploadSettingsList();
    targets.Items(0) = kovra::test::LoopbackTarget("Agency", "hlv", agency);
    targets.Add(std::make_unique<kovra::TKovraSiteSettings>(
        kovra::test::LoopbackTarget("Stock", "shutter", stock)));
    rig.settings.SetFolderToSaveUploadedFile("sent");
    kovra::SaveSettings(rig.settings);

    service.Answer("/api-token-auth/", {200, R"({"token": "tok-1"})"});
    service.Answer("/api/v1/content_import/assets/create", {200, R"({"pk": 5})"});
    service.Answer("/api/v1/content_import/assets/upload/5", {200, R"({"pk": 6})"});

    for (int i = 0; i < 3; ++i) {
      kovra::TPhoto& photo = rig.photo(i);
      photo.SetHeadlineEng("Fire " + std::to_string(i));
      photo.SetKeywordsEng("fire");
      photo.SetDateCreated(kovra::EncodeDate(2026, 12, 14));
    }
    rig.photos->List().SetZAdvisory(rig.photo(0));
    rig.SaveAll();
    for (int i = 0; i < 3; ++i)
      saved.push_back(kovra::test::ReadFile(rig.photo(i).FileName()));
  }
  ~TUploadRig() {
    kovra::process::OverrideClock({});
    kovra::process::OverrideShortDateFormat(std::nullopt);
    kovra::SetKovraConfigFileFullName(kovra::ConfigFileFullNameFor("kovra"));
  }

  kovra::TKovraAuthorSettings& Author() { return rig.settings.AuthorSettingsList().Items(0); }

  // Presses Upload; when the command queued the photos, waits for the
  // report of this Upload and returns its text; nothing when the command
  // stopped before it queued anything.
  std::optional<QString> Upload() {
    rig.action("actUpload")->trigger();
    if (!rig.window->StatusText(1).startsWith("Queuing photos"))
      return std::nullopt;
    return NextReport(*rig.window);
  }
  std::vector<bool> Marks() {
    std::vector<bool> marks;
    for (int i = 0; i < 3; ++i)
      marks.push_back(rig.photo(i).IsUploaded());
    return marks;
  }
  bool FilesUnchangedSinceTheSave() {
    for (int i = 0; i < 3; ++i)
      if (kovra::test::ReadFile(rig.photo(i).FileName()) != saved[i])
        return false;
    return true;
  }
};

// Closes the window once the agency has taken the STOR of the first photo,
// running before_close first (an edit made while the photo is under way).
struct TCloseWhileSending {
  QTimer timer;
  bool closed = false;
  explicit TCloseWhileSending(TUploadRig& up, std::function<void()> before_close = {}) {
    QObject::connect(&timer, &QTimer::timeout, [this, &up, before_close] {
      if (closed || !up.agency.Received("STOR 20261214_hlv_ABC_007.jpg.part"))
        return;
      closed = true;
      if (before_close)
        before_close();
      up.rig.window->close();
    });
    timer.start(10);
  }
};

}  // namespace

class TestUpload : public QObject {
  Q_OBJECT

 private slots:
  // The FTP targets are pyftpdlib servers.
  void init() { KOVRA_QT_NEED_PEER("pyftpdlib"); }

  void uploadsToEveryChosenTargetAndReports() {
    TUploadRig up;
    up.rig.Tick({0, 1, 2});
    TQuestions questions;
    QStringList lines;
    bool service_box = false;
    TOnModal<kovra::ui::TfrmTargets> targets([&](kovra::ui::TfrmTargets& dialog) {
      auto* list = dialog.findChild<QListWidget*>("clbTargets");
      for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text() + (list->item(i)->checkState() == Qt::Checked ? "+" : "-");
      service_box = dialog.findChild<QCheckBox*>("chkZentaroInUse")->isChecked();
      dialog.findChild<QPushButton*>("btnOK")->click();
    });
    TWatch watch(*up.rig.window);

    const std::optional<QString> report = up.Upload();

    QVERIFY(targets.Seen());
    QCOMPARE(lines, QStringList({"Agency+", "Stock+"}));
    QVERIFY(service_box);  // the author's ZentaroInUse
    QVERIFY(questions.asked.empty());
    QVERIFY(report.has_value());
    QCOMPARE(*report, QString("3 image(s) of 3 uploaded successfully.\n\n"
                              "Access to Zentaro service granted\n"
                              "File 01.jpg uploaded\nFile 02.jpg uploaded\nFile 03.jpg uploaded"));
    QCOMPARE(up.agency.Files(),
             (std::vector<std::string>{"20261214_hlv_ABC_007.jpg", "20261214_hlv_ABC_008.jpg",
                                       "20261214_hlv_ABC_009.jpg"}));
    QCOMPARE(up.stock.Files(), (std::vector<std::string>{"01.jpg", "02.jpg", "03.jpg"}));
    QCOMPARE(kovra::test::ReadFile(up.rig.dir / "sent" / "20261214_hlv_ABC_008.jpg"),
             kovra::test::ReadFile(up.agency.Home() / "20261214_hlv_ABC_008.jpg"));
    QCOMPARE(up.Marks(), (std::vector<bool>{true, true, true}));
    // The upload's marks stay in memory; the files are as the save left them.
    QCOMPARE(up.rig.photo(1).IPTCData().GetApplicationString(65), std::string("Kovra"));
    QVERIFY(up.FilesUnchangedSinceTheSave());

    // The counter was stored with the items, before anything was sent.
    kovra::TKovraSettings stored("en");
    kovra::LoadSettings(stored, up.rig.dir / "kovra.cfg", {});
    QCOMPARE(stored.AuthorSettingsList().Items(0).DailyCounter, 10);

    // While the outbox sent, the window kept working with its actions on,
    // and the status bar told the stage of each transfer.
    QVERIFY(watch.samples > 0);
    QVERIFY(watch.any_action_enabled);
    QVERIFY2(std::any_of(watch.status_texts.begin(), watch.status_texts.end(),
                         [](const QString& text) {
                           return text.startsWith("Connecting to ") ||
                                  text.startsWith("Sending ") || text.startsWith("Waiting for ");
                         }),
             qPrintable(watch.status_texts.join(" | ")));
    QCOMPARE(up.rig.window->StatusText(1), QString("Files uploaded: 3"));
    QCOMPARE(up.rig.window->StatusText(2), QString("Sent 9 of 9"));
    QVERIFY(up.rig.action("actUpload")->isEnabled());
    QVERIFY(!up.rig.window->IsBusy());
  }

  // While an Upload is being sent to a slow agency the window takes
  // everything: ticking, typing into the editor, Save, and a second Upload,
  // which queues behind the first; each Upload gets its report, and what was
  // typed meanwhile reaches the photo's file and the second Upload's copy,
  // never the first's.
  void windowWorksWhileTheOutboxSends() {
    TUploadRig up(kovra::test::TFtpBehaviour{{}, 64 * 1024, 2048, 0.3});
    up.rig.settings.SetConfirmUploading(false);
    up.rig.settings.UploadSettingsList().Items(1).UploadActive = false;
    up.Author().ZentaroInUse = false;
    up.rig.Tick({0, 1});
    // The second Upload holds no main photo: "No" sends it all the same.
    TQuestions questions({TDialogButton::No});
    up.rig.action("actUpload")->trigger();
    QVERIFY(up.rig.window->StatusText(1).startsWith("Queuing photos"));
    QTRY_VERIFY_WITH_TIMEOUT(up.agency.Received("STOR 20261214_hlv_ABC_007.jpg.part"), 20000);
    QVERIFY(up.rig.window->StatusText(2).startsWith("Sending"));

    up.rig.Tick({2});
    up.rig.Type("edCityEng", "Kazan");
    up.rig.Leave();
    QVERIFY(up.rig.action("actSave")->isEnabled());
    up.rig.action("actSave")->trigger();
    QVERIFY(!up.rig.photo(2).IsModified());
    QCOMPARE(up.rig.photo(2).CityEng(), std::string("Kazan"));
    QVERIFY(up.rig.action("actUpload")->isEnabled());
    up.rig.action("actUpload")->trigger();
    QVERIFY2(up.rig.window->StatusText(1).startsWith("Queuing photos"),
             qPrintable(up.rig.window->StatusText(1)));

    const std::optional<QString> first = NextReport(*up.rig.window);
    QVERIFY(first.has_value());
    QVERIFY2(first->startsWith("2 image(s) of 2 uploaded successfully."), qPrintable(*first));
    const std::optional<QString> second = NextReport(*up.rig.window);
    QVERIFY(second.has_value());
    QVERIFY2(second->startsWith("1 image(s) of 1 uploaded successfully."), qPrintable(*second));
    QCOMPARE(questions.asked.size(), std::size_t{1});
    QCOMPARE(questions.asked[0].title, QString("No Main photo selected"));
    QCOMPARE(up.agency.Files(),
             (std::vector<std::string>{"20261214_hlv_ABC_007.jpg", "20261214_hlv_ABC_008.jpg",
                                       "20261214_hlv_ABC_009.jpg"}));
    const std::string third = kovra::test::ReadText(up.agency.Home() / "20261214_hlv_ABC_009.jpg");
    QVERIFY(third.find("Kazan") != std::string::npos);
    QVERIFY(kovra::test::ReadText(up.agency.Home() / "20261214_hlv_ABC_007.jpg").find("Kazan") ==
            std::string::npos);
    QCOMPARE(up.Marks(), (std::vector<bool>{true, true, true}));
  }

  // Each check stops with its own dialog before anything is sent; only "No"
  // to the main-photo question lets the upload go on.
  void checkDialogs() {
    struct Case {
      const char* what;
      std::function<void(TUploadRig&)> setup;
      std::vector<TDialogButton> answers;
      QString title;
      QString text;
      bool sent;
    };
    const std::vector<Case> cases = {
        {"headline missing",
         [](TUploadRig& up) {
           up.rig.photo(1).SetHeadlineEng("  ");
           up.Author().Photocode.clear();
         },
         {TDialogButton::Ok},
         "Some required data empty",
         "You must fill all required fields:\nPhotocode is empty.\nHeadline is empty.",
         false},
        {"no main photo, Yes",
         [](TUploadRig& up) { up.rig.photos->SetZAdvisory(0, false); },
         {TDialogButton::Yes},
         "No Main photo selected",
         "Do you want to cancel uploading and select Main photo?",
         false},
        {"no main photo, dialog closed",
         [](TUploadRig& up) { up.rig.photos->SetZAdvisory(0, false); },
         {TDialogButton::None},
         "No Main photo selected",
         "Do you want to cancel uploading and select Main photo?",
         false},
        {"no main photo, No",
         [](TUploadRig& up) { up.rig.photos->SetZAdvisory(0, false); },
         {TDialogButton::No},
         "No Main photo selected",
         "Do you want to cancel uploading and select Main photo?",
         true},
        {"sent before",
         [](TUploadRig& up) { up.rig.photo(2).SetIsUploaded(true); },
         {TDialogButton::Ok},
         "Some photos already uploaded",
         "You must select non uploaded in this session photos only.",
         false},
    };
    for (const Case& c : cases) {
      qInfo() << c.what;
      TUploadRig up;
      up.rig.settings.SetConfirmUploading(false);
      c.setup(up);
      up.rig.Tick({0, 1, 2});
      TQuestions questions(c.answers);
      const std::optional<QString> report = up.Upload();
      QCOMPARE(questions.asked.size(), std::size_t{1});
      QCOMPARE(questions.asked[0].title, c.title);
      QCOMPARE(questions.asked[0].text, c.text);
      QCOMPARE(report.has_value(), c.sent);
      QCOMPARE(up.agency.Files().empty(), !c.sent);
      QCOMPARE(up.Marks()[0], c.sent);
      QVERIFY(up.rig.action("actUpload")->isEnabled());
    }
  }

  // Unsaved edits are saved first. A photo that cannot be written (its file
  // deleted, or a folder in its place) stops neither the save of the others
  // nor the upload: one message names it, the ticked photos that are saved
  // are sent, and the report says which ticked photo was not.
  void photoThatCannotBeSavedIsLeftOut() {
    struct Case {
      const char* what;
      std::vector<int> broken;  // modified photos whose file cannot be written
      std::vector<int> ticked;
      std::vector<std::string> sent;  // what the agency holds after
      std::optional<QString> first_lines;
    };
    const std::vector<Case> cases = {
        {"an unticked photo",
         {2},
         {0, 1},
         {"20261214_hlv_ABC_007.jpg", "20261214_hlv_ABC_008.jpg"},
         QString("2 image(s) of 2 uploaded successfully.\n")},
        {"a ticked photo",
         {1},
         {0, 1, 2},
         {"20261214_hlv_ABC_007.jpg", "20261214_hlv_ABC_008.jpg"},
         QString("Not everything arrived: 2 of 3 image(s) reached every chosen target, 0 only "
                 "some of them.\n\n02.jpg: not sent: the photo could not be saved")},
        {"every ticked photo", {0, 1}, {0, 1}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
      qInfo() << c.what;
      TUploadRig up;
      up.rig.settings.SetConfirmUploading(false);
      up.rig.settings.UploadSettingsList().Items(1).UploadActive = false;
      for (std::size_t i = 0; i < c.ticked.size(); ++i)
        up.rig.Click(c.ticked[i], i == 0 ? Qt::NoModifier : Qt::ControlModifier);
      std::vector<std::string> broken_files;
      for (int i = 0; i < 3; ++i) {
        up.rig.photo(i).SetCityEng("Moscow " + std::to_string(i));
        const std::string file = up.rig.photo(i).FileName();
        if (std::find(c.broken.begin(), c.broken.end(), i) == c.broken.end())
          continue;
        broken_files.push_back(file);
        // Deleted behind the program's back; the second one has a folder
        // in its place.
        fs::remove(file);
        if (broken_files.size() == 2)
          fs::create_directory(file);
      }
      TQuestions questions;
      const std::optional<QString> report = up.Upload();

      QCOMPARE(questions.asked.size(), std::size_t{1});
      QCOMPARE(questions.asked[0].title, QString("Some photos could not be saved"));
      for (const std::string& file : broken_files)
        QVERIFY2(questions.asked[0].text.contains(QString::fromStdString(file)),
                 qPrintable(questions.asked[0].text));
      QCOMPARE(questions.asked[0].text.count('\n'), qsizetype(broken_files.size()));
      for (int i = 0; i < 3; ++i) {
        const bool broken = std::find(c.broken.begin(), c.broken.end(), i) != c.broken.end();
        QCOMPARE(up.rig.photo(i).IsModified(), broken);
      }
      QCOMPARE(up.agency.Files(), c.sent);
      QCOMPARE(report.has_value(), c.first_lines.has_value());
      if (report)
        QVERIFY2(report->startsWith(*c.first_lines), qPrintable(*report));
      QVERIFY(up.rig.action("actUpload")->isEnabled());
    }
  }

  // The report's first line counts the photos that reached every chosen
  // target: one target refusing every photo is no success.
  void reportSaysWhenNotEverythingArrived() {
    TUploadRig up;
    up.rig.settings.SetConfirmUploading(false);
    // The outbox reads the password from the configuration file when it sends.
    up.rig.settings.UploadSettingsList().Items(1).UploadPassword = "wrong";
    kovra::SaveSettings(up.rig.settings);
    up.rig.Tick({0, 1, 2});
    TQuestions questions;
    const std::optional<QString> report = up.Upload();
    QVERIFY(report.has_value());
    QVERIFY2(report->startsWith("Not everything arrived: 0 of 3 image(s) reached every chosen "
                                "target, 3 only some of them.\n\n01.jpg, Stock: "),
             qPrintable(*report));
    QCOMPARE(up.agency.Files().size(), std::size_t{3});
    // A photo is marked uploaded once it reached every chosen target: these
    // can still be sent to the stock agency.
    QCOMPARE(up.Marks(), (std::vector<bool>{false, false, false}));
  }

  // Closing the window while items wait in the outbox asks first. No leaves
  // them for the next start: the window closes at once, the transfer under
  // way is cut and its item waits in the journal, neither sent nor lost.
  // Yes waits: the window closes by itself once everything is sent.
  void closingWithItemsLeftAsks() {
    QApplication::setQuitOnLastWindowClosed(false);
    for (const bool wait : {false, true}) {
      qInfo() << (wait ? "Yes: wait" : "No: leave them");
      TUploadRig up(wait ? kovra::test::TFtpBehaviour{{}, 64 * 1024, 2048, 0.3}
                         : kovra::test::TFtpBehaviour{"stall", 1024});
      up.rig.settings.SetConfirmUploading(false);
      up.rig.settings.UploadSettingsList().Items(1).UploadActive = false;
      up.Author().ZentaroInUse = false;
      up.rig.Tick({0, 1, 2});
      TQuestions questions({wait ? TDialogButton::Yes : TDialogButton::No});
      TCloseWhileSending closer(up);
      const auto start = std::chrono::steady_clock::now();
      up.rig.action("actUpload")->trigger();
      QTRY_VERIFY_WITH_TIMEOUT(closer.closed, 20000);
      QCOMPARE(questions.asked.size(), std::size_t{1});
      QCOMPARE(questions.asked[0].title, QString("Outbox"));
      QVERIFY(questions.asked[0].text.startsWith("Photos are still waiting in the outbox."));
      QCOMPARE(questions.asked[0].default_button, TDialogButton::Yes);
      if (!wait) {
        QVERIFY(!up.rig.window->isVisible());
        // Far below the 60 s a stalled transfer would wait.
        QVERIFY(std::chrono::steady_clock::now() - start < std::chrono::seconds(20));
        kovra::TOutboxJournal journal(up.rig.dir / "state" / "kovra");
        const std::vector<kovra::TOutboxItem> items = journal.Items();
        QCOMPARE(items.size(), std::size_t{3});
        for (const kovra::TOutboxItem& item : items)
          QCOMPARE(item.State, kovra::TOutboxState::Waiting);
        QVERIFY(up.agency.Files().empty() ||
                up.agency.Files() == std::vector<std::string>{"20261214_hlv_ABC_007.jpg.part"});
      } else {
        QVERIFY(up.rig.window->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!up.rig.window->isVisible(), 60000);
        QCOMPARE(up.agency.Files().size(), std::size_t{3});
      }
    }
  }

  // Closing while items wait asks about the photos edited meanwhile first:
  // Cancel there keeps the window and what was typed, and the outbox goes on.
  void closingAsksToSaveBeforeTheOutbox() {
    QApplication::setQuitOnLastWindowClosed(false);
    TUploadRig up(kovra::test::TFtpBehaviour{{}, 64 * 1024, 2048, 0.3});
    up.rig.settings.SetConfirmUploading(false);
    up.rig.settings.UploadSettingsList().Items(1).UploadActive = false;
    up.Author().ZentaroInUse = false;
    up.rig.Tick({0});
    TQuestions questions({TDialogButton::Cancel});
    // An edit made while the photo is under way.
    TCloseWhileSending closer(up, [&] { up.rig.photo(2).SetCityEng("Kazan"); });
    up.rig.action("actUpload")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(closer.closed, 20000);
    QCOMPARE(questions.asked.size(), std::size_t{1});
    QCOMPARE(questions.asked[0].text, QString("Do you want to save changes?"));
    QVERIFY(up.rig.window->isVisible());
    QVERIFY(up.rig.photo(2).IsModified());
    const std::optional<QString> report = NextReport(*up.rig.window);
    QVERIFY(report.has_value());
    QVERIFY2(report->startsWith("1 image(s) of 1 uploaded successfully."), qPrintable(*report));
  }

  // An FTPS agency whose certificate this computer does not trust: the
  // outbox refuses it on its thread and holds the items, the window asks
  // after the report (the fingerprint in the question, "No" the default),
  // "Yes" pins that certificate in the configuration file and the items
  // that waited go out at once, with a report of their own.
  void untrustedCertificateIsAskedAboutAfterTheReport() {
    KOVRA_QT_NEED_PEER("pyftpdlib-tls");
    KOVRA_QT_NEED_PEER("openssl");
    kovra::test::TTempDir certificates;
    const kovra::test::TTestCertificate certificate(certificates.Path(), "agency");
    QVERIFY(certificate.Made());
    kovra::test::TFtpBehaviour tls;
    tls.tls = "explicit";
    tls.tls_pem = certificate.Pem().string();
    TUploadRig up(tls);
    kovra::TKovraSiteSettingsList& targets = up.rig.settings.UploadSettingsList();
    targets.Items(0).UploadProtocol = "ftps";
    targets.Items(1).UploadActive = false;
    up.Author().ZentaroInUse = false;
    up.rig.settings.SetConfirmUploading(false);
    kovra::SaveSettings(up.rig.settings);
    up.rig.Tick({0, 1, 2});

    TQuestions questions({TDialogButton::Yes, TDialogButton::Ok});
    const std::optional<QString> refused = up.Upload();
    QVERIFY(refused.has_value());
    const QString fingerprint = QString::fromStdString(certificate.Fingerprint());
    QVERIFY2(refused->contains("The server's certificate is not trusted; its SHA-256 fingerprint "
                               "is " +
                               fingerprint),
             qPrintable(*refused));
    // Refused once, the other photos wait with the first for the same reason.
    QCOMPARE(refused->count("The server's certificate is not trusted"), 3);
    QTRY_COMPARE(questions.asked.size(), std::size_t{2});
    QCOMPARE(questions.asked[0].default_button, TDialogButton::No);
    QVERIFY(questions.asked[0].text.contains(fingerprint));
    QVERIFY(questions.asked[0].text.contains("Agency"));
    kovra::TKovraSettings stored("en");
    kovra::LoadSettings(stored, up.rig.dir / "kovra.cfg", {});
    QCOMPARE(QString::fromStdString(stored.UploadSettingsList().Items(0).UploadCertFingerprint),
             fingerprint);

    const std::optional<QString> sent = NextReport(*up.rig.window);
    QVERIFY(sent.has_value());
    QVERIFY2(sent->startsWith("3 image(s) of 3 uploaded successfully."), qPrintable(*sent));
    QCOMPARE(up.agency.Files(),
             (std::vector<std::string>{"20261214_hlv_ABC_007.jpg", "20261214_hlv_ABC_008.jpg",
                                       "20261214_hlv_ABC_009.jpg"}));
    QCOMPARE(questions.asked.size(), std::size_t{2});
    QCOMPARE(up.Marks(), (std::vector<bool>{true, true, true}));
  }

  // The target dialog's Cancel, or no target and no service ticked, ends the
  // command without a word.
  void targetDialogCanStopTheUpload() {
    const std::vector<std::pair<const char*, std::function<void(kovra::ui::TfrmTargets&)>>> cases =
        {{"Cancel",
          [](kovra::ui::TfrmTargets& dialog) {
            dialog.findChild<QPushButton*>("btnCancel")->click();
          }},
         {"nothing ticked", [](kovra::ui::TfrmTargets& dialog) {
            auto* list = dialog.findChild<QListWidget*>("clbTargets");
            for (int i = 0; i < list->count(); ++i)
              list->item(i)->setCheckState(Qt::Unchecked);
            dialog.findChild<QCheckBox*>("chkZentaroInUse")->setChecked(false);
            dialog.findChild<QPushButton*>("btnOK")->click();
          }}};
    for (const auto& [what, act] : cases) {
      qInfo() << what;
      TUploadRig up;
      up.rig.Tick({0});
      TQuestions questions;
      TOnModal<kovra::ui::TfrmTargets> targets(act);
      const std::optional<QString> report = up.Upload();
      QVERIFY(targets.Seen());
      QVERIFY(!report.has_value());
      QVERIFY(questions.asked.empty());
      QVERIFY(up.agency.Files().empty() && up.stock.Files().empty());
      QVERIFY(up.service.Requests().empty());
      // The dialog worked on its own copy: the settings keep their flags.
      QVERIFY(up.rig.settings.UploadSettingsList().Items(0).UploadActive);
    }
  }

  // The outbox window lists the items; its Cancel reaches the transfer under
  // way (here one to a server that stopped reading after the first KiB)
  // within about a second, the partial file is deleted from the server, and
  // the report says which photos were not sent. Meanwhile a click in the grid
  // ticks as ever and the status bar keeps telling the transfer's stage.
  void cancelInTheOutboxWindowReachesTheTransfer() {
    TUploadRig up(kovra::test::TFtpBehaviour{"stall", 1024});
    up.rig.settings.SetConfirmUploading(false);
    up.rig.settings.UploadSettingsList().Items(1).UploadActive = false;
    up.Author().ZentaroInUse = false;
    up.rig.Tick({0, 1, 2});
    TQuestions questions;
    up.rig.action("actUpload")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(up.agency.Received("STOR 20261214_hlv_ABC_007.jpg.part"), 20000);
    up.rig.Click(2);
    QVERIFY(up.rig.photos->Facts(2).IsChecked && !up.rig.photos->Facts(0).IsChecked);
    QTRY_VERIFY(IsAgencyStage(up.rig.window->StatusText(1), "20261214_hlv_ABC_007.jpg"));

    up.rig.action("actOutbox")->trigger();
    kovra::ui::TfrmOutbox* outbox = up.rig.window->OutboxWindow();
    QVERIFY(outbox != nullptr && outbox->isVisible());
    auto* items = outbox->findChild<QTableWidget*>("grdOutboxItems");
    QCOMPARE(items->rowCount(), 3);
    QCOMPARE(items->item(0, 2)->text(), QString("20261214_hlv_ABC_007.jpg"));
    QTRY_VERIFY(items->item(0, 3)->text().startsWith("Sending"));
    QCOMPARE(items->item(1, 3)->text(), QString("Waiting"));
    items->selectAll();
    const auto start = std::chrono::steady_clock::now();
    outbox->findChild<QPushButton*>("btnOutboxCancel")->click();

    const std::optional<QString> report = NextReport(*up.rig.window);
    QVERIFY(report.has_value());
    // Far below the 60 s a stalled transfer would wait.
    QVERIFY(std::chrono::steady_clock::now() - start < std::chrono::seconds(10));
    QCOMPARE(*report, QString("Not everything arrived: 0 of 3 image(s) reached every chosen "
                              "target, 0 only some of them.\n\n"
                              "01.jpg, Agency: cancelled\n02.jpg, Agency: cancelled\n"
                              "03.jpg, Agency: cancelled"));
    QVERIFY(questions.asked.empty());
    QTRY_VERIFY(up.agency.Received("DELE 20261214_hlv_ABC_007.jpg.part"));
    QTRY_VERIFY(up.agency.Files().empty());
    QCOMPARE(up.Marks(), (std::vector<bool>{false, false, false}));
    QTRY_COMPARE(items->item(0, 3)->text(), QString("Cancelled"));
    outbox->findChild<QPushButton*>("btnOutboxClear")->click();
    QCOMPARE(items->rowCount(), 0);
    QCOMPARE(up.rig.window->StatusText(2), QString());
  }
};

QTEST_MAIN(TestUpload)
#include "tst_upload.moc"
