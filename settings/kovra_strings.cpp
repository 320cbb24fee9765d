#include "settings/kovra_strings.h"

namespace kovra {

namespace {
TTranslator& Translator() {
  static TTranslator translator;
  return translator;
}
}  // namespace

void SetTranslator(TTranslator translator) {
  Translator() = std::move(translator);
}

std::string Tr(std::string_view english) {
  if (Translator()) {
    if (auto t = Translator()(english))
      return *t;
  }
  return std::string(english);
}

std::string Tr(const TResString& text) {
  return Tr(std::string_view(text.english));
}

}  // namespace kovra
