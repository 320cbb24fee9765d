/*
 * Describes the settings as tables of rows and converts their values to and from text. A row gives
 * a setting's name, kind, default, stored form and way of typing, and the conversion functions
 * choose their path by the kind. ParseTypedValue and TypedText handle what a user types and sees,
 * ParseStoredText and StoredText what the configuration file holds. The check attached to some
 * rows runs on typed values, after the conversion, and may rewrite the value. A list of paths
 * travels as one string with line feeds between the paths, which SplitPathList and JoinPathList
 * take apart and build.
 */
#include "settings/kovra_settings_description.h"

#include <array>
#include <charconv>
#include <stdexcept>

#include "base/kovra_code_delimiter.h"
#include "settings/kovra_coder.h"
#include "settings/kovra_proxy_address.h"
#include "settings/kovra_settings_xml.h"
#include "settings/kovra_upload_folder.h"

namespace kovra {

namespace {

using K = TSettingKind;

// The three colour bytes are equal in both constants, so their order within TColor makes no
// difference.
constexpr TColor kSilver = 0xC0C0C0;
constexpr TColor kGrey = 0x808080;

// Starts a row; With, Defaulted and Checked each take a row by value and hand it back changed, so
// the calls nest in the tables below. The type held in default_value must match kind, because
// TypedText and StoredText fetch it with std::get by kind, which throws on a mismatch.
TSettingDescription Row(std::string_view name, TSettingKind kind, TSettingValue default_value,
                        std::string_view old_name = {}) {
  TSettingDescription row;
  row.name = name;
  row.kind = kind;
  row.default_value = std::move(default_value);
  row.old_name = old_name;
  return row;
}

// Sets both properties at once: a call that names only the stored form also sets typing to Typed.
TSettingDescription With(TSettingDescription row, TStoredAs stored,
                         TTyping typing = TTyping::Typed) {
  row.stored = stored;
  row.typing = typing;
  return row;
}

TSettingDescription Defaulted(TSettingDescription row, TDefaultFrom from) {
  row.default_from = from;
  return row;
}

TSettingDescription Checked(TSettingDescription row, TSettingCheck check) {
  row.check = check;
  return row;
}

// Rows in TSettingId order. Versions 1 and 2 of the file held fewer values,
// partly under other names (old_name).
const std::vector<TSettingDescription>& Rows() {
  // Built on the first call and kept until the program ends, so references and spans handed out
  // stay valid. Describe uses the numeric value of a TSettingId as the index here, so a row added,
  // removed or moved needs the same change in the enumeration; otherwise an id yields another
  // setting's row.
  static const std::vector<TSettingDescription> rows = {
      Defaulted(Row("Language", K::Text, std::string(), "Language"), TDefaultFrom::StartupLanguage),
      With(Row("NationalLanguage", K::Text, std::string("ru")), TStoredAs::NotStored,
           TTyping::NotTyped),
      Row("LastLoadedFolder", K::Text, std::string(), "LastLoadedFolder"),
      Row("DefaultCategory", K::Text, std::string("NEW"), "DefaultCategory"),
      Row("DefaultCountry", K::Text, std::string("Russia"), "DefaultCountry"),
      Row("UseDefaultInstructions", K::Boolean, true),
      Row("DefaultInstructionsEng", K::Text, std::string(rs::EditorialUsageOnly.english)),
      Defaulted(Row("DefaultInstructionsNat", K::Text, std::string()),
                TDefaultFrom::NationalEditorial),
      Row("CheckedColor", K::Color, kSilver, "CHECKED_COLOR"),
      Row("FocusedColor", K::Color, kGrey, "FOCUSED_COLOR"),
      Row("ColCount", K::Integer, 3, "COL_COUNT"),
      Row("MainTop", K::Integer, 0),
      Row("MainLeft", K::Integer, 0),
      Row("MainWidth", K::Integer, 0),
      Row("MainHeight", K::Integer, 0),
      Row("SplitHorz", K::Integer, 0),
      Row("SplitVert", K::Integer, 0),
      Row("WindowState", K::WindowState, TWindowState::Normal, "WINDOW_STATE"),
      Row("SpaceAsDelimiter", K::Boolean, false, "SPACE_AS_DELIMITER"),
      Row("UseTriggerSelection", K::Boolean, false, "UseTriggerSelection"),
      Row("SaveUploadedFile", K::Boolean, true, "SaveUploadedFile"),
      Row("ConfirmUploading", K::Boolean, true, "ConfirmUploading"),
      Checked(Row("FolderToSaveUploadedFile", K::Text, std::string(), "FolderToSaveUploadedFile"),
              CheckUploadFolderSetting),
      Row("ThumbWidth", K::Integer, 160, "THUMB_WIDTH"),
      Row("ThumbHeight", K::Integer, 120, "THUMB_HEIGHT"),
      Row("SaveThumb", K::Boolean, true, "SAVE_THUMB"),
      Row("ReplaceDate", K::Boolean, false, "REPLACE_DATE"),
      Checked(Row("CodeDelimiter", K::Text, std::string("\\")), CheckCodeDelimiterSetting),
      Row("CodesCaseSensitive", K::Boolean, true),
      Row("CodeFiles", K::PathList, std::string()),
      Row("LastTemplate", K::Text, std::string()),
      Checked(Row("ZentaroProxy", K::Text, std::string()), CheckProxySetting),
      Checked(Row("UploadRetryLimit", K::Integer, 10), CheckRetryLimitSetting),
  };
  return rows;
}

// Ties a row to the record member that holds its value. These rows have no TSettingId, and
// Describe does not reach them.
template <typename Record>
TFieldDescription<Record> Field(TSettingDescription row, TFieldMember<Record> member) {
  return {std::move(row), member};
}

using A = TKovraAuthorSettings;
using T = TKovraSiteSettings;

// Being noreturn, it lets the branches of ParseTypedValue that refuse a text end without giving
// value a result.
[[noreturn]] void Refuse(const TResString& text, const TSettingDescription& setting,
                         std::string_view typed) {
  throw ESettingValue(Tr(text, {setting.name, typed}));
}

// The match is exact, so "True" and "yes" give nullopt.
std::optional<bool> TypedBool(std::string_view text) {
  if (text == "true" || text == "1" || text == "on")
    return true;
  if (text == "false" || text == "0" || text == "off")
    return false;
  return std::nullopt;
}

// The whole text must be a decimal number: from_chars skips no blanks and takes no "+", and the
// comparison of end refuses "12px". A number beyond 32 bits, such as 2147483648, comes back as an
// error. Colours are typed this way too: silver is 12632256, while "0xC0C0C0" stops at the "x" and
// is refused.
std::optional<std::int32_t> TypedInteger(std::string_view text) {
  std::int32_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return number;
}

// The typed list of paths: one path as it is, or every path in double quotes
// with commas (and blanks) between them, so that paths holding blanks and
// commas survive. nullopt when the quoted form is broken.
std::optional<std::vector<std::string>> TypedPaths(std::string_view text) {
  std::vector<std::string> paths;
  if (text.empty())
    return paths;
  // Without a leading quote the text is one path taken literally, so commas, blanks and
  // backslashes in it have no special meaning.
  if (text.front() != '"') {
    paths.emplace_back(text);
    return paths;
  }
  std::size_t i = 0;
  const auto skip_blanks = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
      ++i;
  };
  // Each turn reads one quoted path and then needs either the end of the text or a comma. After a
  // comma another quote must follow, so a trailing comma is refused.
  while (true) {
    skip_blanks();
    if (i >= text.size() || text[i] != '"')
      return std::nullopt;
    ++i;
    std::string path;
    bool closed = false;
    while (i < text.size()) {
      const char c = text[i++];
      if (c == '"') {
        closed = true;
        break;
      }
      // Only a quote or a backslash may follow a backslash. Inside quotes "C:\dir" is therefore
      // refused and has to be typed as "C:\\dir".
      if (c == '\\') {
        if (i >= text.size() || (text[i] != '"' && text[i] != '\\'))
          return std::nullopt;
        path += text[i++];
      } else {
        path += c;
      }
    }
    // Refuses a missing closing quote and also an empty pair of quotes, since JoinPathList would
    // silently drop an empty path.
    if (!closed || path.empty())
      return std::nullopt;
    paths.push_back(std::move(path));
    skip_blanks();
    if (i == text.size())
      return paths;
    if (text[i] != ',')
      return std::nullopt;
    ++i;
  }
}

// Writes the quoted form that TypedPaths reads back: the paths /a b and /c"d become "/a b",
// "/c\"d". A single path is quoted too, so one that begins with a quote is not misread; an empty
// list gives empty text.
std::string QuotedPaths(const std::vector<std::string>& paths) {
  std::string typed;
  for (const std::string& path : paths) {
    if (!typed.empty())
      typed += ", ";
    typed += '"';
    for (const char c : path) {
      if (c == '"' || c == '\\')
        typed += '\\';
      typed += c;
    }
    typed += '"';
  }
  return typed;
}

// Read in both directions, by ParseTypedValue from name to state and by TypedText from state to
// name, so the names must stay distinct.
constexpr std::array<std::pair<TWindowState, std::string_view>, 4> kTypedStates{{
    {TWindowState::Normal, "Normal"},
    {TWindowState::Minimized, "Minimized"},
    {TWindowState::Maximized, "Maximized"},
    {TWindowState::FullScreen, "FullScreen"},
}};

}  // namespace

std::span<const TSettingDescription> SettingRows() {
  return Rows();
}

// An id beyond the last row makes at() throw std::out_of_range.
const TSettingDescription& Describe(TSettingId id) {
  return Rows().at(static_cast<std::size_t>(id));
}

// Checks the index before the cast, so no TSettingId is made that has no row.
TSettingId SettingIdAt(std::size_t index) {
  if (index >= kSettingCount)
    throw std::out_of_range("no setting at this index");
  return static_cast<TSettingId>(index);
}

// The list is built once and shared by later callers. The date 0 used as "none" is shown by
// TypedText as empty text.
const std::vector<TFieldDescription<TKovraAuthorSettings>>& AuthorFields() {
  // A stored author without "CounterDate" dates its counter today; the reader
  // applies that with the counter rule, so the row's value is only "none".
  static const std::vector<TFieldDescription<A>> fields = {
      Field<A>(With(Row("Photocode", K::Text, std::string()), TStoredAs::Scrambled), &A::Photocode),
      Field<A>(Row("CounterDate", K::Date, TDateTime(0)), &A::CounterDate),
      Field<A>(Row("DailyCounter", K::Integer, 1), &A::DailyCounter),
      Field<A>(Row("AuthorNameEng", K::Text, std::string()), &A::AuthorNameEng),
      Field<A>(Row("AuthorNameNat", K::Text, std::string()), &A::AuthorNameNat),
      Field<A>(Row("AuthorFamilyEng", K::Text, std::string()), &A::AuthorFamilyEng),
      Field<A>(Row("AuthorFamilyNat", K::Text, std::string()), &A::AuthorFamilyNat),
      Field<A>(Row("ZentaroInUse", K::Boolean, false), &A::ZentaroInUse),
      Field<A>(Row("ZentaroAddress", K::Text, std::string()), &A::ZentaroAddress),
      Field<A>(Row("ZentaroLogin", K::Text, std::string()), &A::ZentaroLogin),
      Field<A>(With(Row("ZentaroPassword", K::Text, std::string()), TStoredAs::Plain,
                    TTyping::StdinOnly),
               &A::ZentaroPassword),
      Field<A>(Row("ZentaroEmbedIntoCollection", K::Boolean, false),
               &A::ZentaroEmbedIntoCollection),
  };
  return fields;
}

// The password and the key passphrase are marked StdinOnly, the other fields NotTyped. The port is
// a Text row like the address and the user: StoredText scrambles Text values only, so the
// Scrambled mark would have no effect on an Integer row.
const std::vector<TFieldDescription<TKovraSiteSettings>>& TargetFields() {
  // A stored target without name and source is the DAM service's FTP entry
  // of the reference lists. Targets are made with "settings add-target".
  static const std::vector<TFieldDescription<T>> fields = {
      Field<T>(With(Row("UploadName", K::Text, std::string("Zentaro")), TStoredAs::Plain,
                    TTyping::NotTyped),
               &T::UploadName),
      Field<T>(With(Row("UploadSource", K::Text, std::string("zentaro")), TStoredAs::Plain,
                    TTyping::NotTyped),
               &T::UploadSource),
      Field<T>(With(Row("UploadActive", K::Boolean, false), TStoredAs::Plain, TTyping::NotTyped),
               &T::UploadActive),
      Field<T>(
          With(Row("UploadUrl", K::Text, std::string()), TStoredAs::Scrambled, TTyping::NotTyped),
          &T::UploadUrl),
      Field<T>(
          With(Row("UploadPort", K::Text, std::string()), TStoredAs::Scrambled, TTyping::NotTyped),
          &T::UploadPort),
      Field<T>(
          With(Row("UploadUser", K::Text, std::string()), TStoredAs::Scrambled, TTyping::NotTyped),
          &T::UploadUser),
      Field<T>(With(Row("UploadPassword", K::Text, std::string()), TStoredAs::Scrambled,
                    TTyping::StdinOnly),
               &T::UploadPassword),
      // A target of a file written before targets had a protocol is plain FTP.
      Field<T>(With(Row("UploadProtocol", K::Text, std::string("ftp")), TStoredAs::Plain,
                    TTyping::NotTyped),
               &T::UploadProtocol),
      Field<T>(
          With(Row("UploadKeyFile", K::Text, std::string()), TStoredAs::Plain, TTyping::NotTyped),
          &T::UploadKeyFile),
      Field<T>(With(Row("UploadKeyPassphrase", K::Text, std::string()), TStoredAs::Scrambled,
                    TTyping::StdinOnly),
               &T::UploadKeyPassphrase),
      Field<T>(With(Row("UploadCertFingerprint", K::Text, std::string()), TStoredAs::Plain,
                    TTyping::NotTyped),
               &T::UploadCertFingerprint),
      Field<T>(
          With(Row("UploadTemporaryName", K::Boolean, false), TStoredAs::Plain, TTyping::NotTyped),
          &T::UploadTemporaryName),
  };
  return fields;
}

// Converts by kind first and applies the row's own check last, so a check can rely on the type it
// fetches. Each refusal leaves as ESettingValue, and the caller gets either a complete value or
// none.
TSettingValue ParseTypedValue(const TSettingDescription& setting, std::string_view text) {
  TSettingValue value;
  switch (setting.kind) {
    case K::Text:
      // The length 3 is given because a view made from the literal alone would end before the NUL.
      if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        Refuse(rs::SettingLineBreak, setting, text);
      value = std::string(text);
      break;
    case K::Boolean:
      if (const auto b = TypedBool(text))
        value = *b;
      else
        Refuse(rs::SettingTakesBoolean, setting, text);
      break;
    case K::Integer:
    case K::Color:
      if (const auto n = TypedInteger(text))
        value = *n;
      else
        Refuse(rs::SettingTakesInteger, setting, text);
      break;
    case K::WindowState: {
      bool found = false;
      for (const auto& [state, name] : kTypedStates)
        if (text == name) {
          value = state;
          found = true;
        }
      if (!found)
        Refuse(rs::SettingTakesWindowState, setting, text);
      break;
    }
    case K::Date:
      if (const auto day = ParseIsoDate(std::string(text)))
        value = *day;
      else
        Refuse(rs::SettingTakesDate, setting, text);
      break;
    case K::PathList:
      // Line breaks are refused before the split because a line feed separates the paths in the
      // joined value; JoinPathList would otherwise raise its own message for them.
      if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        Refuse(rs::SettingLineBreak, setting, text);
      if (const auto paths = TypedPaths(text))
        value = JoinPathList(*paths);
      else
        Refuse(rs::SettingTakesPaths, setting, text);
      break;
  }
  // The check gets value by reference and may replace it with a tidied form: " host:3128/ " typed
  // for ZentaroProxy becomes "host:3128". A text it returns is the finished refusal, thrown as it
  // is without going through Refuse.
  if (setting.check) {
    if (const auto refusal = setting.check(value))
      throw ESettingValue(*refusal);
  }
  return value;
}

// The counterpart of ParseTypedValue for showing a value. The value must hold the type that
// belongs to kind, or std::get throws.
std::string TypedText(TSettingKind kind, const TSettingValue& value) {
  switch (kind) {
    case K::Text:
      return std::get<std::string>(value);
    case K::Boolean:
      return std::get<bool>(value) ? "true" : "false";
    case K::Integer:
    case K::Color:
      return std::to_string(std::get<std::int32_t>(value));
    case K::WindowState:
      for (const auto& [state, name] : kTypedStates)
        if (state == std::get<TWindowState>(value))
          return std::string(name);
      // Reached only by a state that kTypedStates does not list.
      return "Normal";
    case K::Date: {
      const TDateTime day = std::get<TDateTime>(value);
      // Days below 1 stand for "no date" and give empty text; the range test keeps other unusable
      // dates away from FormatIsoDate.
      return day >= 1 && IsInDateRange(day) ? FormatIsoDate(day) : std::string();
    }
    case K::PathList:
      return QuotedPaths(SplitPathList(std::get<std::string>(value)));
  }
  return {};
}

// Gives the form for the configuration file, which is not the typed one: paths stay joined by line
// feeds without quotes, and booleans, dates and window states use the file's own converters. A new
// kind needs a case here and a matching one in ParseStoredText.
std::string StoredText(const TSettingDescription& setting, const TSettingValue& value) {
  switch (setting.kind) {
    case K::Text:
      // GoIn here pairs with GoOut in ParseStoredText under the same stored mark. Changing the
      // mark of an existing row changes how values already in files are read.
      return setting.stored == TStoredAs::Scrambled ? GoIn(std::get<std::string>(value))
                                                    : std::get<std::string>(value);
    case K::Boolean:
      return BoolToStr(std::get<bool>(value));
    case K::Integer:
    case K::Color:
      return std::to_string(std::get<std::int32_t>(value));
    case K::WindowState:
      return WinStateToStr(std::get<TWindowState>(value));
    case K::Date:
      return DateToConfigText(std::get<TDateTime>(value));
    case K::PathList:
      return std::get<std::string>(value);
  }
  return {};
}

// Returns nullopt for a boolean, number or date that does not parse and leaves the consequence to
// the caller. Text is taken without a refusal, and a row's check is not run here.
std::optional<TSettingValue> ParseStoredText(const TSettingDescription& setting,
                                             std::string_view text) {
  switch (setting.kind) {
    case K::Text:
      return setting.stored == TStoredAs::Scrambled ? TSettingValue(GoOut(text))
                                                    : TSettingValue(std::string(text));
    case K::Boolean:
      if (const auto b = TryParseBool(text))
        return TSettingValue(*b);
      return std::nullopt;
    case K::Integer:
    case K::Color:
      if (const auto n = TryParseInteger(text))
        return TSettingValue(*n);
      return std::nullopt;
    case K::WindowState:
      // StrToWinState returns a state rather than an optional, so this kind has no nullopt case.
      return TSettingValue(StrToWinState(text));
    case K::Date:
      if (const auto day = ConfigTextToDate(text))
        return TSettingValue(*day);
      return std::nullopt;
    case K::PathList:
      // Another editor may have written CR LF line ends or blank lines.
      return TSettingValue(JoinPathList(SplitPathList(text)));
  }
  return std::nullopt;
}

std::optional<std::string> CheckUploadFolderSetting(TSettingValue& value) {
  const std::string& typed = std::get<std::string>(value);
  // A leading "/" reads as an absolute path to whoever types it; the used
  // form would quietly make it a sub-folder.
  const std::optional<std::string> name =
      typed.starts_with('/') ? std::nullopt : UploadFolderName(typed);
  // The refused text is not repeated: it may hold control characters.
  if (!name)
    return Tr(rs::UploadFolderRefused);
  // typed refers to the string inside value, so it must not be used after this assignment; name
  // holds its own copy.
  value = *name;
  return std::nullopt;
}

// An empty address is a valid result meaning no proxy, so the test asks whether the optional is
// filled, not whether the string is empty. The refusal leaves out the typed text, which may
// contain a password.
std::optional<std::string> CheckProxySetting(TSettingValue& value) {
  const std::optional<std::string> address = ProxyAddress(std::get<std::string>(value));
  if (!address)
    return Tr(rs::ServiceProxyRefused);
  value = *address;
  return std::nullopt;
}

// Both ends are allowed, 0 and kMaxRetryLimit, and the message names the upper one. The value is
// never changed; the parameter is a plain reference to fit the signature the checks share.
std::optional<std::string> CheckRetryLimitSetting(TSettingValue& value) {
  const std::int32_t limit = std::get<std::int32_t>(value);
  if (limit < 0 || limit > kMaxRetryLimit)
    return Tr(rs::RetryLimitRefused, {std::to_string(kMaxRetryLimit)});
  return std::nullopt;
}

// Turns the exception of CheckCodeDelimiter into the returned text the checks use. Other exception
// types pass through.
std::optional<std::string> CheckCodeDelimiterSetting(TSettingValue& value) {
  try {
    CheckCodeDelimiter(std::get<std::string>(value));
  } catch (const ECodeDelimiterNotValid&) {
    return Tr(rs::CodeDelimiterRefused);
  }
  return std::nullopt;
}

// Empty pieces are dropped, so "/a\r\n\n/b" gives /a and /b, and an empty value gives an empty
// list.
std::vector<std::string> SplitPathList(std::string_view value) {
  std::vector<std::string> paths;
  std::size_t start = 0;
  // A carriage return or NUL (a file edited by hand, a character reference)
  // ends a path as a line feed does, so what is read always joins again.
  const std::string_view breaks("\r\n\0", 3);
  // start may equal the size, as after the line feed ending "/a\n"; substr then yields an empty
  // piece, and the next start lies past the end and stops the loop.
  while (start <= value.size()) {
    std::size_t end = value.find_first_of(breaks, start);
    if (end == std::string_view::npos)
      end = value.size();
    const std::string_view path = value.substr(start, end - start);
    if (!path.empty())
      paths.emplace_back(path);
    start = end + 1;
  }
  return paths;
}

// Reverses SplitPathList: "/a", "" and "/b" become "/a\n/b". Raises ESettingValue for a path that
// could not be split back.
std::string JoinPathList(const std::vector<std::string>& paths) {
  std::string value;
  for (const std::string& path : paths) {
    if (path.empty())
      continue;
    // A break inside a path would turn it into two paths at the next split, so it is refused
    // rather than stored.
    if (path.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
      throw ESettingValue(Tr(rs::PathLineBreak, {path}));
    // Testing the text built so far, not the position in the list, keeps a skipped empty path from
    // leaving a stray separator.
    if (!value.empty())
      value += '\n';
    value += path;
  }
  return value;
}

}  // namespace kovra
