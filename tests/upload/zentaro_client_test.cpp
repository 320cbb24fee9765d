// The DAM service requests against an in-process loopback server that
// records what arrives and answers with canned scenarios.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/kovra_process.h"
#include "fake_proxy.h"
#include "fake_service.h"
#include "settings/kovra_strings.h"
#include "tests/support/kovra_test_peers.h"
#include "upload/kovra_web_mac.h"
#include "upload_test_util.h"

namespace kovra {
namespace {

using test::TCannedAnswer;
using test::TFakeService;
using test::TRecordedRequest;

// These paths serve twice, to register a canned answer and to compare with the recorded request,
// so their slashes count: the login and collection paths end in one, the create path does not.
constexpr const char* kLoginPath = "/api-token-auth/";
constexpr const char* kCreatePath = "/api/v1/content_import/assets/create";
constexpr const char* kCollectionPath = "/api/v1/content/assets/create_collection/";
constexpr const char* kJsonType = "application/json; charset=UTF-8";
constexpr const char* kUserAgent = "Mozilla 5.0 (compatible ct)";
constexpr const char* kToken = "9944b09199c62bcf9418ad846dd0e4bbdfc6ee4b";

TEST(ZentaroAddressTest, SchemeAndOneTrailingSlash) {
  struct Case {
    const char* typed;
    const char* base;
  };
  // A typed address without a scheme gets https, while a given scheme, port or path is kept.
  // Exactly one slash is taken off the end, so two typed slashes leave one in the result.
  const Case cases[] = {
      {"dam.example.com", "https://dam.example.com"},
      {"dam.example.com/", "https://dam.example.com"},
      {"dam.example.com//", "https://dam.example.com/"},
      {"http://dam.example.com:8080/", "http://dam.example.com:8080"},
      {"https://dam.example.com/zentaro", "https://dam.example.com/zentaro"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZentaroCorrectServiceAddress(c.typed), c.base) << c.typed;
  }
}

// The fields differ where a mix-up would otherwise go unseen: the two languages have different
// numbers of keywords, and one caption holds quotes that must come out escaped in the JSON.
TZentaroAssetFields SamplePhoto() {
  TZentaroAssetFields photo;
  photo.FileName = "/home/reporter/pictures/IMG_0042.jpg";
  photo.FileNameHash = "0cc175b9c0f1b6a831c399e269772661";
  photo.HeadlineEng = "Parade";
  photo.HeadlineNat = "Парад";
  photo.CaptionEng = "Soldiers \"march\" on Red Square";
  photo.CaptionNat = "Солдаты на Красной площади";
  photo.KeywordsEng = {"parade", "moscow"};
  photo.KeywordsNat = {"парад"};
  photo.CopyrightEng = "Agency";
  photo.CopyrightNat = "Агентство";
  photo.InstructionsEng = "Editorial usage only";
  // An empty text is still sent: the expected request body has "ru": "" under "instructions"
  // rather than leaving the key out.
  photo.InstructionsNat = "";
  photo.CityEng = "Moscow";
  photo.CityNat = "Москва";
  photo.StateEng = "Moscow";
  photo.StateNat = "Москва";
  photo.Country = "Russia";
  // One day before the fixture's clock, so the creation date and the import date in the request
  // cannot be confused.
  photo.DateCreated = EncodeDate(2026, 12, 14);
  return photo;
}

// GoogleTest builds a new fixture for each test, so each one starts with its own service, an empty
// request record and unchanged author fields. Tests change author_ freely for that reason.
class ZentaroClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running against a service that is not there.
    ASSERT_TRUE(service_.Running());
    // The added slash has to be dropped before a path is joined on: the tests expect recorded
    // paths that begin with a single slash.
    author_.ZentaroAddress = service_.Address() + "/";
    author_.ZentaroLogin = "reporter";
    author_.ZentaroPassword = "s3cret-pass";
    author_.AuthorNameEng = "Ivan";
    author_.AuthorFamilyEng = "Petrov";
    author_.AuthorNameNat = "Иван";
    author_.AuthorFamilyNat = "Петров";
    // The whole part of the value is the day and the fraction the time, so 0.75 means 18:00 on 15
    // December 2026. The requests show just the day, as "15.12.2026".
    process::OverrideClock([] { return EncodeDate(2026, 12, 15) + 0.75; });
    process::OverrideShortDateFormat(process::TShortDateFormat{'.', "dmy"});
  }
  void TearDown() override {
    // The overrides hold for the whole process, not for this object. Left in place they would
    // change the dates seen by later tests.
    process::OverrideClock({});
    process::OverrideShortDateFormat(std::nullopt);
  }

  // A state as if the login had succeeded.
  TKovraZentaroUpload LoggedInState() const {
    TKovraZentaroUpload state;
    state.Token = kToken;
    state.LoggedIn = true;
    return state;
  }

  static void ExpectCommonHeaders(const TRecordedRequest& request) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.Header("User-Agent"), kUserAgent);
    // The photo upload is checked here as well, so the same JSON content type is expected even
    // when the body is raw image bytes.
    EXPECT_EQ(request.Header("Content-Type"), kJsonType);
  }

  TFakeService service_;
  TZentaroAuthorFields author_;
};

TEST_F(ZentaroClientTest, LoginSendsCredentialsAndKeepsTheToken) {
  service_.Answer(kLoginPath, {200, std::string(R"({"token": ")") + kToken + "\"}"});
  TKovraZentaroUpload state;
  // The old token must be replaced by the new one, and it must not be sent either: the checks
  // below expect no Authorization header on the login.
  state.Token = "stale";

  EXPECT_TRUE(ZentaroLogin(state, author_));

  EXPECT_TRUE(state.LoggedIn);
  EXPECT_EQ(state.Token, kToken);
  EXPECT_EQ(state.LoginError, "");
  const auto requests = service_.Requests();
  // Fatal, because the lines below index the first request.
  ASSERT_EQ(requests.size(), 1u);
  ExpectCommonHeaders(requests[0]);
  EXPECT_EQ(requests[0].path, kLoginPath);
  EXPECT_FALSE(requests[0].HasHeader("Authorization"));
  EXPECT_FALSE(requests[0].HasHeader("Content-Disposition"));
  // Compared as text and not as parsed JSON, so the order of the keys, the indent of two spaces
  // and the missing final line feed are all part of the expectation.
  EXPECT_EQ(requests[0].body,
            "{\n"
            "  \"username\": \"reporter\",\n"
            "  \"password\": \"s3cret-pass\"\n"
            "}");
}

// A token in the answer logs in whatever the status; every other answer is
// a refusal told in words: the status and the server's own message, never
// the JSON reader's or the HTTP library's.
TEST_F(ZentaroClientTest, LoginAnswers) {
  struct Case {
    const char* what;
    TCannedAnswer answer;
    bool loggedIn;
    std::string error;  // exactly
  };
  const std::string page = "<html><body><h1>502 Bad Gateway</h1></body></html>";
  // A string token wins first, even with status 401. Without one, an error status gives "The
  // service answered N: " and the message: the "detail" text, the listed messages joined with ";
  // ", or the body with its final line feed removed. With status 200 the text says whether the
  // token is lacking or the answer is unreadable.
  const std::vector<Case> cases = {
      {"token with an error status", {401, R"({"token": "abc"})"}, true, ""},
      {"HTML error page", {502, page, "text/html"}, false, "The service answered 502: " + page},
      {"the server's message in JSON",
       {500, R"({"detail": "Internal failure in login"})"},
       false,
       "The service answered 500: Internal failure in login"},
      {"a form check's list of messages",
       {400, R"({"non_field_errors": ["bad credentials", "locked"]})"},
       false,
       "The service answered 400: bad credentials; locked"},
      {"plain text",
       {500, "Internal Server Error\n"},
       false,
       "The service answered 500: Internal Server Error"},
      {"no message at all", {503, ""}, false, "The service answered 503 without a message"},
      {"token of the wrong kind",
       {200, R"({"token": 42})"},
       false,
       "The service's answer lacks \"token\""},
      {"JSON without the token",
       {200, R"({"user": "reporter"})"},
       false,
       "The service's answer lacks \"token\""},
      {"empty answer", {200, ""}, false, "The service's answer cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    service_.Answer(kLoginPath, c.answer);
    // A new state for each case, so a token or error from the case before cannot make this one
    // pass.
    TKovraZentaroUpload state;
    EXPECT_EQ(ZentaroLogin(state, author_), c.loggedIn);
    EXPECT_EQ(state.LoggedIn, c.loggedIn);
    EXPECT_EQ(state.LoginError, c.error);
    EXPECT_EQ(state.Token, c.loggedIn ? "abc" : "");
  }
}

// Without an answer the reason is said in words, never with the library's
// codes or an errno.
TEST_F(ZentaroClientTest, NoAnswerGivesTheReasonInWords) {
  // Both sockets must live through the loop, since the addresses below use their ports. A
  // connection to the first fails, while the second gives no answer, so there the timeout has to
  // end the request.
  const test::TLoopbackSocket nobodyListens(false);
  const test::TLoopbackSocket silent(true);
  struct Case {
    std::string address;
    std::string error;
  };
  // The last address points at the silent port on purpose of the comparison: had a request gone
  // out, the error would be the timeout text. The expected text shows that an address with a line
  // break is turned down before that.
  const std::vector<Case> cases = {
      {"http://127.0.0.1:" + std::to_string(nobodyListens.Port()), "The service cannot be reached"},
      {"http://127.0.0.1:" + std::to_string(silent.Port()), "The service did not answer in time"},
      {"file:///etc/passwd", "The service address is not an http or https address"},
      {"http://127.0.0.1:" + std::to_string(silent.Port()) + "/\r\nX-Injected: 1",
       "The service address is not an http or https address"},
  };
  TWebTestOptions options;
  // Bounds the wait for the silent socket to half a second.
  options.Timeout = std::chrono::milliseconds(500);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    author_.ZentaroAddress = c.address;
    TKovraZentaroUpload state;
    EXPECT_FALSE(ZentaroLogin(state, author_, {}, options));
    EXPECT_FALSE(state.LoggedIn);
    EXPECT_EQ(state.LoginError, c.error);
  }
}

// The texts are translated like every other text of the program.
TEST_F(ZentaroClientTest, ErrorsAreInTheInterfaceLanguage) {
  // The translator is asked for the template with its %s marks still in it, not for the finished
  // sentence. The status and the server's message are filled in afterwards, so the message stays
  // in the server's own language.
  SetTranslator([](std::string_view english) -> std::optional<std::string> {
    if (english == "The service answered %s: %s")
      return "Сервис ответил %s: %s";
    return std::nullopt;
  });
  service_.Answer(kLoginPath, {500, R"({"detail": "Internal failure in login"})"});
  TKovraZentaroUpload state;
  EXPECT_FALSE(ZentaroLogin(state, author_));
  // The translator is shared by the whole program, so it is taken back before the result is
  // checked and cannot reach later tests.
  SetTranslator({});
  EXPECT_EQ(state.LoginError, "Сервис ответил 500: Internal failure in login");
}

// The login carries the password: it never goes to a proxy the environment
// names, and a token such a proxy hands out is never taken.
TEST_F(ZentaroClientTest, ProxyFromTheEnvironmentIsNeverUsed) {
  // The proxy and the service hand out different tokens, so the token that ends up in the state
  // tells which of them answered.
  test::TFakeProxy proxy(R"({"token": "from-the-proxy"})");
  ASSERT_NE(proxy.Port(), 0);
  // The variables have to be in place before the login and stay so until it returns, hence a named
  // object that lives to the end of the test.
  const test::TScopedEnv env(
      test::AllProxiesAt("http://127.0.0.1:" + std::to_string(proxy.Port())));
  service_.Answer(kLoginPath, {200, R"({"token": "from-the-service"})"});
  TKovraZentaroUpload state;
  EXPECT_TRUE(ZentaroLogin(state, author_));
  EXPECT_EQ(state.Token, "from-the-service");
  // Stricter than the token check: a client that tried the proxy first and then went directly to
  // the service would get the right token but fail here.
  EXPECT_EQ(proxy.Connections(), 0);
  EXPECT_EQ(service_.Requests().size(), 1u);
}

// A proxy named in the settings carries every request, whatever proxy the
// environment names and also when its no_proxy says to go around proxies.
TEST_F(ZentaroClientTest, TheNamedProxyCarriesTheRequests) {
  // Three different tokens are on offer, from the named proxy, the environment's proxy and the
  // service itself, so each wrong route gives a result of its own.
  test::TFakeProxy named(R"({"token": "through-the-named-proxy"})");
  test::TFakeProxy other(R"({"token": "from-the-other-proxy"})");
  ASSERT_NE(named.Port(), 0);
  ASSERT_NE(other.Port(), 0);
  auto variables = test::AllProxiesAt("http://127.0.0.1:" + std::to_string(other.Port()));
  // A no_proxy value of "*" tells an HTTP client to go around the proxy for every host. The
  // setting in the author fields must win over that as well as over the other proxy.
  for (auto& [name, value] : variables)
    if (name == "no_proxy" || name == "NO_PROXY")
      value = "*";
  const test::TScopedEnv env(variables);
  service_.Answer(kLoginPath, {200, R"({"token": "from-the-service"})"});
  author_.ZentaroProxy = "http://127.0.0.1:" + std::to_string(named.Port());
  TKovraZentaroUpload state;
  EXPECT_TRUE(ZentaroLogin(state, author_));
  EXPECT_EQ(state.Token, "through-the-named-proxy");
  EXPECT_EQ(named.Connections(), 1);
  EXPECT_EQ(other.Connections(), 0);
  // The fake proxy answers by itself and passes nothing on, so a request recorded by the service
  // would mean that the named proxy was bypassed.
  EXPECT_TRUE(service_.Requests().empty());
}

// An answer that trickles in a few bytes a second keeps moving, so only the
// request's own limit ends it (30 s in the program, the test's wait here).
TEST_F(ZentaroClientTest, TricklingAnswerEndsAtTheRequestsLimit) {
  // The body is 11 + 300 + 2 = 313 bytes long. At about three bytes a second it would need over
  // 100 seconds, far beyond the limit of 3 seconds set below.
  TCannedAnswer trickle{200, R"({"token": ")" + std::string(300, 'x') + "\"}"};
  trickle.trickle = 3;
  service_.Answer(kLoginPath, trickle);
  TWebTestOptions options;
  options.Timeout = std::chrono::seconds(3);
  TKovraZentaroUpload state;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(ZentaroLogin(state, author_, {}, options));
  // Well above the 3 second limit, to allow for a slow machine, yet well below the time the whole
  // answer would take.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(state.LoginError, "The service did not answer in time");
}

// Cancel ends a service request that waits for its answer.
TEST_F(ZentaroClientTest, CancelEndsARequestUnderWay) {
  const test::TLoopbackSocket silent(true);
  author_.ZentaroAddress = "http://127.0.0.1:" + std::to_string(silent.Port());
  // The request reads this flag through a pointer while another thread writes it, so it has to be
  // atomic and must outlive both the request and the thread.
  std::atomic<bool> cancel{false};
  TTransferControl control;
  control.Cancel = &cancel;
  TWebTestOptions options;
  // Far longer than the 20 seconds allowed below, so a request that ends in time was ended by the
  // flag and not by its timeout.
  options.Timeout = std::chrono::seconds(60);
  std::thread presser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    cancel = true;
  });
  const auto start = std::chrono::steady_clock::now();
  TKovraZentaroUpload state;
  EXPECT_FALSE(ZentaroLogin(state, author_, control, options));
  // Destroying a std::thread that was not joined ends the program. For that reason no fatal
  // assertion, which would return early, may stand between starting the thread and this line.
  presser.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(state.LoginError, "cancelled");
}

TEST_F(ZentaroClientTest, CreateAssetSendsTheBilingualFields) {
  // Status 201 counts as success just as 200 does, "pk" becomes the asset's Id, and members that
  // are not needed are passed over.
  service_.Answer(kCreatePath, {201, R"({"pk": 1234, "other": "ignored"})"});
  TKovraZentaroUpload state = LoggedInState();

  // The reference points at the asset that state.Assets owns through a pointer. It therefore stays
  // valid when the list grows, but not after the state is gone.
  TKovraZentaroAsset& asset = ZentaroCreateAsset(state, author_, SamplePhoto());

  ASSERT_EQ(state.Assets.size(), 1u);
  EXPECT_EQ(state.Assets[0].get(), &asset);
  EXPECT_TRUE(asset.Created);
  EXPECT_EQ(asset.Id, 1234);
  EXPECT_EQ(asset.CreateError, "");
  // The external id is the hash of the file name taken from the photo fields. The asset keeps the
  // full path for the later upload, while the request body carries just the last part,
  // "IMG_0042.jpg".
  EXPECT_EQ(asset.ExternalId, "0cc175b9c0f1b6a831c399e269772661");
  EXPECT_EQ(asset.PhotoFileName, "/home/reporter/pictures/IMG_0042.jpg");
  const auto requests = service_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  ExpectCommonHeaders(requests[0]);
  EXPECT_EQ(requests[0].path, kCreatePath);
  EXPECT_EQ(requests[0].Header("Authorization"), std::string("Token ") + kToken);
  EXPECT_FALSE(requests[0].HasHeader("Content-Disposition"));
  // The whole body is compared as text. The English keywords come before the national ones in one
  // list, the creator comes from the author fields and not from the photo, the country has an
  // English text alone, and Cyrillic letters go out unescaped.
  EXPECT_EQ(requests[0].body, R"({
  "content_type": "image",
  "external_id": "0cc175b9c0f1b6a831c399e269772661",
  "values": {
    "title": {
      "en": "Parade",
      "ru": "Парад"
    },
    "description": {
      "en": "Soldiers \"march\" on Red Square",
      "ru": "Солдаты на Красной площади"
    },
    "tags": [
      "parade",
      "moscow",
      "парад"
    ],
    "creator": {
      "en": "Ivan Petrov",
      "ru": "Иван Петров"
    },
    "copyright": {
      "en": "Agency",
      "ru": "Агентство"
    },
    "instructions": {
      "en": "Editorial usage only",
      "ru": ""
    },
    "City": {
      "en": "Moscow",
      "ru": "Москва"
    },
    "State": {
      "en": "Moscow",
      "ru": "Москва"
    },
    "Country": {
      "en": "Russia"
    },
    "create_date": "14.12.2026",
    "importdate": "15.12.2026",
    "original_filename": "IMG_0042.jpg"
  }
})");
}

// Both parse() and at() throw when the body is not JSON or lacks "values", and GoogleTest reports
// that as a failure of the calling test.
nlohmann::json SentValues(const TRecordedRequest& request) {
  return nlohmann::json::parse(request.body).at("values");
}

TEST_F(ZentaroClientTest, CreatorJoinsNamesWithASpaceOnlyWhenBothAreThere) {
  struct Case {
    const char *first, *family, *creator;
  };
  const Case cases[] = {
      {"Ivan", "Petrov", "Ivan Petrov"},
      {"Ivan", "", "Ivan"},
      {"", "Petrov", "Petrov"},
      {"", "", ""},
  };
  // One registered answer serves all the cases below.
  service_.Answer(kCreatePath, {200, R"({"pk": 1})"});
  for (const Case& c : cases) {
    author_.AuthorNameEng = c.first;
    author_.AuthorFamilyEng = c.family;
    author_.AuthorNameNat = c.first;
    author_.AuthorFamilyNat = c.family;
    TKovraZentaroUpload state = LoggedInState();
    ZentaroCreateAsset(state, author_, SamplePhoto());
    // The service's record grows with every case, so the newest request is the last one.
    const auto creator = SentValues(service_.Requests().back()).at("creator");
    EXPECT_EQ(creator.at("en"), c.creator);
    EXPECT_EQ(creator.at("ru"), c.creator);
  }
}

TEST_F(ZentaroClientTest, DatesFollowTheShortDateFormat) {
  service_.Answer(kCreatePath, {200, R"({"pk": 1})"});
  // Replaces the format that SetUp chose; TearDown clears it like the other.
  process::OverrideShortDateFormat(process::TShortDateFormat{'/', "mdy"});
  struct Case {
    TDateTime created;
    const char* sent;
  };
  // With the order "mdy" and a slash, 7 March 2026 becomes "03/07/2026", with both numbers padded
  // to two digits. A date that is missing or mixed is sent as an empty string, and the key must
  // still be there, or at() below throws.
  const Case cases[] = {
      {EncodeDate(2026, 3, 7), "03/07/2026"},
      {0, ""},          // not set
      {kNullDate, ""},  // the aggregate's "different dates"
  };
  for (const Case& c : cases) {
    TZentaroAssetFields photo = SamplePhoto();
    photo.DateCreated = c.created;
    TKovraZentaroUpload state = LoggedInState();
    ZentaroCreateAsset(state, author_, photo);
    const auto values = SentValues(service_.Requests().back());
    EXPECT_EQ(values.at("create_date"), c.sent);
    // The import date comes from the overridden clock, so it is sent even when the photo has no
    // creation date.
    EXPECT_EQ(values.at("importdate"), "12/15/2026");
  }
}

// The reading rule for the asset requests: an HTML page is the error (after
// the status); any other unreadable answer gives the body, a line feed and
// what went wrong in words.
TEST_F(ZentaroClientTest, CreateAssetFailures) {
  const std::string page = "<!DOCTYPE html><html><title>Server Error</title></html>";
  const std::string lacks_pk = "The service's answer lacks \"pk\"";
  struct Case {
    TCannedAnswer answer;
    std::string error;  // exactly
  };
  // An id must be a whole number that fits in 32 signed bits. The rows show values that a careless
  // conversion would accept: 1.5 would be cut to 1, 4294967296 would wrap to 0 and -2147483649 to
  // 2147483647. An array has no members at all, so it lacks "pk" too.
  const std::vector<Case> cases = {
      {{500, page, "text/html"}, "The service answered 500: " + page},
      {{200, page, "text/html"}, page},
      {{400, R"({"detail": "Invalid external_id"})"},
       "{\"detail\": \"Invalid external_id\"}\nThe service answered 400: Invalid external_id"},
      {{200, R"({"pk": "12"})"}, "{\"pk\": \"12\"}\n" + lacks_pk},
      {{200, R"({"pk": 1.5})"}, "{\"pk\": 1.5}\n" + lacks_pk},
      {{200, R"({"pk": 4294967296})"}, "{\"pk\": 4294967296}\n" + lacks_pk},
      {{200, R"({"pk": -2147483649})"}, "{\"pk\": -2147483649}\n" + lacks_pk},
      {{200, R"([1234])"}, "[1234]\n" + lacks_pk},
      {{200, "Service Unavailable"}, "Service Unavailable\nThe service's answer cannot be read"},
      {{503, "Service Unavailable"},
       "Service Unavailable\nThe service answered 503: Service Unavailable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.body);
    service_.Answer(kCreatePath, c.answer);
    TKovraZentaroUpload state = LoggedInState();
    const TKovraZentaroAsset& asset = ZentaroCreateAsset(state, author_, SamplePhoto());
    EXPECT_EQ(state.Assets.size(), 1u) << "a failed asset is kept for the report";
    EXPECT_FALSE(asset.Created);
    // Zero is not proof of failure by itself, since a service may assign it as a real id (see
    // ExtremeIdsAreKept). Created is what tells the two apart.
    EXPECT_EQ(asset.Id, 0);
    EXPECT_EQ(asset.CreateError, c.error);
  }
}

TEST_F(ZentaroClientTest, ExtremeIdsAreKept) {
  // Both ends of the 32-bit range are still accepted, which together with the out-of-range rows
  // above fixes the limits exactly. Zero must count as a created asset.
  for (const std::int32_t pk : {INT32_MIN, INT32_MAX, 0}) {
    service_.Answer(kCreatePath, {200, "{\"pk\": " + std::to_string(pk) + "}"});
    TKovraZentaroUpload state = LoggedInState();
    const TKovraZentaroAsset& asset = ZentaroCreateAsset(state, author_, SamplePhoto());
    EXPECT_TRUE(asset.Created);
    EXPECT_EQ(asset.Id, pk);
  }
}

TEST_F(ZentaroClientTest, UploadSendsTheBytesUnderTheAssetsAddress) {
  // The length is given because the data holds zero bytes: without it the string would end after
  // the first four. The 16 covers the 15 bytes written out and the literal's own closing zero.
  const std::string jpeg("\xFF\xD8\xFF\xE0\0\x10JFIF\0\r\n\xFF\xD9", 16);
  service_.Answer("/api/v1/content_import/assets/upload/1234", {200, R"({"pk": 98765})"});
  TKovraZentaroUpload state = LoggedInState();
  // The asset is made by hand and is not in state.Assets, so the upload has to work on the asset
  // it is given.
  TKovraZentaroAsset asset;
  asset.PhotoFileName = "/home/reporter/pictures/IMG_0042.jpg";
  asset.Created = true;
  asset.Id = 1234;
  TByteStream stream(std::vector<std::uint8_t>(jpeg.begin(), jpeg.end()));
  // The position is moved to the end, yet the whole content is expected to arrive: the upload
  // starts from the beginning of the stream wherever it stands.
  stream.Seek(stream.Size());

  EXPECT_TRUE(ZentaroUploadFileFromStream(state, author_, asset, stream));

  EXPECT_TRUE(asset.Uploaded);
  // The upload's answer has a "pk" of its own, kept apart from the asset's Id, which goes into the
  // request path.
  EXPECT_EQ(asset.UploadedId, 98765);
  EXPECT_EQ(asset.UploadError, "");
  const auto requests = service_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  ExpectCommonHeaders(requests[0]);
  EXPECT_EQ(requests[0].path, "/api/v1/content_import/assets/upload/1234");
  EXPECT_EQ(requests[0].Header("Content-Disposition"), "attachment; filename=\"IMG_0042.jpg\"");
  EXPECT_EQ(requests[0].Header("Authorization"), std::string("Token ") + kToken);
  EXPECT_EQ(requests[0].body, jpeg);
}

// Several megabytes, the size of a real photo, arrive whole and in order.
TEST_F(ZentaroClientTest, LargeUploadArrivesWhole) {
  std::vector<std::uint8_t> bytes(6 << 20);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The product alone repeats every 256 bytes, so blocks could be swapped unnoticed. Mixing in i
    // >> 13 changes the pattern every 8 KiB, and it comes round again after 2 MiB.
    bytes[i] = static_cast<std::uint8_t>((i * 131) ^ (i >> 13));
  }
  service_.Answer("/api/v1/content_import/assets/upload/3", {200, R"({"pk": 4})"});
  TKovraZentaroUpload state = LoggedInState();
  TKovraZentaroAsset asset;
  asset.PhotoFileName = "/p/big.jpg";
  asset.Id = 3;
  EXPECT_TRUE(ZentaroUploadFileFromStream(state, author_, asset, TByteStream(bytes)));
  ASSERT_EQ(service_.Requests().size(), 1u);
  // A plain comparison inside EXPECT_TRUE, since EXPECT_EQ would print megabytes of bytes on a
  // mismatch.
  EXPECT_TRUE(service_.Requests()[0].body == std::string(bytes.begin(), bytes.end()));
}

TEST_F(ZentaroClientTest, FileNameCannotBreakTheDispositionHeader) {
  struct Case {
    std::string path;
    std::string header;
  };
  // Quotes and backslashes get a backslash in front, carriage returns and line feeds are dropped,
  // and UTF-8 bytes pass unchanged. In the third case the line break vanishes, so what follows it
  // stays inside the quoted name.
  const std::vector<Case> cases = {
      {"/p/say \"cheese\".jpg", R"(attachment; filename="say \"cheese\".jpg")"},
      {"/p/back\\slash.jpg", R"(attachment; filename="back\\slash.jpg")"},
      {"/p/x.jpg\"\r\nX-Injected: 1", R"(attachment; filename="x.jpg\"X-Injected: 1")"},
      {"/p/\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE.jpg",
       "attachment; filename=\"\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE.jpg\""},
  };
  service_.Answer("/api/v1/content_import/assets/upload/7", {200, R"({"pk": 1})"});
  for (const Case& c : cases) {
    TKovraZentaroUpload state = LoggedInState();
    TKovraZentaroAsset asset;
    asset.PhotoFileName = c.path;
    asset.Id = 7;
    EXPECT_TRUE(ZentaroUploadFileFromStream(state, author_, asset, TByteStream()));
    // A copy, so it does not depend on how long the list returned by Requests() lives.
    const TRecordedRequest request = service_.Requests().back();
    EXPECT_EQ(request.Header("Content-Disposition"), c.header);
    // If the line break had gone out, the service would have recorded the rest of the name as a
    // header of its own.
    EXPECT_FALSE(request.HasHeader("X-Injected"));
  }
}

TEST_F(ZentaroClientTest, UploadFailureIsRecorded) {
  service_.Answer("/api/v1/content_import/assets/upload/5", {413, R"({"detail": "too large"})"});
  TKovraZentaroUpload state = LoggedInState();
  TKovraZentaroAsset asset;
  asset.PhotoFileName = "/p/a.jpg";
  asset.Id = 5;
  EXPECT_FALSE(ZentaroUploadFileFromStream(state, author_, asset, TByteStream()));
  EXPECT_FALSE(asset.Uploaded);
  // A search backwards from position 0 can match at the very start alone, so this tests for a
  // prefix. The body and its line feed are fixed, the reason after them is left open.
  EXPECT_EQ(asset.UploadError.rfind("{\"detail\": \"too large\"}\n", 0), 0u) << asset.UploadError;
}

TEST_F(ZentaroClientTest, PutUploadsOnlyIntoACreatedAsset) {
  struct Case {
    TCannedAnswer create;
    bool uploaded;
    std::size_t requests;
  };
  // A created asset costs two requests, one to create and one to upload. A refused one stops after
  // the first, because there is no id to upload to.
  const std::vector<Case> cases = {
      {{200, R"({"pk": 31})"}, true, 2},
      {{400, R"({"detail": "no"})"}, false, 1},
  };
  // The path ends in 31, the "pk" that the first case's create answer gives, so the upload gets
  // this answer only if that id was carried over.
  service_.Answer("/api/v1/content_import/assets/upload/31", {200, R"({"pk": 310})"});
  for (const Case& c : cases) {
    service_.Answer(kCreatePath, c.create);
    // Requests pile up over the cases, so each case counts from where it began.
    const std::size_t before = service_.Requests().size();
    TKovraZentaroUpload state = LoggedInState();
    EXPECT_EQ(ZentaroPutFileFromStream(state, author_, SamplePhoto(), TByteStream()), c.uploaded);
    // The refused asset is listed as well, marked as not uploaded.
    ASSERT_EQ(state.Assets.size(), 1u);
    EXPECT_EQ(state.Assets[0]->Uploaded, c.uploaded);
    EXPECT_EQ(service_.Requests().size() - before, c.requests);
  }
}

TEST_F(ZentaroClientTest, CollectionGathersTheUploadedAssetsInOrder) {
  service_.Answer(kCollectionPath,
                  {200, R"({"collection_id": 77, "count_before_add": 0, "count_after_add": 2})"});
  TKovraZentaroUpload state = LoggedInState();
  state.CollectionName = "Created by Kovra 1.5 program at 14.12.2026 09:05";
  // The ids are out of order and the middle one was created but not uploaded. The request must
  // list 13 and then 12: the order of state.Assets is kept and nothing is sorted.
  for (const auto& [id, uploaded] : {std::pair{13, true}, {11, false}, {12, true}}) {
    auto& asset = *state.Assets.emplace_back(std::make_unique<TKovraZentaroAsset>());
    asset.Created = true;
    asset.Id = id;
    asset.Uploaded = uploaded;
  }

  ZentaroEmbedIntoCollection(state, author_);

  EXPECT_TRUE(state.Embedded);
  EXPECT_EQ(state.CollectionId, 77);
  EXPECT_EQ(state.CountBeforeAdd, 0);
  EXPECT_EQ(state.CountAfterAdd, 2);
  EXPECT_EQ(state.CollectionError, "");
  const auto requests = service_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  ExpectCommonHeaders(requests[0]);
  EXPECT_EQ(requests[0].path, kCollectionPath);
  EXPECT_EQ(requests[0].Header("Authorization"), std::string("Token ") + kToken);
  EXPECT_EQ(requests[0].body, R"({
  "params": {
    "title": "Created by Kovra 1.5 program at 14.12.2026 09:05"
  },
  "identify": {
    "id__in": [
      13,
      12
    ]
  }
})");
}

TEST_F(ZentaroClientTest, CollectionAnswerWithoutAMemberIsNotACollection) {
  // One row lacks the id, one lacks a count, and one has the id as a string. All three members
  // have to be there with the right type.
  const std::vector<std::string> answers = {
      R"({"count_before_add": 0, "count_after_add": 1})",
      R"({"collection_id": 5, "count_before_add": 0})",
      R"({"collection_id": "5", "count_before_add": 0, "count_after_add": 1})",
  };
  for (const std::string& answer : answers) {
    SCOPED_TRACE(answer);
    service_.Answer(kCollectionPath, {400, answer});
    TKovraZentaroUpload state = LoggedInState();
    ZentaroEmbedIntoCollection(state, author_);
    EXPECT_FALSE(state.Embedded);
    // The second answer does contain a usable id of 5, but it is not taken over: an incomplete
    // answer changes none of the result.
    EXPECT_EQ(state.CollectionId, 0);
    EXPECT_EQ(state.CollectionError.rfind(answer + "\n", 0), 0u) << state.CollectionError;
    // More than the body and its line feed, so a reason in words must follow.
    EXPECT_GT(state.CollectionError.size(), answer.size() + 1);
  }
}

// A server that echoes the request into its error page must not put the
// password or the token into the report.
TEST_F(ZentaroClientTest, SecretsNeverReachAnErrorText) {
  // The login has its secret, the password, in the body. The other two requests carry the token in
  // their Authorization header.
  service_.Answer(kLoginPath, {403, "<html>Denied: ", "text/html", true});
  service_.Answer(kCreatePath, {500, "<html>Failed: ", "text/html", true});
  service_.Answer(kCollectionPath, {400, "{\"request\": ", "application/json", true});

  TKovraZentaroUpload login;
  EXPECT_FALSE(ZentaroLogin(login, author_));
  TKovraZentaroUpload state = LoggedInState();
  const TKovraZentaroAsset& asset = ZentaroCreateAsset(state, author_, SamplePhoto());
  // Marks the asset as uploaded without making an upload request, so that it is gathered into the
  // collection.
  state.Assets.back()->Uploaded = true;
  ZentaroEmbedIntoCollection(state, author_);

  const std::vector<std::string> errors = {login.LoginError, asset.CreateError,
                                           state.CollectionError};
  for (const std::string& text : errors) {
    const std::string* error = &text;
    // The mark is required because an error text that dropped the echo altogether would pass the
    // two checks below without showing that anything was masked.
    EXPECT_NE(error->find("***"), std::string::npos) << *error;
    EXPECT_EQ(error->find(author_.ZentaroPassword), std::string::npos) << *error;
    EXPECT_EQ(error->find(kToken), std::string::npos) << *error;
  }
}

TEST_F(ZentaroClientTest, TokenWithALineBreakIsNeverSentAsAHeader) {
  // In the raw string the \r\n are JSON escapes, so the token turns into one with a real line
  // break when the answer is parsed.
  service_.Answer(kLoginPath, {200, R"({"token": "abc\r\nX-Injected: 1"})"});
  service_.Answer(kCreatePath, {200, R"({"pk": 1})"});
  TKovraZentaroUpload state;
  ZentaroLogin(state, author_);
  const TKovraZentaroAsset& asset = ZentaroCreateAsset(state, author_, SamplePhoto());
  EXPECT_FALSE(asset.Created);
  EXPECT_EQ(asset.CreateError, "A header line holds a line break");
  // The login is in the record, but no create request may be: the header is refused before
  // anything is sent.
  for (const TRecordedRequest& request : service_.Requests()) {
    EXPECT_NE(request.path, kCreatePath);
  }
}

// A password with characters that every echo form changes: quote,
// backslash, blank, slash, ampersand, a Cyrillic letter. The service echoes
// the JSON request body; the echo below adds the URL-encoded and the
// HTML-escaped forms as a server's error page might show them.
TEST_F(ZentaroClientTest, SecretsInEveryEchoedFormStayOut) {
  author_.ZentaroPassword = "p\"a\\s s/&\xD0\xB6-42";
  // The first form has the blank as a plus sign and capital hex digits, the last has %20 and small
  // ones. The middle form escapes the quote and the ampersand but leaves the backslash, slash and
  // Cyrillic letter as they are.
  const std::string page =
      "<html>Bad login: password=p%22a%5Cs+s%2F%26%D0%B6-42 or "
      "p&quot;a\\s s/&amp;\xD0\xB6-42 (was p%22a%5cs%20s%2f%26%d0%b6-42); ";
  service_.Answer(kLoginPath, {403, page, "text/html", true});
  TKovraZentaroUpload state;
  EXPECT_FALSE(ZentaroLogin(state, author_));
  const std::string& error = state.LoginError;
  EXPECT_EQ(error.find("p\\\"a"), std::string::npos) << error;  // JSON-escaped
  // This piece is the same in both URL-encoded forms, so one search covers them. Pieces are
  // searched for, not whole passwords, so that a partly masked one is found too.
  EXPECT_EQ(error.find("%22a"), std::string::npos) << error;
  EXPECT_EQ(error.find("&quot;a"), std::string::npos) << error;
  EXPECT_EQ(error.find("\xD0\xB6-42"), std::string::npos) << error;
  // The words around the password must survive, as must the user name below: masking may not
  // swallow the rest of the message.
  EXPECT_NE(error.find("Bad login: password=***"), std::string::npos) << error;
  EXPECT_NE(error.find("\"username\": \"reporter\""), std::string::npos) << error;
}

// The forms the service was seen to echo the password in: JSON with escaped
// slashes and \u escapes, and glued to other letters. Both the server's
// message and the whole answer (kept with the asset's error) are masked.
TEST_F(ZentaroClientTest, EscapedAndGluedEchoesOfThePasswordStayOut) {
  author_.ZentaroPassword = "SvcPw\"7/\xC3\xBC+K";
  const std::string echo = R"({"detail": "no user with PASSWORDSvcPw\"7\/\u00fc+Kend", )"
                           R"("request": "{\"password\": \"SvcPw\\\"7\\/\\u00FC+K\"}"})";
  service_.Answer(kLoginPath, {401, echo});
  TKovraZentaroUpload login;
  EXPECT_FALSE(ZentaroLogin(login, author_));
  // The password is masked even with letters directly on both sides, and those letters stay. Here
  // the message was already decoded from JSON, whereas the asset's error further down keeps the
  // answer as it arrived, with its escapes.
  EXPECT_EQ(login.LoginError, "The service answered 401: no user with PASSWORD***end");

  service_.Answer(kCreatePath, {500, echo});
  TKovraZentaroUpload state = LoggedInState();
  const TKovraZentaroAsset& asset = ZentaroCreateAsset(state, author_, SamplePhoto());
  for (const char* form : {"SvcPw", "\\u00fc", "\\u00FC", "\xC3\xBC"})
    EXPECT_EQ(asset.CreateError.find(form), std::string::npos) << form << "\n" << asset.CreateError;
  EXPECT_NE(asset.CreateError.find("PASSWORD***end"), std::string::npos) << asset.CreateError;
}

// An answer is kept for the report only up to 64 KiB; a longer one, or one
// that never ends, ends the request with a clear reason instead of filling
// memory or the report.
TEST_F(ZentaroClientTest, LongOrEndlessAnswersEndTheRequest) {
  struct Case {
    const char* what;
    TCannedAnswer answer;
    bool kept;
  };
  // The tags take 6 + 7 = 13 bytes, so the page is exactly 65536 bytes, the longest that is still
  // kept.
  const std::string page_64k = "<html>" + std::string(64 * 1024 - 13, 'e') + "</html>";
  const std::vector<Case> cases = {
      {"a page of exactly 64 KiB", {500, page_64k, "text/html"}, true},
      {"a page one byte longer", {500, page_64k + "!", "text/html"}, false},
      {"an endless page", {500, "<html>", "text/html", false, true}, false},
      {"an endless JSON answer",
       {200, R"({"pk": 1, "x": ")", "application/json", false, true},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    service_.Answer(kCreatePath, c.answer);
    TKovraZentaroUpload state = LoggedInState();
    const auto start = std::chrono::steady_clock::now();
    const TKovraZentaroAsset& asset = ZentaroCreateAsset(state, author_, SamplePhoto());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // The endless JSON answer starts with a complete "pk", yet no asset is created from it: an
    // answer that was broken off is not read in part.
    EXPECT_FALSE(asset.Created);
    // The status text comes on top of the 64 KiB, so the limit applies to the answer and not to
    // the finished error text.
    if (c.kept)
      EXPECT_TRUE(asset.CreateError == "The service answered 500: " + page_64k);
    else
      EXPECT_EQ(asset.CreateError,
                "The service's answer is longer than 64 KiB; the request was ended");
  }
}

// A photo of many megabytes over a slow link takes longer than any fixed cap
// would allow; as long as bytes keep moving the upload goes on.
TEST_F(ZentaroClientTest, SlowUploadThatKeepsMovingIsNotCutOff) {
  service_.Answer("/api/v1/content_import/assets/upload/5", {200, R"({"pk": 6})"});
  TKovraZentaroUpload state = LoggedInState();
  TKovraZentaroAsset asset;
  asset.PhotoFileName = "/p/slow.jpg";
  asset.Created = true;
  asset.Id = 5;
  TWebTestOptions options;
  options.Timeout = std::chrono::seconds(1);
  // At 100 KiB a second the 308200 bytes below need about 3 seconds, three times the timeout. The
  // upload can succeed only if the timeout does not limit its total time.
  options.MaxSendSpeed = 100 * 1024;
  // Two pieces with different fill bytes, so a swapped order or a lost border between them shows
  // in the received body.
  const std::vector<std::uint8_t> head(1000, 0x11);
  const std::vector<std::uint8_t> tail(300 * 1024, 0x22);
  std::uint64_t sent = 0;
  TTransferControl control;
  // Keeps the latest count alone, so after the upload it must equal the size of both pieces
  // together.
  control.Progress = [&](TTransferStage, std::uint64_t taken, std::uint64_t) { sent = taken; };
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(ZentaroUploadFile(state, author_, asset, {head, tail}, control, options))
      << asset.UploadError;
  // Shows that the speed limit took effect. A fast upload would end within the timeout and prove
  // nothing.
  EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(sent, head.size() + tail.size());
  ASSERT_EQ(service_.Requests().size(), 1u);
  EXPECT_EQ(service_.Requests()[0].body,
            std::string(head.begin(), head.end()) + std::string(tail.begin(), tail.end()));
}

// Certificates for a loopback TLS server, made by the openssl command.
class TTestCertificate {
 public:
  explicit TTestCertificate(const std::string& subjectAltName) {
    const auto dir = dir_.Path();
    cert_ = (dir / "cert.pem").string();
    key_ = (dir / "key.pem").string();
    // The -x509 option makes a self-signed certificate, so the same file can serve as the trusted
    // CA. The name under test goes into subjectAltName, where clients look for it, and -nodes
    // leaves the key without a passphrase that the server would have to ask for.
    const std::string command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
        " -subj /CN=kovra-test -addext subjectAltName=" +
        subjectAltName + " -keyout " + test::ShellQuote(key_) + " -out " + test::ShellQuote(cert_) +
        " 2>&1";
    // A constructor cannot use GoogleTest's fatal assertions, so the outcome is kept for the
    // caller to check through Made() before using the files.
    made_ = test::RunTool(command).status == 0;
  }
  bool Made() const { return made_; }
  const std::string& Cert() const { return cert_; }
  const std::string& Key() const { return key_; }

 private:
  // The key and certificate files lie in this directory, so the object should outlive the server
  // and the client requests that use them.
  test::TTempDir dir_;
  std::string cert_, key_;
  bool made_ = false;
};

TEST(ZentaroTlsTest, PeerAndHostNameAreVerified) {
  struct Case {
    const char* what;
    const char* subjectAltName;
    bool trustTheCertificate;
    bool loggedIn;
  };
  // Each row differs from the middle one in a single point, the trust or the name, so a refusal
  // can be put down to that check alone.
  const Case cases[] = {
      {"unknown issuer", "IP:127.0.0.1", false, false},
      {"trusted, matching address", "IP:127.0.0.1", true, true},
      {"trusted, other host name", "DNS:elsewhere.invalid", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TTestCertificate certificate(c.subjectAltName);
    ASSERT_TRUE(certificate.Made());
    TFakeService service(certificate.Cert(), certificate.Key());
    ASSERT_TRUE(service.Running());
    service.Answer(kLoginPath, {200, R"({"token": "tls-token"})"});
    TZentaroAuthorFields author;
    author.ZentaroAddress = service.Address();
    author.ZentaroLogin = "reporter";
    author.ZentaroPassword = "s3cret-pass";
    TWebTestOptions options;
    if (c.trustTheCertificate) {
      // The certificate is its own issuer, so naming it as the CA file is enough for it to be
      // trusted. Without this it is unknown to the client.
      options.CaFile = certificate.Cert();
    }

    TKovraZentaroUpload state;
    EXPECT_EQ(ZentaroLogin(state, author, {}, options), c.loggedIn);
    if (c.loggedIn) {
      EXPECT_EQ(state.Token, "tls-token");
      EXPECT_EQ(service.Requests().size(), 1u);
    } else {
      // Only the presence of a reason is checked, not its wording.
      EXPECT_FALSE(state.LoginError.empty());
      // The login holds the password, so the connection has to fail during the handshake, before
      // any request is written.
      EXPECT_TRUE(service.Requests().empty()) << "nothing may be sent to an unverified peer";
    }
  }
}

}  // namespace
}  // namespace kovra
