// Settings and photos for the photo-model tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/kovra_photo.h"
#include "settings/kovra_settings_items.h"
#include "tests/support/kovra_test_jpeg.h"
#include "tests/support/kovra_test_peers.h"

namespace kovra::test {

// Settings with every default applied (one author, the agency target).
inline std::unique_ptr<TKovraSettings> DefaultSettings() {
  auto settings = std::make_unique<TKovraSettings>("en");
  settings->LoadEmptyItemsFromDefaults();
  return settings;
}

// exiftool's view of a file: "Group:Tag" to every value it printed, in order
// (alternative items of non-language properties come out as repeated tags).
inline std::multimap<std::string, std::string> ExiftoolTags(const std::filesystem::path& file) {
  const auto r = RunTool("exiftool -a -G1 -s -charset UTF8 " + ShellQuote(file));
  EXPECT_EQ(r.status, 0) << r.output;
  std::multimap<std::string, std::string> tags;
  std::size_t start = 0;
  while (start < r.output.size()) {
    std::size_t end = r.output.find('\n', start);
    if (end == std::string::npos)
      end = r.output.size();
    const std::string line = r.output.substr(start, end - start);
    start = end + 1;
    const std::size_t close = line.find(']');
    const std::size_t colon = line.find(" : ");
    if (line.empty() || line[0] != '[' || close == std::string::npos || colon == std::string::npos)
      continue;
    std::string tag = line.substr(close + 1, colon - close - 1);
    tag.erase(0, tag.find_first_not_of(' '));
    tag.erase(tag.find_last_not_of(' ') + 1);
    tags.emplace(line.substr(1, close - 1) + ":" + tag, line.substr(colon + 3));
  }
  return tags;
}

inline std::vector<std::string> Values(const std::multimap<std::string, std::string>& tags,
                                       const std::string& key) {
  std::vector<std::string> values;
  auto [from, to] = tags.equal_range(key);
  for (auto it = from; it != to; ++it)
    values.push_back(it->second);
  return values;
}

// Hand-built XMP for the forms other programs do not write.
inline TBytes XmpSegment(const std::string& descriptions) {
  const std::string xml =
      "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
      "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
      "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
      "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' "
      "xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/' "
      "xmlns:xmp='http://ns.adobe.com/xap/1.0/'>" +
      descriptions + "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
  return JpegSegment(0xE1, Concat({Bytes("http://ns.adobe.com/xap/1.0/"), TBytes{0}, Bytes(xml)}));
}

inline std::string Alt(const std::string& name,
                       const std::vector<std::pair<std::string, std::string>>& items) {
  std::string s = "<" + name + "><rdf:Alt>";
  for (const auto& [lang, value] : items)
    s += "<rdf:li xml:lang='" + lang + "'>" + value + "</rdf:li>";
  return s + "</rdf:Alt></" + name + ">";
}

inline TBytes IptcSegment(std::initializer_list<TBytes> datasets) {
  return AdobeApp13(
      {AdobeBlockBytes(0x0404, "", Concat({IptcDataset(1, 90, "\x1B%G"), Concat(datasets)}))});
}

}  // namespace kovra::test
