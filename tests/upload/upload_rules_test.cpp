// The rules of an upload that need no network: the checks and their
// messages, when the target dialog is shown, agency names, the collection's
// title and the report's lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/kovra_strings.h"
#include "tests/support/kovra_test_jpeg.h"
#include "upload/kovra_agency_name.h"
#include "upload/kovra_upload_checks.h"
#include "upload/kovra_upload_report.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;

TKovraAuthorSettings CompleteAuthor() {
  TKovraAuthorSettings author;
  author.AuthorNameEng = "Ivan";
  author.AuthorFamilyEng = "Petrov";
  author.Photocode = "ABC";
  return author;
}

TCheckedPhoto Photo(std::string missing, bool main = false, bool uploaded = false) {
  return {std::move(missing), main, uploaded};
}

TEST(UploadChecks, FailedChecksInOrderWithTheirMessages) {
  TKovraAuthorSettings nameless = CompleteAuthor();
  nameless.AuthorNameEng.clear();
  nameless.Photocode.clear();
  using S = TUploadStop;
  const TUploadMessage required = {
      "Some required data empty",
      "You must fill all required fields:\nAuthor name is empty.\nPhotocode is empty.\n"
      "Headline is empty.\nKeywords is empty.\nDate created is empty."};
  const TUploadMessage no_main = {"No Main photo selected",
                                  "Do you want to cancel uploading and select Main photo?"};
  const TUploadMessage uploaded = {"Some photos already uploaded",
                                   "You must select non uploaded in this session photos only."};
  struct Case {
    const char* what;
    TKovraAuthorSettings author;
    std::vector<TCheckedPhoto> photos;
    std::vector<std::pair<TUploadStop, TUploadMessage>> failed;
  };
  const std::vector<Case> cases = {
      {"all there", CompleteAuthor(), {Photo("", true), Photo("")}, {}},
      {"author lines first, each line once, photo lines in their order",
       nameless,
       {Photo("Date created is empty."), Photo("Headline is empty.\nKeywords is empty."),
        Photo("Headline is empty.", true)},
       {{S::RequiredData, required}}},
      {"no main photo among the ticked ones",
       CompleteAuthor(),
       {Photo(""), Photo("")},
       {{S::NoMainPhoto, no_main}}},
      {"sent before in this session",
       CompleteAuthor(),
       {Photo("", true), Photo("", false, true)},
       {{S::AlreadyUploaded, uploaded}}},
      {"everything at once",
       nameless,
       {Photo("Date created is empty.\nHeadline is empty.\nKeywords is empty.", false, true)},
       {{S::RequiredData, required}, {S::NoMainPhoto, no_main}, {S::AlreadyUploaded, uploaded}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<TUploadCheck> failed = FailedUploadChecks(c.author, c.photos);
    ASSERT_EQ(failed.size(), c.failed.size());
    for (std::size_t i = 0; i < failed.size(); ++i) {
      EXPECT_EQ(failed[i].stop, c.failed[i].first);
      EXPECT_EQ(failed[i].message.title, c.failed[i].second.title);
      EXPECT_EQ(failed[i].message.text, c.failed[i].second.text);
    }
  }
}

// The questions about the texts: none while nothing is left, the lines in the
// text, and a long list cut short in the text but whole in the details.
TEST(UploadChecks, TextQuestionsListWhatTheyFound) {
  EXPECT_TRUE(TextUploadChecks("", "").empty());

  const std::vector<TUploadCheck> both =
      TextUploadChecks("1.jpg, City in English: \"\\lz\\\" is not a known code",
                       "1.jpg, City in English: 40 bytes, City (2:90) keeps 32");
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].stop, TUploadStop::CodesLeft);
  EXPECT_EQ(both[0].message.title, "Codes left in the texts");
  EXPECT_EQ(both[0].message.text,
            "These photos still hold codes that were not replaced:\n"
            "1.jpg, City in English: \"\\lz\\\" is not a known code\n\n"
            "Upload them as they are?");
  EXPECT_EQ(both[0].message.details, "");
  EXPECT_EQ(both[1].stop, TUploadStop::OverLimit);
  EXPECT_EQ(both[1].message.title, "Texts longer than agencies keep");
  EXPECT_EQ(both[1].message.text,
            "Agencies that read IPTC cut these texts (the files hold them whole):\n"
            "1.jpg, City in English: 40 bytes, City (2:90) keeps 32\n\n"
            "Upload them as they are?");

  const std::vector<TUploadCheck> over = TextUploadChecks("", "a\nb");
  ASSERT_EQ(over.size(), 1u);
  EXPECT_EQ(over[0].stop, TUploadStop::OverLimit);

  std::string many;
  for (int i = 1; i <= 12; ++i)
    many += (i > 1 ? "\n" : "") + std::to_string(i);
  const TUploadMessage save = CodesLeftQuestion(many, false);
  EXPECT_EQ(save.text,
            "These photos still hold codes that were not replaced:\n"
            "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n\u2026\n\nSave them as they are?");
  EXPECT_EQ(save.details, many);
}

TEST(UploadChecks, TargetDialogRule) {
  TKovraSiteSettings active;
  active.UploadActive = true;
  const TKovraSiteSettings inactive;
  struct Case {
    const char* what;
    bool confirm;
    std::vector<TKovraSiteSettings> targets;
    bool service;
    bool dialog;
  };
  const std::vector<Case> cases = {
      {"one active target, no service", true, {active}, false, false},
      {"one active target and the service", true, {active}, true, true},
      {"one inactive target", true, {inactive}, false, true},
      {"two targets", true, {active, inactive}, false, true},
      {"no target", true, {}, false, true},
      {"confirmation off", false, {active, active}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(NeedsTargetDialog(c.confirm, c.targets, c.service), c.dialog);
  }
  EXPECT_FALSE(HasUploadDestination({inactive}, false));
  EXPECT_TRUE(HasUploadDestination({inactive}, true));
  EXPECT_TRUE(HasUploadDestination({inactive, active}, false));
  EXPECT_FALSE(HasUploadDestination({}, false));
}

TEST(AgencyNames, DateSourceCodeAndRunningNumber) {
  const TDateTime day = EncodeDate(2026, 12, 14);
  struct Case {
    TDateTime date;
    std::string source, photocode;
    std::int32_t counter;
    std::string name;
  };
  const std::vector<Case> cases = {
      {day, "hlv", "ABC", 7, "20261214_hlv_ABC_007.jpg"},
      {day, "hlv", "ABC", 1234, "20261214_hlv_ABC_1234.jpg"},
      {day, "hlv", "ABC", 0, "20261214_hlv_ABC_000.jpg"},
      {EncodeDate(2027, 1, 2) + 0.99, "hlv", "Z 9", 42, "20270102_hlv_Z 9_042.jpg"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AgencyName(c.date, c.source, c.photocode, c.counter), c.name);
  EXPECT_TRUE(IsAgencySource("hlv"));
  EXPECT_FALSE(IsAgencySource("HLV"));
  EXPECT_FALSE(IsAgencySource("shutter"));
  for (const std::string part : {"ABC", "A B", "Фото", "a.b", ""})
    EXPECT_TRUE(IsSafeAgencyNamePart(part)) << part;
  const std::vector<std::string> unsafe = {"../x", "a/b", "a\\b", "a\nb", std::string("a\0b", 3),
                                           "\x7F"};
  for (const std::string& part : unsafe)
    EXPECT_FALSE(IsSafeAgencyNamePart(part)) << part;
}

TEST(UploadReport, CollectionTitleNamesTheProgramAndTheMinute) {
  EXPECT_EQ(CollectionNameAt(EncodeDate(2026, 12, 14) + (9 * 60 + 5) / 1440.0 + 0.00001),
            "Created by Kovra 1.5 program at 14.12.2026 09:05");
}

TEST(UploadReport, LinesOfTheServiceInTheirOrder) {
  const auto asset = [](const char* path, bool created, bool uploaded, const char* create_error,
                        const char* upload_error) {
    auto a = std::make_unique<TKovraZentaroAsset>();
    a->PhotoFileName = path;
    a->Created = created;
    a->Uploaded = uploaded;
    a->CreateError = create_error;
    a->UploadError = upload_error;
    return a;
  };
  TKovraZentaroUpload service;
  service.LoggedIn = true;
  service.CollectionName = "Created by Kovra 1.5 program at 14.12.2026 09:05";
  service.Assets.push_back(asset("/p/a.jpg", false, false, "<html>\nBad\n</html>", ""));
  service.Assets.push_back(asset("/p/b.jpg", true, true, "", ""));
  service.Assets.push_back(asset("/p/c.jpg", true, false, "", "too large"));
  service.CollectionError = "no collection_id";

  TKovraZentaroUpload denied;
  denied.LoginError = "bad password";

  TKovraZentaroUpload nothing_sent;
  nothing_sent.LoggedIn = true;
  nothing_sent.Assets.push_back(asset("/p/c.jpg", true, false, "", "too large"));

  TKovraAuthorSettings collection = CompleteAuthor();
  collection.ZentaroEmbedIntoCollection = true;
  const std::string result = UploadResultText(2, 3);
  EXPECT_EQ(result, "2 image(s) of 3 uploaded successfully.");
  struct Case {
    const char* what;
    const TKovraZentaroUpload* state;
    TKovraAuthorSettings author;
    bool embedded;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"no service", nullptr, collection, false, {result, ""}},
      {"login refused",
       &denied,
       collection,
       false,
       {result, "", "Access to Zentaro service denied: bad password"}},
      {"assets, collection failed",
       &service,
       collection,
       false,
       {result, "", "Access to Zentaro service granted",
        "Asset creation for a.jpg failed: <html>\nBad\n</html>", "File b.jpg uploaded",
        "File c.jpg upload failed: too large", "Create collection failed: no collection_id"}},
      {"assets, collection made",
       &service,
       collection,
       true,
       {result, "", "Access to Zentaro service granted",
        "Asset creation for a.jpg failed: <html>\nBad\n</html>", "File b.jpg uploaded",
        "File c.jpg upload failed: too large",
        "Asset(s) embedded into collection \"Created by Kovra 1.5 program at 14.12.2026 09:05\""}},
      {"no collection asked for",
       &service,
       CompleteAuthor(),
       false,
       {result, "", "Access to Zentaro service granted",
        "Asset creation for a.jpg failed: <html>\nBad\n</html>", "File b.jpg uploaded",
        "File c.jpg upload failed: too large"}},
      {"collection asked for, nothing uploaded",
       &nothing_sent,
       collection,
       false,
       {result, "", "Access to Zentaro service granted", "File c.jpg upload failed: too large"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    service.Embedded = c.embedded;
    EXPECT_EQ(ReportLines(result, c.state, c.author), c.lines);
  }
}

TEST(UploadReport, FailureLinesNamePhotoTargetAndReason) {
  using K = TUploadFailureKind;
  std::vector<TUploadFailure> failures = {
      {0, "a.jpg", "Agency", K::LoginRefused, "530 Login incorrect."},
      {0, "a.jpg", "", K::UnreadableFile, "JPEG header is not valid"},
      {1, "b.jpg", "Agency", K::NotTriedLoginRefused, ""},
      {1, "b.jpg", "Zentaro", K::Cancelled, ""},
      {1, "b.jpg", "Stock", K::Incomplete, ""},
      {1, "b.jpg", "Other", K::NotTriedStalled, ""},
      {TUploadFailure::kNotInJob, "c.jpg", "", K::NotSaved, "File not found \"/p/c.jpg\""},
  };
  failures[4].Held = 65536;
  failures[4].Size = 1420951;
  EXPECT_EQ(FailureLines(failures),
            (std::vector<std::string>{
                "a.jpg, Agency: login refused: 530 Login incorrect.",
                "a.jpg: unreadable file: JPEG header is not valid",
                "b.jpg, Agency: not tried: the login was refused earlier in this run",
                "b.jpg, Zentaro: cancelled",
                "b.jpg, Stock: the server holds 65536 of 1420951 bytes",
                "b.jpg, Other: not tried: the target stopped taking data earlier in this run",
                "c.jpg: not sent: the photo could not be saved: File not found \"/p/c.jpg\"",
            }));
  TUploadResult result;
  result.CheckedCount = 3;
  result.Failures = {failures[0], failures[1]};
  EXPECT_EQ(UploadReportText(result, CompleteAuthor()),
            "Not everything arrived: 0 of 3 image(s) reached every chosen target, 0 only some of "
            "them.\n\n"
            "a.jpg, Agency: login refused: 530 Login incorrect.\n"
            "a.jpg: unreadable file: JPEG header is not valid");
  result.Failures.clear();
  result.UploadedCount = 3;
  result.CompleteCount = 3;
  EXPECT_EQ(UploadReportText(result, CompleteAuthor()), "3 image(s) of 3 uploaded successfully.\n");
}

// The Part's line only when every photo reached every chosen target;
// otherwise how many reached all of them and how many only some. Any one
// target taking a photo no longer counts it as uploaded.
TEST(UploadReport, FirstLineSaysWhetherEverythingArrived) {
  struct Case {
    int checked, uploaded, complete;
    const char* line;
  };
  const Case cases[] = {
      {3, 3, 3, "3 image(s) of 3 uploaded successfully."},
      {0, 0, 0, "0 image(s) of 0 uploaded successfully."},
      {3, 3, 0,
       "Not everything arrived: 0 of 3 image(s) reached every chosen target, 3 only some "
       "of them."},
      {15, 12, 10,
       "Not everything arrived: 10 of 15 image(s) reached every chosen target, 2 only "
       "some of them."},
      {2, 0, 0,
       "Not everything arrived: 0 of 2 image(s) reached every chosen target, 0 only some "
       "of them."},
  };
  for (const Case& c : cases) {
    TUploadResult result;
    result.CheckedCount = c.checked;
    result.UploadedCount = c.uploaded;
    result.CompleteCount = c.complete;
    EXPECT_EQ(UploadResultText(result), c.line);
  }
  // In the interface language too.
  SetTranslator([](std::string_view english) -> std::optional<std::string> {
    if (english ==
        "Not everything arrived: %d of %d image(s) reached every chosen target, %d only some of "
        "them.")
      return "Дошло не всё: %d из %d снимков дошли до всех выбранных адресатов, %d только до "
             "некоторых.";
    return std::nullopt;
  });
  TUploadResult partial;
  partial.CheckedCount = 3;
  partial.UploadedCount = 2;
  partial.CompleteCount = 1;
  const std::string russian = UploadResultText(partial);
  SetTranslator({});
  EXPECT_EQ(russian,
            "Дошло не всё: 1 из 3 снимков дошли до всех выбранных адресатов, 1 только до "
            "некоторых.");
}

TEST(UploadReport, StageTexts) {
  TUploadStage stage;
  stage.FileName = "20261215_hlv_ABC_007.jpg";
  stage.TargetName = "Agency";
  stage.Percent = 45;
  const std::pair<TTransferStage, const char*> cases[] = {
      {TTransferStage::Connecting, "Connecting to Agency..."},
      {TTransferStage::Sending, "Sending 20261215_hlv_ABC_007.jpg to Agency: 45%"},
      {TTransferStage::Confirming, "Waiting for Agency to confirm..."},
  };
  for (const auto& [kind, text] : cases) {
    stage.Stage = kind;
    EXPECT_EQ(UploadStageText(stage), text);
  }
}

}  // namespace
}  // namespace kovra
