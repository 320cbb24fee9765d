// kovra-cli: the photo model from the command line. It loads files exactly as
// the program does (with the configuration's defaults), shows their fields as
// JSON, sets fields through the photo's setters and saves as the Save command
// does, and stores generated Exif thumbnails. The upload, settings and
// template commands live in cli_upload.cpp, cli_settings.cpp and
// cli_template.cpp.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/cli_common.h"
#include "app/cli_outbox.h"
#include "app/cli_settings.h"
#include "app/cli_template.h"
#include "app/cli_upload.h"
#include "base/kovra_ascii.h"
#include "base/kovra_core_dumps.h"
#include "base/kovra_dates.h"
#include "base/kovra_errors.h"
#include "base/kovra_process.h"
#include "kovra_build_config.h"
#include "model/kovra_generated_thumbnail.h"
#include "model/kovra_photo.h"
#include "model/kovra_photo_fields.h"
#include "model/kovra_utils.h"
#include "model/kovra_worker_pool.h"
#include "settings/kovra_settings.h"
#include "settings/kovra_settings_items.h"

namespace kovra::cli {
namespace {

// The commands as --help shows them: the arguments after the command's name
// and what it does. A new command adds its row here.
struct TCommandHelp {
  const char* name;
  const char* arguments;
  const char* summary;
};
constexpr TCommandHelp kCommands[] = {
    {"show", "FILE...", "print each photo's fields as one JSON object per line"},
    {"set",
     "[--template NAME] [--codes FILE]... [--field NAME=VALUE]...\n"
     "[--main-photo on|off] FILE...",
     "set fields (a template, codes) and the main-photo flag; save the photos that changed"},
    {"thumbnail", "FILE...", "store an Exif thumbnail in photos that have none"},
    {"upload", "[--target NAME]... [--service] [--no-main-photo-ok] FILE...",
     "send the photos to the upload targets and the Zentaro service"},
    {"settings show", "", "print the settings as JSON, every password as ***"},
    {"settings set", "[--password-stdin] NAME=VALUE...",
     "set single values and the first author's fields"},
    {"settings add-target",
     "--name N --source CODE --host H\n[--port P] [--user U] [--password-stdin] [--inactive]\n"
     "[--protocol ftp|ftps|ftps-implicit|sftp] [--key-file PATH] [--passphrase-stdin]\n"
     "[--no-temporary-name]",
     "append an upload target"},
    {"settings remove-target", "NAME", "remove the upload target of that name"},
    {"settings trust", "NAME FINGERPRINT",
     "trust the certificate (FTPS) or key (SFTP) of a target by its SHA-256 fingerprint"},
    {"outbox list", "[--json]", "print the outbox's items: photo, target, name, state"},
    {"outbox run", "", "send what the outbox holds, waiting for retries, until nothing is left"},
    {"outbox retry", "ID", "send a failed item, or one waiting for the user, again"},
    {"outbox cancel", "ID", "cancel an item that is not sent yet"},
    {"outbox clear", "", "remove the sent, failed and cancelled items"},
    {"template list", "", "print the names of the templates"},
    {"template show", "NAME", "print a template as its file holds it"},
    {"template save", "NAME --field FIELD=VALUE... [--mode FIELD=MODE]...",
     "save a template (modes: replace, add, if-empty, clear)"},
    {"template import", "[--replace] FILE", "add the template a file holds"},
    {"template export", "[--replace] NAME [FILE]", "write a template to a file or standard output"},
    {"template delete", "NAME", "delete a template"},
};

// The options every command takes, and --help and --version.
constexpr TCommandHelp kOptions[] = {
    {"--config", "PATH", "read this configuration file instead of the user's"},
    {"--", "", "every argument after it is a file"},
    {"-h, --help", "", "show this help and exit"},
    {"--version", "", "show the version and exit"},
};

// The field names --field takes, from the photo's field table.
std::string FieldsHelp() {
  std::string text = "fields:";
  std::size_t line = text.size();
  for (const TPhotoField& field : PhotoFields()) {
    std::string word(field.Name);
    if (field.Kind == TFieldKind::Date)
      word += " (YYYY-MM-DD, empty for none)";
    if (line + 1 + word.size() > 96) {
      text += "\n       ";
      line = 7;
    }
    text += " " + word;
    line += 1 + word.size();
  }
  return text + "\n";
}

// The synopsis, one line per command; printed with every command-line error.
std::string UsageText() {
  std::string text;
  for (const TCommandHelp& command : kCommands) {
    std::string arguments = command.arguments;
    // A long synopsis goes on under the command's name.
    for (std::size_t at = arguments.find('\n'); at != std::string::npos;
         at = arguments.find('\n', at + 1))
      arguments.insert(at + 1, std::string(17, ' '));
    text += std::string(text.empty() ? "usage: " : "       ") + "kovra-cli [--config PATH] " +
            command.name + (arguments.empty() ? "" : " ") + arguments + "\n";
  }
  return text + "       kovra-cli --help | --version\n";
}

std::string Padded(std::string text, std::size_t width) {
  text.resize(std::max(text.size() + 2, width), ' ');
  return text;
}

std::string HelpText() {
  std::string text = UsageText() + "\ncommands:\n";
  for (const TCommandHelp& command : kCommands)
    text += "  " + Padded(command.name, 24) + command.summary + "\n";
  text += "\noptions:\n";
  for (const TCommandHelp& option : kOptions)
    text +=
        "  " +
        Padded(std::string(option.name) + (*option.arguments ? " " : "") + option.arguments, 24) +
        option.summary + "\n";
  return text + "\n" + FieldsHelp() +
         "\nexit status: 0 every file succeeded (upload: every photo reached every target),\n"
         "1 some file failed or a check stopped the upload, 2 the command line was not understood\n"
         "(nothing touched). See kovra-cli(1).\n";
}

bool IsCommand(std::string_view name) {
  return std::any_of(std::begin(kCommands), std::end(kCommands),
                     [&](const TCommandHelp& command) { return name == command.name; });
}

std::string Dump(const nlohmann::ordered_json& json) {
  // Texts read from files reach the photo as UTF-8; should a stray byte slip
  // through anyway, it is shown as U+FFFD instead of failing.
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

nlohmann::ordered_json ShowPhoto(const TPhoto& photo, const std::string& file) {
  nlohmann::ordered_json j;
  j["File"] = file;
  j["Width"] = photo.Width();
  j["Height"] = photo.Height();
  j["HasThumbnail"] = !photo.ExifData().GetThumbnail().Empty();
  for (const TPhotoField& field : PhotoFields()) {
    const std::string name(field.Name);
    if (field.Kind == TFieldKind::Keywords)
      j[name] = field.GetKeywords(photo).Items();
    else if (field.Kind != TFieldKind::Date)
      j[name] = field.GetText(photo);
  }
  // The date comes last, after the category.
  if (photo.DateCreated() >= 1)
    j["DateCreated"] = FormatIsoDate(photo.DateCreated());
  else
    j["DateCreated"] = nullptr;
  j["MainPhoto"] = photo.IsZAdvisory();
  std::string missing;
  photo.CheckRequiredData(missing);
  photo.CheckRestrictions(missing);
  j["Missing"] = SplitLines(missing);
  if (!photo.Note().empty())
    j["Note"] = photo.Note();
  return j;
}

// Loads each named file as a photo and runs the command on it. A file that
// fails is reported and the others still run; the result is 1 when any failed.
int ForEachPhoto(const std::vector<std::string>& files, const TKovraSettings& settings,
                 const std::function<void(const std::string& file, TPhoto& photo)>& run,
                 const std::function<void(const std::string& file, const char* error)>& report) {
  int status = 0;
  for (const std::string& file : files) {
    try {
      if (!std::filesystem::exists(file))
        throw EFileError("File not found \"" + file + "\"");
      TPhoto photo(file, settings);
      run(file, photo);
    } catch (const std::exception& e) {
      report(file, e.what());
      status = 1;
    }
  }
  return status;
}

void ReportLine(const std::string& file, const char* error) {
  std::cout << file << ": error: " << error << '\n';
}

int Show(const std::vector<std::string>& files, const TKovraSettings& settings) {
  return ForEachPhoto(
      files, settings,
      [](const std::string& file, TPhoto& photo) {
        std::cout << Dump(ShowPhoto(photo, file)) << '\n';
      },
      [](const std::string& file, const char* error) {
        nlohmann::ordered_json j;
        j["File"] = file;
        j["Error"] = error;
        std::cout << Dump(j) << '\n';
      });
}

struct TEdit {
  std::string name;
  std::string value;
};

// English fields are set as the editor does it: characters outside ASCII are
// dropped first.
void ApplyEdit(TPhoto& photo, const TEdit& edit) {
  const TPhotoField& field = *FindPhotoField(edit.name);
  if (field.Kind == TFieldKind::Date)
    photo.SetDateCreated(edit.value.empty() ? 0 : *ParseIsoDate(edit.value));
  else
    field.SetText(photo, field.English ? GetEngOnly(edit.value) : edit.value);
}

TEdit ParseEdit(const std::string& argument) {
  const std::size_t eq = argument.find('=');
  if (eq == std::string::npos || eq == 0)
    throw TUsageError{"--field needs NAME=VALUE: " + argument};
  TEdit edit{argument.substr(0, eq), argument.substr(eq + 1)};
  if (FindPhotoField(edit.name) == nullptr)
    throw TUsageError{"unknown field: " + edit.name};
  if (edit.name == "DateCreated" && !edit.value.empty() && !ParseIsoDate(edit.value))
    throw TUsageError{"DateCreated takes YYYY-MM-DD: " + edit.value};
  return edit;
}

// The template first, so that the fields given on the command line win.
int Set(const TSetAdditions& additions, const std::vector<TEdit>& edits,
        std::optional<bool> main_photo, const std::vector<std::string>& files,
        const TKovraSettings& settings) {
  return ForEachPhoto(
      files, settings,
      [&](const std::string& file, TPhoto& photo) {
        additions.Apply(photo);
        for (const TEdit& edit : edits)
          ApplyEdit(photo, edit);
        if (main_photo)
          photo.SetIsZAdvisory(*main_photo);
        if (photo.IsModified()) {
          photo.WritePropertiesToFileData();
          std::cout << file << ": saved\n";
        } else {
          std::cout << file << ": unchanged\n";
        }
      },
      ReportLine);
}

// Every file on a worker of its own, as many at once as there are cores;
// the lines come out in the order of the files all the same.
int Thumbnail(const std::vector<std::string>& files, const TKovraSettings& settings) {
  struct TOutcome {
    std::string line;
    bool failed = false;
  };
  std::vector<TOutcome> outcomes(files.size());
  {
    TWorkerPool pool;
    for (std::size_t i = 0; i < files.size(); ++i)
      pool.Add(i, [&files, &settings, &outcome = outcomes[i], i] {
        const std::string& file = files[i];
        try {
          if (!std::filesystem::exists(file))
            throw EFileError("File not found \"" + file + "\"");
          // Before the file is read: a change made meanwhile keeps the
          // thumbnail out of it.
          const TFileStamp loaded = StampOf(file);
          const TPhoto photo(file, settings);
          if (!photo.ExifData().GetThumbnail().Empty()) {
            outcome.line = file + ": has a thumbnail";
            return;
          }
          const TThumbnailToStore what{
              file, loaded, GenerateThumbnail(file, settings.ThumbWidth(), settings.ThumbHeight())};
          if (StoreGeneratedThumbnail(what, settings) == TThumbnailStoreOutcome::FileChanged)
            throw EFileError("File \"" + file + "\" changed meanwhile; it is left as it is");
          outcome.line = file + ": thumbnail stored";
        } catch (const std::exception& e) {
          outcome = {file + ": error: " + e.what(), true};
        }
      });
    pool.WaitIdle();
  }
  int status = 0;
  for (const TOutcome& outcome : outcomes) {
    std::cout << outcome.line << '\n';
    status = outcome.failed ? 1 : status;
  }
  return status;
}

int Run(const std::vector<std::string>& args) {
  // These two read their own options.
  if (const std::string* command = CommandWord(args)) {
    if (*command == "upload")
      return RunUploadCommand(args);
    if (*command == "settings")
      return RunSettingsCommand(args);
    if (*command == "template")
      return RunTemplateCommand(args);
    if (*command == "outbox")
      return RunOutboxCommand(args);
  }
  std::optional<std::filesystem::path> config;
  std::string command;
  std::vector<TEdit> edits;
  std::optional<bool> main_photo;
  std::optional<std::string> template_name;
  std::vector<std::string> code_files;
  std::vector<std::string> files;
  bool only_files = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const auto value = [&]() -> const std::string& { return OptionValue(args, i); };
    if (only_files || (a.size() > 0 && a[0] != '-') || a == "-") {
      if (command.empty())
        command = a;
      else
        files.push_back(a);
    } else if (a == "--") {
      only_files = true;
    } else if (a == "--config") {
      config = value();
    } else if (a == "--help" || a == "-h") {
      std::cout << HelpText();
      return 0;
    } else if (a == "--version") {
      std::cout << "kovra-cli " << build::kVersion << '\n';
      return 0;
    } else if (a == "--field" && command == "set") {
      edits.push_back(ParseEdit(value()));
    } else if (a == "--main-photo" && command == "set") {
      const std::string& v = value();
      if (v != "on" && v != "off")
        throw TUsageError{"--main-photo takes on or off"};
      main_photo = v == "on";
    } else if (a == "--template" && command == "set") {
      template_name = value();
    } else if (a == "--codes" && command == "set") {
      code_files.push_back(value());
    } else {
      throw TUsageError{"unknown option: " + a};
    }
  }
  if (!IsCommand(command))
    throw TUsageError{command.empty() ? "no command given" : "unknown command: " + command};
  if (files.empty())
    throw TUsageError{"no files given"};

  TKovraSettings settings;
  const TLoadSettingsReport report = LoadCliSettings(settings, config);

  if (command == "show")
    return Show(files, settings);
  if (command == "set") {
    // Saving with the default author and target in place of the unreadable
    // ones would put the wrong by-line into the photos.
    RequireReadableConfiguration(report);
    const TSetAdditions additions(template_name, code_files, ConfigPath(config), settings);
    for (TEdit& edit : edits)
      edit.value = additions.Expand(*FindPhotoField(edit.name), edit.value);
    return Set(additions, edits, main_photo, files, settings);
  }
  return Thumbnail(files, settings);
}

}  // namespace
}  // namespace kovra::cli

int main(int argc, char** argv) {
  // Before anything reads a password or the service token.
  kovra::DisableCoreDumps();
  std::vector<std::string> args(argv + 1, argv + argc);
  kovra::process::SetArguments(args);
  try {
    return kovra::cli::Run(args);
  } catch (const kovra::cli::TUsageError& e) {
    std::cerr << "kovra-cli: " << e.text << '\n'
              << kovra::cli::UsageText() << kovra::cli::FieldsHelp();
    return kovra::cli::kExitUsage;
  } catch (const kovra::cli::ECommandError& e) {
    std::cerr << "kovra-cli: " << e.what() << '\n';
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "kovra-cli: " << e.what() << '\n';
    return 1;
  }
}
