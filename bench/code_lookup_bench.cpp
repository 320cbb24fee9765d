// Typing with 5000 codes loaded: what the editor runs when the closing
// delimiter is typed (the look-up and the replacement), the quick search
// after the delimiter and a few letters, and loading the code files.
//   build/bench/bench/kovra_bench_code_lookup
// The goal is that typing stays instant: the expansion well under a
// millisecond, the quick search under a few milliseconds.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/kovra_ascii.h"
#include "model/kovra_code_expansion.h"
#include "model/kovra_code_search.h"
#include "model/kovra_code_table.h"

namespace {

using namespace kovra;

constexpr int kCodes = 5000;

// A bilingual file of 5000 players, clubs and venues: codes of digits,
// Latin and Cyrillic letters, texts of a typical length.
std::string CodeFileText() {
  std::string text = "#code\ten\tru\n// generated for the benchmark\n";
  for (int i = 0; i < kCodes; ++i) {
    const std::string n = std::to_string(i);
    std::string code;
    switch (i % 3) {
      case 0:
        code = n;
        break;
      case 1:
        code = "pl" + n;
        break;
      default:
        code = "игр" + n;
        break;
    }
    text += code + "\tPlayer Number" + n + " (" + n + "), FC Team" + std::to_string(i % 40) +
            "\tИгрок Номер" + n + " (" + n + "), ФК Команда" + std::to_string(i % 40) + "\n";
  }
  return text;
}

TCodeTable MakeTable(bool case_sensitive) {
  const std::string text = CodeFileText();
  std::vector<TCodeFile> files;
  files.push_back(ParseCodeFile("players.txt", AsBytes(text)));
  TCodeOptions options;
  options.case_sensitive = case_sensitive;
  return TCodeTable(std::move(files), options);
}

// A caption near the IPTC limit with the code typed at its end.
std::string Caption(const std::string& code) {
  std::string caption;
  while (caption.size() < 1900)
    caption += "A long caption about the match and the goal. ";
  return caption + "\\" + code + "\\";
}

void BM_LoadCodeFile(benchmark::State& state) {
  const std::string text = CodeFileText();
  for (auto _ : state) {
    std::vector<TCodeFile> files;
    files.push_back(ParseCodeFile("players.txt", AsBytes(text)));
    TCodeTable table(std::move(files), TCodeOptions{});
    benchmark::DoNotOptimize(table.Size());
  }
}
BENCHMARK(BM_LoadCodeFile)->Unit(benchmark::kMillisecond);

// Arg 0: case-sensitive codes, 1: letter case ignored (folding on every look-up).
void BM_ExpandTypedCode(benchmark::State& state) {
  const TCodeTable table = MakeTable(state.range(0) == 0);
  const std::string text = Caption("игр4997");
  for (auto _ : state) {
    TCodeExpansion e = ExpandCodeAt(table, text, text.size(), TTextLanguage::National);
    benchmark::DoNotOptimize(e);
  }
}
BENCHMARK(BM_ExpandTypedCode)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ExpandUnknownCode(benchmark::State& state) {
  const TCodeTable table = MakeTable(true);
  const std::string text = Caption("nosuchcode");
  for (auto _ : state) {
    TCodeExpansion e = ExpandCodeAt(table, text, text.size(), TTextLanguage::English);
    benchmark::DoNotOptimize(e);
  }
}
BENCHMARK(BM_ExpandUnknownCode)->Unit(benchmark::kMicrosecond);

// The quick search lists 20 matches; "pl4" fills the list from the codes
// that begin with it, "zzz" matches nothing and reads every code and text.
void BM_QuickSearch(benchmark::State& state, const char* typed) {
  const TCodeTable table = MakeTable(true);
  for (auto _ : state) {
    auto matches = SearchCodes(table, typed, TTextLanguage::National, 20);
    benchmark::DoNotOptimize(matches);
  }
}
BENCHMARK_CAPTURE(BM_QuickSearch, prefix, "pl4")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_QuickSearch, text, "Номер4999")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_QuickSearch, none, "zzz")->Unit(benchmark::kMicrosecond);

// kovra-cli set --codes and the check over a whole caption with 20 codes.
void BM_ExpandWholeCaption(benchmark::State& state) {
  const TCodeTable table = MakeTable(true);
  std::string caption;
  for (int i = 0; i < 20; ++i)
    caption += "Goal by \\pl" + std::to_string(i * 241 + 1) + "\\ after a pass. ";
  for (auto _ : state) {
    TExpandedText expanded = ExpandCodes(table, caption, TTextLanguage::English);
    benchmark::DoNotOptimize(expanded);
  }
}
BENCHMARK(BM_ExpandWholeCaption)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
