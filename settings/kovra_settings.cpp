#include "settings/kovra_settings.h"

#include <openssl/crypto.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <system_error>
#include <vector>

#include "base/kovra_ascii.h"
#include "base/kovra_errors.h"
#include "base/kovra_file.h"
#include "base/kovra_process.h"
#include "base/kovra_stream.h"
#include "settings/kovra_coder.h"
#include "settings/kovra_settings_xml.h"

namespace kovra {

namespace {

namespace fs = std::filesystem;

// ---- Outer parameters -------------------------------------------------------

// One outer parameter: how its text is taken into the settings and written.
struct TOuterKey {
  const char* key;
  std::function<void(TKovraSettings&, const std::string&)> read;
  std::function<std::string(const TKovraSettings&)> write;
};

using TTextGet = const std::string& (TKovraSettings::*)() const;
using TTextSet = void (TKovraSettings::*)(std::string);
using TBoolGet = bool (TKovraSettings::*)() const;
using TBoolSet = void (TKovraSettings::*)(bool);
using TIntGet = std::int32_t (TKovraSettings::*)() const;
using TIntSet = void (TKovraSettings::*)(std::int32_t);

// A text is taken even when empty.
TOuterKey Text(const char* key, TTextGet get, TTextSet set) {
  return {key, [set](TKovraSettings& s, const std::string& t) { (s.*set)(t); },
          [get](const TKovraSettings& s) { return (s.*get)(); }};
}

// Booleans and integers are taken only when the text parses.
TOuterKey Bool(const char* key, TBoolGet get, TBoolSet set) {
  return {key,
          [set](TKovraSettings& s, const std::string& t) {
            if (const auto v = TryParseBool(t))
              (s.*set)(*v);
          },
          [get](const TKovraSettings& s) { return BoolToStr((s.*get)()); }};
}

TOuterKey Integer(const char* key, TIntGet get, TIntSet set) {
  return {key,
          [set](TKovraSettings& s, const std::string& t) {
            if (const auto v = TryParseInteger(t))
              (s.*set)(*v);
          },
          [get](const TKovraSettings& s) { return std::to_string((s.*get)()); }};
}

// A window state always takes what StrToWinState makes of the text.
TOuterKey WinState(const char* key) {
  return {key, [](TKovraSettings& s, const std::string& t) { s.SetWindowState(StrToWinState(t)); },
          [](const TKovraSettings& s) { return WinStateToStr(s.WindowState()); }};
}

using S = TKovraSettings;

// The current layout, in the order written (after "EncyptedSettings").
const std::vector<TOuterKey>& CurrentKeys() {
  static const std::vector<TOuterKey> keys = {
      Text("Language", &S::Language, &S::SetLanguage),
      Text("FolderToSaveUploadedFile", &S::FolderToSaveUploadedFile,
           &S::SetFolderToSaveUploadedFile),
      Text("LastLoadedFolder", &S::LastLoadedFolder, &S::SetLastLoadedFolder),
      Text("DefaultCategory", &S::DefaultCategory, &S::SetDefaultCategory),
      Text("DefaultCountry", &S::DefaultCountry, &S::SetDefaultCountry),
      Bool("UseDefaultInstructions", &S::UseDefaultInstructions, &S::SetUseDefaultInstructions),
      Text("DefaultInstructionsEng", &S::DefaultInstructionsEng, &S::SetDefaultInstructionsEng),
      Text("DefaultInstructionsNat", &S::DefaultInstructionsNat, &S::SetDefaultInstructionsNat),
      Integer("CheckedColor", &S::CheckedColor, &S::SetCheckedColor),
      Integer("FocusedColor", &S::FocusedColor, &S::SetFocusedColor),
      Integer("ColCount", &S::ColCount, &S::SetColCount),
      Integer("MainTop", &S::MainTop, &S::SetMainTop),
      Integer("MainLeft", &S::MainLeft, &S::SetMainLeft),
      Integer("MainWidth", &S::MainWidth, &S::SetMainWidth),
      Integer("MainHeight", &S::MainHeight, &S::SetMainHeight),
      Integer("SplitHorz", &S::SplitHorz, &S::SetSplitHorz),
      Integer("SplitVert", &S::SplitVert, &S::SetSplitVert),
      WinState("WindowState"),
      Bool("UseTriggerSelection", &S::UseTriggerSelection, &S::SetUseTriggerSelection),
      Bool("SaveUploadedFile", &S::SaveUploadedFile, &S::SetSaveUploadedFile),
      Bool("ConfirmUploading", &S::ConfirmUploading, &S::SetConfirmUploading),
      Bool("SpaceAsDelimiter", &S::SpaceAsDelimiter, &S::SetSpaceAsDelimiter),
      Integer("ThumbWidth", &S::ThumbWidth, &S::SetThumbWidth),
      Integer("ThumbHeight", &S::ThumbHeight, &S::SetThumbHeight),
      Bool("SaveThumb", &S::SaveThumb, &S::SetSaveThumb),
      Bool("ReplaceDate", &S::ReplaceDate, &S::SetReplaceDate),
  };
  return keys;
}

// Versions 1 and 2: fewer values, partly under other names.
const std::vector<TOuterKey>& OldKeys() {
  static const std::vector<TOuterKey> keys = {
      Text("Language", &S::Language, &S::SetLanguage),
      Text("FolderToSaveUploadedFile", &S::FolderToSaveUploadedFile,
           &S::SetFolderToSaveUploadedFile),
      Text("LastLoadedFolder", &S::LastLoadedFolder, &S::SetLastLoadedFolder),
      Text("DefaultCategory", &S::DefaultCategory, &S::SetDefaultCategory),
      Text("DefaultCountry", &S::DefaultCountry, &S::SetDefaultCountry),
      WinState("WINDOW_STATE"),
      Integer("CHECKED_COLOR", &S::CheckedColor, &S::SetCheckedColor),
      Integer("FOCUSED_COLOR", &S::FocusedColor, &S::SetFocusedColor),
      Integer("COL_COUNT", &S::ColCount, &S::SetColCount),
      Integer("THUMB_WIDTH", &S::ThumbWidth, &S::SetThumbWidth),
      Integer("THUMB_HEIGHT", &S::ThumbHeight, &S::SetThumbHeight),
      Bool("SAVE_THUMB", &S::SaveThumb, &S::SetSaveThumb),
      Bool("SPACE_AS_DELIMITER", &S::SpaceAsDelimiter, &S::SetSpaceAsDelimiter),
      Bool("UseTriggerSelection", &S::UseTriggerSelection, &S::SetUseTriggerSelection),
      Bool("SaveUploadedFile", &S::SaveUploadedFile, &S::SetSaveUploadedFile),
      Bool("ConfirmUploading", &S::ConfirmUploading, &S::SetConfirmUploading),
      Bool("REPLACE_DATE", &S::ReplaceDate, &S::SetReplaceDate),
  };
  return keys;
}

void ReadKeys(TKovraSettings& settings, const xmlNode* config, const std::vector<TOuterKey>& keys) {
  for (const auto& key : keys) {
    if (const auto text = FindParameterText(config, key.key))
      key.read(settings, *text);
  }
}

// The outer key keeps its historical spelling (one "r"); files depend on it.
constexpr const char* kEncryptedKey = "EncyptedSettings";
constexpr int kCurrentVersion = 3;

// ---- Inner document ---------------------------------------------------------

// Values of a stored target without name and source: the DAM service's FTP
// entry of the reference lists.
constexpr const char* kUnnamedTargetName = "Zentaro";
constexpr const char* kUnnamedTargetSource = "zentaro";

TDateTime Today() {
  return DateOf(process::Now());
}

std::unique_ptr<TKovraSiteSettings> ReadTarget(const xmlNode* node) {
  auto t = std::make_unique<TKovraSiteSettings>();
  t->UploadName = GetStringParameter(node, "UploadName", kUnnamedTargetName);
  t->UploadSource = GetStringParameter(node, "UploadSource", kUnnamedTargetSource);
  t->UploadActive = GetBoolParameter(node, "UploadActive", false);
  t->UploadUrl = GetEncodedStringParameter(node, "UploadUrl", "");
  t->UploadPort = GetEncodedStringParameter(node, "UploadPort", "");
  t->UploadUser = GetEncodedStringParameter(node, "UploadUser", "");
  t->UploadPassword = GetEncodedStringParameter(node, "UploadPassword", "");
  return t;
}

std::unique_ptr<TKovraAuthorSettings> ReadAuthor(const xmlNode* node) {
  auto a = std::make_unique<TKovraAuthorSettings>();
  InitDailyCounter(*a, GetDateParameter(node, "CounterDate", Today()),
                   GetIntegerParameter(node, "DailyCounter", 1));
  a->AuthorNameEng = GetStringParameter(node, "AuthorNameEng", "");
  a->AuthorNameNat = GetStringParameter(node, "AuthorNameNat", "");
  a->AuthorFamilyEng = GetStringParameter(node, "AuthorFamilyEng", "");
  a->AuthorFamilyNat = GetStringParameter(node, "AuthorFamilyNat", "");
  a->Photocode = GetEncodedStringParameter(node, "Photocode", "");
  a->ZentaroInUse = GetBoolParameter(node, "ZentaroInUse", false);
  a->ZentaroAddress = GetStringParameter(node, "ZentaroAddress", "");
  a->ZentaroLogin = GetStringParameter(node, "ZentaroLogin", "");
  a->ZentaroPassword = GetStringParameter(node, "ZentaroPassword", "");
  a->ZentaroEmbedIntoCollection = GetBoolParameter(node, "ZentaroEmbedIntoCollection", false);
  return a;
}

template <typename Read>
void ForEachChildElement(const xmlNode* parent, Read read) {
  if (parent == nullptr)
    return;
  for (const xmlNode* child = parent->children; child != nullptr; child = child->next)
    if (child->type == XML_ELEMENT_NODE)
      read(child);
}

std::string BuildInnerDocument(const TKovraSettings& settings) {
  TXmlDoc doc = NewXmlDoc("EncryptedSettings");
  xmlNode* root = xmlDocGetRootElement(doc.get());
  xmlNode* targets = AppendParameterNode(doc.get(), root, "UploadSettingsList", "");
  const auto& target_list = settings.UploadSettingsList();
  for (int i = 0; i < target_list.Count(); ++i) {
    const auto& t = target_list.Items(i);
    xmlNode* n = AppendParameterNode(doc.get(), targets, "UploadSettings", "");
    AppendParameterNode(doc.get(), n, "UploadName", t.UploadName);
    AppendParameterNode(doc.get(), n, "UploadSource", t.UploadSource);
    AppendParameterNode(doc.get(), n, "UploadActive", BoolToStr(t.UploadActive));
    AppendParameterNode(doc.get(), n, "UploadUrl", GoIn(t.UploadUrl));
    AppendParameterNode(doc.get(), n, "UploadPort", GoIn(t.UploadPort));
    AppendParameterNode(doc.get(), n, "UploadUser", GoIn(t.UploadUser));
    AppendParameterNode(doc.get(), n, "UploadPassword", GoIn(t.UploadPassword));
    // A fresh GUID per save, so the ciphertext changes even when nothing else did.
    AppendParameterNode(doc.get(), n, "VariantPart", NewGuidText());
  }
  xmlNode* authors = AppendParameterNode(doc.get(), root, "AuthorSettingsList", "");
  const auto& author_list = settings.AuthorSettingsList();
  for (int i = 0; i < author_list.Count(); ++i) {
    const auto& a = author_list.Items(i);
    xmlNode* n = AppendParameterNode(doc.get(), authors, "AuthorSettings", "");
    AppendParameterNode(doc.get(), n, "Photocode", GoIn(a.Photocode));
    AppendParameterNode(doc.get(), n, "CounterDate", DateToConfigText(a.CounterDate));
    AppendParameterNode(doc.get(), n, "DailyCounter", std::to_string(a.DailyCounter));
    AppendParameterNode(doc.get(), n, "AuthorNameEng", a.AuthorNameEng);
    AppendParameterNode(doc.get(), n, "AuthorNameNat", a.AuthorNameNat);
    AppendParameterNode(doc.get(), n, "AuthorFamilyEng", a.AuthorFamilyEng);
    AppendParameterNode(doc.get(), n, "AuthorFamilyNat", a.AuthorFamilyNat);
    AppendParameterNode(doc.get(), n, "ZentaroInUse", BoolToStr(a.ZentaroInUse));
    AppendParameterNode(doc.get(), n, "ZentaroAddress", a.ZentaroAddress);
    AppendParameterNode(doc.get(), n, "ZentaroLogin", a.ZentaroLogin);
    AppendParameterNode(doc.get(), n, "ZentaroPassword", a.ZentaroPassword);
    AppendParameterNode(doc.get(), n, "ZentaroEmbedIntoCollection",
                        BoolToStr(a.ZentaroEmbedIntoCollection));
  }
  return SerializeXml(doc.get(), false);
}

// Wipes a buffer that held the decrypted targets and passwords.
struct TWipeOnExit {
  std::vector<std::uint8_t>& bytes;
  ~TWipeOnExit() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// ---- Files ------------------------------------------------------------------

constexpr fs::perms kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write;

std::string HomeFolder() {
  if (auto home = process::GetEnv("HOME"); home && !home->empty())
    return *home;
  // Without HOME in the environment, the account's home folder.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir)
    return found->pw_dir;
  return {};
}

void CreateFolderOf(const fs::path& path) {
  std::error_code error;
  const fs::path folder = path.parent_path();
  if (!folder.empty())
    fs::create_directories(folder, error);
  if (error)
    throw EFileError("Cannot create the folder \"" + folder.string() + "\": " + error.message());
}

bool Exists(const fs::path& path) {
  std::error_code error;
  return !path.empty() && fs::exists(path, error);
}

// The names a kept configuration may take beside the configuration file, in
// the order they are tried: ".unreadable", ".unreadable.1", ...
fs::path KeptName(const fs::path& config, int n) {
  fs::path name = config;
  name += n == 0 ? ".unreadable" : ".unreadable." + std::to_string(n);
  return name;
}

bool HoldsBytes(const fs::path& path, std::span<const std::uint8_t> bytes) {
  try {
    const std::vector<std::uint8_t> held = ReadWholeFile(path);
    return std::ranges::equal(held, bytes);
  } catch (const EFileError&) {
    return false;
  }
}

// Keeps a copy of the bytes of a file that could not be read whole beside the
// configuration file, so the next save cannot destroy its data: under a name
// not yet taken, or under the name of an earlier copy of the same bytes (a
// program that never saves the settings, as kovra-cli, finds the same file at
// every start and must not fill the folder with copies).
fs::path KeepUnreadableCopy(std::span<const std::uint8_t> bytes, const fs::path& config) {
  int n = 0;
  for (; Exists(KeptName(config, n)); ++n)
    if (HoldsBytes(KeptName(config, n), bytes))
      return KeptName(config, n);
  const fs::path backup = KeptName(config, n);
  CreateFolderOf(backup);
  ReplaceFileContents(backup, bytes, {kOwnerOnly, true});
  return backup;
}

// Moves a file that cannot be opened (another owner, no permission) to a free
// kept name beside the configuration file: no copy of its bytes can be made,
// and the next save must not replace it.
fs::path MoveUnopenedAside(const fs::path& source, const fs::path& config) {
  int n = 0;
  while (Exists(KeptName(config, n)))
    ++n;
  const fs::path backup = KeptName(config, n);
  CreateFolderOf(backup);
  std::error_code error;
  fs::rename(source, backup, error);
  if (error)
    throw EFileError("Cannot move the configuration file \"" + source.string() +
                     "\" aside: " + error.message());
  return backup;
}

// True when a file stands at path that the process cannot open for reading:
// replacing it would destroy what it holds unseen.
bool ExistsUnreadable(const fs::path& path) {
  if (!Exists(path))
    return false;
  try {
    TFileReader probe(path);
  } catch (const EFileError&) {
    return true;
  }
  return false;
}

std::optional<fs::path>& FixedConfigPath() {
  static std::optional<fs::path> path;
  return path;
}

}  // namespace

// ---- Public -----------------------------------------------------------------

fs::path ConfigFileFullNameFor(const std::string& app_name) {
  fs::path base;
  if (auto xdg = process::GetEnv("XDG_CONFIG_HOME"); xdg && fs::path(*xdg).is_absolute())
    base = *xdg;
  else
    base = fs::path(HomeFolder()) / ".config";
  return base / app_name / (app_name + ".cfg");
}

const fs::path& KovraConfigFileFullName() {
  auto& path = FixedConfigPath();
  if (!path)
    path = ConfigFileFullNameFor("kovra");
  return *path;
}

void SetKovraConfigFileFullName(fs::path path) {
  FixedConfigPath() = std::move(path);
}

fs::path GetOldConfigFileName() {
  const std::string home = HomeFolder();
  if (home.empty())
    return {};
  return fs::path(home) / "Kovra.conf";
}

void InitDailyCounter(TKovraAuthorSettings& author, TDateTime date, std::int32_t counter) {
  const TDateTime today = Today();
  if (DateOf(date) == today) {
    author.CounterDate = today;
    author.DailyCounter = counter;
  } else {
    author.CounterDate = today;
    author.DailyCounter = 1;
  }
}

void StepUpDailyCounter(TKovraAuthorSettings& author) {
  const TDateTime today = Today();
  if (DateOf(author.CounterDate) == today) {
    if (author.DailyCounter < std::numeric_limits<std::int32_t>::max())
      ++author.DailyCounter;
  } else {
    author.CounterDate = today;
    author.DailyCounter = 1;
  }
}

namespace {

// The outer parameters of version 3, and of versions 1 and 2.
void ReadSettingsCommon(TKovraSettings& settings, const xmlNode* config) {
  ReadKeys(settings, config, CurrentKeys());
}

void ReadSettingsCommonOld(TKovraSettings& settings, const xmlNode* config) {
  ReadKeys(settings, config, OldKeys());
}

// The encrypted section of version 2 or 3. Returns false when the section is
// present but cannot be decoded, decrypted or parsed (the lists stay empty);
// a missing section is not a failure.
bool ReadEncrypted(TKovraSettings& settings, const xmlNode* config, int version) {
  const auto text = FindParameterText(config, kEncryptedKey);
  if (!text)
    return true;
  TByteStream cipher;
  try {
    DecodeStreamBase64(*text, cipher, false);
  } catch (const EInvalidBase64&) {
    return false;
  }
  TByteStream plain;
  Decrypt(cipher, plain, version);
  TWipeOnExit wipe{plain.Buffer()};
  // Without the zero bytes that pad the last cipher block.
  const TXmlDoc doc = ParseXml(AsBytes(TrimBlanks(AsChars(plain.Bytes()))));
  if (!doc)
    return false;
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  ForEachChildElement(FindChildElement(root, "UploadSettingsList"), [&](const xmlNode* node) {
    settings.UploadSettingsList().Add(ReadTarget(node));
  });
  ForEachChildElement(FindChildElement(root, "AuthorSettingsList"), [&](const xmlNode* node) {
    settings.AuthorSettingsList().Add(ReadAuthor(node));
  });
  return true;
}

}  // namespace

TConfigReadResult ReadSettingsFromConfigFile(TKovraSettings& settings, const fs::path& path) {
  return ReadSettingsFromConfigBytes(settings, ReadWholeFile(path));
}

TConfigReadResult ReadSettingsFromConfigBytes(TKovraSettings& settings,
                                              std::span<const std::uint8_t> bytes) {
  const TXmlDoc doc = ParseXml(bytes);
  if (!doc)
    return TConfigReadResult::NotWellFormed;
  const xmlNode* config = FindChildElement(xmlDocGetRootElement(doc.get()), "Config");
  int version = 0;
  if (config != nullptr) {
    if (const TXmlString ver{xmlGetProp(config, XmlChars("ver"))})
      version = TryParseInteger(XmlView(ver.get())).value_or(0);
  }
  bool section_read = true;
  switch (version) {
    case 1:
      ReadSettingsCommonOld(settings, config);
      break;
    case 2:
      ReadSettingsCommonOld(settings, config);
      section_read = ReadEncrypted(settings, config, 2);
      break;
    case 3:
      ReadSettingsCommon(settings, config);
      section_read = ReadEncrypted(settings, config, 3);
      break;
    default:
      return TConfigReadResult::UnknownVersion;
  }
  return section_read ? TConfigReadResult::Read : TConfigReadResult::SectionUnreadable;
}

void SaveSettings(const TKovraSettings& settings, const fs::path& path) {
  std::string inner = BuildInnerDocument(settings);
  TByteStream plain;
  plain.Write(inner);
  OPENSSL_cleanse(inner.data(), inner.size());
  TWipeOnExit wipe{plain.Buffer()};
  TByteStream cipher;
  Encrypt(plain, cipher);

  TXmlDoc doc = NewXmlDoc("Kovra");
  xmlNode* config = AppendParameterNode(doc.get(), xmlDocGetRootElement(doc.get()), "Config", "");
  xmlSetProp(config, XmlChars("ver"), XmlChars(std::to_string(kCurrentVersion).c_str()));
  AppendParameterNode(doc.get(), config, kEncryptedKey, EncodeStreamBase64(cipher));
  for (const auto& key : CurrentKeys())
    AppendParameterNode(doc.get(), config, key.key, key.write(settings));
  const std::string text = SerializeXml(doc.get(), true);

  CreateFolderOf(path);
  if (ExistsUnreadable(path))
    throw EFileError("Cannot write file \"" + path.string() +
                     "\": it cannot be read, and a file that could not be read is never replaced");
  ReplaceFileContents(path,
                      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                      {kOwnerOnly, true});
}

TLoadSettingsReport LoadSettings(TKovraSettings& settings, const fs::path& path,
                                 const fs::path& old_path, TUnopenedConfig unopened) {
  TLoadSettingsReport report;
  report.config_path = path;
  const bool old_exists = Exists(old_path);
  const bool current_exists = Exists(path);
  bool left_in_place = false;
  if (current_exists || old_exists) {
    const fs::path& source = current_exists ? path : old_path;
    std::optional<std::vector<std::uint8_t>> bytes;
    try {
      // Read once: the copy kept is exactly what failed to load.
      bytes = ReadWholeFile(source);
    } catch (const EFileError& e) {
      // There, but not to be opened or read: there are no bytes to copy.
      report.unreadable = true;
      report.error = e.what();
      report.backup_path = source;
      left_in_place = true;
      if (unopened == TUnopenedConfig::MoveAside) {
        try {
          report.backup_path = MoveUnopenedAside(source, path);
          left_in_place = false;
        } catch (const EKovraError& move_error) {
          report.error += std::string("\n") + move_error.what();
        }
      }
    }
    if (bytes && ReadSettingsFromConfigBytes(settings, *bytes) != TConfigReadResult::Read) {
      report.unreadable = true;
      try {
        report.backup_path = KeepUnreadableCopy(*bytes, path);
      } catch (const EKovraError& e) {
        report.error = e.what();
      }
    }
  }
  settings.LoadEmptyItemsFromDefaults();
  // An old file that could be neither read nor moved stays where it is, and
  // no current file is made from the defaults in its place.
  if (old_exists && !(left_in_place && !current_exists)) {
    if (!current_exists) {
      try {
        SaveSettings(settings, path);
      } catch (const EKovraError& e) {
        // The old file stays until its content is safely under the new name.
        report.error = e.what();
        return report;
      }
    }
    std::error_code ignored;
    fs::remove(old_path, ignored);
  }
  return report;
}

std::string UnreadableConfigMessage(const TLoadSettingsReport& report) {
  if (!report.unreadable)
    return {};
  std::string text;
  if (!report.error.empty())
    text = report.error + "\n";
  text += std::string(msg::kConfigUnreadable) + " " + report.backup_path.string();
  return text;
}

void RequireReadableConfiguration(const TLoadSettingsReport& report) {
  if (report.unreadable)
    throw EConfigUnreadable(report.config_path.string());
}

}  // namespace kovra
