/*
 * Chooses an interface language, finds a translation catalogue for it and installs that catalogue
 * as the translator behind Tr. A language code comes from the caller or, when that is empty, from
 * the command line and then the environment. The code is expanded into an ordered list of paths,
 * and the first regular file among them is loaded. At start this runs twice, before and after the
 * settings are loaded, because the settings need a language for their defaults and may then name
 * another one.
 */
#include "settings/kovra_language.h"

#include <memory>
#include <system_error>

#include "base/kovra_process.h"
#include "base/kovra_textcase.h"
#include "kovra_build_config.h"
#include "settings/kovra_catalogue.h"
#include "settings/kovra_settings_items.h"
#include "settings/kovra_strings.h"

namespace kovra {

namespace fs = std::filesystem;

TCatalogueSearch TCatalogueSearch::ForThisProgram() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // Without the link, the current folder and a fixed name stand in; installed_dir stays empty,
  // which leaves that place out of the search.
  if (ec)
    return TCatalogueSearch{fs::current_path(ec), "kovra"};
  TCatalogueSearch search{exe.parent_path(), exe.stem().string()};
  // The ".." parts are folded by text alone, without looking at the disk, so the folder need not
  // exist.
  search.installed_dir = (search.base_dir / build::kLocaleDirFromBinDir).lexically_normal();
  return search;
}

namespace {

std::string NonEmptyEnv(const char* name) {
  auto value = process::GetEnv(name);
  return value ? *value : std::string();
}

bool IsFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

}  // namespace

std::optional<std::string> CommandLineLanguage() {
  std::optional<std::string> code;
  const auto& args = process::Arguments();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "-l" || SameTextAsciiIgnoreCase(arg, "--lang")) {
      // The following argument is consumed whatever it looks like, so it is not examined as an
      // option itself. An "-l" at the very end leaves an earlier choice in force: "-l de -l" gives
      // "de".
      if (i + 1 < args.size())
        code = args[++i];
    } else if (arg.size() >= 7 && SameTextAsciiIgnoreCase(arg.substr(0, 7), "--lang=")) {
      code = std::string(arg.substr(7));
    }
  }
  return code;
}

std::string SystemPreferredLanguage() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES"}) {
    std::string value = NonEmptyEnv(name);
    if (!value.empty())
      return value;
  }
  const std::string list = NonEmptyEnv("LANGUAGE");
  // Without a colon find returns npos and substr takes the whole text; "de:en" gives "de".
  return list.substr(0, list.find(':'));
}

std::string AutomaticLanguageCode() {
  // An empty value still counts as a choice: "--lang=" returns an empty code here without
  // consulting LANG, and an empty code has no candidates, so the result is English.
  if (auto code = CommandLineLanguage())
    return *code;
  std::string lang = NonEmptyEnv("LANG");
  if (!lang.empty())
    return lang;
  return SystemPreferredLanguage();
}

namespace {

// Candidates with the code each one is found under; a catalogue without code
// in its name is taken as one for the code asked for.
std::vector<TFoundCatalogue> Candidates(const TCatalogueSearch& search, std::string_view code,
                                        std::string_view extension) {
  std::vector<TFoundCatalogue> out;
  if (code.empty())
    return out;
  const std::string file = search.app_name + std::string(extension);
  std::vector<std::string> codes{std::string(code)};
  // "ru_RU.UTF-8" is tried as it stands and then as "ru"; a code of two letters is not listed
  // twice.
  if (code.size() > 2)
    codes.emplace_back(code.substr(0, 2));
  const fs::path& base = search.base_dir;

  for (const std::string& c : codes) {
    for (const fs::path& folder : {base / c, base / "languages" / c, base / "locale" / c,
                                   base / "locale" / c / "LC_MESSAGES"})
      out.push_back({folder / file, c});
    // The installation's own folder first: a program installed under another
    // prefix must not take an older catalogue of the system's.
    if (!search.installed_dir.empty())
      out.push_back({search.installed_dir / c / "LC_MESSAGES" / file, c});
    out.push_back({search.system_dir / c / "LC_MESSAGES" / file, c});
  }
  const fs::path folders[] = {base, base / "locale", base / "languages"};
  for (const std::string& c : codes) {
    const std::string named = search.app_name + "." + c + std::string(extension);
    for (const fs::path& folder : folders)
      out.push_back({folder / named, c});
  }
  for (const fs::path& folder : folders)
    out.push_back({folder / file, std::string(code)});
  return out;
}

}  // namespace

std::vector<fs::path> CatalogueCandidates(const TCatalogueSearch& search, std::string_view code,
                                          std::string_view extension) {
  std::vector<fs::path> out;
  for (auto& candidate : Candidates(search, code, extension))
    out.push_back(std::move(candidate.path));
  return out;
}

std::optional<TFoundCatalogue> FindCatalogue(const TCatalogueSearch& search,
                                             std::string_view code) {
  // The extension is the outer loop, so a ".po" in the last place searched wins over a ".mo" in
  // the first.
  for (const char* extension : {".po", ".mo"}) {
    for (auto& candidate : Candidates(search, code, extension))
      if (IsFile(candidate.path))
        return std::move(candidate);
  }
  return std::nullopt;
}

TLanguageOutcome ApplyInterfaceLanguage(std::string_view language, const TCatalogueSearch& search) {
  TLanguageOutcome outcome;
  outcome.requested = language.empty() ? AutomaticLanguageCode() : std::string(language);
  // Cleared before the search, so that both the early return and a failed load end with the
  // built-in English texts.
  SetTranslator(nullptr);
  const auto found = FindCatalogue(search, outcome.requested);
  if (!found)
    return outcome;
  outcome.catalogue = found->path;
  try {
    auto catalogue = std::make_shared<const TCatalogue>(LoadCatalogueFile(found->path));
    // The lambda shares ownership of the catalogue, which keeps it alive for as long as the
    // translator, or a copy of it, exists. A text the catalogue lacks gives nullopt.
    SetTranslator([catalogue](std::string_view english) -> std::optional<std::string> {
      if (const std::string* t = catalogue->Find(english))
        return *t;
      return std::nullopt;
    });
    // Set only once the translator is installed. After a failed load code stays empty while
    // catalogue and error tell which file failed and why.
    outcome.code = found->code;
  } catch (const EKovraError& e) {
    outcome.error = e.what();
  }
  return outcome;
}

TLanguageOutcome InitInterfaceLanguage(const std::function<std::string()>& create_and_load_settings,
                                       const TCatalogueSearch& search) {
  const TLanguageOutcome automatic = ApplyInterfaceLanguage("", search);
  SetStartupLanguage(automatic.code);
  // The translator of the first pass is active during this call, and stays installed if the call
  // throws.
  const std::string language = create_and_load_settings();
  // A full second pass, even for the same language: it clears the first translator, so a stored
  // language without a catalogue ends in English and not in the automatic choice.
  return ApplyInterfaceLanguage(language, search);
}

}  // namespace kovra
