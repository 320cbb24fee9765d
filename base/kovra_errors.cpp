/*
 * Puts a number into a fixed message's first "%d"; text without one stays unchanged.
 */
#include "base/kovra_errors.h"

namespace kovra {

std::string FormatMessage(const char* fixed, long long number) {
  std::string text(fixed);
  const auto at = text.find("%d");
  if (at != std::string::npos)
    text.replace(at, 2, std::to_string(number));
  return text;
}

}  // namespace kovra
