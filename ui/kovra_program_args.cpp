/*
 * Sorts the arguments in one pass into paths, two flags and unknown options, and builds the texts
 * for --help and --version. Nothing is printed or opened here; the caller gets a struct or a
 * string to act on. Each argument goes to the first branch that matches, so the order of the tests
 * matters.
 */
#include "ui/kovra_program_args.h"

#include <QDir>
#include <QUrl>

#include "kovra_build_config.h"
#include "ui/kovra_tr.h"

namespace kovra::ui {

namespace {

// The administrator switch as model/kovra_utils reads it: "FieldTechView" in
// any letter case after one "-", "/" or "\".
bool IsAdminSwitch(const QString& arg) {
  return arg.size() > 1 && (arg[0] == '-' || arg[0] == '/' || arg[0] == '\\') &&
         arg.mid(1).compare("FieldTechView", Qt::CaseInsensitive) == 0;
}

}  // namespace

TProgramArguments ParseProgramArguments(const QStringList& args, const QString& current_dir) {
  TProgramArguments out;
  const QDir base(current_dir);
  const auto add_path = [&](const QString& arg) {
    if (arg.isEmpty())
      return;
    // An address that names no local file gives an empty string and is dropped below.
    const QString local = arg.startsWith("file://") ? QUrl(arg).toLocalFile() : arg;
    if (!local.isEmpty())
      out.paths << QDir::cleanPath(base.absoluteFilePath(local));
  };
  bool only_paths = false;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& arg = args[i];
    if (only_paths) {
      add_path(arg);
    } else if (arg == "--") {
      only_paths = true;
    } else if (arg == "-l" || arg.compare("--lang", Qt::CaseInsensitive) == 0) {
      // When the switch comes last, this only ends the loop.
      ++i;  // the language code
    } else if (arg.startsWith("--lang=", Qt::CaseInsensitive) || IsAdminSwitch(arg)) {
      // Must come before the path branch, or "/FieldTechView" would be taken as a file to open.
      continue;
    } else if (arg == "--help" || arg == "-h") {
      out.help = true;
    } else if (arg == "--version") {
      out.version = true;
    } else if (arg.startsWith('-')) {
      // A file whose name starts with "-" must follow "--" or be written as "./-name".
      out.unknown_options << arg;
    } else {
      add_path(arg);
    }
  }
  return out;
}

QString ProgramHelpText() {
  const auto line = [](const char* option, const QString& text) {
    // The negative width pads on the right: "-l, --lang CODE" has 15 characters and gets 7 spaces,
    // so the texts line up.
    return QString("  %1").arg(QString(option), -22) + text + "\n";
  };
  return TrQ("Usage: kovra [OPTION]... [FILE-OR-FOLDER]...") + "\n" +
         TrQ("Caption press photos in English and Russian and upload them.") + "\n\n" +
         TrQ("The photos and folders named are added as Add file and Add folder add them;") + "\n" +
         TrQ("when Kovra is already running, its window takes them.") + "\n\n" +
         line("-l, --lang CODE", TrQ("interface language, unless one is stored in the settings")) +
         line("-FieldTechView", TrQ("administrator mode: the date created can be changed")) +
         line("--help", TrQ("show this help and exit")) +
         line("--version", TrQ("show the version and exit"));
}

QString ProgramVersionText() {
  return QString("kovra %1\n").arg(build::kVersion);
}

}  // namespace kovra::ui
