/*
 * Hashes three known texts with MD5 and compares the lowercase hexadecimal form that MD5Hex makes
 * of each result with the digest expected.
 */
#include "base/kovra_md5.h"

#include <gtest/gtest.h>

#include <string>

namespace kovra {
namespace {

TEST(MD5, GivesThePublishedDigests) {
  // RFC 1321's test suite.
  const std::pair<std::string, std::string> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, hex] : cases) {
    const auto digest = MD5(text);
    // ASSERT ends the test here, since the next line dereferences the optional.
    ASSERT_TRUE(digest.has_value());
    EXPECT_EQ(MD5Hex(*digest), hex) << text;
  }
}

}  // namespace
}  // namespace kovra
