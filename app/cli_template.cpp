// kovra-cli template: the templates folder beside the configuration file
// from the command line, and the template and code files of kovra-cli set.
#include "app/cli_template.h"

#include <iostream>
#include <map>

#include "app/cli_common.h"
#include "base/kovra_ascii.h"
#include "base/kovra_errors.h"
#include "base/kovra_file.h"
#include "model/kovra_code_expansion.h"
#include "model/kovra_template_file.h"
#include "model/kovra_template_store.h"

namespace kovra::cli {

namespace {

struct TOptions {
  std::optional<std::filesystem::path> config;
  std::string action;
  std::vector<std::string> words;
  // save: FIELD=VALUE and FIELD=MODE in the order given.
  std::vector<std::string> fields;
  std::vector<std::string> modes;
  bool replace = false;
};

// Sorts arguments into words and options, then checks them against the action. A lone "-" and an
// empty argument count as words, and after "--" everything does, so a template called -x can be
// named. The later functions index o.words relying on the counts checked here.
TOptions Parse(const std::vector<std::string>& args) {
  TOptions o;
  bool seen_template = false;
  bool only_words = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const auto value = [&]() -> const std::string& { return OptionValue(args, i); };
    if (only_words || a.empty() || a[0] != '-' || a == "-") {
      if (!seen_template)
        seen_template = true;  // the word "template" itself
      else if (o.action.empty())
        o.action = a;
      else
        o.words.push_back(a);
    } else if (a == "--") {
      only_words = true;
    } else if (a == "--config") {
      o.config = value();
    } else if (a == "--field") {
      o.fields.push_back(value());
    } else if (a == "--mode") {
      o.modes.push_back(value());
    } else if (a == "--replace") {
      o.replace = true;
    } else {
      throw TUsageError{"unknown option: " + a};
    }
  }
  const auto words = [&](std::size_t least, std::size_t most, const char* what) {
    if (o.words.size() < least || o.words.size() > most)
      throw TUsageError{"template " + o.action + " takes " + what};
  };
  if (o.action == "list") {
    words(0, 0, "nothing more");
  } else if (o.action == "show" || o.action == "delete") {
    words(1, 1, "one template name");
  } else if (o.action == "save") {
    words(1, 1, "one template name");
    if (o.fields.empty() && o.modes.empty())
      throw TUsageError{"template save needs --field FIELD=VALUE or --mode FIELD=clear"};
  } else if (o.action == "import") {
    words(1, 1, "one file");
  } else if (o.action == "export") {
    words(1, 2, "a template name and a file (none or - for standard output)");
  } else {
    throw TUsageError{o.action.empty() ? "template needs list, show, save, import, export or delete"
                                       : "unknown template command: " + o.action};
  }
  if (o.action != "save" && (!o.fields.empty() || !o.modes.empty()))
    throw TUsageError{"only template save takes --field and --mode"};
  if (o.replace && o.action != "import" && o.action != "export")
    throw TUsageError{"only template import and export take --replace"};
  return o;
}

// Splits at the first '=', so F=a=b gives the text a=b, and the text may be empty. The field
// returned is never null, since an unknown name throws.
std::pair<const TPhotoField*, std::string> FieldAndText(const std::string& word,
                                                        const char* option) {
  const std::size_t eq = word.find('=');
  if (eq == std::string::npos || eq == 0)
    throw TUsageError{std::string(option) + " needs FIELD=" +
                      (std::string(option) == "--mode" ? "MODE" : "VALUE") + ": " + word};
  const std::string name = word.substr(0, eq);
  const TPhotoField* field = FindPhotoField(name);
  if (!field)
    throw TUsageError{"unknown field: " + name};
  return {field, word.substr(eq + 1)};
}

// The template kovra-cli template save describes: a value per --field, the
// mode per --mode (replace when none is given).
TTemplate BuildTemplate(const TOptions& o) {
  // Keyed by the field's tag: this finds a field given twice, and the entries are set on the
  // template in tag order, not in the order typed.
  std::map<int, TTemplateField> entries;
  for (const std::string& word : o.fields) {
    auto [field, value] = FieldAndText(word, "--field");
    if (entries.contains(field->Tag))
      throw TUsageError{"--field " + std::string(field->Name) + " is given twice"};
    entries[field->Tag] = {field, TTemplateMode::Replace, std::move(value)};
  }
  // Modes are read after all values, so --mode may come before its --field on the command line.
  // Looking up a tag not seen yet adds it as false, so the first mode for a field passes the
  // repeat test.
  std::map<int, bool> moded;
  for (const std::string& word : o.modes) {
    const auto [field, name] = FieldAndText(word, "--mode");
    const std::optional<TTemplateMode> mode = ParseTemplateMode(name);
    if (!mode)
      throw TUsageError{"--mode takes replace, add, if-empty or clear: " + word};
    if (moded[field->Tag])
      throw TUsageError{"--mode " + std::string(field->Name) + " is given twice"};
    moded[field->Tag] = true;
    if (!entries.contains(field->Tag)) {
      // Clear is the one mode that needs no text. Another mode without a --field for the same
      // field is refused, as it would have nothing to write.
      if (*mode != TTemplateMode::Clear)
        throw TUsageError{"--mode " + word + " needs --field " + std::string(field->Name) +
                          "=VALUE"};
      entries[field->Tag] = {field, *mode, {}};
    }
    entries[field->Tag].mode = *mode;
  }
  TTemplate tmpl{o.words.front(), {}};
  for (auto& [tag, entry] : entries)
    tmpl.Set(std::move(entry));
  return tmpl;
}

// Files with problems are told on standard error and do not change the status, so standard output
// holds names alone.
int List(const TTemplateStore& store) {
  const TTemplateListing listing = store.List();
  for (const std::string& name : listing.names)
    std::cout << name << '\n';
  for (const TTemplateFileProblem& problem : listing.problems)
    std::cerr << "kovra-cli: " << problem.reason << '\n';
  return 0;
}

// The template is read before the file is looked at, so a name that cannot be read leaves the file
// as it was. On standard output nothing but the JSON is written, so that it can be piped.
int Export(const TTemplateStore& store, const TOptions& o) {
  const std::string text = TemplateToJson(store.Read(o.words[0]).tmpl);
  if (o.words.size() == 1 || o.words[1] == "-") {
    std::cout << text;
    return 0;
  }
  const std::filesystem::path file = o.words[1];
  std::error_code error;
  // symlink_status does not follow links, so a link whose target is gone still counts as existing.
  // A status that fails gives a type other than not_found and is refused as well.
  if (!o.replace &&
      std::filesystem::symlink_status(file, error).type() != std::filesystem::file_type::not_found)
    throw ECommandError("\"" + file.string() + "\" exists; give --replace to write over it");
  ReplaceFileContents(file, AsBytes(text));
  std::cout << o.words[0] << ": exported to " << file.string() << '\n';
  return 0;
}

int Import(TTemplateStore& store, const TOptions& o) {
  const std::filesystem::path file = o.words[0];
  // The whole file is read and parsed before the store is touched.
  const TTemplate tmpl = TemplateFromJson(ReadTemplateFileBytes(file), file.string());
  // When Create raises ETemplateExists, RunTemplateCommand catches it and adds the hint to give
  // --replace.
  if (o.replace)
    store.Replace(tmpl);
  else
    store.Create(tmpl);
  std::cout << tmpl.name << ": imported\n";
  return 0;
}

}  // namespace

int RunTemplateCommand(const std::vector<std::string>& args) {
  const TOptions o = Parse(args);
  // Only the path of the configuration matters here: the settings are not loaded, so a broken file
  // does not keep the templates from use.
  TTemplateStore store(TemplateFolderOf(ConfigPath(o.config)));
  try {
    if (o.action == "list")
      return List(store);
    if (o.action == "show") {
      std::cout << TemplateToJson(store.Read(o.words[0]).tmpl);
      return 0;
    }
    if (o.action == "save") {
      const TTemplate tmpl = BuildTemplate(o);
      store.Replace(tmpl);
      std::cout << tmpl.name << ": saved\n";
      return 0;
    }
    if (o.action == "import")
      return Import(store, o);
    if (o.action == "export")
      return Export(store, o);
    store.Remove(o.words[0]);
    std::cout << o.words[0] << ": deleted\n";
    return 0;
  } catch (const ETemplateExists& e) {
    throw ECommandError(std::string(e.what()) +
                        (o.action == "import" ? "; give --replace to write over it" : ""));
  }
}

// Both parts are optional and stay unset when not asked for; Expand and Apply test for that. A
// template or code file that cannot be read fails the construction, before either can be called.
TSetAdditions::TSetAdditions(const std::optional<std::string>& template_name,
                             const std::vector<std::string>& code_files,
                             const std::filesystem::path& config_file,
                             const TKovraSettings& settings) {
  if (template_name) {
    try {
      template_ = TTemplateStore(TemplateFolderOf(config_file)).Read(*template_name).tmpl;
    } catch (const EKovraError& e) {
      throw ECommandError(e.what());
    }
  }
  if (code_files.empty())
    return;
  TCodeOptions options;
  options.national_language = settings.NationalLanguage();
  options.files.assign(code_files.begin(), code_files.end());
  codes_ = std::make_unique<TCodeTable>(TCodeTable::Load(options));
  // Kept until the loop ends, so that all problems are told before the command fails. Other kinds
  // are told and let through.
  bool unreadable = false;
  for (const TCodeProblem& problem : codes_->Problems()) {
    std::cerr << "kovra-cli: " << CodeProblemText(problem) << '\n';
    unreadable = unreadable || problem.kind == TCodeProblemKind::FileUnreadable;
  }
  // A code file that is not there is most likely a mistyped name: nothing
  // is written with its codes left unexpanded.
  if (unreadable)
    throw ECommandError("a code file cannot be read; no photo was changed");
}

// Returns the value untouched without a code table or for a field that is neither text nor
// keywords.
std::string TSetAdditions::Expand(const TPhotoField& field, const std::string& value) const {
  if (!codes_ || (field.Kind != TFieldKind::Text && field.Kind != TFieldKind::Keywords))
    return value;
  TExpandedText expanded = ExpandCodes(*codes_, value, LanguageOf(field));
  // start and end count in value, not in the expanded text: start 2 and end 5 name the three
  // characters from index 2.
  for (const TCodeAt& code : expanded.unknown)
    std::cerr << "kovra-cli: " << field.Name << ": \""
              << value.substr(code.start, code.end - code.start)
              << "\" is not a known code; it stays as written\n";
  // text is a member, which a plain return would copy; std::move hands it over instead.
  return std::move(expanded.text);
}

// Does nothing when no template was named.
void TSetAdditions::Apply(TPhoto& photo) const {
  if (template_)
    ApplyTemplate(*template_, photo);
}

}  // namespace kovra::cli
