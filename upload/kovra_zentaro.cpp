#include "upload/kovra_zentaro.h"

namespace kovra {

std::string ZentaroCorrectServiceAddress(const std::string& address) {
  std::string result = address;
  if (result.find("://") == std::string::npos) {
    result.insert(0, "https://");
  }
  if (!result.empty() && result.back() == '/') {
    result.pop_back();
  }
  return result;
}

}  // namespace kovra
