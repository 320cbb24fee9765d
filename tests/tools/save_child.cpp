// A process that saves one file and is killed by itself at a chosen step of
// the replacement, for the test that a killed save leaves the old or the new
// file and no temporary file behind.
//   kovra_save_child photo|config PATH STEP|none unnamed|named
// Exits 0 when the save completed (the step never came), 1 on an error.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "base/kovra_temp_file.h"
#include "model/kovra_photo.h"
#include "settings/kovra_settings.h"
#include "settings/kovra_settings_items.h"

namespace {

kovra::TReplaceStep g_stop_at;

void KillAtStep(kovra::TReplaceStep step) {
  if (step == g_stop_at)
    std::raise(SIGKILL);
}

bool ParseStep(const std::string& name, kovra::TReplaceStep& step) {
  using S = kovra::TReplaceStep;
  const struct {
    const char* name;
    S step;
  } steps[] = {{"Opened", S::Opened},
               {"TailCopying", S::TailCopying},
               {"Flushed", S::Flushed},
               {"Named", S::Named},
               {"Renamed", S::Renamed}};
  for (const auto& s : steps)
    if (name == s.name) {
      step = s.step;
      return true;
    }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s photo|config PATH STEP|none unnamed|named\n", argv[0]);
    return 2;
  }
  const std::string kind = argv[1];
  const std::string path = argv[2];
  if (std::strcmp(argv[3], "none") != 0) {
    if (!ParseStep(argv[3], g_stop_at))
      return 2;
    kovra::SetReplaceStepHook(KillAtStep);
  }
  kovra::SetUnnamedTemporaryFilesAllowed(std::strcmp(argv[4], "unnamed") == 0);
  try {
    kovra::TKovraSettings settings("en");
    settings.LoadEmptyItemsFromDefaults();
    if (kind == "photo") {
      kovra::TPhoto photo(path, settings);
      photo.SetHeadlineEng("Saved by a process that may be killed");
      photo.WritePropertiesToFileData();
    } else {
      settings.SetDefaultCountry("Saved by a process that may be killed");
      kovra::SaveSettings(settings, path);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
