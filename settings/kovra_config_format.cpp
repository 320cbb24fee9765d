#include "settings/kovra_config_format.h"

#include <openssl/crypto.h>

#include <array>
#include <optional>
#include <vector>

#include "base/kovra_ascii.h"
#include "base/kovra_errors.h"
#include "base/kovra_process.h"
#include "base/kovra_stream.h"
#include "settings/kovra_coder.h"
#include "settings/kovra_daily_counter.h"
#include "settings/kovra_settings_xml.h"

namespace kovra {

namespace {

// The outer key keeps its historical spelling (one "r"); files depend on it.
constexpr const char* kEncryptedKey = "EncyptedSettings";
constexpr int kCurrentVersion = 3;

// The order version 3 writes the single settings in, after the section.
// Settings added later come last, so an older program reading the file finds
// its own in their places.
constexpr std::array<TSettingId, 32> kWrittenOrder = {
    TSettingId::Language,
    TSettingId::FolderToSaveUploadedFile,
    TSettingId::LastLoadedFolder,
    TSettingId::DefaultCategory,
    TSettingId::DefaultCountry,
    TSettingId::UseDefaultInstructions,
    TSettingId::DefaultInstructionsEng,
    TSettingId::DefaultInstructionsNat,
    TSettingId::CheckedColor,
    TSettingId::FocusedColor,
    TSettingId::ColCount,
    TSettingId::MainTop,
    TSettingId::MainLeft,
    TSettingId::MainWidth,
    TSettingId::MainHeight,
    TSettingId::SplitHorz,
    TSettingId::SplitVert,
    TSettingId::WindowState,
    TSettingId::UseTriggerSelection,
    TSettingId::SaveUploadedFile,
    TSettingId::ConfirmUploading,
    TSettingId::SpaceAsDelimiter,
    TSettingId::ThumbWidth,
    TSettingId::ThumbHeight,
    TSettingId::SaveThumb,
    TSettingId::ReplaceDate,
    TSettingId::CodeDelimiter,
    TSettingId::CodesCaseSensitive,
    TSettingId::CodeFiles,
    TSettingId::LastTemplate,
    TSettingId::ZentaroProxy,
    TSettingId::UploadRetryLimit,
};

// Wipes a buffer that held the decrypted targets and passwords.
template <typename Buffer>
struct TWipeOnExit {
  Buffer& bytes;
  ~TWipeOnExit() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};
// Spelled out for compilers without deduction for aggregates (clang before 17).
template <typename Buffer>
TWipeOnExit(Buffer&) -> TWipeOnExit<Buffer>;

// The single settings of a layout version: the current names in version 3,
// the older ones (where they exist) in versions 1 and 2.
void ReadOuterKeys(TKovraSettings& settings, const xmlNode* config, int version) {
  const auto rows = SettingRows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TSettingDescription& row = rows[i];
    const std::string_view key = version == kCurrentVersion ? row.name : row.old_name;
    if (row.stored == TStoredAs::NotStored || key.empty())
      continue;
    const auto text = FindParameterText(config, key);
    if (!text)
      continue;
    if (const auto value = ParseStoredText(row, *text))
      settings.SetValue(SettingIdAt(i), *value);
  }
}

// The value of one field of a stored record, or nullopt when the element is
// missing or does not parse.
template <typename Record>
std::optional<TSettingValue> StoredField(const xmlNode* node,
                                         const TFieldDescription<Record>& field) {
  const auto text = FindParameterText(node, field.setting.name);
  return text ? ParseStoredText(field.setting, *text) : std::nullopt;
}

TKovraSiteSettings ReadTarget(const xmlNode* node) {
  TKovraSiteSettings target;
  for (const auto& field : TargetFields())
    SetFieldValue(field, target, StoredField(node, field).value_or(field.setting.default_value));
  return target;
}

TKovraAuthorSettings ReadAuthor(const xmlNode* node) {
  TKovraAuthorSettings author;
  std::optional<TSettingValue> date;
  std::optional<TSettingValue> counter;
  for (const auto& field : AuthorFields()) {
    auto value = StoredField(node, field);
    if (field.setting.name == "CounterDate")
      date = std::move(value);
    else if (field.setting.name == "DailyCounter")
      counter = std::move(value);
    else
      SetFieldValue(field, author, value.value_or(field.setting.default_value));
  }
  // A counter of another day starts again at 1; a missing date dates the
  // stored counter today.
  InitDailyCounter(author, date ? std::get<TDateTime>(*date) : DateOf(process::Now()),
                   counter ? std::get<std::int32_t>(*counter) : 1);
  return author;
}

template <typename Read>
void ForEachChildElement(const xmlNode* parent, Read read) {
  if (parent == nullptr)
    return;
  for (const xmlNode* child = parent->children; child != nullptr; child = child->next)
    if (child->type == XML_ELEMENT_NODE)
      read(child);
}

// The inner document of a decrypted section; null when it does not parse
// (the key was not the one it was written with, or the bytes are damaged).
TXmlDoc ParseSection(std::span<const std::uint8_t> plain) {
  // Without the zero bytes that pad the last cipher block.
  return ParseXml(AsBytes(TrimBlanks(AsChars(plain))));
}

// The encrypted section of version 2 or 3. Returns false when the section is
// present but cannot be decoded, decrypted or parsed with any key of the
// version (the lists stay empty); a missing section is not a failure.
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
  for (std::string& key : SettingsKeysToTry(version)) {
    std::vector<std::uint8_t> plain = BlowfishDecrypt(key, cipher.Bytes());
    OPENSSL_cleanse(key.data(), key.size());
    const TWipeOnExit wipe{plain};
    const TXmlDoc doc = ParseSection(plain);
    if (!doc)
      continue;
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    ForEachChildElement(FindChildElement(root, "UploadSettingsList"), [&](const xmlNode* node) {
      settings.UploadSettingsList().Add(ReadTarget(node));
    });
    ForEachChildElement(FindChildElement(root, "AuthorSettingsList"), [&](const xmlNode* node) {
      settings.AuthorSettingsList().Add(ReadAuthor(node));
    });
    return true;
  }
  return false;
}

std::string InnerDocumentOf(const TKovraSettings& settings) {
  TXmlDoc doc = NewXmlDoc("EncryptedSettings");
  xmlNode* root = xmlDocGetRootElement(doc.get());
  xmlNode* targets = AppendParameterNode(doc.get(), root, "UploadSettingsList", "");
  for (const TKovraSiteSettings& target : settings.UploadSettingsList().Entries()) {
    xmlNode* node = AppendParameterNode(doc.get(), targets, "UploadSettings", "");
    for (const auto& field : TargetFields())
      AppendParameterNode(doc.get(), node, std::string(field.setting.name).c_str(),
                          StoredText(field.setting, FieldValue(field, target)));
    // A fresh GUID per save, so the ciphertext changes even when nothing else did.
    AppendParameterNode(doc.get(), node, "VariantPart", NewGuidText());
  }
  xmlNode* authors = AppendParameterNode(doc.get(), root, "AuthorSettingsList", "");
  for (const TKovraAuthorSettings& author : settings.AuthorSettingsList().Entries()) {
    xmlNode* node = AppendParameterNode(doc.get(), authors, "AuthorSettings", "");
    for (const auto& field : AuthorFields())
      AppendParameterNode(doc.get(), node, std::string(field.setting.name).c_str(),
                          StoredText(field.setting, FieldValue(field, author)));
  }
  return SerializeXml(doc.get(), false);
}

}  // namespace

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
  if (version < 1 || version > kCurrentVersion)
    return TConfigReadResult::UnknownVersion;
  ReadOuterKeys(settings, config, version);
  const bool section_read = version == 1 || ReadEncrypted(settings, config, version);
  return section_read ? TConfigReadResult::Read : TConfigReadResult::SectionUnreadable;
}

std::string ConfigTextOf(const TKovraSettings& settings) {
  std::string inner = InnerDocumentOf(settings);
  const TWipeOnExit wipe_inner{inner};
  std::string key = SettingsKey(kCurrentVersion);
  std::vector<std::uint8_t> cipher_bytes = BlowfishEncrypt(
      key, std::span(reinterpret_cast<const std::uint8_t*>(inner.data()), inner.size()));
  OPENSSL_cleanse(key.data(), key.size());
  TByteStream cipher;
  cipher.Write(cipher_bytes);

  TXmlDoc doc = NewXmlDoc("Kovra");
  xmlNode* config = AppendParameterNode(doc.get(), xmlDocGetRootElement(doc.get()), "Config", "");
  xmlSetProp(config, XmlChars("ver"), XmlChars(std::to_string(kCurrentVersion).c_str()));
  AppendParameterNode(doc.get(), config, kEncryptedKey, EncodeStreamBase64(cipher));
  for (const TSettingId id : kWrittenOrder) {
    const TSettingDescription& row = Describe(id);
    AppendParameterNode(doc.get(), config, std::string(row.name).c_str(),
                        StoredText(row, settings.Value(id)));
  }
  return SerializeXml(doc.get(), true);
}

}  // namespace kovra
