// The Upload command and the outbox: the command saves pending edits, makes
// the checks with their dialogs, lets the user choose the targets, then hands
// the photos to the outbox, which queues and sends them on its own threads
// while the window goes on. The window follows it: the stage of the transfer
// and the outbox's state in the status bar, the photos' marks, the report of
// each Upload once its items have ended.
#include <QLabel>
#include <QStatusBar>

#include <algorithm>
#include <exception>
#include <filesystem>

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
#include "ui/main_outbox_job.h"
#include "ui/outbox.h"
#include "ui/report.h"
#include "ui/targets.h"
#include "upload/kovra_outbox_journal.h"
#include "upload/kovra_outbox_report.h"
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

// Asks about every server an Upload met for the first time and could not
// trust, after its report: the question cannot wait inside the sender, which
// works on another thread; the items wait for the user meanwhile and go again
// once the server is trusted. "No" is the default: trusting must be a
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
      done.text = ToQString(Tr(rs::TrustedSendingNow, {offer.TargetName}));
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
  // From here the outbox's threads do the work: the copies, the numbers and
  // the items are made on one, the sending on another, and the window is
  // free again at once (a second Upload queues more).
  const int token = ++upload_token_;
  std::vector<std::string>& queued_files = queued_files_[token];
  for (const TUploadPhoto& photo : job.Photos)
    queued_files.push_back(photo.FileName);
  Outbox().Queue(std::move(job), token);
  SetStatusText(1, TrQ("Queuing photos: %1").arg(ticked.size()));
}

TOutboxJob& TfrmMain::Outbox() {
  if (!outbox_) {
    // Raises EOutboxError when the journal cannot be opened: the command
    // that needed it reports it.
    outbox_ = std::make_unique<TOutboxJob>(TOutboxJournal::DefaultFolder(),
                                           KovraConfigFileFullName(), TWebTestOptions{}, this);
    connect(outbox_.get(), &TOutboxJob::Queued, this, &TfrmMain::OutboxQueued);
    connect(outbox_.get(), &TOutboxJob::QueueFailed, this,
            [this](int token, const QString& reason) {
              queued_files_.erase(token);
              ShowError(this, reason);
              ShowOutboxState();
            });
    connect(outbox_.get(), &TOutboxJob::Progress, this, &TfrmMain::OutboxProgress);
    connect(outbox_.get(), &TOutboxJob::ItemDone, this, &TfrmMain::OutboxItemDone);
    connect(outbox_.get(), &TOutboxJob::BatchEnded, this, &TfrmMain::OutboxBatchEnded);
    connect(outbox_.get(), &TOutboxJob::Idle, this, [this] {
      ShowOutboxState();
      if (close_when_outbox_empty_ && !outbox_->HasOpenItems()) {
        close_when_outbox_empty_ = false;
        close();
      }
    });
    outbox_->Start();
  }
  return *outbox_;
}

void TfrmMain::StartOutbox() {
  try {
    Outbox();
    ShowOutboxState();
  } catch (const std::exception& e) {
    ShowError(this, ToQString(e.what()));
  }
}

TfrmOutbox* TfrmMain::OutboxWindow() const {
  return frmOutbox_.data();
}

void TfrmMain::actOutboxExecute() {
  if (frmOutbox_ == nullptr) {
    frmOutbox_ = new TfrmOutbox(Outbox(), this);
    frmOutbox_->setAttribute(Qt::WA_DeleteOnClose);
  }
  frmOutbox_->Refresh();
  frmOutbox_->show();
  frmOutbox_->raise();
  frmOutbox_->activateWindow();
}

int TfrmMain::PhotoIndexOf(const std::string& file_name) const {
  for (int i = 0; i < photos_->Count(); ++i)
    if (photos_->Facts(i).FileName == file_name)
      return i;
  return -1;
}

void TfrmMain::OutboxQueued(int token, const std::shared_ptr<const TQueuedUpload>& queued) {
  const auto files = queued_files_.find(token);
  if (files != queued_files_.end()) {
    // The copies carry the marks of an upload; the photos in memory get them
    // too, and keep them with their next save. Photos are found by their
    // file: the list may have changed meanwhile.
    for (std::size_t i = 0; i < files->second.size() && i < queued->Stamped.size(); ++i) {
      const int index = PhotoIndexOf(files->second[i]);
      if (queued->Stamped[i] && index >= 0) {
        TPhotoOutcome outcome;
        outcome.Stamped = true;
        photos_->AfterUpload(index, outcome);
      }
    }
    queued_files_.erase(files);
  }
  ShowOutboxState();
}

void TfrmMain::OutboxProgress(const TOutboxProgress& progress) {
  TUploadStage stage;
  stage.Stage = progress.Stage;
  stage.FileName = progress.Item.Remote;
  stage.TargetName = OutboxTargetName(progress.Item);
  stage.Percent = progress.Percent;
  SetStatusText(1, ToQString(UploadStageText(stage)));
}

void TfrmMain::OutboxItemDone(const TOutboxItem& item) {
  // One read of the journal for the mark and the status field.
  std::vector<TOutboxItem> items;
  try {
    items = Outbox().Items();
  } catch (const std::exception&) {
    lblOutbox_->setText(TrQ("Outbox unavailable"));
    return;
  }
  // Uploaded once every item of the photo in its Upload has been sent.
  const bool all_sent = item.State == TOutboxState::Sent &&
                        std::none_of(items.begin(), items.end(), [&item](const TOutboxItem& other) {
                          return other.Batch == item.Batch && other.Photo == item.Photo &&
                                 other.State != TOutboxState::Sent;
                        });
  const int index = PhotoIndexOf(item.Photo);
  if (all_sent && index >= 0) {
    TPhotoOutcome outcome;
    outcome.Uploaded = true;
    outcome.Complete = true;
    photos_->AfterUpload(index, outcome);
    grid_->Repaint();
  }
  lblOutbox_->setText(OutboxSummaryText(items));
}

void TfrmMain::OutboxBatchEnded(const std::shared_ptr<const TUploadResult>& result) {
  // The report waits beside the window; nothing stops for it.
  auto* report = new TfrmReport(this);
  report->setAttribute(Qt::WA_DeleteOnClose);
  report->setModal(false);
  report->FillIt(UploadResultText(*result), result->Service.get(), result->Author,
                 FailureLines(result->Failures));
  report->show();
  SetStatusText(1, TrQ(rs::FilesUploaded) + " " + QString::number(result->UploadedCount));
  tmrStatusBarCleaning_.start();
  const std::vector<TTrustOffer> offers = TrustOffers(result->Failures);
  if (offers.empty())
    return;
  // Asked once the report is on screen, from the event queue rather than
  // from inside the signal.
  QMetaObject::invokeMethod(
      this,
      [this, offers] {
        if (!AskToTrust(this, offers, KovraConfigFileFullName()))
          return;
        // A certificate trusted now is stored with its target in the file;
        // the items that waited for it go again at once.
        RefreshSettings(settings_, KovraConfigFileFullName());
        for (const TTrustOffer& offer : offers)
          Outbox().RetryTarget(offer.TargetName);
      },
      Qt::QueuedConnection);
}

void TfrmMain::ShowOutboxState() {
  if (!outbox_)
    return;
  try {
    lblOutbox_->setText(OutboxSummaryText(outbox_->Items()));
  } catch (const std::exception&) {
    lblOutbox_->setText(TrQ("Outbox unavailable"));
  }
}

bool TfrmMain::AskAboutOutboxAtClose() {
  if (!outbox_ || !outbox_->HasOpenItems())
    return true;
  TQuestion question;
  question.title = TrQ("Outbox");
  question.text = TrQ(
      "Photos are still waiting in the outbox.\n\nYes waits until they are sent, then closes the "
      "window; No leaves them for the next start of Kovra or of \"kovra-cli outbox run\".");
  question.buttons = {TDialogButton::Yes, TDialogButton::No, TDialogButton::Cancel};
  question.default_button = TDialogButton::Yes;
  switch (AskQuestion(this, question)) {
    case TDialogButton::Yes:
      close_when_outbox_empty_ = true;
      return false;
    case TDialogButton::No:
      // The transfer under way is cut; its item waits as it was.
      outbox_->Stop();
      return true;
    default:
      return false;
  }
}

}  // namespace kovra::ui
