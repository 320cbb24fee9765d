#include "ui/kovra_app_icon.h"

// Q_INIT_RESOURCE declares a function and must be used outside any namespace;
// the resource lives in a static library, whose objects the linker would
// otherwise leave out.
static void InitAppIconResource() {
  Q_INIT_RESOURCE(kovra_app_icon);
}

namespace kovra::ui {

QIcon ApplicationIcon() {
  static const bool registered = (InitAppIconResource(), true);
  (void)registered;
  QIcon icon;
  for (const int size : {16, 24, 32, 48, 64, 128, 256})
    icon.addFile(QString(":/app-icon/%1.png").arg(size), QSize(size, size));
  return icon;
}

}  // namespace kovra::ui
