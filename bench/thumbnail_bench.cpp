// Thumbnail generation from a 24 MP photo against the libjpeg-turbo command
// line doing the least work possible (djpeg -scale 1/8, output discarded).
//   KOVRA_BENCH_CORPUS=/var/tmp/kovra-bench build/bench/bench/kovra_bench_thumbnail
// The files come from bench/make_corpus.sh. Compare the two "real_time" rows:
// the goal is at most 1.2 x djpeg. The pool row makes the whole corpus on
// every core; its goal_ms counter is 1.2 x djpeg's time for the same files
// divided by the cores, and cpu_ms_per_file compares with djpeg_cpu_ms on a
// shared machine.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/kovra_file.h"
#include "metadata/kovra_exif.h"
#include "metadata/kovra_image.h"
#include "model/kovra_generated_thumbnail.h"
#include "model/kovra_worker_pool.h"

extern char** environ;

namespace {

std::vector<std::filesystem::path> Corpus() {
  const char* env = std::getenv("KOVRA_BENCH_CORPUS");
  const std::filesystem::path dir = env ? env : "/var/tmp/kovra-bench";
  std::vector<std::filesystem::path> files;
  if (std::filesystem::is_directory(dir))
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      if (entry.path().extension() == ".jpg")
        files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// What adding a photo without an Exif thumbnail costs: read the file, decode
// at the reduced scale, let the Exif block average it down to the fitted size
// and encode it at 75, then build the Exif payload that a save would write.
void BM_KovraThumbnail(benchmark::State& state) {
  const auto files = Corpus();
  if (files.empty()) {
    state.SkipWithError("no corpus; run bench/make_corpus.sh");
    return;
  }
  std::size_t i = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto jpeg = kovra::ReadWholeFile(files[i++ % files.size()]);
    kovra::TExifData exif;
    exif.CreateThumbnail(kovra::DecodeJpegForThumbnail(jpeg, 160, 120), 160, 120);
    const auto payload = exif.BuildExifPayload();
    bytes += jpeg.size();
    benchmark::DoNotOptimize(payload.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// For scale: the same thumbnail from a full-size decode, which the program never does.
void BM_FullDecodeThumbnail(benchmark::State& state) {
  const auto files = Corpus();
  if (files.empty()) {
    state.SkipWithError("no corpus; run bench/make_corpus.sh");
    return;
  }
  std::size_t i = 0;
  for (auto _ : state) {
    const auto jpeg = kovra::ReadWholeFile(files[i++ % files.size()]);
    kovra::TExifData exif;
    exif.CreateThumbnail(kovra::DecodeJpeg(jpeg), 160, 120);
    benchmark::DoNotOptimize(exif.GetThumbnail().Data().data());
  }
}

// Every file of the corpus made into its thumbnail on the pool the window and
// kovra-cli use, one worker per core: one iteration is the whole corpus.
// The goal: at most 1.2 x (djpeg's time per file x files / cores), which the
// "goal_ms" counter gives from the djpeg row run before it.
double g_djpeg_ms_per_file = 0;

void BM_PoolThumbnails(benchmark::State& state) {
  const auto files = Corpus();
  if (files.empty()) {
    state.SkipWithError("no corpus; run bench/make_corpus.sh");
    return;
  }
  const unsigned cores = kovra::CoreCount();
  const auto priority =
      state.range(0) != 0 ? kovra::TWorkerPriority::Background : kovra::TWorkerPriority::Normal;
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  for (auto _ : state) {
    std::atomic<int> made{0};
    kovra::TWorkerPool pool(cores, priority);
    for (std::size_t i = 0; i < files.size(); ++i)
      pool.Add(i, [&made, file = files[i].string()] {
        benchmark::DoNotOptimize(kovra::GenerateThumbnail(file, 160, 120).Data().data());
        ++made;
      });
    pool.WaitIdle();
    if (made != static_cast<int>(files.size()))
      state.SkipWithError("a thumbnail was not made");
  }
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  // The workers' processor time per file, comparable with djpeg_cpu_ms when
  // the machine is shared and the wall times say little.
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  const double cpu = seconds(after.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_utime) -
                     seconds(before.ru_stime);
  state.counters["cpu_ms_per_file"] =
      cpu * 1000 / static_cast<double>(files.size() * state.iterations());
  state.counters["files"] = static_cast<double>(files.size());
  state.counters["cores"] = cores;
  if (g_djpeg_ms_per_file > 0)
    state.counters["goal_ms"] =
        1.2 * g_djpeg_ms_per_file * static_cast<double>(files.size()) / cores;
}

void BM_DjpegScaleEighth(benchmark::State& state) {
  const auto files = Corpus();
  if (files.empty()) {
    state.SkipWithError("no corpus; run bench/make_corpus.sh");
    return;
  }
  std::size_t i = 0;
  double cpu_seconds = 0;
  const auto started = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::string file = files[i++ % files.size()].string();
    std::string args[] = {"djpeg", "-scale", "1/8", "-outfile", "/dev/null", file};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(),
                    args[4].data(), args[5].data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "djpeg", nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("djpeg not found (libjpeg-turbo-progs)");
      return;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    cpu_seconds += usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                   (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  // The child's processor time, comparable with the CPU column of the
  // in-process benchmarks when the machine is busy.
  state.counters["djpeg_cpu_ms"] =
      benchmark::Counter(cpu_seconds * 1000 / static_cast<double>(state.iterations()));
  g_djpeg_ms_per_file =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
          .count() /
      static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(BM_KovraThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_FullDecodeThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);
BENCHMARK(BM_DjpegScaleEighth)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
// 0: workers at the process's priority; 1: below it, as the window runs them.
BENCHMARK(BM_PoolThumbnails)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Arg(0)
    ->Arg(1);
BENCHMARK_MAIN();
