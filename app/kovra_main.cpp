// The program: settings come up before any window, the main window runs the
// event loop, and everything is taken down in reverse, the settings written
// last.
#include <QApplication>

#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "base/kovra_process.h"
#include "settings/kovra_language.h"
#include "settings/kovra_settings.h"
#include "ui/kovra_startup.h"
#include "ui/kovra_toolkit.h"
#include "ui/kovra_tr.h"
#include "ui/main.h"
#include "ui/photos_list_adapter.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  kovra::process::SetArguments(std::move(args));

  // The configuration belongs to the executable's name, like the platform's
  // per-user application folders.
  const std::string app_name =
      argc > 0 ? std::filesystem::path(argv[0]).stem().string() : std::string("kovra");
  std::string startup_error;
  kovra::TLanguageOutcome language;
  try {
    // The language is chosen before the settings exist (their defaults depend
    // on it), then the stored choice wins; all before any window is built.
    language = kovra::InitInterfaceLanguage(
        [&] {
          const kovra::TLoadSettingsReport report = kovra::ui::InitializeProgramSettings(app_name);
          startup_error = report.error;
          if (!report.backup_path.empty())
            startup_error += (startup_error.empty() ? "" : "\n") +
                             ("The configuration file could not be read whole; it was kept as " +
                              report.backup_path.string());
          return kovra::GlobalSettings->Language();
        },
        kovra::TCatalogueSearch::ForThisProgram());
    if (!language.error.empty())
      startup_error += (startup_error.empty() ? "" : "\n") + language.error;
  } catch (const std::exception& error) {
    startup_error = error.what();
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName("Kovra");
  QApplication::setApplicationDisplayName("Kovra");
  kovra::ui::InstallToolkitTranslation(language);
  if (!startup_error.empty())
    kovra::ui::ShowError(nullptr, kovra::ui::ToQString(startup_error));

  int result = 0;
  {
    kovra::ui::TfrmMain main_window(
        *kovra::GlobalSettings,
        std::make_unique<kovra::ui::TPhotosListAdapter>(*kovra::GlobalSettings));
    main_window.show();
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
