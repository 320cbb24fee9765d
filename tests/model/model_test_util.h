// Settings and photos for the photo-model tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/kovra_dates.h"
#include "model/kovra_photo.h"
#include "settings/kovra_settings_items.h"
#include "tests/support/kovra_test_jpeg.h"
#include "tests/support/kovra_test_peers.h"

namespace kovra::test {

// Every field of a photo set to a value, in both languages where the field
// has two.
inline void SetAllFields(TPhoto& p) {
  // Each pair gets different text in its two languages, so a mapping that mixes up English and
  // national values shows in a comparison.
  p.SetHeadlineEng("Fire in Moscow");
  p.SetHeadlineNat("Пожар в Москве");
  p.SetCaptionEng("A warehouse burns");
  p.SetCaptionNat("Горит склад");
  p.SetStateEng("Moscow Oblast");
  p.SetStateNat("Московская область");
  p.SetCityEng("Moscow");
  p.SetCityNat("Москва");
  p.SetInstructionsEng("Editorial use");
  p.SetInstructionsNat("Только для прессы");
  p.SetCopyrightEng("(c) Ivan");
  p.SetCopyrightNat("© Иван");
  p.SetCountry("Russia");
  p.SetCategory("NEW");
  p.SetKeywordsEng("fire, moscow, warehouse");
  p.SetKeywordsNat("пожар, склад");
  p.SetDateCreated(EncodeDate(2019, 5, 12));
  // None of the keywords above is a marker. This flag is what makes a save add zahvn to the IPTC
  // keywords.
  p.SetIsZAdvisory(true);
}

// Settings with every default applied (one author, the agency target).
inline std::unique_ptr<TKovraSettings> DefaultSettings() {
  auto settings = std::make_unique<TKovraSettings>("en");
  // The author and the target come from here; with settings that skip this call,
  // WritePropertiesToFileData throws EKovraError.
  settings->LoadEmptyItemsFromDefaults();
  return settings;
}

// Hand-built XMP for the forms other programs do not write.
inline TBytes XmpSegment(const std::string& descriptions) {
  // The descriptions are pasted in unescaped, and may use only the prefixes declared here: x, rdf,
  // dc, photoshop and xmp.
  const std::string xml =
      "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
      "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
      "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
      "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' "
      "xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/' "
      "xmlns:xmp='http://ns.adobe.com/xap/1.0/'>" +
      descriptions + "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
  // The zero byte ends the namespace name by which readers know an APP1 segment as XMP.
  return JpegSegment(0xE1, Concat({Bytes("http://ns.adobe.com/xap/1.0/"), TBytes{0}, Bytes(xml)}));
}

// Items keep their given order, which matters to tests where the last of several languages wins.
// Names and values are not escaped.
inline std::string Alt(const std::string& name,
                       const std::vector<std::pair<std::string, std::string>>& items) {
  std::string s = "<" + name + "><rdf:Alt>";
  for (const auto& [lang, value] : items)
    s += "<rdf:li xml:lang='" + lang + "'>" + value + "</rdf:li>";
  return s + "</rdf:Alt></" + name + ">";
}

// Datasets follow in the given order behind dataset 1:90, whose escape sequence declares the text
// as UTF-8, so callers pass UTF-8 strings.
inline TBytes IptcSegment(std::initializer_list<TBytes> datasets) {
  return AdobeApp13(
      {AdobeBlockBytes(0x0404, "", Concat({IptcDataset(1, 90, "\x1B%G"), Concat(datasets)}))});
}

}  // namespace kovra::test
