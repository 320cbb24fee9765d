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

// A short secret is masked only where it stands alone, so the report's
// ordinary words keep their letters.
TEST(RedactSecrets, OrdinaryTextIsNotMangled) {
  struct Case {
    std::string secret;
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"a", "Bad gateway: token a rejected", "Bad gateway: token *** rejected"},
      {"e", "<html>Service unavailable</html>", "<html>Service unavailable</html>"},
      {"12", "Error 1234 at 12:00", "Error 1234 at ***:00"},
      {"ж", "Пароль ж неверен", "Пароль *** неверен"},
      {"ж", "между", "между"},
      {"-", "a-b - c", "a***b *** c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RedactSecrets(c.text, {c.secret}), c.expected);
  }
}

}  // namespace
}  // namespace kovra
