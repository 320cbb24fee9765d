// Catalogues are files deployed beside the program, possibly edited by hand;
// this target feeds arbitrary bytes to both catalogue readers. They may refuse
// the bytes with ECatalogueError but must never read outside them or fail in
// another way.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "settings/kovra_catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20))
    return 0;
  const std::span<const std::uint8_t> bytes(data, size);
  for (auto parse : {&kovra::ParsePoCatalogue, &kovra::ParseMoCatalogue}) {
    try {
      const kovra::TCatalogue catalogue = parse(bytes);
      // Nothing untranslated is kept: an empty translation would blank a text.
      if (catalogue.Find("") != nullptr)
        std::abort();
    } catch (const kovra::ECatalogueError&) {
    }
  }
  return 0;
}
