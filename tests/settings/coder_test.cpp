/*
 * Checks the layers that protect stored settings: Blowfish on 8-byte blocks, Base64 on byte
 * streams, a reversible scrambling of short texts, and the choice of key by settings version, user
 * and temporary folder. The cipher is tested alone first, against known answers, and then through
 * Encrypt and Decrypt, which pick the key themselves. Key tests override environment variables, a
 * state shared by the whole process, so their fixture clears the overrides after each test. The
 * last test covers the form and uniqueness of new GUID texts.
 */
#include "settings/kovra_coder.h"

#include <gtest/gtest.h>

#include <set>

#include "base/kovra_errors.h"
#include "base/kovra_process.h"
#include "kovra_build_config.h"

namespace kovra {
namespace {

// Reads two digits at a time, so "4EF9" gives the bytes 4E and F9. A single digit left at the end
// is dropped, and a pair that does not start with a hexadecimal digit makes std::stoi throw.
std::vector<std::uint8_t> FromHex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

// An empty text passes too, so callers check the length or the prefix separately.
bool IsUpperHex(std::string_view text) {
  return text.find_first_not_of("0123456789ABCDEF") == std::string_view::npos;
}

// "{XXXXXXXX-XXXX-4XXX-[89AB]XXX-XXXXXXXXXXXX}" with upper-case digits.
bool IsGuidV4Text(const std::string& g) {
  // 32 digits, 4 dashes and 2 braces make 38. Checking this first keeps the fixed positions used
  // below inside the string.
  if (g.size() != 38 || g.front() != '{' || g.back() != '}')
    return false;
  // Positions count the opening brace as 0: eight digits fill 1 to 8, which puts the first dash at
  // 9.
  for (std::size_t dash : {9, 14, 19, 24})
    if (g[dash] != '-')
      return false;
  std::string digits;
  for (std::size_t i = 1; i + 1 < g.size(); ++i)
    if (g[i] != '-')
      digits.push_back(g[i]);
  // Exactly 32 digits must remain, so a dash in any further place fails. Position 15 starts the
  // third group and holds the version; position 20 starts the fourth and holds the variant, whose
  // top two bits are 10, hence 8, 9, A or B.
  return digits.size() == 32 && IsUpperHex(digits) && g[15] == '4' &&
         std::string_view("89AB").find(g[20]) != std::string_view::npos;
}

std::string AsText(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// The published test vectors number each half block big-endian; the settings
// file takes both halves little-endian, so every 4-byte word is reversed on
// the way in and on the way out.
std::vector<std::uint8_t> SwapWords(std::vector<std::uint8_t> bytes) {
  // The bytes 4E F9 97 45 become 45 97 F9 4E. Applying it twice restores the input, which is why
  // one function serves both directions. A tail shorter than 4 bytes stays as it is.
  for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
    std::swap(bytes[i], bytes[i + 3]);
    std::swap(bytes[i + 1], bytes[i + 2]);
  }
  return bytes;
}

class CoderTest : public ::testing::Test {
 protected:
  // Runs even after a failed assertion, so the TMPDIR and USER of one test do not reach the next.
  void TearDown() override { process::ClearEnvOverrides(); }
};

TEST(Blowfish, PublishedVectorsWithLittleEndianWords) {
  const struct {
    const char* key;
    const char* plain;
    const char* cipher;
  } cases[] = {
      {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
      {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
      {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
      {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
      {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
      {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
      // Keys of other lengths: 1 byte and 24 bytes.
      {"F0", "FEDCBA9876543210", "F9AD597C49DB005E"},
      {"F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677", "FEDCBA9876543210", "05044B62FA52D080"},
  };
  for (const auto& c : cases) {
    // Only the data blocks are swapped; the key is used in its published byte order.
    const auto key = AsText(FromHex(c.key));
    const auto plain = SwapWords(FromHex(c.plain));
    const auto cipher = SwapWords(FromHex(c.cipher));
    EXPECT_EQ(BlowfishEncrypt(key, plain), cipher) << c.key << " " << c.plain;
    EXPECT_EQ(BlowfishDecrypt(key, cipher), plain) << c.key << " " << c.cipher;
  }
}

TEST(Blowfish, LengthsAndZeroPadding) {
  const std::string key = "some key";
  const struct {
    // Data is filled up to the next multiple of 8, and whole blocks get no extra one: 8 stays 8,
    // while 9 becomes 16.
    std::size_t plain, cipher;
  } cases[] = {{0, 0}, {1, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 24}};
  for (const auto& c : cases) {
    std::vector<std::uint8_t> plain(c.plain);
    // Counting up from 0xA0 keeps the data free of zero bytes, so padding cannot be mistaken for
    // it.
    for (std::size_t i = 0; i < plain.size(); ++i)
      plain[i] = static_cast<std::uint8_t>(0xA0 + i);
    const auto cipher = BlowfishEncrypt(key, plain);
    ASSERT_EQ(cipher.size(), c.cipher) << c.plain;
    auto back = BlowfishDecrypt(key, cipher);
    ASSERT_EQ(back.size(), c.cipher);
    auto expected = plain;
    // Decryption does not remove the padding: 9 bytes come back as 16, the last 7 of them zero. A
    // caller that needs the exact length has to know it from elsewhere.
    expected.resize(c.cipher, 0);
    EXPECT_EQ(back, expected) << c.plain;
  }
}

TEST(Blowfish, EcbEncryptsEqualBlocksEqually) {
  // Two identical blocks of 8 bytes; without chaining between blocks, both halves of the cipher
  // must match.
  const std::vector<std::uint8_t> plain(16, 'x');
  const auto cipher = BlowfishEncrypt("k", plain);
  EXPECT_TRUE(std::equal(cipher.begin(), cipher.begin() + 8, cipher.begin() + 8));
}

TEST(Blowfish, KeyIsCutTo56Bytes) {
  const std::string key56(56, 'k');
  const std::vector<std::uint8_t> plain = {1, 2, 3, 4, 5, 6, 7, 8};
  // The two checks fix the limit from both sides: bytes after the 56th change nothing, yet a
  // different 56th byte changes the result.
  EXPECT_EQ(BlowfishEncrypt(key56 + "tail beyond the limit", plain), BlowfishEncrypt(key56, plain));
  EXPECT_NE(BlowfishEncrypt(key56.substr(0, 55) + "x", plain), BlowfishEncrypt(key56, plain));
}

TEST(Blowfish, EmptyKeyIsRefused) {
  const std::vector<std::uint8_t> plain = {1};
  // Caught by hand because the message itself is checked, not only the type.
  try {
    BlowfishEncrypt("", plain);
    FAIL() << "no exception";
  } catch (const EEmptyPassphrase& e) {
    EXPECT_STREQ(e.what(), "Empty passphrase is not allowed in constructor");
  }
  // A single byte is no whole block, yet the error expected is the one about the key.
  EXPECT_THROW(BlowfishDecrypt("", plain), EEmptyPassphrase);
}

TEST(Base64, KnownAnswers) {
  // The lengths 0 to 6 go through each padding case twice. The last row reaches the end of the
  // alphabet: FF FE FD splits into the 6-bit values 63, 63, 59 and 61, which are "//79".
  const struct {
    const char* plain;
    const char* encoded;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"},
               {"\xFF\xFE\xFD", "//79"}};
  for (const auto& c : cases) {
    TByteStream plain;
    plain.Write(std::string_view(c.plain));
    EXPECT_EQ(EncodeStreamBase64(plain), c.encoded);
    TByteStream decoded;
    DecodeStreamBase64(c.encoded, decoded, true);
    EXPECT_EQ(AsText(std::vector<std::uint8_t>(decoded.Bytes().begin(), decoded.Bytes().end())),
              c.plain);
  }
}

TEST(Base64, EncodesWholeStreamWhateverItsPosition) {
  TByteStream s;
  s.Write(std::string_view("foobar"));
  // Encoding must start at the first byte; starting at the position would give only "bar".
  s.Seek(3);
  EXPECT_EQ(EncodeStreamBase64(s), "Zm9vYmFy");
}

TEST(Base64, LenientDecoding) {
  const struct {
    const char* text;
    const char* decoded;
  } cases[] = {
      {"Zm9v\r\nYmFy", "foobar"},  // line breaks skipped
      {" Zm 9v Y g= = ", "foob"},  // spaces anywhere
      {"Zm9vYg", "foob"},          // padding left out
      {"Zm9vYmE", "fooba"},       {"Zg=", "f"}, {"*Zg==*", "f"},
  };
  for (const auto& c : cases) {
    TByteStream s;
    // With the last argument false, characters outside the alphabet are skipped, even after the
    // padding, and missing padding is made up for. "Zm9vYg" thus reads like "Zm9vYg==".
    DecodeStreamBase64(c.text, s, false);
    EXPECT_EQ(AsText(std::vector<std::uint8_t>(s.Bytes().begin(), s.Bytes().end())), c.decoded)
        << c.text;
  }
}

// Lenient decoding has limits as well: the first five texts fail without the strict flag. In
// "Zm9vY" the last character carries just 6 bits, too few for a byte.
TEST(Base64, RejectedTexts) {
  const struct {
    const char* text;
    bool strict;
  } cases[] = {
      {"=Zg=", false},      // padding in the first place of a group
      {"Z===", false},      // padding in the second place
      {"Zm9vY", false},     // a lone last character
      {"Zg==Zg==", false},  // data after padding
      {"Zm9v====", false},  // a whole group of padding
      {"Zm9v YmFy", true},  // strict: a space is not in the alphabet
      {"Zg=", true},        // strict: the group must be complete
  };
  for (const auto& c : cases) {
    TByteStream s;
    // Existing contents show whether a failed decoding leaves anything behind. "Zm9v" at the start
    // of a text is valid and could already have been written, yet the size must stay 4.
    s.Write(std::string_view("kept"));
    EXPECT_THROW(DecodeStreamBase64(c.text, s, c.strict), EInvalidBase64) << c.text;
    EXPECT_EQ(s.Size(), 4u) << c.text;
  }
}

TEST(Base64, DecodingAppends) {
  TByteStream s;
  s.Write(std::string_view("ab"));
  // Moved to the start to show that decoded bytes go to the end of the stream and do not overwrite
  // "ab".
  s.Seek(0);
  DecodeStreamBase64("Zm9v", s);
  EXPECT_EQ(AsText(std::vector<std::uint8_t>(s.Bytes().begin(), s.Bytes().end())), "abfoo");
}

TEST(Scrambler, RoundTripsAndLengths) {
  // The text with a zero byte is built with an explicit length, since a plain literal would end at
  // that byte.
  const std::string texts[] = {"",
                               "a",
                               "ftp.example.org",
                               "21",
                               "пароль",  // multi-byte UTF-8
                               std::string("\x00\x7F\x80\xFF\x01", 5),
                               std::string(300, '\xC8')};
  for (const auto& t : texts) {
    const auto scrambled = GoIn(t);
    // Two characters of prefix and two digits for each byte: the empty text gives just "FA", and
    // 300 bytes give 602 characters.
    EXPECT_EQ(scrambled.size(), 2 + 2 * t.size());
    EXPECT_TRUE(scrambled.starts_with("FA") && IsUpperHex(scrambled.substr(2)));
    EXPECT_EQ(GoOut(scrambled), t);
  }
}

TEST(Scrambler, EachByteFollowsTheOffsetAndMaskRule) {
  // Bytes above 127 must not be sign-extended on the way.
  const std::string text = "\xD0\x9F\x7F\x00\xFF\x80";
  const auto scrambled = GoIn(std::string_view(text.data(), 6));
  for (std::size_t i = 0; i < 6; ++i) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    // The inner cast brings the difference back to 0 to 255 before the mask is applied, so a byte
    // smaller than the offset wraps round. Masks are counted from 1: the first five bytes use
    // masks 1, 2, 3, 4 and 0.
    const auto expected =
        static_cast<std::uint8_t>(static_cast<std::uint8_t>(byte - build::kScrambleOffset) ^
                                  build::kScrambleMasks[(i + 1) % 5]);
    EXPECT_EQ(std::stoi(scrambled.substr(2 + 2 * i, 2), nullptr, 16), expected) << i;
  }
}

TEST(Scrambler, UnscramblingOddInput) {
  const std::string abc = GoIn("abc");
  // Unscrambling applies the mask and then adds the offset, so a zero byte comes out as mask plus
  // offset. Positions count from 1, as in scrambling.
  const auto zero_at = [](std::size_t position) {
    return static_cast<char>(
        static_cast<std::uint8_t>(build::kScrambleMasks[position % 5] + build::kScrambleOffset));
  };
  std::string lower = abc;
  for (auto& ch : lower)
    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  // Lowering the whole text also changed the prefix, which is matched exactly, so it is put back.
  lower[0] = 'F';
  lower[1] = 'A';
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"FA", ""},
      {"plain text", ""},
      {"fa" + abc.substr(2), ""},  // the prefix is case-sensitive
      {abc + "7", "abc"},          // an odd last digit is ignored
      {lower, "abc"},              // lower-case digits are read
      // Decoding stops at the first pair that is not hexadecimal; the rest
      // counts as zero bytes.
      {abc.substr(0, 4) + "zz" + abc.substr(6), std::string("a") + zero_at(2) + zero_at(3)},
  };
  // In the row with "zz" the first pair still gives "a". The second pair is unreadable, and the
  // third counts as zero although its digits are valid, so the result keeps its length of 3.
  for (const auto& c : cases)
    EXPECT_EQ(GoOut(c.text), c.expected) << c.text;
}

// Files are written with the login name and the pass phrase; the key of
// earlier versions, which began with TMPDIR, is still tried when reading.
TEST_F(CoderTest, KeysJoinUserAndPassphraseAndEarlierOnesTmpdirToo) {
  const std::string pass = build::kShortPassphrase;
  // Longer than the 56 bytes Blowfish uses, so the pass phrase no longer affects the cipher. The
  // functions under test still return the whole, uncut text.
  const std::string long_user(60, 'u');
  const struct {
    std::optional<std::string> tmpdir, user;
    std::string earlier, written;
    std::vector<std::string> tried;
  } cases[] = {
      {std::nullopt, std::nullopt, pass, pass, {pass}},
      {"/tmp/", std::nullopt, "/tmp/" + pass, pass, {pass, "/tmp/" + pass}},
      {std::nullopt, "anna", "anna" + pass, "anna" + pass, {"anna" + pass}},
      {"/var/folders/x/",
       "anna",
       "/var/folders/x/anna" + pass,
       "anna" + pass,
       {"anna" + pass, "/var/folders/x/anna" + pass}},
      // Beyond 56 bytes nothing counts: both keys are the login name's start.
      {"/t/",
       long_user,
       "/t/" + long_user + pass,
       long_user + pass,
       {long_user + pass, "/t/" + long_user + pass}},
      {std::nullopt, long_user, long_user + pass, long_user + pass, {long_user + pass}},
  };
  for (const auto& c : cases) {
    // An empty optional stands for a variable that is not set, which keeps the results independent
    // of the environment the tests run in.
    process::OverrideEnv("TMPDIR", c.tmpdir);
    process::OverrideEnv("USER", c.user);
    EXPECT_EQ(GetStaticID(), c.earlier);
    EXPECT_EQ(GetUserKey(), c.written);
    EXPECT_EQ(SettingsKey(3), c.written);
    // The key used for writing comes first and the earlier form second. Without TMPDIR both are
    // the same text, and it is listed once.
    EXPECT_EQ(SettingsKeysToTry(3), c.tried) << c.tmpdir.value_or("-");
  }
  // USER and TMPDIR are still overridden from the last case, yet neither appears: the key of
  // version 2 is the same for all users. At 50 bytes it stays below the cipher's limit, so all of
  // it counts.
  EXPECT_EQ(SettingsKey(2), std::string(build::kLongPassphrase) + pass);
  EXPECT_EQ(SettingsKey(2).size(), 50u);
  EXPECT_EQ(SettingsKeysToTry(2), std::vector<std::string>{SettingsKey(2)});
  // Version 1 has no key, and its list of keys to try is empty instead of holding an empty text,
  // which the cipher would refuse.
  EXPECT_EQ(SettingsKey(1), "");
  EXPECT_TRUE(SettingsKeysToTry(1).empty());
}

TEST_F(CoderTest, EncryptUsesThePerUserKeyAndDecryptTheVersionsKey) {
  process::OverrideEnv("TMPDIR", "/tmp/a/");
  process::OverrideEnv("USER", "anna");
  TByteStream plain;
  plain.Write(std::string_view("<?xml version=\"1.0\"?><x/>"));
  TByteStream cipher;
  Encrypt(plain, cipher);
  // The text has 25 bytes, padded to 32.
  EXPECT_EQ(cipher.Size(), 32u);
  const auto expected = BlowfishEncrypt(GetUserKey(), plain.Bytes());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), cipher.Bytes().begin()));

  const struct {
    int version;
    bool same_user;
    const char* tmpdir;
    // A wrong key raises no error: for another user or version 2 the output has the full 32 bytes
    // but is not the text. Versions 1 and 4 write nothing. Size alone therefore does not tell
    // whether decryption succeeded.
    bool readable;
    std::size_t size;
  } cases[] = {{3, true, "/tmp/a/", true, 32},
               {3, true, "/var/tmp/", true, 32},  // the temporary folder does not count
               {3, false, "/tmp/a/", false, 32},
               {2, true, "/tmp/a/", false, 32},
               {1, true, "/tmp/a/", false, 0},
               {4, true, "/tmp/a/", false, 0}};
  for (const auto& c : cases) {
    process::OverrideEnv("USER", c.same_user ? "anna" : "boris");
    process::OverrideEnv("TMPDIR", c.tmpdir);
    TByteStream back;
    Decrypt(cipher, back, c.version);
    EXPECT_EQ(back.Size(), c.size) << c.version;
    const std::string text(back.Bytes().begin(), back.Bytes().end());
    // Compared by its start, because the 7 padding bytes remain at the end.
    EXPECT_EQ(text.starts_with("<?xml version=\"1.0\"?><x/>"), c.readable) << c.version;
  }
}

TEST(Guid, TextFormAndFreshness) {
  // A repeated text would be stored once and leave the set smaller than 20.
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    const auto g = NewGuidText();
    EXPECT_TRUE(IsGuidV4Text(g)) << g;
    seen.insert(g);
  }
  EXPECT_EQ(seen.size(), 20u);
}

}  // namespace
}  // namespace kovra
