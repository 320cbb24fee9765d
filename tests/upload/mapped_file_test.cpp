// The spooled copy mapped for sending: its bytes as the file holds them,
// also after the pages before a point were given back, and the errors of a
// file that is not there.
#include "upload/kovra_mapped_file.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/kovra_errors.h"
#include "tests/support/kovra_test_files.h"

namespace kovra {
namespace {

TEST(MappedFileTest, BytesStayTheFilesAfterPagesAreGivenBack) {
  test::TTempDir dir;
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{3 * 4096 + 17}}) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
      bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const auto path = dir / ("spool-" + std::to_string(size));
    test::WriteFile(path, bytes);
    TMappedFile mapped(path);
    const auto span = mapped.Bytes();
    EXPECT_EQ(std::vector<std::uint8_t>(span.begin(), span.end()), bytes) << size;
    // Given back in steps, beyond the end too: what is read again is the
    // file's, as a transfer that starts over reads it.
    for (const std::uint64_t point :
         {std::uint64_t{0}, std::uint64_t{5000}, std::uint64_t{1} << 40})
      mapped.Release(point);
    const auto again = mapped.Bytes();
    EXPECT_EQ(std::vector<std::uint8_t>(again.begin(), again.end()), bytes) << size;
  }
}

TEST(MappedFileTest, AMissingFileIsAFileError) {
  test::TTempDir dir;
  EXPECT_THROW(TMappedFile(dir / "gone.jpg"), EFileError);
}

}  // namespace
}  // namespace kovra
