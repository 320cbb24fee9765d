/*
 * Swaps the toolkit's own translation for that of the chosen language, keeping the one installed
 * translator alive in a static between calls.
 */
#include "ui/kovra_tr.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace kovra::ui {

bool InstallToolkitTranslation(const TLanguageOutcome& outcome) {
  static std::unique_ptr<QTranslator> installed;
  if (installed) {
    // The application holds only a pointer, so the translator is taken out before it is destroyed.
    QCoreApplication::removeTranslator(installed.get());
    installed.reset();
  }
  // By now the earlier translator is gone, so an empty code puts the toolkit back to English.
  if (outcome.code.empty())
    return false;
  auto translator = std::make_unique<QTranslator>();
  const QString name = "qtbase_" + QString::fromStdString(outcome.code);
  const QString folders[] = {QString::fromStdString(outcome.catalogue.parent_path().string()),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
  // The first folder that has the catalogue wins: for the code "de", qtbase_de beside the
  // program's catalogue goes before the toolkit's copy.
  for (const QString& folder : folders) {
    if (translator->load(name, folder)) {
      QCoreApplication::installTranslator(translator.get());
      installed = std::move(translator);
      return true;
    }
  }
  return false;
}

}  // namespace kovra::ui
