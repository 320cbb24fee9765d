// The interface language: the language of menus, labels and messages, chosen
// at start and applied before any window exists. It is not the national
// language of the metadata (TKovraSettings::NationalLanguage, always "ru"),
// which no interface choice changes.
//
// Translations come from gettext catalogues named after the executable and
// deployed beside it; English is built in.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovra {

// Where catalogues are looked for.
struct TCatalogueSearch {
  std::filesystem::path base_dir;  // the executable's folder
  std::string app_name;            // the executable's file name without extension
  std::filesystem::path system_dir = "/usr/share/locale";
  // The locale folder of the installation the executable belongs to
  // ("<prefix>/share/locale"), searched just before the system folder; empty:
  // none.
  std::filesystem::path installed_dir = {};

  // The running executable's folder and name, and the installed locale folder
  // relative to that folder.
  static TCatalogueSearch ForThisProgram();
};

// The language asked for on the command line: the argument after an argument
// that is exactly "-l" or, in any letter case, "--lang", or the rest of an
// argument beginning with "--lang=" in any letter case; the last one counts.
// nullopt when there is none.
std::optional<std::string> CommandLineLanguage();
// The user's preferred language as the system reports it when "LANG" is empty:
// "LC_ALL", then "LC_MESSAGES", then the first entry of "LANGUAGE".
std::string SystemPreferredLanguage();
// The automatic choice: the command line, else "LANG" as a whole (for example
// "ru_RU.UTF-8"), else the system's preferred language; empty when none.
std::string AutomaticLanguageCode();

// The catalogue files that may hold the language, in search order, with the
// given extension (".po" or ".mo"): first in folders named by the code (the
// code's folder, "languages/<code>", "locale/<code>", "locale/<code>/LC_MESSAGES",
// the installed and then the system folder's "<code>/LC_MESSAGES"), then the
// same with the code's
// first two letters; then files carrying the code in their name
// ("<app>.<code>.po") in the executable's folder, "locale" and "languages",
// full code before two letters; last a catalogue without code in those three
// folders. Empty for an empty code.
std::vector<std::filesystem::path> CatalogueCandidates(const TCatalogueSearch& search,
                                                       std::string_view code,
                                                       std::string_view extension);

struct TFoundCatalogue {
  std::filesystem::path path;
  std::string code;  // the code the file was found under (full or two letters)
};
// The first existing text catalogue in search order; only when there is none,
// the first compiled one.
std::optional<TFoundCatalogue> FindCatalogue(const TCatalogueSearch& search, std::string_view code);

struct TLanguageOutcome {
  std::string requested;  // the code looked for (after automatic choice)
  std::string code;       // the code a catalogue was found under; empty: English
  std::filesystem::path catalogue;
  std::string error;  // why a found catalogue could not be used; empty when none
};

// Applies an interface language (empty: automatic choice) to every text that
// goes through Tr from now on: the catalogue found for it becomes the
// translator. Without a usable catalogue the built-in English texts apply,
// also when an earlier call had installed another language, so that choosing
// English is never overruled by the environment.
TLanguageOutcome ApplyInterfaceLanguage(std::string_view language, const TCatalogueSearch& search);

// The start sequence, to run before any window is built:
//  1. automatic choice (ApplyInterfaceLanguage("")); its code becomes the
//     startup language (SetStartupLanguage), so settings created afterwards
//     take it as the default of Language, and translate "Editorial usage only"
//     for the default national instructions;
//  2. create_and_load_settings() creates and loads the settings and returns
//     their Language (a stored value replaces the default, even when empty);
//  3. that language is applied (empty: automatic choice again).
// Returns the outcome of step 3. Exceptions of create_and_load_settings pass.
TLanguageOutcome InitInterfaceLanguage(const std::function<std::string()>& create_and_load_settings,
                                       const TCatalogueSearch& search);

}  // namespace kovra
