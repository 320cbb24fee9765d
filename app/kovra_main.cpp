// The program: settings come up before any window, the main window runs the
// event loop, and everything is taken down in reverse, the settings written
// last. Photos and folders named on the command line are added once the
// window is up; when Kovra already runs with the same configuration file they
// are handed to its window instead, and this start ends. A running program
// that does not take them within a few seconds does not keep this start
// waiting: it opens a window of its own.
#include <QApplication>
#include <QDir>
#include <QEventLoop>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "base/kovra_core_dumps.h"
#include "base/kovra_process.h"
#include "kovra_build_config.h"
#include "settings/kovra_language.h"
#include "settings/kovra_settings.h"
#include "ui/kovra_app_icon.h"
#include "ui/kovra_instance.h"
#include "ui/kovra_path_opener.h"
#include "ui/kovra_program_args.h"
#include "ui/kovra_startup.h"
#include "ui/kovra_toolkit.h"
#include "ui/kovra_tr.h"
#include "ui/main.h"
#include "ui/photos_list_adapter.h"

namespace {

// How long a second start waits for the running program to take its paths.
constexpr int kHandOverTimeoutMs = 5000;

void Print(std::FILE* stream, const QString& text) {
  std::fputs(text.toUtf8().constData(), stream);
}

// --help and --version answer before the toolkit starts, so that they work
// without a display; the help is in the language chosen by the arguments or
// the environment.
bool AnswerInformationSwitches(const std::vector<std::string>& args) {
  QStringList arguments;
  for (const std::string& arg : args)
    arguments << QString::fromStdString(arg);
  const kovra::ui::TProgramArguments parsed =
      kovra::ui::ParseProgramArguments(arguments, QDir::currentPath());
  if (parsed.help) {
    kovra::ApplyInterfaceLanguage("", kovra::TCatalogueSearch::ForThisProgram());
    Print(stdout, kovra::ui::ProgramHelpText());
  } else if (parsed.version) {
    Print(stdout, kovra::ui::ProgramVersionText());
  }
  return parsed.help || parsed.version;
}

// A second start: hands the paths to the running window; true once it has
// taken them.
bool HandOverToRunningProgram(kovra::ui::TInstanceChannel& channel, const QStringList& paths) {
  QEventLoop loop;
  bool handed_over = false;
  QString error;
  QObject::connect(&channel, &kovra::ui::TInstanceChannel::HandOverFinished, &loop,
                   [&](bool ok, const QString& why) {
                     handed_over = ok;
                     error = why;
                     loop.quit();
                   });
  channel.HandOver(paths, kHandOverTimeoutMs);
  loop.exec();
  if (!handed_over)
    Print(stderr, "kovra: " + error + "; opening a window of its own\n");
  return handed_over;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything reads a password or the service token.
  kovra::DisableCoreDumps();
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  kovra::process::SetArguments(args);
  if (AnswerInformationSwitches(args))
    return 0;

  // The configuration belongs to the executable's name, like the platform's
  // per-user application folders.
  const std::string app_name =
      argc > 0 ? std::filesystem::path(argv[0]).stem().string() : std::string("kovra");

  QApplication app(argc, argv);
  QApplication::setApplicationName("Kovra");
  QApplication::setApplicationDisplayName("Kovra");
  QApplication::setApplicationVersion(kovra::build::kVersion);
  QApplication::setWindowIcon(kovra::ui::ApplicationIcon());
  QGuiApplication::setDesktopFileName(kovra::ui::kDesktopFileName);

  // The toolkit has taken its own options out of the arguments by now.
  const kovra::ui::TProgramArguments arguments =
      kovra::ui::ParseProgramArguments(QApplication::arguments().mid(1), QDir::currentPath());
  for (const QString& option : arguments.unknown_options)
    Print(stderr, "kovra: unknown option ignored: " + option + "\n");

  kovra::ui::TInstanceChannel channel(
      kovra::ui::InstanceSocketPath(kovra::ConfigFileFullNameFor(app_name)));
  // Two windows on one configuration are safe (every write of the file is a
  // locked merge); one window is what the user expects.
  const bool first_start = channel.Claim();
  if (!first_start && HandOverToRunningProgram(channel, arguments.paths))
    return 0;

  std::string startup_error;
  kovra::TLanguageOutcome language;
  try {
    // The language is chosen before the settings exist (their defaults depend
    // on it), then the stored choice wins; all before any window is built.
    language = kovra::InitInterfaceLanguage(
        [&] {
          const kovra::TLoadSettingsReport report = kovra::ui::InitializeProgramSettings(app_name);
          startup_error = report.unreadable ? kovra::UnreadableConfigMessage(report) : report.error;
          return kovra::GlobalSettings->Language();
        },
        kovra::TCatalogueSearch::ForThisProgram());
    if (!language.error.empty())
      startup_error += (startup_error.empty() ? "" : "\n") + language.error;
  } catch (const std::exception& error) {
    startup_error = error.what();
  }

  kovra::ui::InstallToolkitTranslation(language);
  if (!startup_error.empty())
    kovra::ui::ShowError(nullptr, kovra::ui::ToQString(startup_error));

  int result = 0;
  {
    kovra::ui::TfrmMain main_window(
        *kovra::GlobalSettings,
        std::make_unique<kovra::ui::TPhotosListAdapter>(*kovra::GlobalSettings));
    kovra::ui::TPathOpener opener(main_window);
    QObject::connect(&channel, &kovra::ui::TInstanceChannel::PathsReceived, &opener,
                     [&](const QStringList& paths) {
                       // The user asked for Kovra: bring its window forward.
                       main_window.setWindowState(main_window.windowState() & ~Qt::WindowMinimized);
                       main_window.raise();
                       main_window.activateWindow();
                       opener.Open(paths);
                     });
    main_window.show();
    opener.Open(arguments.paths);
    if (first_start)
      channel.StartReceiving();
    result = QApplication::exec();
    // Leaving the scope frees the photos; generated thumbnails are written
    // then when the settings ask for it.
  }
  try {
    kovra::ui::FinalizeProgramSettings();
  } catch (const std::exception& error) {
    kovra::ui::ShowError(nullptr, kovra::ui::ToQString(error.what()));
  }
  return result;
}
