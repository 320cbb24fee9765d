// Secrets are kept out of texts the user sees in every form an echo gives
// them, without turning ordinary words into "***".
#include "upload/kovra_redact.h"

#include <gtest/gtest.h>

namespace kovra {
namespace {

TEST(RedactSecrets, EveryFormOfASecretIsMasked) {
  struct Case {
    const char* what;
    std::vector<std::string> secrets;
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"as sent", {"s3cret-pass"}, "password: s3cret-pass\n", "password: ***\n"},
      {"JSON-escaped", {"a\"b\\c"}, R"({"password": "a\"b\\c"})", R"({"password": "***"})"},
      {"JSON with \\u escapes",
       {"пароль"},
       R"({"p": "\u043f\u0430\u0440\u043e\u043b\u044c"})",
       R"({"p": "***"})"},
      {"URL-encoded", {"a b&c"}, "user=x&pass=a%20b%26c", "user=x&pass=***"},
      {"form-encoded", {"a b&c"}, "pass=a+b%26c&x=1", "pass=***&x=1"},
      {"lower-case escapes", {"a/b"}, "p=a%2fb", "p=***"},
      {"HTML-escaped", {"<tag>&'"}, "<p>&lt;tag&gt;&amp;&#39;</p>", "<p>***</p>"},
      {"two secrets", {"tok123", "pw"}, "Token tok123 pw", "Token *** ***"},
      {"a secret inside a longer secret", {"abc", "abcdef"}, "abcdef abc", "*** ***"},
      {"empty secret", {""}, "nothing to hide", "nothing to hide"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RedactSecrets(c.text, c.secrets), c.expected);
  }
}

// The forms servers were seen to echo passwords in: JSON with escaped
// slashes and \u escapes (also quoted once more inside another JSON text),
// and glued to the letters of the command or the member around them.
TEST(RedactSecrets, EscapedAndGluedOccurrencesAreMasked) {
  const std::string service = "SvcPw\"7/\xC3\xBC+K";
  const std::string ftp = "FtpPw/9x@Q z";
  struct Case {
    const char* what;
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"JSON, escaped slash and \\u escape", R"({"password":"SvcPw\"7\/\u00fc+K"})",
       R"({"password":"***"})"},
      {"upper-case \\u escape", R"(SvcPw\"7\/\u00FC+K)", "***"},
      {"JSON inside JSON", R"({"body": "{\"password\":\"SvcPw\\\"7\\/\\u00fc+K\"}"})",
       R"({"body": "{\"password\":\"***\"}"})"},
      {"glued after a command", "500 PASSFtpPw/9x@Q z: unknown", "500 PASS***: unknown"},
      {"glued on both sides", "PASSWORDSvcPw\"7/\xC3\xBC+Kend", "PASSWORD***end"},
      {"URL-encoded in a query", "GET /login?pw=SvcPw%227%2F%C3%BC%2BK&x=1",
       "GET /login?pw=***&x=1"},
      {"form-encoded blank", "pass=FtpPw%2F9x%40Q+z", "pass=***"},
      {"mixed raw and escaped", "FtpPw/9x%40Q z", "***"},
      {"several times", "FtpPw/9x@Q zFtpPw/9x@Q z", "******"},
      {"nothing to hide", "550 Permission denied.", "550 Permission denied."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RedactSecrets(c.text, {service, ftp}), c.expected);
  }
}

// A secret glued to letters is masked too, so a very short secret takes the
// same letters out of ordinary words: a leaked password is the worse fault.
TEST(RedactSecrets, ShortSecretsAreMaskedWhereverTheyStand) {
  EXPECT_EQ(RedactSecrets("Bad gateway: token a rejected", {"a"}),
            "B***d g***tew***y: token *** rejected");
  EXPECT_EQ(RedactSecrets("Пароль ж неверен, между", {"ж"}), "Пароль *** неверен, ме***ду");
}

}  // namespace
}  // namespace kovra
