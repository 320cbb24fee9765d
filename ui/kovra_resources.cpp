#include "ui/kovra_resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares a function and must be used outside any namespace.
static void InitKovraResources() {
  Q_INIT_RESOURCE(kovra);
}

namespace kovra::ui {

void RegisterIconResources() {
  static const bool registered = (InitKovraResources(), true);
  (void)registered;
}

}  // namespace kovra::ui
