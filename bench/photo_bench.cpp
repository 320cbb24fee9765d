// Timed run of the photo model over a folder of large JPEGs (see
// photo_bench.sh): loading, saving against a durable copy of the same file,
// the peak memory of one save and of 1000 loaded photos. Run by hand; the
// figures go into reports, never into unit tests.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/kovra_byte_source.h"
#include "base/kovra_file.h"
#include "metadata/kovra_jpeg_assembler.h"
#include "model/kovra_photos.h"
#include "settings/kovra_settings_items.h"

namespace fs = std::filesystem;
using namespace kovra;

namespace {

using TClock = std::chrono::steady_clock;

double Ms(TClock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

std::vector<fs::path> Photos(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".jpg")
      files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

// What `cp` followed by `sync` of the copy does: read the file, write a new
// one, flush it to disk.
void WriteFile(const fs::path& to, const std::vector<std::uint8_t>& bytes, bool flush) {
  const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    throw std::runtime_error("cannot create " + to.string());
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      ::close(fd);
      throw std::runtime_error("cannot write " + to.string());
    }
    done += static_cast<std::size_t>(n);
  }
  if (flush)
    ::fsync(fd);
  ::close(fd);
}

void DurableCopy(const fs::path& from, const fs::path& to) {
  WriteFile(to, ReadWholeFile(from), true);
}

// Runs work in a child process and returns the child's peak resident size in MB.
template <typename Work>
double ChildPeakMB(Work work) {
  std::fflush(nullptr);  // or the child prints the parent's buffered lines again
  const pid_t pid = ::fork();
  if (pid == 0) {
    int status = 0;
    try {
      work();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "child: %s\n", e.what());
      status = 1;
    }
    std::fflush(nullptr);
    ::_exit(status);
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  return usage.ru_maxrss / 1024.0;  // KB on Linux
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [ROUNDS]\n", argv[0]);
    return 2;
  }
  const fs::path dir = argv[1];
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const auto files = Photos(dir);
  if (files.empty()) {
    std::fprintf(stderr, "no .jpg files in %s\n", dir.c_str());
    return 2;
  }
  TKovraSettings settings("en");
  settings.LoadEmptyItemsFromDefaults();
  settings.AuthorSettingsList().Items(0).AuthorNameEng = "Ivan";
  settings.AuthorSettingsList().Items(0).AuthorFamilyEng = "Petrov";

  std::uintmax_t total_size = 0;
  for (const auto& f : files)
    total_size += fs::file_size(f);
  std::printf("%zu files, %.1f MB on average\n", files.size(),
              total_size / 1048576.0 / files.size());

  // Loading: the best of the rounds, per file.
  double best_load = 1e9;
  bool all_have_thumbnails = true;
  for (int r = 0; r < rounds; ++r) {
    const auto start = TClock::now();
    for (const auto& f : files) {
      TPhoto photo(f.string(), settings);
      all_have_thumbnails = all_have_thumbnails && !photo.ExifData().GetThumbnail().Empty();
    }
    best_load = std::min(best_load, Ms(TClock::now() - start) / files.size());
  }
  std::printf("load: %.3f ms per file%s\n", best_load,
              all_have_thumbnails ? "" : " (some files have no Exif thumbnail)");

  // Saving against a durable copy, alternating so both see the same cache.
  const fs::path work = dir / "work";
  fs::create_directories(work);
  double save_total = 0, copy_total = 0, unflushed_total = 0;
  int saves = 0;
  for (int r = 0; r < rounds; ++r) {
    for (const auto& f : files) {
      const fs::path copy = work / ("copy-" + f.filename().string());
      const fs::path target = work / f.filename();
      auto start = TClock::now();
      DurableCopy(f, copy);
      copy_total += Ms(TClock::now() - start);

      fs::copy_file(f, target, fs::copy_options::overwrite_existing);
      TPhoto photo(target.string(), settings);
      photo.SetHeadlineEng("Fire in Moscow " + std::to_string(r));
      photo.SetHeadlineNat("Пожар в Москве");
      photo.SetKeywordsEng("fire, moscow, warehouse");
      photo.SetKeywordsNat("пожар, склад");
      photo.SetCityEng("Moscow");
      photo.SetCaptionEng("A warehouse burns on the outskirts of the city.");
      start = TClock::now();
      photo.WritePropertiesToFileData();
      save_total += Ms(TClock::now() - start);
      ++saves;

      // The same rebuild written without flushing, as the peers write: the
      // photo loaded, its head rebuilt with a new headline, written with the
      // image data behind it.
      start = TClock::now();
      {
        TPhoto again(target.string(), settings);
        again.IPTCData().SetApplicationString(iptc::kHeadline, "unflushed");
        const std::vector<std::uint8_t> file = ReadWholeFile(target);
        TMemorySource source(file);
        const TJpegHead head(source, TJpegPolicy::Save);
        std::vector<std::uint8_t> rebuilt =
            AssembleJpegHead(head, again.Metadata().Payloads(head.FrameSize(), true));
        rebuilt.insert(rebuilt.end(), file.begin() + static_cast<std::ptrdiff_t>(head.TailOffset()),
                       file.end());
        WriteFile(copy, rebuilt, false);
      }
      unflushed_total += Ms(TClock::now() - start);
    }
  }
  std::printf("save: %.2f ms per file; durable copy: %.2f ms per file; ratio %.2f\n",
              save_total / saves, copy_total / saves, save_total / copy_total);
  std::printf("load, rewrite and write without flushing (as the peers write): %.2f ms per file\n",
              unflushed_total / saves);

  // Peak memory: a process that only loads, and one that loads and saves, for
  // the sample and for the same photo made four and sixteen times as large
  // (data behind its end marker is copied like image data). A save holds the
  // head and a fixed buffer, so the growth must not follow the file size.
  const fs::path sample = files.front();
  const fs::path target = work / "memory.jpg";
  for (const int times : {1, 4, 16}) {
    // Written from a chunk at a time, so this process holds no copy of the
    // file when the measured children are forked from it.
    fs::copy_file(sample, target, fs::copy_options::overwrite_existing);
    for (int i = 1; i < times; ++i) {
      const std::vector<std::uint8_t> chunk = ReadWholeFile(sample);
      const int fd = ::open(target.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      if (fd < 0 || ::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size()))
        throw std::runtime_error("cannot grow " + target.string());
      ::close(fd);
    }
    const double file_mb = fs::file_size(target) / 1048576.0;
    const double base_mb = ChildPeakMB([&] { TPhoto photo(target.string(), settings); });
    const double save_mb = ChildPeakMB([&] {
      TPhoto photo(target.string(), settings);
      photo.SetHeadlineEng("memory");
      photo.WritePropertiesToFileData();
    });
    std::printf(
        "save peak: %.1f MB process (%.1f MB without the save) for a %.1f MB file: "
        "%.1f MB for the save, %.3fx the file size\n",
        save_mb, base_mb, file_mb, save_mb - base_mb, (save_mb - base_mb) / file_mb);
  }

  const double list_mb = ChildPeakMB([&] {
    TPhotosList list(true, settings);
    for (int i = 0; i < 1000; ++i)
      list.Add(std::make_unique<TPhoto>(files[i % files.size()].string(), settings));
  });
  std::printf("1000 loaded photos: %.1f MB process peak\n", list_mb);
  fs::remove_all(work);
  return 0;
}
