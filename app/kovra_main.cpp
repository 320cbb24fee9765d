// The program: settings, language and windows come up in order, the event loop
// runs, and everything is taken down again in reverse.
#include <QApplication>

#include <string>
#include <vector>

#include "settings/kovra_process.h"
#include "ui/main.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  kovra::process::SetArguments(std::move(args));

  QApplication app(argc, argv);
  QApplication::setApplicationName("Kovra");
  QApplication::setApplicationDisplayName("Kovra");

  kovra::ui::TfrmMain main_window;
  main_window.show();
  return QApplication::exec();
}
