#include "base/kovra_core_dumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace kovra {

bool DisableCoreDumps() {
  const rlimit none{0, 0};
  const bool limited = ::setrlimit(RLIMIT_CORE, &none) == 0;
  // A limit of 0 still lets a core go to a pipe handler (core_pattern
  // "|..."); a process that is not dumpable gives none at all.
  const bool undumpable = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
  return limited && undumpable;
}

}  // namespace kovra
