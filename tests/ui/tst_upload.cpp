// The Upload command through the real window: the check dialogs, the target
// dialog, the run on its worker thread with the window alive (every action
// disabled, progress and Cancel in the status bar), the marks and the report.
// The peers are real and on 127.0.0.1: two pyftpdlib targets (the agency's,
// source "hlv", and a stock agency) and the stand-in of the service.
#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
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
#include "ui/report.h"
#include "ui/targets.h"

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

// Watches the window while the run goes on: the samples are taken by a timer
// of the interface thread, so they exist only if the window kept working.
struct TWatch {
  QTimer timer;
  int samples = 0;
  bool any_action_enabled = false;
  bool progress_shown = false;
  QStringList status_texts;
  explicit TWatch(kovra::ui::TfrmMain& window) {
    QObject::connect(&timer, &QTimer::timeout, [this, &window] {
      auto* bar = window.findChild<QProgressBar*>("pbrUpload");
      if (bar == nullptr || !bar->isVisible())
        return;
      ++samples;
      progress_shown = true;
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
  TRig rig{3};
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

  // Presses Upload; returns the report's text, or nothing when no report came.
  std::optional<QString> Upload() {
    std::optional<QString> report;
    TOnModal<kovra::ui::TfrmReport> close([&report](kovra::ui::TfrmReport& window) {
      report = window.findChild<QPlainTextEdit*>("memReport")->toPlainText();
      window.findChild<QPushButton*>("btnClose")->click();
    });
    rig.action("actUpload")->trigger();
    return report;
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
      if (closed || !up.agency.Received("STOR 20261214_hlv_ABC_007.jpg"))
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

    // The counter was stored after every agency file.
    kovra::TKovraSettings stored("en");
    kovra::LoadSettings(stored, up.rig.dir / "kovra.cfg", {});
    QCOMPARE(stored.AuthorSettingsList().Items(0).DailyCounter, 10);

    // While the run went on the window kept working, with every action off.
    QVERIFY(watch.samples > 0);
    QVERIFY(watch.progress_shown);
    QVERIFY(!watch.any_action_enabled);
    QCOMPARE(up.rig.window->StatusText(1), QString("Files uploaded: 3"));
    QVERIFY(!up.rig.window->findChild<QProgressBar*>("pbrUpload")->isVisible());
    QVERIFY(up.rig.action("actUpload")->isEnabled());
    QVERIFY(!up.rig.window->IsBusy());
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
    up.rig.settings.UploadSettingsList().Items(1).UploadPassword = "wrong";
    up.rig.Tick({0, 1, 2});
    TQuestions questions;
    const std::optional<QString> report = up.Upload();
    QVERIFY(report.has_value());
    QVERIFY2(report->startsWith("Not everything arrived: 0 of 3 image(s) reached every chosen "
                                "target, 3 only some of them.\n\n01.jpg, Stock: "),
             qPrintable(*report));
    QCOMPARE(up.agency.Files().size(), std::size_t{3});
    QCOMPARE(up.Marks(), (std::vector<bool>{true, true, true}));
  }

  // Closing the window while an upload runs asks first. Yes cancels the
  // transfer under way (here one to a server that stopped reading) and closes
  // the window once the run has ended, without a report; No lets the run go
  // on to its report.
  void closingDuringAnUploadAsks() {
    QApplication::setQuitOnLastWindowClosed(false);
    for (const bool yes : {true, false}) {
      qInfo() << (yes ? "Yes" : "No");
      TUploadRig up(yes ? kovra::test::TFtpBehaviour{"stall", 1024}
                        : kovra::test::TFtpBehaviour{{}, 64 * 1024, 2048, 0.3});
      up.rig.settings.SetConfirmUploading(false);
      up.rig.settings.UploadSettingsList().Items(1).UploadActive = false;
      up.rig.Tick({0, 1, 2});
      TQuestions questions({yes ? TDialogButton::Yes : TDialogButton::No});
      TCloseWhileSending closer(up);
      const auto start = std::chrono::steady_clock::now();
      const std::optional<QString> report = up.Upload();
      QVERIFY(closer.closed);
      QCOMPARE(questions.asked.size(), std::size_t{1});
      QCOMPARE(questions.asked[0].title, QString("Upload in progress"));
      QVERIFY(questions.asked[0].text.startsWith(
          "An upload is running. Cancel it and close the window?"));
      QCOMPARE(questions.asked[0].default_button, TDialogButton::No);
      if (yes) {
        QVERIFY(!report.has_value());
        // Far below the 60 s a stalled transfer would wait.
        QVERIFY(std::chrono::steady_clock::now() - start < std::chrono::seconds(20));
        QTRY_VERIFY(!up.rig.window->isVisible());
        QVERIFY(up.agency.Received("DELE 20261214_hlv_ABC_007.jpg"));
        QCOMPARE(up.Marks(), (std::vector<bool>{false, false, false}));
      } else {
        QVERIFY(report.has_value());
        QVERIFY2(report->startsWith("3 image(s) of 3 uploaded successfully."), qPrintable(*report));
        QVERIFY(up.rig.window->isVisible());
        QCOMPARE(up.Marks(), (std::vector<bool>{true, true, true}));
      }
    }
  }

  // Closing after an upload was cancelled that way still asks about the
  // photos edited meanwhile: what was typed is never lost.
  void closingAfterTheCancelledUploadAsksToSave() {
    QApplication::setQuitOnLastWindowClosed(false);
    TUploadRig up(kovra::test::TFtpBehaviour{"stall", 1024});
    up.rig.settings.SetConfirmUploading(false);
    up.rig.settings.UploadSettingsList().Items(1).UploadActive = false;
    up.rig.Tick({0});
    TQuestions questions({TDialogButton::Yes, TDialogButton::Cancel});
    // An edit made while the photo is under way.
    TCloseWhileSending closer(up, [&] { up.rig.photo(2).SetCityEng("Kazan"); });
    const std::optional<QString> report = up.Upload();
    QVERIFY(!report.has_value());
    QTRY_COMPARE(questions.asked.size(), std::size_t{2});
    QCOMPARE(questions.asked[1].text, QString("Do you want to save changes?"));
    // Cancel to the save question keeps the window and the edit.
    QVERIFY(up.rig.window->isVisible());
    QVERIFY(up.rig.photo(2).IsModified());
    QVERIFY(up.rig.action("actUpload")->isEnabled());
  }

  // An FTPS agency whose certificate this computer does not trust: the run
  // refuses it on its worker, the window asks after the report (the
  // fingerprint in the question, "No" the default), "Yes" pins that
  // certificate in the configuration file, and the next upload delivers.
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
    QVERIFY(up.agency.Files().empty());
    // Refused once, the server is not tried again for the other photos.
    QCOMPARE(refused->count("The server's certificate is not trusted"), 1);
    QCOMPARE(refused->count("not tried: the server's identity was refused earlier in this run"), 2);
    QCOMPARE(questions.asked.size(), std::size_t{2});
    QCOMPARE(questions.asked[0].default_button, TDialogButton::No);
    QVERIFY(questions.asked[0].text.contains(fingerprint));
    QVERIFY(questions.asked[0].text.contains("Agency"));
    kovra::TKovraSettings stored("en");
    kovra::LoadSettings(stored, up.rig.dir / "kovra.cfg", {});
    QCOMPARE(QString::fromStdString(stored.UploadSettingsList().Items(0).UploadCertFingerprint),
             fingerprint);

    const std::optional<QString> sent = up.Upload();
    QVERIFY(sent.has_value());
    QVERIFY2(sent->startsWith("3 image(s) of 3 uploaded successfully."), qPrintable(*sent));
    QCOMPARE(up.agency.Files().size(), std::size_t{3});
    QCOMPARE(questions.asked.size(), std::size_t{2});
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

  // Cancel reaches the transfer under way (here one to a server that stopped
  // reading after the first KiB) and ends the run; the partial file is
  // deleted and the report says which photos were not sent.
  void cancelReachesTheTransferUnderWay() {
    TUploadRig up(kovra::test::TFtpBehaviour{"stall", 1024});
    up.rig.settings.SetConfirmUploading(false);
    up.rig.settings.UploadSettingsList().Items(1).UploadActive = false;
    up.rig.Tick({0, 1, 2});
    TQuestions questions;
    TWatch watch(*up.rig.window);
    QTimer press;
    QString status_at_cancel;
    bool clicked_grid = false;
    bool pressed = false;
    auto* selection = up.rig.window->findChild<QTimer*>("tmrProcessSelection");
    QObject::connect(&press, &QTimer::timeout, [&] {
      if (pressed || !up.agency.Received("STOR 20261214_hlv_ABC_007.jpg"))
        return;
      if (!clicked_grid) {
        // Ticking in the grid while the photo is under way must not bring
        // the actions back.
        kovra::ui::TDrawGrid& grid = up.rig.window->Grid();
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier,
                          grid.CellRect(2, 0).center());
        clicked_grid = true;
        return;
      }
      if (selection->isActive())
        return;
      auto* cancel = up.rig.window->findChild<QPushButton*>("btnUploadCancel");
      QVERIFY(cancel != nullptr && cancel->isVisible());
      status_at_cancel = up.rig.window->StatusText(1);
      pressed = true;
      cancel->click();
    });
    press.start(10);
    const std::optional<QString> report = up.Upload();
    QVERIFY(pressed);
    QVERIFY(watch.samples > 0);
    QVERIFY(!watch.any_action_enabled);
    QVERIFY(up.rig.photos->Facts(2).IsChecked && !up.rig.photos->Facts(0).IsChecked);
    // The status bar told what the transfer was doing, not the photo the
    // click focused.
    QVERIFY2(IsAgencyStage(status_at_cancel, "20261214_hlv_ABC_007.jpg"),
             qPrintable(status_at_cancel));
    // Once the run has ended the panel no longer shows the stage cut off.
    QCOMPARE(up.rig.window->StatusText(1), QString("Files uploaded: 0"));
    QVERIFY(report.has_value());
    QCOMPARE(*report, QString("Not everything arrived: 0 of 3 image(s) reached every chosen "
                              "target, 0 only some of them.\n\n"
                              "01.jpg, Agency: cancelled\n02.jpg, Agency: cancelled\n"
                              "03.jpg, Agency: cancelled"));
    QVERIFY(up.agency.Received("DELE 20261214_hlv_ABC_007.jpg"));
    QTRY_VERIFY(up.agency.Files().empty());
    QCOMPARE(up.Marks(), (std::vector<bool>{false, false, false}));
  }
};

QTEST_MAIN(TestUpload)
#include "tst_upload.moc"
