/*
 * Exercises the photo list through its public calls: ticking one photo, a range or the whole list,
 * the questions about modified, uploaded and main photos, ownership, and saving. The ticking tests
 * share a fixture whose photos log each tick change, so that both the final state and the exact
 * sequence of hook calls can be compared. The ownership and saving tests build their own lists,
 * because they need one that only refers to its photos, or photos loaded from files in a temporary
 * folder.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/kovra_photos.h"
#include "tests/model/model_test_util.h"
#include "tests/support/kovra_test_jpeg.h"

namespace kovra {
namespace {

// A list of n empty photos whose tick hooks log "<position>+" / "<position>-".
struct Fixture {
  // The order matters: the list is constructed with the settings, and members are destroyed in
  // reverse, so the settings outlive the list and its photos.
  std::unique_ptr<TKovraSettings> settings = test::DefaultSettings();
  TPhotosList list{true, *settings};
  std::vector<std::string> log;

  explicit Fixture(int n) {
    for (int i = 0; i < n; ++i) {
      auto photo = std::make_unique<TPhoto>(*settings);
      // The hook runs after the state has changed, so IsChecked() gives the new state. It holds
      // the fixture's address, which must therefore not move.
      photo->OnCheckChanged = [this, i](TPhoto& p) {
        log.push_back(std::to_string(i) + (p.IsChecked() ? "+" : "-"));
      };
      // Add returns the position taken. It must equal i, since the hook logs i as the photo's
      // position.
      EXPECT_EQ(list.Add(std::move(photo)), i);
    }
  }
  std::string Ticks() const {
    std::string s;
    for (int i = 0; i < list.Count(); ++i)
      s += list.Items(i).IsChecked() ? 'x' : '.';
    return s;
  }
  // Sets a starting state, one character per photo; the pattern must be at least as long as the
  // list. Clearing the log afterwards leaves only the calls of the operation under test.
  void Tick(const std::string& pattern) {
    for (int i = 0; i < list.Count(); ++i)
      list.ChangeChecked(i, pattern[static_cast<std::size_t>(i)] == 'x');
    log.clear();
  }
};

TEST(PhotosList, TickingOperations) {
  struct Case {
    const char* name;
    std::string before;
    std::function<void(TPhotosList&)> op;
    std::string after;
    std::vector<std::string> calls;
  };
  // A range includes both ends, takes them in either order and unticks what lies outside. From
  // "x......x", SetChecked(5, 2) unticks 0 and 7 and ticks 2 to 5: six calls in list order, and
  // none for 1 and 6, whose state stays the same.
  const Case cases[] = {
      {"range in reverse order",
       "x......x",
       [](TPhotosList& l) { l.SetChecked(5, 2); },
       "..xxxx..",
       {"0-", "2+", "3+", "4+", "5+", "7-"}},
      {"range already held",
       "..xxxx..",
       [](TPhotosList& l) { l.SetChecked(2, 5); },
       "..xxxx..",
       {}},
      {"one position", "xx......", [](TPhotosList& l) { l.SetChecked(1, 1); }, ".x......", {"0-"}},
      {"change to the held state",
       ".x......",
       [](TPhotosList& l) { l.ChangeChecked(1, true); },
       ".x......",
       {}},
      {"toggle one", ".x......", [](TPhotosList& l) { l.ToggleChecked(1); }, "........", {"1-"}},
      {"all, some ticked",
       ".x.....x",
       [](TPhotosList& l) { l.SetAllChecked(); },
       "xxxxxxxx",
       {"0+", "2+", "3+", "4+", "5+", "6+"}},
      {"all, already all", "xxxxxxxx", [](TPhotosList& l) { l.SetAllChecked(); }, "xxxxxxxx", {}},
      {"none", ".x.....x", [](TPhotosList& l) { l.SetNoneChecked(); }, "........", {"1-", "7-"}},
      {"none, already none",
       "........",
       [](TPhotosList& l) { l.SetNoneChecked(); },
       "........",
       {}},
      {"toggle all",
       "xx......",
       [](TPhotosList& l) { l.ToggleAll(); },
       "..xxxxxx",
       {"0-", "1-", "2+", "3+", "4+", "5+", "6+", "7+"}},
  };
  for (const auto& c : cases) {
    Fixture f(8);
    f.Tick(c.before);
    c.op(f.list);
    EXPECT_EQ(f.Ticks(), c.after) << c.name;
    EXPECT_EQ(f.log, c.calls) << c.name;
  }
}

TEST(PhotosList, TickingHonoursARefusingHook) {
  Fixture f(3);
  // Refusing affects this photo alone: SetAllChecked goes on to photo 2 instead of stopping.
  f.list.Items(1).OnCheckChanging = [](TPhoto&, bool& allow) { allow = false; };
  f.list.SetAllChecked();
  EXPECT_EQ(f.Ticks(), "x.x");
  EXPECT_EQ(f.list.GetCheckedCount(), 2);
}

TEST(PhotosList, Questions) {
  Fixture f(4);
  EXPECT_FALSE(f.list.IsModified());
  f.Tick("x.x.");
  // Each change is made first on an unticked photo and then on a ticked one, so the questions
  // about ticked photos must turn true only at the second step.
  f.list.Items(1).SetHeadlineEng("changed");
  EXPECT_TRUE(f.list.IsModified());
  EXPECT_FALSE(f.list.IsCheckedModified());
  f.list.Items(2).SetCityEng("changed");
  EXPECT_TRUE(f.list.IsCheckedModified());
  f.list.Items(3).SetIsUploaded(true);
  EXPECT_FALSE(f.list.IsCheckedUploaded());
  f.list.Items(0).SetIsUploaded(true);
  EXPECT_TRUE(f.list.IsCheckedUploaded());
  f.list.SetZAdvisory(f.list.Items(1));
  EXPECT_FALSE(f.list.IsZAdvisory()) << "the main photo is not ticked";
  f.list.ChangeChecked(1, true);
  EXPECT_TRUE(f.list.IsZAdvisory());
}

TEST(PhotosList, SetZAdvisoryMovesTheFlag) {
  Fixture f(3);
  f.list.SetZAdvisory(f.list.Items(0));
  EXPECT_TRUE(f.list.Items(0).IsZAdvisory());
  EXPECT_TRUE(f.list.Items(0).IsModified());
  EXPECT_FALSE(f.list.Items(1).IsModified()) << "flag unchanged there";
  f.list.SetZAdvisory(f.list.Items(2));
  EXPECT_FALSE(f.list.Items(0).IsZAdvisory());
  EXPECT_TRUE(f.list.Items(2).IsZAdvisory());
  EXPECT_TRUE(f.list.Items(2).IsModified());
  // Photo 1 never held the flag, so neither move may mark it as modified.
  EXPECT_FALSE(f.list.Items(1).IsModified());
}

TEST(PhotosList, AddRemoveAndOwnership) {
  auto settings = test::DefaultSettings();
  TPhoto outside(*settings);
  {
    TPhotosList refs(false, *settings);
    EXPECT_EQ(refs.Add(outside), 0);
    EXPECT_THROW(refs.Add(std::make_unique<TPhoto>(*settings)), std::logic_error);
    EXPECT_EQ(refs.Remove(outside), 0);
    EXPECT_EQ(refs.Remove(outside), -1);
    // Added again so that the list still refers to the photo when it is destroyed.
    refs.Add(outside);
  }  // the list ends without freeing the photo it only referred to
  outside.SetHeadlineEng("still alive");
  EXPECT_EQ(outside.HeadlineEng(), "still alive");

  TPhotosList owner(true, *settings);
  EXPECT_THROW(owner.Add(outside), std::logic_error);
  owner.Add(std::make_unique<TPhoto>(*settings));
  owner.Add(std::make_unique<TPhoto>(*settings));
  TPhoto& second = owner.Items(1);
  EXPECT_EQ(owner.Remove(second), 1);
  EXPECT_EQ(owner.Count(), 1);
  EXPECT_THROW(owner.Items(1), std::out_of_range);
}

TEST(PhotosList, SaveModifiedWritesUntickedPhotosAndStopsAtAnError) {
  auto settings = test::DefaultSettings();
  test::TTempDir dir;
  TPhotosList list(true, *settings);
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
    test::WriteFile(dir / name, test::MakeTestJpeg(16, 16));
    list.Add(std::make_unique<TPhoto>((dir / name).string(), *settings));
  }
  list.Items(0).SetHeadlineEng("first");
  list.Items(2).SetHeadlineEng("third");
  std::vector<std::string> events;
  list.OnBusyBegin = [&] { events.push_back("busy"); };
  list.OnBusyEnd = [&] { events.push_back("idle"); };
  // Logs the headline, which tells the photos apart in the event list.
  list.OnSaveProgress = [&](TPhoto& p) { events.push_back(p.HeadlineEng()); };
  list.SaveModified();
  EXPECT_EQ(events, (std::vector<std::string>{"busy", "first", "third", "idle"}));
  EXPECT_FALSE(list.IsModified());
  // A second photo loaded from the same path shows that the headline reached the disk.
  EXPECT_EQ(TPhoto((dir / "c.jpg").string(), *settings).HeadlineEng(), "third");

  // The middle file disappears: the first is written, the error passes on,
  // the third stays modified, and the busy state still ends.
  events.clear();
  for (int i = 0; i < 3; ++i)
    list.Items(i).SetHeadlineEng("again");
  std::filesystem::remove(dir / "b.jpg");
  EXPECT_ANY_THROW(list.SaveModified());
  // "again" appears once although two photos were tried: progress is reported after a photo is
  // written, so the failing one reports nothing.
  EXPECT_EQ(events, (std::vector<std::string>{"busy", "again", "idle"}));
  EXPECT_FALSE(list.Items(0).IsModified());
  EXPECT_TRUE(list.Items(1).IsModified());
  EXPECT_TRUE(list.Items(2).IsModified());
}

}  // namespace
}  // namespace kovra
