/*
 * Looks English texts up through one translator shared by the whole process and keeps the English
 * when none is installed or it finds nothing.
 */
#include "settings/kovra_strings.h"

namespace kovra {

namespace {
TTranslator& Translator() {
  // Built at first use, so Tr also works during the static initialization of other files.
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

std::string Tr(const TResString& text, std::initializer_list<std::string_view> args) {
  const std::string pattern = Tr(text);
  std::string out;
  auto arg = args.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size()) {
      const char kind = pattern[i + 1];
      if (kind == '%') {
        out += '%';
        ++i;
        continue;
      }
      // Arguments go in by order, whatever the letter, and are not scanned again: "%d%%" with "40"
      // gives "40%".
      if ((kind == 's' || kind == 'd') && arg != args.end()) {
        out += *arg++;
        ++i;
        continue;
      }
    }
    out += pattern[i];
  }
  return out;
}

}  // namespace kovra
