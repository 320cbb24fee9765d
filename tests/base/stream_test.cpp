/*
 * Checks reading and writing through a byte stream, the bounds checks on byte spans, and the
 * replacement of whole files on disk. The in-memory tests use small buffers whose end is easy to
 * reach, and offsets so large that a plain sum would wrap. The file tests share a fixture that
 * gives each test its own folder and removes it afterwards, so counting the folder's entries shows
 * whether a replacement left a temporary file.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <filesystem>
#include <fstream>

#include "base/kovra_errors.h"
#include "base/kovra_file.h"
#include "base/kovra_stream.h"

namespace kovra {
namespace {

TEST(ByteStream, ReadsBigEndianAndRefusesToReadPastTheEnd) {
  TByteStream s(std::vector<std::uint8_t>{0x12, 0x34, 0x56, 0x78, 0x9A});
  EXPECT_EQ(s.ReadU16BE(), 0x1234);
  EXPECT_EQ(s.ReadU16BE(), 0x5678);
  // Two reads have used four of the five bytes, so a two-byte read must fail while the single byte
  // 0x9A stays readable.
  EXPECT_THROW(s.ReadU16BE(), EReadError);
  EXPECT_EQ(s.Position(), 4u) << "a failed read leaves the position";
  EXPECT_EQ(s.ReadU8(), 0x9A);
  EXPECT_THROW(s.ReadU8(), EReadError);
  EXPECT_THROW(s.Seek(6), EReadError);
  std::uint8_t buf[4];
  s.Seek(3);
  // From position 3 only two of the four bytes asked for exist: Read returns the short count,
  // while ReadBuffer throws unless it can fill the buffer.
  EXPECT_EQ(s.Read(buf), 2u);
  s.Seek(3);
  EXPECT_THROW(s.ReadBuffer(buf), EReadError);
}

TEST(ByteStream, WritesOverwriteAndGrow) {
  TByteStream s;
  s.WriteU32BE(0xDEADBEEF);
  // Writing 01 02 at position 2 replaces BE EF and moves to the end at 4, where FF grows the
  // stream to five bytes.
  s.Seek(2);
  s.WriteU16BE(0x0102);
  s.WriteU8(0xFF);
  EXPECT_EQ(std::vector<std::uint8_t>(s.Bytes().begin(), s.Bytes().end()),
            (std::vector<std::uint8_t>{0xDE, 0xAD, 0x01, 0x02, 0xFF}));
}

TEST(SpanAccessors, RejectOffsetsThatWouldOverflow) {
  const std::vector<std::uint8_t> b{1, 2, 3};
  EXPECT_EQ(ReadU16LE(b, 1), 0x0302);
  EXPECT_THROW(ReadU16BE(b, 2), EReadError);
  // SIZE_MAX - 1 plus the four bytes wraps to 2, which would pass a plain comparison with the size
  // 3.
  EXPECT_THROW(ReadU32BE(b, SIZE_MAX - 1), EReadError);
}

TEST(CheckedOffsets, RangesAndSumsNeverWrap) {
  struct TCase {
    std::uint64_t size, offset, count;
    bool fits;
  };
  constexpr std::uint64_t kMax = UINT64_MAX;
  // An empty range may start exactly at the end (10, 10, 0) but not beyond it (10, 11, 0). With
  // kMax the sums wrap: kMax + 2 gives 1 and 2 + (kMax - 1) gives 0, both below 10.
  const TCase cases[] = {
      {10, 0, 10, true},    {10, 10, 0, true},        {10, 9, 2, false},     {10, 11, 0, false},
      {10, kMax, 2, false}, {10, 2, kMax - 1, false}, {kMax, kMax, 0, true}, {0, 0, 0, true},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(FitsIn(c.size, c.offset, c.count), c.fits) << c.offset << "+" << c.count;
  EXPECT_EQ(CheckedAdd(2, 3), std::optional<std::size_t>(5));
  EXPECT_EQ(CheckedAdd(SIZE_MAX, 1), std::nullopt);
  EXPECT_EQ(CheckedAdd(SIZE_MAX - 1, 1), std::optional<std::size_t>(SIZE_MAX));

  const std::vector<std::uint8_t> b{1, 2, 3, 4};
  EXPECT_EQ(std::vector<std::uint8_t>(SubBytes(b, 1, 2).begin(), SubBytes(b, 1, 2).end()),
            (std::vector<std::uint8_t>{2, 3}));
  EXPECT_EQ(SubBytes(b, 4, 0).size(), 0u);
  EXPECT_THROW(SubBytes(b, 3, 2), EReadError);
  EXPECT_THROW(SubBytes(b, SIZE_MAX, 2), EReadError);
}

class ReplaceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process ID and the test's name keep tests that run in parallel out of each other's
    // folders.
    dir_ = std::filesystem::temp_directory_path() /
           ("kovra-replace-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(ReplaceFile, ReplacesContentsAndKeepsPermissions) {
  const auto file = dir_ / "photo.jpg";
  std::ofstream(file) << "old";
  // The mode is set to 0640 outright, so the check below does not depend on the umask.
  std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_read);
  const std::vector<std::uint8_t> bytes{'n', 'e', 'w', '!'};
  ReplaceFileContents(file, bytes);
  EXPECT_EQ(ReadWholeFile(file), bytes);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1)
      << "no temporary file is left behind";
}

TEST_F(ReplaceFile, NewSecretFileIsPrivate) {
  const auto file = dir_ / "conf.xml";
  TReplaceOptions options;
  options.new_file_perms = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
  options.force_perms = true;
  ReplaceFileContents(file, std::vector<std::uint8_t>{'x'}, options);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ReplaceFile, FailedWriteLeavesTheOriginalUntouched) {
  // A file-size limit makes the write itself fail, which works for root too.
  const auto file = dir_ / "photo.jpg";
  std::ofstream(file) << "old";
  struct rlimit old_limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // The default action of SIGXFSZ ends the process; when it is ignored, the write past the limit
  // fails with EFBIG instead.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  // Only the soft limit is lowered, so an ordinary user can raise it again afterwards. The 4096
  // new bytes exceed 16; the three old ones do not.
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string what;
  try {
    ReplaceFileContents(file, std::vector<std::uint8_t>(4096, 'n'));
  } catch (const EFileError& e) {
    // The message is only stored here, so that the limit and the handler are restored before the
    // checks run.
    what = e.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_NE(what.find(file.string()), std::string::npos) << what;
  EXPECT_EQ(ReadWholeFile(file), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1)
      << "the temporary file is removed";
}

TEST_F(ReplaceFile, MissingFolderNamesThePath) {
  const auto file = dir_ / "missing" / "photo.jpg";
  try {
    ReplaceFileContents(file, std::vector<std::uint8_t>{'n'});
    FAIL() << "expected EFileError";
  } catch (const EFileError& e) {
    EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos);
  }
  EXPECT_THROW(ReadWholeFile(file), EFileError);
}

}  // namespace
}  // namespace kovra
