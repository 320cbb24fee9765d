// The three-way merge that lets a program write only what it changed onto
// what the configuration file holds now: stored is what the program read,
// mine what it holds at its save, current what another program wrote since.
#include "settings/kovra_settings_merge.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kovra {
namespace {

// Targets built with the same name but another URL or password stand for one target that was
// changed, since the merge pairs targets by name.
TKovraSiteSettings Target(const std::string& name, const std::string& url = "ftp.example",
                          const std::string& password = "pw") {
  TKovraSiteSettings t;
  t.UploadActive = true;
  t.UploadName = name;
  t.UploadSource = "other";
  t.UploadUrl = url;
  t.UploadPassword = password;
  return t;
}

// The targets are set before the defaults are loaded, so the built-in one is not added, while the
// author list gets its single default entry. The tests rely on that entry when they use Items(0).
std::unique_ptr<TKovraSettings> WithTargets(const std::vector<TKovraSiteSettings>& targets) {
  auto s = std::make_unique<TKovraSettings>("en");
  s->UploadSettingsList().SetEntries(targets);
  s->LoadEmptyItemsFromDefaults();
  return s;
}

std::vector<std::string> Names(const TKovraSettings& s) {
  std::vector<std::string> names;
  for (const TKovraSiteSettings& t : s.UploadSettingsList().Entries())
    names.push_back(t.UploadName + (t.UploadUrl == "ftp.example" ? "" : "@" + t.UploadUrl));
  return names;
}

TEST(SettingsMerge, OnlyWhatThisProgramChangedIsCarried) {
  // The window read the file, then kovra-cli set a photocode, an author name
  // and the default instructions, and stepped the counter; the window
  // changed its geometry and column count.
  auto stored = WithTargets({Target("Halvane")});
  // Set before cloning, so both sides start from 5. Mine keeps 5 and counts as unchanged, which
  // lets the 9 in current stand.
  stored->AuthorSettingsList().Items(0).DailyCounter = 5;
  // Both sides are cloned from stored, so they differ from it only in what is set on them below.
  auto mine = stored->Clone();
  mine->SetColCount(5);
  mine->SetMainWidth(1200);
  mine->SetWindowState(TWindowState::Maximized);
  mine->AuthorSettingsList().Items(0).ZentaroLogin = "window-login";
  auto current = stored->Clone();
  current->SetDefaultInstructionsEng("No resale");
  current->AuthorSettingsList().Items(0).Photocode = "IPE";
  current->AuthorSettingsList().Items(0).AuthorNameEng = "Ivan";
  current->AuthorSettingsList().Items(0).DailyCounter = 9;
  current->UploadSettingsList().Add(Target("Stock"));

  // The merged result ends up in current, which is the object to look at afterwards.
  MergeSettingsChanges(*stored, *mine, *current);
  EXPECT_EQ(current->ColCount(), 5);
  EXPECT_EQ(current->MainWidth(), 1200);
  EXPECT_EQ(current->WindowState(), TWindowState::Maximized);
  EXPECT_EQ(current->DefaultInstructionsEng(), "No resale");
  // One author entry is merged field by field: the photocode and name come from current, the login
  // from mine.
  const TKovraAuthorSettings& author = current->AuthorSettingsList().Items(0);
  EXPECT_EQ(author.Photocode, "IPE");
  EXPECT_EQ(author.AuthorNameEng, "Ivan");
  EXPECT_EQ(author.ZentaroLogin, "window-login");
  EXPECT_EQ(author.DailyCounter, 9) << "an older counter is never written back";
  // Mine left its target list as stored, so the "Stock" added in current survives.
  EXPECT_EQ(Names(*current), (std::vector<std::string>{"Halvane", "Stock"}));
}

TEST(SettingsMerge, ASettingBothChangedTakesThisProgramsValue) {
  auto stored = WithTargets({Target("Halvane")});
  auto mine = stored->Clone();
  auto current = stored->Clone();
  mine->SetLanguage("ru");
  current->SetLanguage("en");
  mine->AuthorSettingsList().Items(0).Photocode = "MINE";
  current->AuthorSettingsList().Items(0).Photocode = "THEIRS";
  // Where both sides moved the same field, the merge raises no conflict: "MINE" simply replaces
  // "THEIRS".
  MergeSettingsChanges(*stored, *mine, *current);
  EXPECT_EQ(current->Language(), "ru");
  EXPECT_EQ(current->AuthorSettingsList().Items(0).Photocode, "MINE");
}

TEST(SettingsMerge, TargetLists) {
  using TList = std::vector<TKovraSiteSettings>;
  // If only one side changed the list, that side's list is taken whole, order included. If both
  // did, the list in current is the base: changes made here are applied by name, and targets it
  // lacks go to the end. Renaming S to S2 thus removes S from H, S, N and appends S2, giving H, N,
  // S2.
  const struct {
    const char* what;
    // The rows fill these by position, so the order of stored, mine and current matters. Targets
    // that share a name are paired by occurrence: of two nameless ones, the second in mine changes
    // the second in current, which keeps its place before "N".
    TList stored, mine, current;
    std::vector<std::string> merged;
  } cases[] = {
      {"nothing changed here",
       {Target("H")},
       {Target("H")},
       {Target("H"), Target("N")},
       {"H", "N"}},
      {"only here: taken whole, in this order",
       {Target("H"), Target("S")},
       {Target("S"), Target("H", "new.example")},
       {Target("H"), Target("S")},
       {"S", "H@new.example"}},
      {"changed here, added there",
       {Target("H"), Target("S")},
       {Target("H"), Target("S", "new.example")},
       {Target("H"), Target("S"), Target("N")},
       {"H", "S@new.example", "N"}},
      {"removed here, added there",
       {Target("H"), Target("S")},
       {Target("H")},
       {Target("H"), Target("S"), Target("N")},
       {"H", "N"}},
      {"added here, removed there",
       {Target("H"), Target("S")},
       {Target("H"), Target("S"), Target("M")},
       {Target("H")},
       {"H", "M"}},
      {"added under the same name on both sides: this program's",
       {Target("H")},
       {Target("H"), Target("N", "mine.example")},
       {Target("H"), Target("N", "theirs.example")},
       {"H", "N@mine.example"}},
      {"renamed here: removed and added at the end",
       {Target("H"), Target("S")},
       {Target("H"), Target("S2")},
       {Target("H"), Target("S"), Target("N")},
       {"H", "N", "S2"}},
      {"changed here, removed there: the change stays",
       {Target("H"), Target("S")},
       {Target("H"), Target("S", "new.example")},
       {Target("H")},
       {"H", "S@new.example"}},
      {"two without a name: the second changed",
       {Target("H"), Target(""), Target("")},
       {Target("H"), Target(""), Target("", "second.example")},
       {Target("H"), Target(""), Target(""), Target("N")},
       {"H", "", "@second.example", "N"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The three sides are built separately and not cloned, so "unchanged" has to be decided by
    // comparing contents.
    auto stored = WithTargets(c.stored);
    auto mine = WithTargets(c.mine);
    auto current = WithTargets(c.current);
    MergeSettingsChanges(*stored, *mine, *current);
    EXPECT_EQ(Names(*current), c.merged);
  }
}

// The password of a target kovra-cli added while the window was open
// arrives whole; the window's unchanged list does not touch it.
TEST(SettingsMerge, ATargetAddedElsewhereKeepsItsPassword) {
  auto stored = WithTargets({Target("H")});
  auto mine = stored->Clone();
  // A change outside the target list gives the merge something to carry while the lists in mine
  // and stored stay equal.
  mine->SetSplitHorz(300);
  auto current = WithTargets({Target("H"), Target("Stock", "ftp.stock", "stock-secret")});
  MergeSettingsChanges(*stored, *mine, *current);
  ASSERT_EQ(current->UploadSettingsList().Count(), 2);
  // Checked directly, because Names shows only the name and URL and would miss a lost password.
  EXPECT_EQ(current->UploadSettingsList().Items(1).UploadPassword, "stock-secret");
  EXPECT_EQ(current->SplitHorz(), 300);
}

TEST(SettingsMerge, AuthorsAddedHereAreAppended) {
  auto stored = WithTargets({Target("H")});
  auto mine = stored->Clone();
  TKovraAuthorSettings second;
  second.AuthorNameEng = "Boris";
  // Mine still has the stored first author, so "Anna" from current stays at 0; "Boris" lies beyond
  // the one stored author, counts as new and is appended at 1.
  mine->AuthorSettingsList().Add(second);
  auto current = stored->Clone();
  current->AuthorSettingsList().Items(0).AuthorNameEng = "Anna";
  MergeSettingsChanges(*stored, *mine, *current);
  ASSERT_EQ(current->AuthorSettingsList().Count(), 2);
  EXPECT_EQ(current->AuthorSettingsList().Items(0).AuthorNameEng, "Anna");
  EXPECT_EQ(current->AuthorSettingsList().Items(1).AuthorNameEng, "Boris");
}

}  // namespace
}  // namespace kovra
