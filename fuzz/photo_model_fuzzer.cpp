// Arbitrary bytes as a photo's file, through the program's own path: the
// photo loaded from the file (head, blocks, size, the reading mapping), its
// fields set and saved (the file replaced), and loaded again. Checks the
// promises the photo model makes: the keyword lists keep their invariants, a
// save that fails leaves the file as it was, a save that succeeds keeps the
// image data and gives exactly the head rebuilt over the file in memory, and
// what was saved loads again with the fields that were written.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "base/kovra_errors.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_jpeg.h"
#include "model/kovra_photo.h"
#include "model/kovra_utils.h"

namespace {

using namespace kovra;
namespace fs = std::filesystem;

const TKovraSettings& Settings() {
  static const auto* settings = [] {
    auto* s = new TKovraSettings("en");
    s->LoadEmptyItemsFromDefaults();
    return s;
  }();
  return *settings;
}

// A folder of this process's own, in memory where the system has one, so
// that the saves' flushes cost nothing; removed when the process ends.
struct TFolder {
  fs::path path;
  TFolder() {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    path = base / ("kovra-photo-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(path);
  }
  ~TFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

const fs::path& Folder() {
  static const TFolder folder;
  return folder.path;
}

std::vector<std::uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 20)
    return 0;
  const std::span<const std::uint8_t> bytes(data, size);
  const fs::path file = Folder() / "photo.jpg";
  WriteFile(file, bytes);

  std::unique_ptr<TPhoto> photo;
  try {
    photo = std::make_unique<TPhoto>(file.string(), Settings());
  } catch (const EKovraError&) {
    return 0;
  }
  for (const auto& k : photo->KeywordsEng())
    FUZZ_CHECK(CheckEngOnly(k) && k != kMainPhotoMarker && k != kMainPhotoMarkerAlt);
  for (const auto& k : photo->KeywordsNat())
    FUZZ_CHECK(!CheckEngOnly(k));

  photo->SetHeadlineEng("Fire in Moscow");
  photo->SetHeadlineNat("Пожар в Москве");
  photo->SetKeywordsEng("fire, moscow");
  photo->SetDateCreated(EncodeDate(2019, 5, 12));
  try {
    photo->WritePropertiesToFileData();
  } catch (const EKovraError&) {
    FUZZ_CHECK(std::ranges::equal(ReadFile(file), bytes));
    FUZZ_CHECK(photo->IsModified());
    return 0;
  }
  const std::vector<std::uint8_t> saved = ReadFile(file);
  FUZZ_CHECK(std::ranges::equal(fuzz::ImageData(saved), fuzz::ImageData(bytes)));
  FUZZ_CHECK(saved == fuzz::Rebuilt(bytes, photo->Metadata(), true));

  TPhoto again(file.string(), Settings());
  FUZZ_CHECK(again.HeadlineEng() == "Fire in Moscow");
  FUZZ_CHECK(again.DateCreated() == EncodeDate(2019, 5, 12));
  return 0;
}
