// Template files are shared between photographers and written by hand; this
// target reads arbitrary bytes as one and checks that what is accepted is a
// valid template that writes back to the same text, and that its file name
// stays inside the templates folder.
#include <cstdint>
#include <string>

#include "base/kovra_errors.h"
#include "fuzz/fuzz_check.h"
#include "model/kovra_template_file.h"
#include "model/kovra_template_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kovra;
  if (size > 64 * 1024)
    return 0;
  TTemplate tmpl;
  try {
    tmpl = TemplateFromJson({data, size}, "fuzz");
  } catch (const ETemplateNotValid&) {
    return 0;
  }
  FUZZ_CHECK(TemplateFault(tmpl).empty());
  const std::string text = TemplateToJson(tmpl);
  const TTemplate again =
      TemplateFromJson({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, "fuzz");
  FUZZ_CHECK(TemplateToJson(again) == text);
  const std::string file = TemplateFileName(tmpl.name);
  FUZZ_CHECK(file.find('/') == std::string::npos && file.find('\0') == std::string::npos);
  FUZZ_CHECK(file.ends_with(".json") && file.size() > 5 && file.front() != '.');
  return 0;
}
