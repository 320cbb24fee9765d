// The program's own command line: the photos and folders to open, and the
// switches that print something and exit. The language switches and the
// administrator switch are read where they take effect (settings/kovra_language,
// model/kovra_utils); here they and their values are only stepped over.
#pragma once

#include <QString>
#include <QStringList>

namespace kovra::ui {

struct TProgramArguments {
  QStringList paths;  // absolute and cleaned, in the order given
  bool help = false;
  bool version = false;
  QStringList unknown_options;  // ignored, for a warning
};

// Reads the arguments after the program name, with the toolkit's own options
// already taken out. A relative path is taken from current_dir, a "file://"
// address as its local file; everything after "--" is a path.
TProgramArguments ParseProgramArguments(const QStringList& args, const QString& current_dir);

// What --help prints, in the interface language; ends with a line feed.
QString ProgramHelpText();
// What --version prints: the program's name and the project's version.
QString ProgramVersionText();

}  // namespace kovra::ui
