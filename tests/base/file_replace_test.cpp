// The safe replacement keeps what the user set on a file (links, owner,
// permissions, extended attributes), refuses read-only files, streams the
// tail of the old file, and leaves no temporary file behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "base/kovra_errors.h"
#include "base/kovra_file.h"
#include "base/kovra_temp_file.h"
#include "tests/support/kovra_test_jpeg.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using test::TBytes;

const TBytes kOld = test::Bytes("old photo bytes");
const TBytes kNew = test::Bytes("new photo bytes, longer");

struct stat StatOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// Names in the folder, so a test sees every file a replacement left.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool SetAttribute(const fs::path& path, const char* name, std::span<const std::uint8_t> value) {
  return ::lsetxattr(path.c_str(), name, value.data(), value.size(), 0) == 0;
}

std::optional<TBytes> Attribute(const fs::path& path, const char* name) {
  TBytes value(4096);
  const ssize_t n = ::lgetxattr(path.c_str(), name, value.data(), value.size());
  if (n < 0)
    return std::nullopt;
  value.resize(static_cast<std::size_t>(n));
  return value;
}

// A POSIX ACL in the kernel's extended-attribute form: owner rw, the user
// 4242 r, group r, mask r, others none.
TBytes SampleAcl() {
  TBytes acl{2, 0, 0, 0};  // version 2
  const auto entry = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
    for (int i = 0; i < 2; ++i)
      acl.push_back(static_cast<std::uint8_t>(tag >> (8 * i)));
    for (int i = 0; i < 2; ++i)
      acl.push_back(static_cast<std::uint8_t>(perm >> (8 * i)));
    for (int i = 0; i < 4; ++i)
      acl.push_back(static_cast<std::uint8_t>(id >> (8 * i)));
  };
  constexpr std::uint32_t kUndefined = 0xFFFFFFFF;
  entry(0x01, 6, kUndefined);  // owner
  entry(0x02, 4, 4242);        // named user
  entry(0x04, 4, kUndefined);  // owning group
  entry(0x10, 4, kUndefined);  // mask
  entry(0x20, 0, kUndefined);  // others
  return acl;
}

// One kind of file the user may hand us: how it is made, which name the save
// goes through, and what must hold afterwards. A setup returns false when the
// machine cannot make that kind (the case is then skipped and says why).
struct TFileKind {
  const char* name;
  std::function<bool(const fs::path& dir, std::string& why)> setup;
  const char* save_as;  // the name given to ReplaceFileContents
  bool refused;         // EFileNotWritable, nothing changed
  std::function<void(const fs::path& dir)> check;
};

TEST(ReplaceFileKinds, KeepWhatTheUserSetOnTheFile) {
  const TFileKind kinds[] = {
      {"read-only file",
       [](const fs::path& dir, std::string&) {
         test::WriteFile(dir / "photo.jpg", kOld);
         fs::permissions(dir / "photo.jpg",
                         fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         return true;
       },
       "photo.jpg", true,
       [](const fs::path& dir) { EXPECT_EQ(StatOf(dir / "photo.jpg").st_mode & 07777, 0444u); }},
      {"symbolic link to a file in another folder",
       [](const fs::path& dir, std::string&) {
         fs::create_directories(dir / "real");
         test::WriteFile(dir / "real/photo.jpg", kOld);
         fs::create_symlink("real/photo.jpg", dir / "link.jpg");
         return true;
       },
       "link.jpg", false,
       [](const fs::path& dir) {
         EXPECT_TRUE(fs::is_symlink(dir / "link.jpg"));
         EXPECT_EQ(fs::read_symlink(dir / "link.jpg"), "real/photo.jpg");
         EXPECT_EQ(test::ReadFile(dir / "real/photo.jpg"), kNew);
         EXPECT_EQ(Names(dir / "real"), std::vector<std::string>{"photo.jpg"});
       }},
      {"chain of links",
       [](const fs::path& dir, std::string&) {
         test::WriteFile(dir / "photo.jpg", kOld);
         fs::create_symlink(dir / "photo.jpg", dir / "one.jpg");
         fs::create_symlink("one.jpg", dir / "two.jpg");
         return true;
       },
       "two.jpg", false,
       [](const fs::path& dir) {
         EXPECT_TRUE(fs::is_symlink(dir / "one.jpg"));
         EXPECT_TRUE(fs::is_symlink(dir / "two.jpg"));
         EXPECT_EQ(test::ReadFile(dir / "photo.jpg"), kNew);
       }},
      {"link to a file not yet there",
       [](const fs::path& dir, std::string&) {
         fs::create_symlink("kept.cfg", dir / "link.cfg");
         return true;
       },
       "link.cfg", false,
       [](const fs::path& dir) {
         EXPECT_TRUE(fs::is_symlink(dir / "link.cfg"));
         EXPECT_EQ(test::ReadFile(dir / "kept.cfg"), kNew);
       }},
      {"permissions and the set-group-ID bit",
       [](const fs::path& dir, std::string&) {
         test::WriteFile(dir / "photo.jpg", kOld);
         return ::chmod((dir / "photo.jpg").c_str(), 02640) == 0;
       },
       "photo.jpg", false,
       [](const fs::path& dir) { EXPECT_EQ(StatOf(dir / "photo.jpg").st_mode & 07777, 02640u); }},
      {"another owner and group",
       [](const fs::path& dir, std::string& why) {
         test::WriteFile(dir / "photo.jpg", kOld);
         if (::geteuid() != 0) {
           why = "only root can give a file to another owner";
           return false;
         }
         return ::chown((dir / "photo.jpg").c_str(), 4242, 4343) == 0;
       },
       "photo.jpg", false,
       [](const fs::path& dir) {
         const struct stat st = StatOf(dir / "photo.jpg");
         EXPECT_EQ(st.st_uid, 4242u);
         EXPECT_EQ(st.st_gid, 4343u);
       }},
      {"extended attributes and an ACL",
       [](const fs::path& dir, std::string& why) {
         test::WriteFile(dir / "photo.jpg", kOld);
         if (!SetAttribute(dir / "photo.jpg", "user.xdg.tags", test::Bytes("agency,fire"))) {
           why = std::string("no user attributes here: ") + std::strerror(errno);
           return false;
         }
         if (!SetAttribute(dir / "photo.jpg", "system.posix_acl_access", SampleAcl())) {
           why = std::string("no ACLs here: ") + std::strerror(errno);
           return false;
         }
         return true;
       },
       "photo.jpg", false,
       [](const fs::path& dir) {
         EXPECT_EQ(Attribute(dir / "photo.jpg", "user.xdg.tags"), test::Bytes("agency,fire"));
         EXPECT_EQ(Attribute(dir / "photo.jpg", "system.posix_acl_access"), SampleAcl());
         EXPECT_EQ(StatOf(dir / "photo.jpg").st_mode & 0777, 0640u) << "group bits are the mask";
       }},
      {"hard link",
       [](const fs::path& dir, std::string&) {
         test::WriteFile(dir / "photo.jpg", kOld);
         fs::create_hard_link(dir / "photo.jpg", dir / "outbox.jpg");
         return true;
       },
       "photo.jpg", false,
       [](const fs::path& dir) {
         // The name saved through gets the new bytes; the other name keeps
         // the photo as it was instead of sharing a write in place.
         EXPECT_EQ(test::ReadFile(dir / "outbox.jpg"), kOld);
         EXPECT_EQ(StatOf(dir / "photo.jpg").st_nlink, 1u);
         EXPECT_EQ(StatOf(dir / "outbox.jpg").st_nlink, 1u);
       }},
  };
  for (const TFileKind& kind : kinds) {
    for (const bool unnamed : {true, false}) {
      SCOPED_TRACE(std::string(kind.name) +
                   (unnamed ? ", unnamed temporary" : ", named temporary"));
      SetUnnamedTemporaryFilesAllowed(unnamed);
      test::TTempDir dir;
      std::string why;
      if (!kind.setup(dir.Path(), why)) {
        std::cout << "[  SKIP    ] " << kind.name << ": " << why << '\n';
        continue;
      }
      const auto before = Names(dir.Path());
      const fs::path saved = dir / kind.save_as;
      if (kind.refused) {
        try {
          ReplaceFileContents(saved, kNew);
          ADD_FAILURE() << "expected EFileNotWritable";
        } catch (const EFileNotWritable& e) {
          EXPECT_EQ(std::string(e.what()), std::string("File is not writable \"") + saved.string() +
                                               "\": the file is read-only");
        }
        EXPECT_EQ(test::ReadFile(saved), kOld);
      } else {
        ReplaceFileContents(saved, kNew);
        EXPECT_EQ(test::ReadFile(saved), kNew);
      }
      kind.check(dir.Path());
      const auto after = Names(dir.Path());
      for (const auto& name : after)
        EXPECT_EQ(name.find(".kovra-"), std::string::npos) << "left behind: " << name;
    }
  }
  SetUnnamedTemporaryFilesAllowed(true);
}

TEST(ReplaceFileKinds, AFolderThatRefusesNewFilesMakesTheFileNotWritable) {
  // A photo the user may write in a folder where the user may not create
  // files: no replacement can be made beside it. Root passes every check, so
  // as root the attempt runs as the account "nobody".
  test::TTempDir dir;
  const fs::path file = dir / "photo.jpg";
  test::WriteFile(file, kOld);
  fs::permissions(file, fs::perms::all);
  fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  const auto attempt = [&]() -> int {
    try {
      ReplaceFileContents(file, kNew);
    } catch (const EFileNotWritable&) {
      return 0;
    } catch (...) {
      return 2;
    }
    return 1;
  };
  int result = 0;
  if (::geteuid() == 0) {
    const pid_t pid = ::fork();
    if (pid == 0)
      ::_exit(::setgid(65534) == 0 && ::setuid(65534) == 0 ? attempt() : 90);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result = WIFEXITED(status) ? WEXITSTATUS(status) : 99;
  } else {
    fs::permissions(dir.Path(), fs::perms::owner_read | fs::perms::owner_exec);
    result = attempt();
  }
  fs::permissions(dir.Path(), fs::perms::owner_all);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(test::ReadFile(file), kOld);
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"photo.jpg"});
}

TEST(ReplaceFileKinds, ALoopOfLinksIsAnError) {
  test::TTempDir dir;
  fs::create_symlink("b.jpg", dir / "a.jpg");
  fs::create_symlink("a.jpg", dir / "b.jpg");
  EXPECT_THROW(ReplaceFileContents(dir / "a.jpg", kNew), EFileError);
  EXPECT_TRUE(fs::is_symlink(dir / "a.jpg"));
}

// What a save sees in the folder at each step, with and without O_TMPFILE.
std::vector<std::pair<TReplaceStep, std::size_t>> g_seen;
fs::path g_watched;

void CountFiles(TReplaceStep step) {
  g_seen.emplace_back(step, Names(g_watched).size());
}

TEST(ReplaceFileTemporary, UnnamedUntilCompleteNamedOnlyWhereTheFileSystemRefuses) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    test::TTempDir dir;
    test::WriteFile(dir / "photo.jpg", kOld);
    g_watched = dir.Path();
    g_seen.clear();
    SetUnnamedTemporaryFilesAllowed(unnamed);
    SetReplaceStepHook(CountFiles);
    ReplaceFileContents(dir / "photo.jpg", kNew);
    SetReplaceStepHook(nullptr);
    SetUnnamedTemporaryFilesAllowed(true);
    // The photo alone, plus the temporary file only while it has a name.
    std::vector<std::pair<TReplaceStep, std::size_t>> want;
    using S = TReplaceStep;
    if (unnamed)
      want = {{S::Opened, 1}, {S::Flushed, 1}, {S::Named, 2}, {S::Renamed, 1}};
    else
      want = {{S::Opened, 2}, {S::Flushed, 2}, {S::Renamed, 1}};
    EXPECT_EQ(g_seen, want);
  }
}

TEST(ReplaceFileTemporary, StaleTemporariesOfThatFileAreRemovedAtItsNextSave) {
  test::TTempDir dir;
  test::WriteFile(dir / "photo.jpg", kOld);
  const std::string mine = TemporaryNamePrefix(dir / "photo.jpg");
  const std::string other = TemporaryNamePrefix(dir / "other.jpg");
  ASSERT_NE(mine, other);
  const std::string stale[] = {mine + "AbC123", mine + "zzzzzz"};
  const std::string kept[] = {
      other + "AbC123",  // another photo's
      mine + "AbC12",    // not a name we make
      mine + "AbC1234",
      mine.substr(1) + "AbC123",
  };
  for (const std::string& name : stale)
    test::WriteFile(dir / name, kOld);
  for (const std::string& name : kept)
    test::WriteFile(dir / name, kOld);
  fs::create_directory(dir / (mine + "Folde1"));  // not a file: left alone
  for (const bool unnamed : {true, false}) {
    SetUnnamedTemporaryFilesAllowed(unnamed);
    ReplaceFileContents(dir / "photo.jpg", kNew);
  }
  SetUnnamedTemporaryFilesAllowed(true);
  std::vector<std::string> want{mine + "Folde1", "photo.jpg"};
  for (const std::string& name : kept)
    want.emplace_back(name);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(Names(dir.Path()), want);
}

TEST(ReplaceFileTemporary, ANameAtTheFileSystemsLimitIsReplaced) {
  // The temporary name does not grow with the target's: a photo whose name
  // has the 255 bytes a folder entry allows is saved like any other, with
  // and without an unnamed temporary file.
  test::TTempDir dir;
  for (const std::size_t length : {std::size_t{241}, std::size_t{242}, std::size_t{255}}) {
    const fs::path photo = dir / (std::string(length - 4, 'p') + ".jpg");
    for (const bool unnamed : {true, false}) {
      test::WriteFile(photo, kOld);
      SetUnnamedTemporaryFilesAllowed(unnamed);
      EXPECT_NO_THROW(ReplaceFileContents(photo, kNew)) << length << " unnamed " << unnamed;
      SetUnnamedTemporaryFilesAllowed(true);
      EXPECT_EQ(test::ReadFile(photo), kNew) << length;
    }
    EXPECT_LT(TemporaryNamePrefix(photo).size() + 6, std::size_t{32});
  }
}

TEST(ReplaceFileStreaming, HeadThenTheRestOfTheOldFile) {
  // Larger than one kernel copy call, with an odd size, from a folder on the
  // same disk and (where there is one) from a memory file system, between
  // which the kernel refuses to copy, so the plain copy runs.
  TBytes old(3 * 1024 * 1024 + 12345);
  for (std::size_t i = 0; i < old.size(); ++i)
    old[i] = static_cast<std::uint8_t>(i * 7 + i / 4099);
  const TBytes head = test::Bytes("NEW HEAD");
  std::vector<fs::path> sources{fs::temp_directory_path()};
  if (fs::is_directory("/dev/shm"))
    sources.emplace_back("/dev/shm");
  for (const fs::path& where : sources) {
    SCOPED_TRACE(where.string());
    for (const std::int64_t offset :
         {std::int64_t{0}, std::int64_t{100}, std::int64_t(old.size())}) {
      test::TTempDir dir;
      const fs::path source = where / ("kovra-source-" + std::to_string(::getpid()));
      test::WriteFile(source, old);
      test::WriteFile(dir / "photo.jpg", kOld);
      {
        TFileReader reader(source);
        ReplaceFileContents(dir / "photo.jpg", head, TFileTail{reader, offset});
      }
      fs::remove(source);
      TBytes want = head;
      want.insert(want.end(), old.begin() + offset, old.end());
      EXPECT_TRUE(test::ReadFile(dir / "photo.jpg") == want) << "offset " << offset;
    }
  }
}

TEST(ReplaceFileStreaming, TheFileBeingReplacedCanBeItsOwnTail) {
  test::TTempDir dir;
  TBytes old = test::Bytes("HEADER....");
  old.resize(2 * 1024 * 1024, 0x5A);
  test::WriteFile(dir / "photo.jpg", old);
  {
    TFileReader reader(dir / "photo.jpg");
    ReplaceFileContents(dir / "photo.jpg", test::Bytes("H"), TFileTail{reader, 10});
  }
  TBytes want = test::Bytes("H");
  want.insert(want.end(), old.begin() + 10, old.end());
  EXPECT_TRUE(test::ReadFile(dir / "photo.jpg") == want);
}

}  // namespace
}  // namespace kovra
