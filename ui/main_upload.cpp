// The Upload command: it saves pending edits, makes the checks with their
// dialogs, lets the user choose the targets, then runs the upload on a worker
// thread while the window stays alive (status bar progress and a Cancel
// button), marks the photos that arrived and shows the report.
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

#include <exception>
#include <filesystem>
#include <optional>
#include <thread>

#include "base/kovra_errors.h"
#include "base/kovra_process.h"
#include "base/kovra_scope_exit.h"
#include "model/kovra_field_limits.h"
#include "model/kovra_write_mapping.h"
#include "settings/kovra_known_hosts.h"
#include "settings/kovra_settings.h"
#include "ui/kovra_draw_grid.h"
#include "ui/kovra_toolkit.h"
#include "ui/kovra_tr.h"
#include "ui/main.h"
#include "ui/main_editor_panel.h"
#include "ui/main_grid_controller.h"
#include "ui/report.h"
#include "ui/targets.h"
#include "upload/kovra_server_trust.h"
#include "upload/kovra_upload_checks.h"
#include "upload/kovra_upload_report.h"
#include "upload/kovra_upload_save.h"

namespace kovra::ui {

namespace {

std::vector<TKovraSiteSettings> Entries(const TKovraSiteSettingsList& list) {
  std::vector<TKovraSiteSettings> entries;
  for (int i = 0; i < list.Count(); ++i)
    entries.push_back(list.Items(i));
  return entries;
}

// Shows a message of the checks; returns the button pressed.
TDialogButton Show(QWidget* parent, const TUploadCheck& check) {
  TQuestion question;
  question.title = ToQString(check.message.title);
  question.text = ToQString(check.message.text);
  question.details = ToQString(check.message.details);
  if (check.stop == TUploadStop::NoMainPhoto) {
    question.kind = TDialogKind::Confirmation;
    question.buttons = {TDialogButton::Yes, TDialogButton::No};
    question.default_button = TDialogButton::Yes;
  } else if (check.stop == TUploadStop::CodesLeft || check.stop == TUploadStop::OverLimit) {
    question.kind = TDialogKind::Confirmation;
    question.buttons = {TDialogButton::Continue, TDialogButton::Cancel};
    question.default_button = TDialogButton::Cancel;
  } else {
    question.kind = TDialogKind::Error;
    question.buttons = {TDialogButton::Ok};
    question.default_button = TDialogButton::Ok;
  }
  return AskQuestion(parent, question);
}

// Shows a message that stops nothing.
void ShowMessage(QWidget* parent, const TUploadMessage& message) {
  TQuestion question;
  question.kind = TDialogKind::Error;
  question.title = ToQString(message.title);
  question.text = ToQString(message.text);
  question.details = ToQString(message.details);
  question.buttons = {TDialogButton::Ok};
  question.default_button = TDialogButton::Ok;
  AskQuestion(parent, question);
}

// The arrow with the busy mark: the window still takes clicks (Cancel) while
// the run works.
class TBusyCursor {
 public:
  TBusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
  ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// Asks about every server the run met for the first time and could not
// trust, after the report: the question cannot wait inside the run, which
// works on another thread, and the photos went nowhere meanwhile, so the
// user trusts and uploads again. "No" is the default: trusting must be a
// decision. Returns whether anything was trusted.
bool AskToTrust(QWidget* parent, const std::vector<TTrustOffer>& offers,
                const std::filesystem::path& config) {
  bool trusted = false;
  for (const TTrustOffer& offer : offers) {
    TQuestion question;
    question.title = TrQ(rs::TrustTitle);
    question.text = ToQString(
        offer.Certificate ? Tr(rs::TrustCertificateQuestion,
                               {offer.TargetName, offer.Fingerprint, offer.TargetName})
                          : Tr(rs::TrustHostKeyQuestion, {offer.TargetName, offer.Fingerprint}));
    question.kind = TDialogKind::Confirmation;
    question.buttons = {TDialogButton::Yes, TDialogButton::No};
    question.default_button = TDialogButton::No;
    if (AskQuestion(parent, question) != TDialogButton::Yes)
      continue;
    const std::optional<TFingerprint> fingerprint = ParseFingerprint(offer.Fingerprint);
    try {
      if (!fingerprint)
        throw ETrustRefused(offer.Fingerprint);
      TrustServer(config, offer.TargetName, *fingerprint);
      trusted = true;
      TQuestion done;
      done.title = TrQ(rs::TrustTitle);
      done.text = ToQString(Tr(rs::TrustedUploadAgain, {offer.TargetName}));
      done.buttons = {TDialogButton::Ok};
      done.default_button = TDialogButton::Ok;
      AskQuestion(parent, done);
    } catch (const std::exception& e) {
      ShowError(parent, ToQString(Tr(rs::TrustNotStored, {e.what()})));
    }
  }
  return trusted;
}

}  // namespace

void TfrmMain::actUploadExecute() {
  const TKovraAuthorSettings author = settings_.AuthorSettingsList().Count() > 0
                                          ? settings_.AuthorSettingsList().Items(0)
                                          : TKovraAuthorSettings{};
  TKovraSiteSettingsList targets =
      TKovraSiteSettingsList::CreateWithDefaultsFrom(settings_.UploadSettingsList());
  targets.InitValueIfEmpty();

  // Nothing else may start until the run is over; the grid and the editor
  // stay usable.
  upload_running_ = true;
  SetActionsAccess(true);
  const TScopeExit clean_up([this] {
    tmrStatusBarCleaning_.start();
    upload_running_ = false;
    SetActionsAccess(false);
    grid_->Repaint();
    if (close_after_upload_) {
      close_after_upload_ = false;
      // Closed as any close is, once this command has returned: the editor
      // is committed and unsaved photos are asked about.
      QMetaObject::invokeMethod(
          this, [this] { close(); }, Qt::QueuedConnection);
    }
  });
  SetStatusText(1, TrQ(rs::UploadingStarted));
  // Shown before the save and the checks' dialogs.
  sbrPanel1_->repaint();

  // Pending edits reach the files first: the copies are built from them. A
  // photo that cannot be written stops neither the save of the others nor
  // the upload; a ticked one is left out and the report names it.
  if (editor_->IsSomethingChanged())
    photos_->UpdateCheckedPhotosFromProperties();
  tmrStatusBarCleaning_.stop();
  std::vector<TSaveFailure> unsaved;
  {
    const TScopeExit reset([this] { tmrStatusBarCleaning_.start(); });
    unsaved = SaveBeforeUploadWithProgress();
  }
  grid_->Repaint();
  if (close_after_upload_)
    return;
  if (!unsaved.empty())
    ShowMessage(this, UnsavedPhotosMessage(unsaved));

  std::vector<std::size_t> every_ticked;
  for (int i = 0; i < photos_->Count(); ++i)
    if (photos_->Facts(i).IsChecked)
      every_ticked.push_back(static_cast<std::size_t>(i));
  const TTickedSplit split = SplitUnsaved(every_ticked, unsaved);
  if (split.send.empty())
    return;

  std::vector<int> ticked;
  std::vector<TCheckedPhoto> checked;
  for (const std::size_t index : split.send) {
    TPhotoFacts facts = photos_->Facts(static_cast<int>(index));
    ticked.push_back(static_cast<int>(index));
    TCheckedPhoto photo;
    photo.MissingData = std::move(facts.MissingData);
    photo.IsMainPhoto = facts.IsZAdvisory;
    photo.IsUploaded = facts.IsUploaded;
    checked.push_back(std::move(photo));
  }
  for (const TUploadCheck& check : FailedUploadChecks(author, checked)) {
    const TDialogButton answer = Show(this, check);
    if (check.stop != TUploadStop::NoMainPhoto || answer != TDialogButton::No)
      return;
  }
  // What an agency would receive cut or with a code in it.
  std::string over_limit = photos_->OverLimit(ticked);
  if (const std::string byline = OverLimitMessage(BylineOverLimit(BuildByline(author)));
      !byline.empty())
    over_limit += (over_limit.empty() ? "" : "\n") + byline;
  const std::string codes_left = codes_ ? photos_->CodesLeft(ticked, *codes_) : std::string();
  for (const TUploadCheck& check : TextUploadChecks(codes_left, over_limit))
    if (Show(this, check) != TDialogButton::Continue)
      return;

  bool use_service = false;
  if (NeedsTargetDialog(settings_.ConfirmUploading(), Entries(targets), author.ZentaroInUse)) {
    TfrmTargets dialog(this);
    if (dialog.ShowIt(targets, author.ZentaroInUse) != QDialog::Accepted)
      return;
    targets.Assign(dialog.GetTargetsList());
    use_service = dialog.GetZentaroInUse();
  }
  if (!HasUploadDestination(Entries(targets), use_service))
    return;

  TUploadJob job;
  job.Author = author;
  job.Targets = Entries(targets);
  job.UseService = use_service;
  job.CollectionName = CollectionNameAt(process::Now());
  job.ZentaroProxy = settings_.ZentaroProxy();
  job.SaveUploadedFile = settings_.SaveUploadedFile();
  job.FolderToSaveUploadedFile = settings_.FolderToSaveUploadedFile();
  for (int index : ticked)
    job.Photos.push_back(photos_->TakeUploadPhoto(index));
  job.NotSaved = split.not_saved;
  for (int i = 0; i < photos_->Count(); ++i)
    job.ProtectedFiles.push_back(photos_->Facts(i).FileName);
  job.KnownHostsFile = KnownHostsFileOf(KovraConfigFileFullName());

  // The user may have asked to close while a dialog above waited.
  if (close_after_upload_)
    return;
  uploaded_count_ = 0;
  tmrStatusBarCleaning_.stop();
  const TUploadResult result = RunUploadInBackground(std::move(job), std::move(ticked));
  uploaded_count_ = 0;
  // Whoever chose to cancel and close has no use for the report.
  if (close_after_upload_)
    return;

  TfrmReport report(this);
  report.ShowIt(UploadResultText(result), result.Service.get(), result.Author,
                FailureLines(result.Failures));
  // A certificate trusted now is stored with its target in the file; the
  // next upload reads the targets from these settings.
  if (AskToTrust(this, TrustOffers(result.Failures), KovraConfigFileFullName()))
    RefreshSettings(settings_, KovraConfigFileFullName());
}

void TfrmMain::AskToCancelUploadAndClose() {
  // Asked once; the run is ending and the window closes after it.
  if (close_after_upload_)
    return;
  TQuestion question;
  question.title = TrQ(rs::UploadRunningTitle);
  question.text = TrQ(rs::CancelUploadAndClose);
  question.buttons = {TDialogButton::Yes, TDialogButton::No};
  question.default_button = TDialogButton::No;
  if (AskQuestion(this, question) != TDialogButton::Yes || !upload_running_)
    return;
  close_after_upload_ = true;
  upload_cancel_ = true;
  if (btnUploadCancel_ != nullptr)
    btnUploadCancel_->setEnabled(false);
}

TUploadResult TfrmMain::RunUploadInBackground(TUploadJob job, std::vector<int> indexes) {
  const TBusyCursor cursor;
  upload_cancel_ = false;
  ShowUploadProgress(true);
  const TScopeExit hide([this] { ShowUploadProgress(false); });

  // The hooks run on the worker; what they tell reaches the window through
  // its event queue, so only this thread touches the photos and the settings.
  TUploadHooks hooks;
  hooks.Cancel = &upload_cancel_;
  hooks.PhotoDone = [this, indexes](std::size_t photo, const TPhotoOutcome& outcome) {
    QMetaObject::invokeMethod(
        this, [this, index = indexes.at(photo), outcome] { UploadPhotoDone(index, outcome); },
        Qt::QueuedConnection);
  };
  hooks.Stage = [this](const TUploadStage& stage) {
    QMetaObject::invokeMethod(
        this, [this, stage] { UploadStage(stage); }, Qt::QueuedConnection);
  };
  hooks.Progress = [this](std::uint64_t done, std::uint64_t total) {
    const int share = total == 0 ? 1000 : static_cast<int>(done * 1000 / total);
    QMetaObject::invokeMethod(
        this, [this, share] { pbrUpload_->setValue(share); }, Qt::QueuedConnection);
  };
  // Each agency file's number is taken from the configuration file under its
  // lock, the counter past it stored there first; the window's own copy of the
  // counter is left alone, so closing the window never writes an older one.
  hooks.NextAgencyNumber = [config = KovraConfigFileFullName()] { return TakeDailyNumber(config); };

  std::optional<TUploadResult> result;
  std::exception_ptr failure;
  bool finished = false;
  std::thread worker([&] {
    try {
      result.emplace(RunUpload(std::move(job), hooks));
    } catch (...) {
      failure = std::current_exception();
    }
    QMetaObject::invokeMethod(
        this, [&finished] { finished = true; }, Qt::QueuedConnection);
  });
  // The window goes on meanwhile; the quit of a nested loop cannot end this
  // wait, only the end of the run does.
  while (!finished)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  worker.join();
  // The last stage told would otherwise stay, as if a transfer still ran
  // (after Cancel it is the one that was cut off).
  SetStatusText(1, TrQ(rs::FilesUploaded) + " " + QString::number(uploaded_count_));
  if (failure)
    std::rethrow_exception(failure);
  return std::move(*result);
}

void TfrmMain::ShowUploadProgress(bool shown) {
  if (pbrUpload_ == nullptr) {
    pbrUpload_ = new QProgressBar(sbrMain_);
    pbrUpload_->setObjectName("pbrUpload");
    pbrUpload_->setMaximumWidth(200);
    pbrUpload_->setRange(0, 1000);
    pbrUpload_->setTextVisible(false);
    btnUploadCancel_ = new QPushButton(TrQ("Cancel"), sbrMain_);
    btnUploadCancel_->setObjectName("btnUploadCancel");
    connect(btnUploadCancel_, &QPushButton::clicked, this, [this] {
      upload_cancel_ = true;
      btnUploadCancel_->setEnabled(false);
    });
    sbrMain_->addPermanentWidget(pbrUpload_);
    sbrMain_->addPermanentWidget(btnUploadCancel_);
  }
  pbrUpload_->setValue(0);
  btnUploadCancel_->setEnabled(true);
  pbrUpload_->setVisible(shown);
  btnUploadCancel_->setVisible(shown);
}

void TfrmMain::UploadStage(const TUploadStage& stage) {
  // A stage told after Cancel was pressed would read as if the run went on.
  if (upload_cancel_)
    return;
  SetStatusText(1, ToQString(UploadStageText(stage)));
}

void TfrmMain::UploadPhotoDone(int index, const TPhotoOutcome& outcome) {
  photos_->AfterUpload(index, outcome);
  if (!outcome.Uploaded)
    return;
  ++uploaded_count_;
  SetStatusText(1, TrQ(rs::FilesUploaded) + " " + QString::number(uploaded_count_));
  grid_->Repaint();
}

}  // namespace kovra::ui
