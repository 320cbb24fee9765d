// Feeds the configuration reader. The first byte picks what the rest is:
// 'I' an inner document, which is encrypted with the fuzzer's fixed per-user
// key and wrapped in a version-3 file so that the target and author readers
// are reached; anything else a whole configuration file. Whatever was read
// must merge onto the defaults whole and read back after it is written. The
// rest is also given to the Base64 decoder, the unscrambler and the XML text
// writer.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "base/kovra_errors.h"
#include "base/kovra_process.h"
#include "base/kovra_stream.h"
#include "settings/kovra_coder.h"
#include "settings/kovra_settings.h"
#include "settings/kovra_settings_merge.h"
#include "settings/kovra_settings_xml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kovra;
  if (size < 1 || size > 1024 * 1024)
    return 0;
  static const bool pinned = [] {
    process::OverrideEnv("TMPDIR", "/tmp/");
    process::OverrideEnv("USER", "fuzz");
    return true;
  }();
  (void)pinned;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  const std::string text(rest.begin(), rest.end());

  TKovraSettings settings("en");
  if (data[0] == 'I') {
    TByteStream plain(rest);
    TByteStream cipher;
    Encrypt(plain, cipher);
    const std::string file = "<Kovra><Config ver=\"3\"><EncyptedSettings>" +
                             EncodeStreamBase64(cipher) + "</EncyptedSettings></Config></Kovra>";
    ReadSettingsFromConfigBytes(
        settings, std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()));
  } else {
    ReadSettingsFromConfigBytes(settings, rest);
  }
  settings.LoadEmptyItemsFromDefaults();
  if (settings.AuthorSettingsList().Count() == 0)
    __builtin_trap();  // the defaults must always leave one author

  // A program that changed all of it carries every value onto a file that
  // holds only the defaults.
  TKovraSettings defaults("en");
  defaults.LoadEmptyItemsFromDefaults();
  const auto onto = defaults.Clone();
  MergeSettingsChanges(defaults, settings, *onto);
  for (std::size_t i = 0; i < kSettingCount; ++i)
    if (SettingRows()[i].stored != TStoredAs::NotStored &&
        onto->Value(SettingIdAt(i)) != settings.Value(SettingIdAt(i)))
      __builtin_trap();
  if (onto->UploadSettingsList().Entries() != settings.UploadSettingsList().Entries())
    __builtin_trap();

  // What is written reads back: every single setting but a minimised window
  // state, and the targets.
  const std::string written_file = ConfigTextOf(settings);
  TKovraSettings back("en");
  if (ReadSettingsFromConfigBytes(
          back, std::span(reinterpret_cast<const std::uint8_t*>(written_file.data()),
                          written_file.size())) != TConfigReadResult::Read)
    __builtin_trap();
  back.LoadEmptyItemsFromDefaults();
  for (std::size_t i = 0; i < kSettingCount; ++i) {
    const TSettingId id = SettingIdAt(i);
    if (SettingRows()[i].stored != TStoredAs::NotStored && id != TSettingId::WindowState &&
        back.Value(id) != settings.Value(id))
      __builtin_trap();
  }
  if (back.UploadSettingsList().Entries() != settings.UploadSettingsList().Entries())
    __builtin_trap();

  TByteStream decoded;
  try {
    DecodeStreamBase64(text, decoded, false);
  } catch (const EInvalidBase64&) {
  }
  // Whatever text a setting holds, the written document must parse again.
  TXmlDoc doc = NewXmlDoc("r");
  AppendParameterNode(doc.get(), xmlDocGetRootElement(doc.get()), "K", text);
  const std::string written = SerializeXml(doc.get(), true);
  if (!ParseXml(std::span(reinterpret_cast<const std::uint8_t*>(written.data()), written.size())))
    __builtin_trap();

  const std::string out = GoOut(text);
  if (GoOut(GoIn(out)) != out)
    __builtin_trap();
  return 0;
}
