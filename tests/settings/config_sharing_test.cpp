// One configuration file written by several programs at once: the window
// (which read the file at its start and writes it at its end), the settings
// dialog, kovra-cli, and the upload's daily counter. Every writer reads what
// the file holds under its lock, changes only what it changed, and writes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/kovra_errors.h"
#include "base/kovra_process.h"
#include "settings/kovra_config_lock.h"
#include "settings/kovra_settings.h"
#include "tests/support/kovra_test_files.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;

class ConfigSharingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    process::OverrideEnv("USER", "anna");
    process::OverrideEnv("TMPDIR", "/tmp/");
    process::OverrideClock([this] { return now_; });
    process::OverrideShortDateFormat(process::TShortDateFormat{'.', "dmy"});
  }
  void TearDown() override {
    process::ClearEnvOverrides();
    process::OverrideClock(nullptr);
    process::OverrideShortDateFormat(std::nullopt);
  }

  // A program's start: its settings as loaded from the file.
  std::unique_ptr<TKovraSettings> Start() {
    auto settings = std::make_unique<TKovraSettings>("en");
    LoadSettings(*settings, path_, {});
    return settings;
  }
  // What kovra-cli does for one command: a change on the file's content.
  void Cli(const std::function<void(TKovraSettings&)>& change) {
    UpdateSettingsFile(
        path_, [&](TKovraSettings& current, TConfigFound) { change(current); },
        TUnreadableConfig::Refuse);
  }

  // Runs body in count child processes at once; true when all ended with 0.
  static bool InProcesses(int count, const std::function<void(int)>& body) {
    std::vector<pid_t> children;
    for (int n = 0; n < count; ++n) {
      const pid_t pid = fork();
      if (pid == 0) {
        try {
          body(n);
        } catch (...) {
          _exit(1);
        }
        _exit(0);
      }
      children.push_back(pid);
    }
    bool all = true;
    for (const pid_t pid : children) {
      int status = 0;
      all = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && all;
    }
    return all;
  }

  TDateTime today_ = EncodeDate(2026, 12, 15);
  TDateTime now_ = today_ + 0.5;
  test::TTempDir dir_;
  fs::path path_ = dir_ / "kovra" / "kovra.cfg";
};

// The window is open while kovra-cli adds a target with its password and
// sets the photocode, an author's name and the default instructions; then
// the window closes, writing its geometry and column count. Nothing kovra-cli
// wrote is reverted.
TEST_F(ConfigSharingTest, ClosingTheWindowKeepsWhatKovraCliWroteMeanwhile) {
  auto window = Start();
  SaveSettings(*window, path_);  // the first start writes the file

  Cli([](TKovraSettings& s) {
    TKovraSiteSettings stock;
    stock.UploadActive = true;
    stock.UploadName = "Stock";
    stock.UploadSource = "shutter";
    stock.UploadUrl = "ftp.stock.example";
    stock.UploadPassword = "stock-secret";
    s.UploadSettingsList().Add(stock);
  });
  Cli([](TKovraSettings& s) {
    TKovraAuthorSettings& author = s.AuthorSettingsList().Items(0);
    author.Photocode = "IPE";
    author.AuthorNameEng = "Ivan";
    s.SetDefaultInstructionsEng("No resale");
  });

  window->SetMainWidth(1280);
  window->SetColCount(5);
  window->SetLastLoadedFolder("/photos/today");
  SaveSettings(*window, path_);

  const auto after = Start();
  EXPECT_EQ(after->MainWidth(), 1280);
  EXPECT_EQ(after->ColCount(), 5);
  EXPECT_EQ(after->LastLoadedFolder(), "/photos/today");
  ASSERT_EQ(after->UploadSettingsList().Count(), 2);
  EXPECT_EQ(after->UploadSettingsList().Items(1).UploadName, "Stock");
  EXPECT_EQ(after->UploadSettingsList().Items(1).UploadPassword, "stock-secret");
  const TKovraAuthorSettings& author = after->AuthorSettingsList().Items(0);
  EXPECT_EQ(author.Photocode, "IPE");
  EXPECT_EQ(author.AuthorNameEng, "Ivan");
  EXPECT_EQ(after->DefaultInstructionsEng(), "No resale");
  // The window's copy holds what was written, kovra-cli's values included.
  EXPECT_EQ(window->AuthorSettingsList().Items(0).Photocode, "IPE");
}

// Two windows on one file: each close writes its own change only, and a
// second save of the same window writes nothing it did not change again.
TEST_F(ConfigSharingTest, TwoWindowsEachWriteTheirOwnChanges) {
  auto first = Start();
  auto second = Start();
  first->SetColCount(6);
  second->SetSplitVert(200);
  SaveSettings(*first, path_);
  SaveSettings(*second, path_);
  first->SetReplaceDate(true);
  SaveSettings(*first, path_);
  const auto after = Start();
  EXPECT_EQ(after->ColCount(), 6);
  EXPECT_EQ(after->SplitVert(), 200);
  EXPECT_TRUE(after->ReplaceDate());
}

// The settings dialog shows what the file holds when it opens: the settings
// take the file's values, keeping what the program itself changed since.
TEST_F(ConfigSharingTest, RefreshTakesTheFileAndKeepsOwnChanges) {
  auto window = Start();
  SaveSettings(*window, path_);
  window->SetColCount(7);
  Cli([](TKovraSettings& s) {
    s.AuthorSettingsList().Items(0).Photocode = "IPE";
    s.AuthorSettingsList().Items(0).DailyCounter = 12;
    s.SetColCount(4);  // changed here too: the window's value stands
  });
  RefreshSettings(*window, path_);
  EXPECT_EQ(window->AuthorSettingsList().Items(0).Photocode, "IPE");
  EXPECT_EQ(window->AuthorSettingsList().Items(0).DailyCounter, 12);
  EXPECT_EQ(window->ColCount(), 7);
  SaveSettings(*window, path_);
  EXPECT_EQ(Start()->ColCount(), 7);
  EXPECT_EQ(Start()->AuthorSettingsList().Items(0).DailyCounter, 12);

  // Settings never read from a file, or a file that cannot be read, are left.
  TKovraSettings fresh("en");
  fresh.LoadEmptyItemsFromDefaults();
  RefreshSettings(fresh, path_);
  EXPECT_EQ(fresh.ColCount(), 3);
  test::WriteText(path_, "not xml");
  RefreshSettings(*window, path_);
  EXPECT_EQ(window->AuthorSettingsList().Items(0).Photocode, "IPE");
}

// A file that disappeared or became unreadable while the window ran gets the
// window's whole copy (an unreadable one is kept first), never the defaults
// with the window's few changes.
TEST_F(ConfigSharingTest, AFileGoneOrBrokenMeanwhileGetsTheWholeCopy) {
  for (const bool broken : {false, true}) {
    SCOPED_TRACE(broken ? "broken" : "removed");
    fs::remove_all(path_.parent_path());
    auto window = Start();
    window->AuthorSettingsList().Items(0).Photocode = "IPE";
    SaveSettings(*window, path_);
    window->SetColCount(5);
    if (broken)
      test::WriteText(path_, "<Kovra><Config ver=\"3\"><broken");
    else
      fs::remove(path_);
    SaveSettings(*window, path_);
    const auto after = Start();
    EXPECT_EQ(after->ColCount(), 5);
    EXPECT_EQ(after->AuthorSettingsList().Items(0).Photocode, "IPE");
    fs::path kept = path_;
    kept += ".unreadable";
    EXPECT_EQ(fs::exists(kept), broken);
  }
}

// A change that raises, or a file that cannot be read whole under the
// refusing policy, leaves the file as it was.
TEST_F(ConfigSharingTest, UpdatesThatFailLeaveTheFile) {
  Cli([](TKovraSettings& s) { s.SetColCount(4); });
  const std::string before = test::ReadText(path_);
  EXPECT_THROW(Cli([](TKovraSettings& s) {
                 s.SetColCount(9);
                 throw EKovraError("refused");
               }),
               EKovraError);
  EXPECT_EQ(test::ReadText(path_), before);
  test::WriteText(path_, "not xml");
  EXPECT_THROW(Cli([](TKovraSettings& s) { s.SetColCount(9); }), EConfigUnreadable);
  EXPECT_EQ(test::ReadText(path_), "not xml");
}

// The lock is one file beside the file a link leads to, made owner-only; a
// writer waits while another holds it and gives up with a message naming it.
TEST_F(ConfigSharingTest, TheLockIsHeldAroundEveryWrite) {
  const fs::path real = dir_ / "dotfiles" / "kovra.cfg";
  fs::create_directories(real.parent_path());
  fs::create_directories(path_.parent_path());
  fs::create_symlink(real, path_);
  fs::path lock_file = real;
  lock_file += ".lock";
  EXPECT_EQ(TConfigLock::LockFileOf(path_), lock_file);

  const TConfigLock held(path_);
  EXPECT_EQ(fs::status(lock_file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  try {
    const TConfigLock second(real, std::chrono::milliseconds(200));
    FAIL() << "a second lock was had";
  } catch (const EFileError& e) {
    EXPECT_NE(std::string(e.what()).find(lock_file.string()), std::string::npos) << e.what();
  }
  // Nor can another process have it while this one holds it.
  EXPECT_FALSE(
      InProcesses(1, [&](int) { TConfigLock other(real, std::chrono::milliseconds(200)); }));
}

// Two programs changing the file at the same moment, many times: every
// change survives.
TEST_F(ConfigSharingTest, WritersInTwoProcessesLoseNothing) {
  constexpr int kEach = 30;
  ASSERT_TRUE(InProcesses(2, [&](int n) {
    for (int i = 0; i < kEach; ++i) {
      UpdateSettingsFile(path_, [&](TKovraSettings& s, TConfigFound) {
        TKovraSiteSettings target;
        target.UploadName = "T" + std::to_string(n) + "-" + std::to_string(i);
        s.UploadSettingsList().Add(target);
        if (n == 0)
          s.SetColCount(i);
        else
          s.SetThumbWidth(i);
      });
    }
  }));
  const auto after = Start();
  std::set<std::string> names;
  for (const TKovraSiteSettings& t : after->UploadSettingsList().Entries())
    names.insert(t.UploadName);
  EXPECT_EQ(names.size(), 2u * kEach + 1) << "the agency target and every added one";
  EXPECT_EQ(after->ColCount(), kEach - 1);
  EXPECT_EQ(after->ThumbWidth(), kEach - 1);
}

TEST_F(ConfigSharingTest, DailyNumbersGoOutOnceAndFollowTheDay) {
  const struct {
    const char* what;
    TDateTime stored_date;
    std::int32_t stored;
    TDateTime now;
    TDateTime date;
    std::int32_t number;
  } cases[] = {
      {"today", today_, 7, today_ + 0.5, today_, 7},
      {"yesterday's counter", today_ - 1, 41, today_ + 0.001, today_, 1},
      {"a day ahead", today_ + 1, 4, today_ + 0.5, today_, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    now_ = c.now;
    Cli([&](TKovraSettings& s) {
      s.AuthorSettingsList().Items(0).CounterDate = c.stored_date;
      s.AuthorSettingsList().Items(0).DailyCounter = c.stored;
    });
    const TDailyNumber first = TakeDailyNumber(path_);
    EXPECT_EQ(first.Date, c.date);
    EXPECT_EQ(first.Number, c.number);
    const TDailyNumber second = TakeDailyNumber(path_);
    EXPECT_EQ(second.Number, c.number + 1);
    const auto after = Start();
    EXPECT_EQ(after->AuthorSettingsList().Items(0).DailyCounter, c.number + 2);
    EXPECT_EQ(after->AuthorSettingsList().Items(0).CounterDate, c.date);
  }
  // A run that goes on past midnight starts the new day at 1.
  now_ = today_ + 1.0001;
  EXPECT_EQ(TakeDailyNumber(path_).Number, 1);
}

// Two programs uploading at once never name two files alike, and a window
// that closes afterwards never writes its older counter back.
TEST_F(ConfigSharingTest, DailyNumbersOfTwoProcessesNeverCollide) {
  auto window = Start();
  SaveSettings(*window, path_);
  constexpr int kEach = 40;
  const fs::path numbers = dir_ / "numbers";
  fs::create_directories(numbers);
  ASSERT_TRUE(InProcesses(2, [&](int n) {
    std::string taken;
    for (int i = 0; i < kEach; ++i)
      taken += std::to_string(TakeDailyNumber(path_).Number) + "\n";
    test::WriteText(numbers / std::to_string(n), taken);
  }));
  std::set<int> seen;
  for (int n = 0; n < 2; ++n) {
    std::istringstream lines(test::ReadText(numbers / std::to_string(n)));
    for (std::string line; std::getline(lines, line);)
      EXPECT_TRUE(seen.insert(std::stoi(line)).second) << "number " << line << " went out twice";
  }
  EXPECT_EQ(seen.size(), 2u * kEach);
  EXPECT_EQ(*seen.begin(), 1);
  EXPECT_EQ(*seen.rbegin(), 2 * kEach);

  window->SetColCount(5);
  SaveSettings(*window, path_);
  EXPECT_EQ(Start()->AuthorSettingsList().Items(0).DailyCounter, 2 * kEach + 1);
}

// A counter that cannot be stored hands out nothing: the file is not
// readable whole, or cannot be written.
TEST_F(ConfigSharingTest, ACounterThatCannotBeStoredHandsOutNothing) {
  const auto counter = [this](std::int32_t value) {
    Cli([&](TKovraSettings& s) {
      s.AuthorSettingsList().Items(0).CounterDate = today_;
      s.AuthorSettingsList().Items(0).DailyCounter = value;
    });
  };
  counter(7);
  const std::string good = test::ReadText(path_);

  test::WriteText(path_, "<Kovra><Config ver=\"3\"><broken");
  EXPECT_THROW(TakeDailyNumber(path_), EConfigUnreadable);
  EXPECT_EQ(test::ReadText(path_), "<Kovra><Config ver=\"3\"><broken");

  test::WriteText(path_, good);
  fs::permissions(path_, fs::perms::owner_read);
  EXPECT_THROW(TakeDailyNumber(path_), EFileNotWritable);
  fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(TakeDailyNumber(path_).Number, 7) << "7 never went out";

  counter(2147483647);
  EXPECT_THROW(TakeDailyNumber(path_), EKovraError);
  EXPECT_EQ(Start()->AuthorSettingsList().Items(0).DailyCounter, 2147483647);
}

// Without a file the counter starts at 1 today, and the file is made.
TEST_F(ConfigSharingTest, TheFirstNumberWithoutAFileIsOne) {
  const TDailyNumber number = TakeDailyNumber(path_);
  EXPECT_EQ(number.Number, 1);
  EXPECT_EQ(number.Date, today_);
  EXPECT_EQ(Start()->AuthorSettingsList().Items(0).DailyCounter, 2);
}

}  // namespace
}  // namespace kovra
