// kovra-cli settings: show the settings as JSON (every password as "***"),
// set single values and the first author's fields, add and remove upload
// targets. A password is only ever read from standard input.
#include "app/cli_settings.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/cli_common.h"
#include "base/kovra_dates.h"
#include "settings/kovra_lists.h"
#include "settings/kovra_settings.h"
#include "upload/kovra_web_mac.h"

namespace kovra::cli {

namespace {

using TJson = nlohmann::ordered_json;
constexpr const char* kHidden = "***";

bool ParseBool(const std::string& name, const std::string& value) {
  const std::string v = value;
  if (v == "true" || v == "1" || v == "on")
    return true;
  if (v == "false" || v == "0" || v == "off")
    return false;
  throw TUsageError{name + " takes true or false: " + value};
}

std::int32_t ParseInt(const std::string& name, const std::string& value) {
  std::int32_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (value.empty() || error != std::errc() || end != value.data() + value.size())
    throw TUsageError{name + " takes a whole number: " + value};
  return number;
}

const char* StateName(TWindowState state) {
  switch (state) {
    case TWindowState::Minimized:
      return "Minimized";
    case TWindowState::Maximized:
      return "Maximized";
    case TWindowState::FullScreen:
      return "FullScreen";
    case TWindowState::Normal:
      break;
  }
  return "Normal";
}

TWindowState ParseState(const std::string& name, const std::string& value) {
  for (TWindowState state : {TWindowState::Normal, TWindowState::Minimized, TWindowState::Maximized,
                             TWindowState::FullScreen})
    if (value == StateName(state))
      return state;
  throw TUsageError{name + " takes Normal, Minimized, Maximized or FullScreen: " + value};
}

void RefuseLineBreaks(const std::string& name, const std::string& value) {
  if (value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
    throw TUsageError{name + " cannot hold a line break"};
}

// One setting as kovra-cli shows and sets it, named as in the settings model.
struct TField {
  std::string name;
  std::function<TJson(const TKovraSettings&)> get;
  std::function<void(TKovraSettings&, const std::string&)> set;
};

TField Text(const char* name, const std::string& (TKovraSettings::*get)() const,
            void (TKovraSettings::*set)(std::string)) {
  return {name, [get](const TKovraSettings& s) { return TJson((s.*get)()); },
          [name, set](TKovraSettings& s, const std::string& v) {
            RefuseLineBreaks(name, v);
            (s.*set)(v);
          }};
}
TField Bool(const char* name, bool (TKovraSettings::*get)() const,
            void (TKovraSettings::*set)(bool)) {
  return {name, [get](const TKovraSettings& s) { return TJson((s.*get)()); },
          [name, set](TKovraSettings& s, const std::string& v) { (s.*set)(ParseBool(name, v)); }};
}
TField Int(const char* name, std::int32_t (TKovraSettings::*get)() const,
           void (TKovraSettings::*set)(std::int32_t)) {
  return {name, [get](const TKovraSettings& s) { return TJson((s.*get)()); },
          [name, set](TKovraSettings& s, const std::string& v) { (s.*set)(ParseInt(name, v)); }};
}

// The first author's fields; the password is not among them.
TKovraAuthorSettings& FirstAuthor(TKovraSettings& settings) {
  if (settings.AuthorSettingsList().Count() == 0)
    settings.AuthorSettingsList().Add(std::make_unique<TKovraAuthorSettings>());
  return settings.AuthorSettingsList().Items(0);
}
TField AuthorText(const char* name, std::string TKovraAuthorSettings::*member) {
  return {name, nullptr, [name, member](TKovraSettings& s, const std::string& v) {
            RefuseLineBreaks(name, v);
            FirstAuthor(s).*member = v;
          }};
}
TField AuthorBool(const char* name, bool TKovraAuthorSettings::*member) {
  return {name, nullptr, [name, member](TKovraSettings& s, const std::string& v) {
            FirstAuthor(s).*member = ParseBool(name, v);
          }};
}

const std::vector<TField>& Fields() {
  using S = TKovraSettings;
  static const std::vector<TField> fields = {
      Text("Language", &S::Language, &S::SetLanguage),
      Text("LastLoadedFolder", &S::LastLoadedFolder, &S::SetLastLoadedFolder),
      Text("DefaultCategory", &S::DefaultCategory, &S::SetDefaultCategory),
      Text("DefaultCountry", &S::DefaultCountry, &S::SetDefaultCountry),
      Bool("UseDefaultInstructions", &S::UseDefaultInstructions, &S::SetUseDefaultInstructions),
      Text("DefaultInstructionsEng", &S::DefaultInstructionsEng, &S::SetDefaultInstructionsEng),
      Text("DefaultInstructionsNat", &S::DefaultInstructionsNat, &S::SetDefaultInstructionsNat),
      Int("CheckedColor", &S::CheckedColor, &S::SetCheckedColor),
      Int("FocusedColor", &S::FocusedColor, &S::SetFocusedColor),
      Int("ColCount", &S::ColCount, &S::SetColCount),
      Int("MainTop", &S::MainTop, &S::SetMainTop),
      Int("MainLeft", &S::MainLeft, &S::SetMainLeft),
      Int("MainWidth", &S::MainWidth, &S::SetMainWidth),
      Int("MainHeight", &S::MainHeight, &S::SetMainHeight),
      Int("SplitHorz", &S::SplitHorz, &S::SetSplitHorz),
      Int("SplitVert", &S::SplitVert, &S::SetSplitVert),
      {"WindowState", [](const S& s) { return TJson(StateName(s.WindowState())); },
       [](S& s, const std::string& v) { s.SetWindowState(ParseState("WindowState", v)); }},
      Bool("SpaceAsDelimiter", &S::SpaceAsDelimiter, &S::SetSpaceAsDelimiter),
      Bool("UseTriggerSelection", &S::UseTriggerSelection, &S::SetUseTriggerSelection),
      Bool("SaveUploadedFile", &S::SaveUploadedFile, &S::SetSaveUploadedFile),
      Bool("ConfirmUploading", &S::ConfirmUploading, &S::SetConfirmUploading),
      Text("FolderToSaveUploadedFile", &S::FolderToSaveUploadedFile,
           &S::SetFolderToSaveUploadedFile),
      Int("ThumbWidth", &S::ThumbWidth, &S::SetThumbWidth),
      Int("ThumbHeight", &S::ThumbHeight, &S::SetThumbHeight),
      Bool("SaveThumb", &S::SaveThumb, &S::SetSaveThumb),
      Bool("ReplaceDate", &S::ReplaceDate, &S::SetReplaceDate),
      {"CounterDate", nullptr,
       [](S& s, const std::string& v) {
         const std::optional<TDateTime> day = ParseIsoDate(v);
         if (!day)
           throw TUsageError{"CounterDate takes YYYY-MM-DD: " + v};
         FirstAuthor(s).CounterDate = *day;
       }},
      {"DailyCounter", nullptr,
       [](S& s, const std::string& v) {
         FirstAuthor(s).DailyCounter = ParseInt("DailyCounter", v);
       }},
      AuthorText("AuthorFamilyEng", &TKovraAuthorSettings::AuthorFamilyEng),
      AuthorText("AuthorFamilyNat", &TKovraAuthorSettings::AuthorFamilyNat),
      AuthorText("AuthorNameEng", &TKovraAuthorSettings::AuthorNameEng),
      AuthorText("AuthorNameNat", &TKovraAuthorSettings::AuthorNameNat),
      AuthorText("Photocode", &TKovraAuthorSettings::Photocode),
      AuthorBool("ZentaroInUse", &TKovraAuthorSettings::ZentaroInUse),
      AuthorText("ZentaroAddress", &TKovraAuthorSettings::ZentaroAddress),
      AuthorText("ZentaroLogin", &TKovraAuthorSettings::ZentaroLogin),
      AuthorBool("ZentaroEmbedIntoCollection", &TKovraAuthorSettings::ZentaroEmbedIntoCollection),
  };
  return fields;
}

TJson AuthorJson(const TKovraAuthorSettings& a) {
  TJson j;
  j["CounterDate"] = a.CounterDate >= 1 && IsInDateRange(a.CounterDate)
                         ? TJson(FormatIsoDate(a.CounterDate))
                         : TJson(nullptr);
  j["DailyCounter"] = a.DailyCounter;
  j["AuthorFamilyEng"] = a.AuthorFamilyEng;
  j["AuthorFamilyNat"] = a.AuthorFamilyNat;
  j["AuthorNameEng"] = a.AuthorNameEng;
  j["AuthorNameNat"] = a.AuthorNameNat;
  j["Photocode"] = a.Photocode;
  j["ZentaroInUse"] = a.ZentaroInUse;
  j["ZentaroAddress"] = a.ZentaroAddress;
  j["ZentaroLogin"] = a.ZentaroLogin;
  j["ZentaroPassword"] = kHidden;
  j["ZentaroEmbedIntoCollection"] = a.ZentaroEmbedIntoCollection;
  return j;
}

TJson TargetJson(const TKovraSiteSettings& t) {
  TJson j;
  j["UploadActive"] = t.UploadActive;
  j["UploadName"] = t.UploadName;
  j["UploadPassword"] = kHidden;
  j["UploadPort"] = t.UploadPort;
  j["UploadSource"] = t.UploadSource;
  j["UploadUrl"] = t.UploadUrl;
  j["UploadUser"] = t.UploadUser;
  return j;
}

int Show(const TKovraSettings& settings) {
  TJson j;
  for (const TField& field : Fields())
    if (field.get)
      j[field.name] = field.get(settings);
  j["Authors"] = TJson::array();
  for (int i = 0; i < settings.AuthorSettingsList().Count(); ++i)
    j["Authors"].push_back(AuthorJson(settings.AuthorSettingsList().Items(i)));
  j["Targets"] = TJson::array();
  for (int i = 0; i < settings.UploadSettingsList().Count(); ++i)
    j["Targets"].push_back(TargetJson(settings.UploadSettingsList().Items(i)));
  std::cout << j.dump(2, ' ', false, TJson::error_handler_t::replace) << '\n';
  return 0;
}

struct TOptions {
  std::optional<std::filesystem::path> config;
  std::string action;
  std::vector<std::string> words;  // what follows the action
  std::optional<std::string> name, source, host, port, user;
  bool password_stdin = false;
  bool inactive = false;
};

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
    } else if (a == "--password-stdin") {
      o.password_stdin = true;
    } else if (a == "--inactive") {
      o.inactive = true;
    } else if (a == "--password" || a.rfind("--password=", 0) == 0) {
      throw TUsageError{"a password is never given on the command line: use --password-stdin"};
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
  const bool target_options = o.name || o.source || o.host || o.port || o.user || o.inactive;
  if (o.action == "show" || o.action == "remove-target") {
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
    throw TUsageError{o.action.empty() ? "settings needs show, set, add-target or remove-target"
                                       : "unknown settings command: " + o.action};
  }
  if (o.action == "show" && !o.words.empty())
    throw TUsageError{"settings show takes nothing more: " + o.words.front()};
  if (o.action == "remove-target" && o.words.size() != 1)
    throw TUsageError{"settings remove-target takes one target name"};
  return o;
}

void Set(TKovraSettings& settings, const TOptions& o) {
  if (o.words.empty() && !o.password_stdin)
    throw TUsageError{"settings set needs NAME=VALUE"};
  // Every value is checked before anything changes.
  std::vector<std::function<void()>> edits;
  for (const std::string& word : o.words) {
    const std::size_t eq = word.find('=');
    if (eq == std::string::npos || eq == 0)
      throw TUsageError{"settings set takes NAME=VALUE: " + word};
    const std::string name = word.substr(0, eq);
    const std::string value = word.substr(eq + 1);
    if (name == "ZentaroPassword" || name == "UploadPassword")
      throw TUsageError{"a password is never given on the command line: use --password-stdin"};
    const auto& fields = Fields();
    const auto field = std::find_if(fields.begin(), fields.end(),
                                    [&name](const TField& f) { return f.name == name; });
    if (field == fields.end())
      throw TUsageError{"unknown setting: " + name};
    // A trial run on a scratch object refuses a bad value now.
    TKovraSettings scratch("en");
    scratch.LoadEmptyItemsFromDefaults();
    field->set(scratch, value);
    edits.push_back([&settings, field, value] { field->set(settings, value); });
  }
  std::optional<std::string> password;
  if (o.password_stdin)
    password = ReadPasswordFromStdin();
  for (const auto& edit : edits)
    edit();
  if (password)
    FirstAuthor(settings).ZentaroPassword = *password;
}

void AddTarget(TKovraSettings& settings, const TOptions& o) {
  TKovraSiteSettingsList& targets = settings.UploadSettingsList();
  if (o.name->empty())
    throw TUsageError{"--name cannot be empty"};
  RefuseLineBreaks("--name", *o.name);
  for (int i = 0; i < targets.Count(); ++i)
    if (targets.Items(i).UploadName == *o.name)
      throw ECommandError("a target named \"" + *o.name + "\" exists already");
  if (FindByCode(*o.source, SourcesArray) < 0) {
    std::string codes;
    for (const TCodeAndNameRecord& source : SourcesArray)
      codes += (codes.empty() ? "" : ", ") + std::string(source.Code);
    throw TUsageError{"--source takes one of " + codes + ": " + *o.source};
  }
  if (!IsBareFtpHost(*o.host))
    throw TUsageError{"--host takes a bare host name or address (no scheme, user, port or path): " +
                      *o.host};
  const std::string port = o.port.value_or("");
  if (!port.empty() && ParseInt("--port", port) <= 0)
    throw TUsageError{"--port takes a port number: " + port};
  const std::string user = o.user.value_or("");
  RefuseLineBreaks("--user", user);
  auto target = std::make_unique<TKovraSiteSettings>();
  target->UploadActive = !o.inactive;
  target->UploadName = *o.name;
  target->UploadSource = *o.source;
  target->UploadUrl = *o.host;
  target->UploadPort = port;
  target->UploadUser = user;
  if (o.password_stdin)
    target->UploadPassword = ReadPasswordFromStdin();
  targets.Add(std::move(target));
}

void RemoveTarget(TKovraSettings& settings, const std::string& name) {
  TKovraSiteSettingsList& targets = settings.UploadSettingsList();
  bool found = false;
  for (int i = targets.Count() - 1; i >= 0; --i) {
    if (targets.Items(i).UploadName == name) {
      targets.Delete(i);
      found = true;
    }
  }
  if (!found)
    throw ECommandError("no target named \"" + name + "\"");
}

}  // namespace

int RunSettingsCommand(const std::vector<std::string>& args) {
  const TOptions o = Parse(args);
  TKovraSettings settings;
  const TLoadSettingsReport report = LoadCliSettings(settings, o.config);
  if (o.action == "show")
    return Show(settings);
  RequireReadableConfiguration(report);
  if (o.action == "set")
    Set(settings, o);
  else if (o.action == "add-target")
    AddTarget(settings, o);
  else
    RemoveTarget(settings, o.words.front());
  SaveSettings(settings, ConfigPath(o.config));
  return 0;
}

}  // namespace kovra::cli
