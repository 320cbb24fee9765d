// The Upload command: it saves pending edits, makes the checks with their
// dialogs, lets the user choose the targets, then runs the upload on a worker
// thread while the window stays alive (status bar progress and a Cancel
// button), marks the photos that arrived and shows the report.
#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

#include <exception>
#include <optional>
#include <thread>

#include "base/kovra_errors.h"
#include "base/kovra_process.h"
#include "base/kovra_scope_exit.h"
#include "settings/kovra_settings.h"
#include "ui/kovra_draw_grid.h"
#include "ui/kovra_toolkit.h"
#include "ui/kovra_tr.h"
#include "ui/main.h"
#include "ui/report.h"
#include "ui/targets.h"
#include "upload/kovra_upload_checks.h"
#include "upload/kovra_upload_report.h"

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
  if (check.stop == TUploadStop::NoMainPhoto) {
    question.kind = TDialogKind::Confirmation;
    question.buttons = {TDialogButton::Yes, TDialogButton::No};
    question.default_button = TDialogButton::Yes;
  } else {
    question.kind = TDialogKind::Error;
    question.buttons = {TDialogButton::Ok};
    question.default_button = TDialogButton::Ok;
  }
  return AskQuestion(parent, question);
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

}  // namespace

void TfrmMain::actUploadExecute() {
  const TKovraAuthorSettings author = FSettings.AuthorSettingsList().Count() > 0
                                          ? FSettings.AuthorSettingsList().Items(0)
                                          : TKovraAuthorSettings{};
  TKovraSiteSettingsList targets =
      TKovraSiteSettingsList::CreateWithDefaultsFrom(FSettings.UploadSettingsList());
  targets.InitValueIfEmpty();

  // Nothing else may start until the run is over; the grid and the editor
  // stay usable.
  FUploadRunning = true;
  SetActionsAccess(true);
  const TScopeExit clean_up([this] {
    tmrStatusBarCleaning.start();
    FUploadRunning = false;
    SetActionsAccess(false);
    dgrImages->Invalidate();
  });
  SetStatusText(1, TrQ(rs::UploadingStarted));
  QCoreApplication::processEvents();

  // Pending edits reach the files first: the copies are built from them.
  FSavedCount = 0;
  if (IsSomethingChanged())
    FPhotos->UpdateCheckedPhotosFromProperties();
  tmrStatusBarCleaning.stop();
  {
    const TScopeExit reset([this] {
      tmrStatusBarCleaning.start();
      FSavedCount = 0;
    });
    SaveModifiedWithProgress();
  }

  std::vector<int> ticked;
  std::vector<TCheckedPhoto> checked;
  for (int i = 0; i < FPhotos->Count(); ++i) {
    if (!FPhotos->IsChecked(i))
      continue;
    ticked.push_back(i);
    TCheckedPhoto photo;
    FPhotos->CheckRequiredData(i, photo.MissingData);
    photo.IsMainPhoto = FPhotos->IsZAdvisory(i);
    photo.IsUploaded = FPhotos->IsUploaded(i);
    checked.push_back(std::move(photo));
  }
  for (const TUploadCheck& check : FailedUploadChecks(author, checked)) {
    const TDialogButton answer = Show(this, check);
    if (check.stop != TUploadStop::NoMainPhoto || answer != TDialogButton::No)
      return;
  }

  bool use_service = false;
  if (NeedsTargetDialog(FSettings.ConfirmUploading(), Entries(targets), author.ZentaroInUse)) {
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
  job.SaveUploadedFile = FSettings.SaveUploadedFile();
  job.FolderToSaveUploadedFile = FSettings.FolderToSaveUploadedFile();
  for (int index : ticked)
    job.Photos.push_back(FPhotos->TakeUploadPhoto(index));
  for (int i = 0; i < FPhotos->Count(); ++i)
    job.ProtectedFiles.push_back(FPhotos->FileName(i));

  FSavedCount = 0;
  tmrStatusBarCleaning.stop();
  const TUploadResult result = RunUploadInBackground(std::move(job), std::move(ticked));
  FSavedCount = 0;

  TfrmReport report(this);
  report.ShowIt(UploadResultText(result.UploadedCount, result.CheckedCount), result.Service.get(),
                result.Author, FailureLines(result.Failures));
}

TUploadResult TfrmMain::RunUploadInBackground(TUploadJob job, std::vector<int> indexes) {
  const TBusyCursor cursor;
  FUploadCancel = false;
  ShowUploadProgress(true);
  const TScopeExit hide([this] { ShowUploadProgress(false); });

  // The hooks run on the worker; what they tell reaches the window through
  // its event queue, so only this thread touches the photos and the settings.
  TUploadHooks hooks;
  hooks.Cancel = &FUploadCancel;
  hooks.PhotoDone = [this, indexes](std::size_t photo, const TPhotoOutcome& outcome) {
    QMetaObject::invokeMethod(
        this, [this, index = indexes.at(photo), outcome] { UploadPhotoDone(index, outcome); },
        Qt::QueuedConnection);
  };
  hooks.Progress = [this](std::uint64_t done, std::uint64_t total) {
    const int share = total == 0 ? 1000 : static_cast<int>(done * 1000 / total);
    QMetaObject::invokeMethod(
        this, [this, share] { pbrUpload->setValue(share); }, Qt::QueuedConnection);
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
  if (failure)
    std::rethrow_exception(failure);
  return std::move(*result);
}

void TfrmMain::ShowUploadProgress(bool shown) {
  if (pbrUpload == nullptr) {
    pbrUpload = new QProgressBar(sbrMain);
    pbrUpload->setObjectName("pbrUpload");
    pbrUpload->setMaximumWidth(200);
    pbrUpload->setRange(0, 1000);
    pbrUpload->setTextVisible(false);
    btnUploadCancel = new QPushButton(TrQ("Cancel"), sbrMain);
    btnUploadCancel->setObjectName("btnUploadCancel");
    connect(btnUploadCancel, &QPushButton::clicked, this, [this] {
      FUploadCancel = true;
      btnUploadCancel->setEnabled(false);
    });
    sbrMain->addPermanentWidget(pbrUpload);
    sbrMain->addPermanentWidget(btnUploadCancel);
  }
  pbrUpload->setValue(0);
  btnUploadCancel->setEnabled(true);
  pbrUpload->setVisible(shown);
  btnUploadCancel->setVisible(shown);
}

void TfrmMain::UploadPhotoDone(int index, const TPhotoOutcome& outcome) {
  FPhotos->AfterUpload(index, outcome);
  if (!outcome.Uploaded)
    return;
  ++FSavedCount;
  SetStatusText(1, TrQ(rs::FilesUploaded) + " " + QString::number(FSavedCount));
  dgrImages->Invalidate();
}

}  // namespace kovra::ui
