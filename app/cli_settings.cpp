// kovra-cli settings: show the settings as JSON (every password as "***"),
// set single values and the first author's fields, add and remove upload
// targets, trust a target's certificate or host key. What a setting is called, what it takes and
// how it is checked comes from the settings description. A password is only ever read from standard
// input. Each change is made on what the configuration file holds at that moment, under its lock,
// so that other programs' changes survive.
#include "app/cli_settings.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/cli_common.h"
#include "settings/kovra_lists.h"
#include "settings/kovra_settings.h"
#include "settings/kovra_settings_rules.h"
#include "settings/kovra_upload_protocol.h"
#include "upload/kovra_server_trust.h"
#include "upload/kovra_web_mac.h"

namespace kovra::cli {

namespace {

using TJson = nlohmann::ordered_json;
// Stands for a StdinOnly value whether or not one is set, so the output does not tell an empty
// password from a stored one.
constexpr const char* kHidden = "***";
constexpr const char* kPasswordOnCommandLine =
    "a password is never given on the command line: use --password-stdin";

// The kind must match the alternative the value holds, or std::get throws. Booleans and numbers
// keep their JSON type, while a date becomes its typed text and a path list an array.
TJson JsonOf(const TSettingDescription& setting, const TSettingValue& value) {
  if (setting.typing == TTyping::StdinOnly)
    return kHidden;
  switch (setting.kind) {
    case TSettingKind::Boolean:
      return std::get<bool>(value);
    case TSettingKind::Integer:
    case TSettingKind::Color:
      return std::get<std::int32_t>(value);
    case TSettingKind::Date: {
      const std::string day = TypedText(setting.kind, value);
      // A date with no text shows as null, so a reader can tell it from a day.
      return day.empty() ? TJson(nullptr) : TJson(day);
    }
    case TSettingKind::PathList: {
      TJson paths = TJson::array();
      for (const std::string& path : SplitPathList(std::get<std::string>(value)))
        paths.push_back(path);
      return paths;
    }
    case TSettingKind::Text:
    case TSettingKind::WindowState:
      break;
  }
  return TypedText(setting.kind, value);
}

template <typename Record>
TJson RecordJson(const std::vector<TFieldDescription<Record>>& fields, const Record& record) {
  TJson j = TJson::object();
  for (const auto& field : fields)
    j[std::string(field.setting.name)] = JsonOf(field.setting, FieldValue(field, record));
  return j;
}

// Index i stands for both the description and, through SettingIdAt, the value, so the two must
// keep the same order. Rows that are not stored are left out, while authors and targets come as
// arrays, empty when there are none.
int Show(const TKovraSettings& settings) {
  TJson j = TJson::object();
  const auto rows = SettingRows();
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].stored != TStoredAs::NotStored)
      j[std::string(rows[i].name)] = JsonOf(rows[i], settings.Value(SettingIdAt(i)));
  j["Authors"] = TJson::array();
  for (const TKovraAuthorSettings& author : settings.AuthorSettingsList().Entries())
    j["Authors"].push_back(RecordJson(AuthorFields(), author));
  j["Targets"] = TJson::array();
  for (const TKovraSiteSettings& target : settings.UploadSettingsList().Entries())
    j["Targets"].push_back(RecordJson(TargetFields(), target));
  std::cout << j.dump(2, ' ', false, TJson::error_handler_t::replace) << '\n';
  return 0;
}

struct TOptions {
  std::optional<std::filesystem::path> config;
  std::string action;
  std::vector<std::string> words;  // what follows the action
  // Unset and empty differ: Parse asks whether an option was given, and NewTarget decides what an
  // empty value means.
  std::optional<std::string> name, source, host, port, user, protocol, key_file;
  bool password_stdin = false;
  bool passphrase_stdin = false;
  bool inactive = false;
  bool no_temporary_name = false;
};

// Collects everything first and checks the combination afterwards, so options may stand before or
// after the action. The command functions rely on these checks: NewTarget dereferences name,
// source and host, and Trust reads two words without asking again.
TOptions Parse(const std::vector<std::string>& args) {
  TOptions o;
  bool seen_settings = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const auto value = [&]() -> const std::string& { return OptionValue(args, i); };
    if (a == "--config") {
      o.config = value();
    } else if (a == "--name") {
      o.name = value();
    } else if (a == "--source") {
      o.source = value();
    } else if (a == "--host") {
      o.host = value();
    } else if (a == "--port") {
      o.port = value();
    } else if (a == "--user") {
      o.user = value();
    } else if (a == "--protocol") {
      o.protocol = value();
    } else if (a == "--key-file") {
      o.key_file = value();
    } else if (a == "--password-stdin") {
      o.password_stdin = true;
    } else if (a == "--passphrase-stdin") {
      o.passphrase_stdin = true;
    } else if (a == "--inactive") {
      o.inactive = true;
    } else if (a == "--no-temporary-name") {
      o.no_temporary_name = true;
    } else if (a == "--password" || a.rfind("--password=", 0) == 0) {
      // This branch has to come before the one for unknown options, whose message would print the
      // argument and with it the password in --password=VALUE.
      throw TUsageError{kPasswordOnCommandLine};
    } else if (!a.empty() && a[0] == '-') {
      throw TUsageError{"unknown option: " + a};
    } else if (!seen_settings) {
      seen_settings = true;  // the word "settings" itself
    } else if (o.action.empty()) {
      o.action = a;
    } else {
      o.words.push_back(a);
    }
  }
  // --password-stdin is left out because both set and add-target take it.
  const bool target_options = o.name || o.source || o.host || o.port || o.user || o.inactive ||
                              o.protocol || o.key_file || o.passphrase_stdin || o.no_temporary_name;
  if (o.action == "show" || o.action == "remove-target" || o.action == "trust") {
    if (target_options || o.password_stdin)
      throw TUsageError{"settings " + o.action + " takes no options"};
  } else if (o.action == "set") {
    if (target_options)
      throw TUsageError{"settings set takes NAME=VALUE and --password-stdin only"};
  } else if (o.action == "add-target") {
    if (!o.words.empty())
      throw TUsageError{"settings add-target takes options only: " + o.words.front()};
    if (!o.name || !o.source || !o.host)
      throw TUsageError{"settings add-target needs --name, --source and --host"};
  } else {
    throw TUsageError{o.action.empty()
                          ? "settings needs show, set, add-target, remove-target or trust"
                          : "unknown settings command: " + o.action};
  }
  if (o.action == "show" && !o.words.empty())
    throw TUsageError{"settings show takes nothing more: " + o.words.front()};
  if (o.action == "remove-target" && o.words.size() != 1)
    throw TUsageError{"settings remove-target takes one target name"};
  if (o.action == "trust" && o.words.size() != 2)
    throw TUsageError{"settings trust takes a target name and a SHA-256 fingerprint"};
  return o;
}

// A value typed for a single setting or a field of the first author.
struct TTypedEdit {
  // Row fills either setting or author_field, not both; whether setting is filled decides which
  // one is used.
  std::optional<TSettingId> setting;
  // Points into the table AuthorFields returns, which has to live until the change is made.
  const TFieldDescription<TKovraAuthorSettings>* author_field = nullptr;
  TSettingValue value;
};

// The row a name stands for; raises TUsageError for a name no row has, and
// for a password.
TTypedEdit Row(const std::string& name) {
  const auto rows = SettingRows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].name != name)
      continue;
    // A row that cannot be typed is no answer: the search goes on among the author fields and,
    // with no match there, ends in an error.
    if (rows[i].typing != TTyping::Typed)
      break;
    return {SettingIdAt(i), nullptr, {}};
  }
  for (const auto& field : AuthorFields()) {
    if (field.setting.name != name)
      continue;
    if (field.setting.typing == TTyping::StdinOnly)
      throw TUsageError{kPasswordOnCommandLine};
    return {std::nullopt, &field, {}};
  }
  // Answered apart from unknown names, so that someone who types a password gets the hint about
  // --password-stdin.
  if (name == "UploadPassword")
    throw TUsageError{kPasswordOnCommandLine};
  throw TUsageError{"unknown setting: " + name};
}

// Every NAME=VALUE, checked before anything changes.
std::vector<TTypedEdit> TypedEdits(const std::vector<std::string>& words) {
  std::vector<TTypedEdit> edits;
  for (const std::string& word : words) {
    // Only the first '=' splits, so A=b=c sets A to b=c. An empty value passes here and is left to
    // ParseTypedValue; an empty name does not.
    const std::size_t eq = word.find('=');
    if (eq == std::string::npos || eq == 0)
      throw TUsageError{"settings set takes NAME=VALUE: " + word};
    TTypedEdit edit = Row(word.substr(0, eq));
    const TSettingDescription& row =
        edit.setting ? Describe(*edit.setting) : edit.author_field->setting;
    try {
      edit.value = ParseTypedValue(row, std::string_view(word).substr(eq + 1));
    } catch (const ESettingValue& e) {
      throw TUsageError{e.what()};
    }
    edits.push_back(std::move(edit));
  }
  return edits;
}

// Adds an empty author only when the list has none, so several author edits in one command meet
// the same entry. It must be called on the settings being saved, since it may change them.
TKovraAuthorSettings& FirstAuthor(TKovraSettings& settings) {
  if (settings.AuthorSettingsList().Count() == 0)
    settings.AuthorSettingsList().Add(TKovraAuthorSettings());
  return settings.AuthorSettingsList().Items(0);
}

void RefuseLineBreaks(const std::string& option, const std::string& value) {
  // The length 3 keeps the NUL in the set; built from the pointer alone, the string would end
  // before it.
  if (value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
    throw TUsageError{option + " cannot hold a line break"};
}

// The new target from the options, checked; the password is read here, before
// the configuration is locked.
TKovraSiteSettings NewTarget(const TOptions& o) {
  if (o.name->empty())
    throw TUsageError{"--name cannot be empty"};
  RefuseLineBreaks("--name", *o.name);
  if (FindByCode(*o.source, SourcesArray) < 0) {
    std::string codes;
    for (const TCodeAndNameRecord& source : SourcesArray)
      codes += (codes.empty() ? "" : ", ") + std::string(source.Code);
    throw TUsageError{"--source takes one of " + codes + ": " + *o.source};
  }
  if (!IsBareFtpHost(*o.host))
    throw TUsageError{"--host takes a bare host name or address (no scheme, user, port or path): " +
                      *o.host};
  // A missing and an empty --port both end as an empty text and skip the number check.
  const std::string port = o.port.value_or("");
  if (!port.empty()) {
    std::int32_t number = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
    // from_chars stops at the first character it cannot use, so 21x parses as 21 with end on the
    // x, and the end test refuses it.
    if (error != std::errc() || end != port.data() + port.size() || number <= 0)
      throw TUsageError{"--port takes a port number: " + port};
  }
  const std::string user = o.user.value_or("");
  RefuseLineBreaks("--user", user);
  const std::string protocol_name = o.protocol.value_or("ftp");
  const auto protocol = ProtocolOfName(protocol_name);
  if (!protocol)
    throw TUsageError{"--protocol takes ftp, ftps, ftps-implicit or sftp: " + protocol_name};
  if ((o.key_file || o.passphrase_stdin) && protocol != TUploadProtocol::Sftp)
    throw TUsageError{"--key-file and --passphrase-stdin are for --protocol sftp"};
  if (o.passphrase_stdin && !o.key_file)
    throw TUsageError{"--passphrase-stdin needs --key-file"};
  // An SSH server has no anonymous login.
  if (protocol == TUploadProtocol::Sftp && user.empty())
    throw TUsageError{"--protocol sftp needs --user"};
  std::string key_file;
  if (o.key_file) {
    RefuseLineBreaks("--key-file", *o.key_file);
    std::error_code error;
    // The upload runs wherever the program was started: the path must not
    // depend on this command's folder.
    const std::filesystem::path path = std::filesystem::absolute(*o.key_file, error);
    if (error || !std::filesystem::is_regular_file(path, error))
      throw TUsageError{"--key-file takes a private key file: " + *o.key_file};
    // Removes . and .. from the text without following links: ../keys/k given in /home/a becomes
    // /home/keys/k.
    key_file = path.lexically_normal().string();
  }
  // Reached only when the option checks above have passed, so a command line they refuse reads
  // nothing from standard input.
  TKovraSiteSettings target;
  target.UploadActive = !o.inactive;
  target.UploadTemporaryName = !o.no_temporary_name;
  target.UploadName = *o.name;
  target.UploadSource = *o.source;
  target.UploadUrl = *o.host;
  target.UploadPort = port;
  target.UploadUser = user;
  target.UploadProtocol = std::string(ProtocolName(*protocol));
  target.UploadKeyFile = key_file;
  // With both, the password is the first line and the passphrase the second.
  if (o.password_stdin)
    target.UploadPassword = ReadPasswordFromStdin();
  if (o.passphrase_stdin)
    target.UploadKeyPassphrase = ReadPasswordFromStdin();
  return target;
}

// The change a command makes on the file's current settings.
using TChange = std::function<void(TKovraSettings&)>;

// Checks the typed values and reads the password now, and returns only the work for later, which
// runs on the settings UpdateSettingsFile passes in.
TChange SetChange(const TOptions& o) {
  if (o.words.empty() && !o.password_stdin)
    throw TUsageError{"settings set needs NAME=VALUE"};
  std::vector<TTypedEdit> edits = TypedEdits(o.words);
  // Optional, because an empty line is a valid answer: it sets an empty password, while an unset
  // one leaves the stored password alone.
  std::optional<std::string> password;
  if (o.password_stdin)
    password = ReadPasswordFromStdin();
  // The closure owns its edits and password, as it runs after this function has returned. Edits
  // are applied in the order typed.
  return [edits = std::move(edits), password = std::move(password)](TKovraSettings& settings) {
    for (const TTypedEdit& edit : edits) {
      if (edit.setting)
        settings.SetValue(*edit.setting, edit.value);
      else
        SetFieldValue(*edit.author_field, FirstAuthor(settings), edit.value);
    }
    if (password)
      FirstAuthor(settings).ZentaroPassword = *password;
  };
}

// NewTarget runs while the closure is built, so its checks and password reading come before the
// lock. The name is compared inside the closure, because another program may have added the same
// target in the meantime.
TChange AddTargetChange(const TOptions& o) {
  return [target = NewTarget(o)](TKovraSettings& settings) {
    TKovraSiteSettingsList& targets = settings.UploadSettingsList();
    for (const TKovraSiteSettings& existing : targets.Entries())
      if (existing.UploadName == target.UploadName)
        throw ECommandError("a target named \"" + target.UploadName + "\" exists already");
    targets.Add(target);
  };
}

TChange RemoveTargetChange(const std::string& name) {
  return [name](TKovraSettings& settings) {
    TKovraSiteSettingsList& targets = settings.UploadSettingsList();
    if (const auto refusal = TargetRemovalRefusal(targets.Entries(), name))
      throw ECommandError(*refusal);
    // Goes backwards because Delete shifts the later entries down: with matches at 1 and 2, a
    // forward loop would delete 1 and then skip the one that moved there.
    for (int i = targets.Count() - 1; i >= 0; --i)
      if (targets.Items(i).UploadName == name)
        targets.Delete(i);
  };
}

// Trusts the target's certificate or host key by the fingerprint the
// refusal of an upload printed.
int Trust(const TOptions& o) {
  const std::string& name = o.words[0];
  const std::optional<TFingerprint> fingerprint = ParseFingerprint(o.words[1]);
  if (!fingerprint)
    throw TUsageError{"a SHA-256 fingerprint is SHA256: and Base64, or 32 hexadecimal pairs: " +
                      o.words[1]};
  try {
    // TrustServer is given the file's path and not the loaded settings, so this command returns
    // without reaching UpdateSettingsFile.
    TrustServer(ConfigPath(o.config), name, *fingerprint);
  } catch (const ETrustRefused& e) {
    throw ECommandError(e.what());
  }
  return 0;
}

}  // namespace

// Show needs only the loaded settings and returns before the readability check, so it prints them
// even when the file could not be read. The set and target commands use that load as a check; what
// they change is the copy UpdateSettingsFile hands over, not the local settings.
int RunSettingsCommand(const std::vector<std::string>& args) {
  const TOptions o = Parse(args);
  TKovraSettings settings;
  const TLoadSettingsReport report = LoadCliSettings(settings, o.config);
  if (o.action == "show")
    return Show(settings);
  RequireReadableConfiguration(report);
  if (o.action == "trust")
    return Trust(o);
  // Everything is checked, and a password read, before the file is locked.
  TChange change;
  if (o.action == "set")
    change = SetChange(o);
  else if (o.action == "add-target")
    change = AddTargetChange(o);
  else
    change = RemoveTargetChange(o.words.front());
  // change is captured by reference, so it has to live until this call returns. Refuse is for a
  // file that became unreadable after the check above.
  UpdateSettingsFile(
      ConfigPath(o.config), [&change](TKovraSettings& current, TConfigFound) { change(current); },
      TUnreadableConfig::Refuse);
  return 0;
}

}  // namespace kovra::cli
