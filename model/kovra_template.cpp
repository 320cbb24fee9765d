/*
 * Checks templates and applies them to photos. A template is a list of entries in field tag order,
 * each with a mode and a value in which names in braces stand for the photo's own values.
 * CheckTemplate throws on the first fault, and applying relies on a template that would pass it.
 * ApplyTemplate writes the city and country entries before the others, so that {city} and
 * {country} give the new values, and compares snapshots to tell whether anything changed.
 * ApplyTemplateToChecked does this for the ticked photos and keeps the list's aggregate in step.
 */
#include "model/kovra_template.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>

#include "base/kovra_ascii.h"
#include "base/kovra_charset.h"
#include "base/kovra_dates.h"
#include "base/kovra_errors.h"
#include "model/kovra_keywords.h"
#include "model/kovra_photo.h"
#include "model/kovra_photos.h"
#include "model/kovra_utils.h"

namespace kovra {

namespace {

// Counted in bytes of UTF-8, so 80 allows only 40 Cyrillic letters. The message in
// TemplateNameFault spells the number out and must change with it.
constexpr std::size_t kMaxNameBytes = 80;

constexpr std::array<std::pair<TTemplateMode, std::string_view>, 4> kModeNames{{
    {TTemplateMode::Replace, "replace"},
    {TTemplateMode::Add, "add"},
    {TTemplateMode::IfEmpty, "if-empty"},
    {TTemplateMode::Clear, "clear"},
}};

// A name added here also needs a branch in VariableValue, which takes whatever is left over as the
// country, and a place in the message of FieldFault.
constexpr std::array<std::string_view, 5> kVariables{"date", "filename", "folder", "city",
                                                     "country"};

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The name between the braces at text[open] when it is letters only, with
// the position of the closing brace; nothing otherwise.
std::optional<std::pair<std::string_view, std::size_t>> VariableAt(std::string_view text,
                                                                   std::size_t open) {
  // For "{city}" with open at 0, close is 5 and the name is the 4 characters from 1. "{}" and "{a
  // b}" give nothing and remain plain text.
  const std::size_t close = text.find('}', open + 1);
  if (close == std::string_view::npos || close == open + 1)
    return std::nullopt;
  const std::string_view name = text.substr(open + 1, close - open - 1);
  if (!std::all_of(name.begin(), name.end(), IsAsciiLetter))
    return std::nullopt;
  return std::pair{name, close};
}

bool IsVariable(std::string_view name) {
  return std::find(kVariables.begin(), kVariables.end(), name) != kVariables.end();
}

std::string DottedDate(TDateTime date) {
  // A photo without a date makes {date} vanish from the text; the test also keeps such values away
  // from the decoding.
  if (date < 1 || !IsInDateRange(date))
    return {};
  const TDateParts parts = DecodeDateTime(date);
  char text[16];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d", parts.day, parts.month, parts.year);
  return text;
}

std::string VariableValue(std::string_view name, const TPhoto& photo, TTextLanguage language) {
  const std::filesystem::path path(photo.FileName());
  if (name == "date")
    return DottedDate(photo.DateCreated());
  if (name == "filename")
    return path.filename().string();
  // Only the innermost folder: "/a/b/c.jpg" gives "b", and a bare file name gives an empty text.
  if (name == "folder")
    return path.parent_path().filename().string();
  if (name == "city")
    return language == TTextLanguage::English ? photo.CityEng() : photo.CityNat();
  // Reached for "country" only because callers ask IsVariable first.
  return photo.Country();
}

// What is wrong with one entry, or empty.
std::string FieldFault(const TTemplateField& entry) {
  const TPhotoField& field = *entry.field;
  const std::string name(field.Name);
  // Clearing is allowed for every kind of field, so this comes before the tests that depend on the
  // kind.
  if (entry.mode == TTemplateMode::Clear)
    return entry.value.empty() ? "" : name + ": a field that is cleared takes no value";
  if (entry.mode == TTemplateMode::Add &&
      (field.Kind == TFieldKind::Choice || field.Kind == TFieldKind::Date))
    return name + ": only texts and keywords can be added to";
  if (!IsValidUTF8(entry.value))
    return name + ": the value is not UTF-8 text";
  // A date must parse as a whole; variables are not expanded in it, so the brace scan below is
  // skipped.
  if (field.Kind == TFieldKind::Date)
    return ParseIsoDate(entry.value) ? "" : name + " takes YYYY-MM-DD: " + entry.value;
  for (std::size_t open = entry.value.find('{'); open != std::string::npos;
       open = entry.value.find('{', open + 1)) {
    const auto variable = VariableAt(entry.value, open);
    // Only a name of letters can be an unknown variable: "{town}" is a fault, while "{1}" passes
    // and is later written as it stands. Names are matched by exact case, so "{City}" is a fault
    // too.
    if (variable && !IsVariable(variable->first))
      return name + ": unknown variable {" + std::string(variable->first) +
             "}; the variables are {date}, {filename}, {folder}, {city} and {country}";
  }
  return {};
}

// The values a template can change, to tell whether it changed any.
std::vector<std::string> Snapshot(const TPhoto& photo) {
  std::vector<std::string> values;
  // Both snapshots follow the order of the field table, so comparing the two vectors compares
  // field with field.
  for (const TPhotoField& field : PhotoFields())
    values.push_back(field.Kind == TFieldKind::Date ? std::to_string(photo.DateCreated())
                                                    : field.GetText(photo));
  return values;
}

// The keyword field of the other language.
const TPhotoField& TwinOf(const TPhotoField& field) {
  // Tags 5 and 6 are the two keyword fields. Any other tag would also yield 5, so pass keyword
  // fields only.
  return *FindPhotoField(field.Tag == 5 ? 6 : 5);
}

// Sets the field's keywords to those of text as the keyword setter files
// them (keywords of the other language go to the other list, unless it holds
// them), but calls each setter only with a list that differs from the
// photo's, so that an application that changes nothing marks nothing.
void SetKeywordsExactly(TPhoto& photo, const TPhotoField& field, std::string_view text) {
  // With a national field, the text "море, sea" and an English list "sky", the national list
  // becomes "море" and the English one "sky, sea". The field's own list is replaced, while the
  // other only grows.
  TKeywordList english, national;
  FillKeywords(StrToKeywords(text, photo.KeywordDelimiters()), english, national);
  const bool is_english = field.English;
  field.SetText(photo, KeywordsToStr(is_english ? english : national, ", "));
  const TPhotoField& twin = TwinOf(field);
  const TKeywordList& other = twin.GetKeywords(photo);
  std::string other_text = twin.GetText(photo);
  bool grown = false;
  for (const std::string& keyword : is_english ? national : english) {
    if (other.Contains(keyword))
      continue;
    other_text += (other_text.empty() ? "" : ", ") + keyword;
    grown = true;
  }
  // When the other list already holds every word its setter is not called at all.
  if (grown)
    twin.SetText(photo, other_text);
}

bool IsBlank(std::string_view text) {
  return TrimBlanks(text).empty();
}

void ApplyText(TPhoto& photo, const TTemplateField& entry, const std::string& value) {
  const TPhotoField& field = *entry.field;
  const std::string current = field.GetText(photo);
  switch (entry.mode) {
    case TTemplateMode::Replace:
      field.SetText(photo, value);
      break;
    case TTemplateMode::IfEmpty:
      // A text of blanks alone counts as empty.
      if (IsBlank(current))
        field.SetText(photo, value);
      break;
    case TTemplateMode::Clear:
      field.SetText(photo, "");
      break;
    case TTemplateMode::Add: {
      const std::string_view added = TrimBlanks(value);
      const std::string_view kept = TrimBlanksEnd(current);
      // Makes a repeated Add harmless: "Sunset " with " Riga " gives "Sunset Riga", and the next
      // run finds that ending and stops. A value that is blank after expansion adds nothing
      // either.
      if (added.empty() || (!kept.empty() && kept.ends_with(added)))
        break;
      field.SetText(
          photo, kept.empty() ? std::string(added) : std::string(kept) + " " + std::string(added));
      break;
    }
  }
}

void ApplyKeywords(TPhoto& photo, const TTemplateField& entry, const std::string& value) {
  const TPhotoField& field = *entry.field;
  switch (entry.mode) {
    case TTemplateMode::Replace:
      SetKeywordsExactly(photo, field, value);
      break;
    case TTemplateMode::IfEmpty:
      // Looks at this field's list alone, though words of the other language in the value may
      // still reach the other list.
      if (field.GetKeywords(photo).Empty())
        SetKeywordsExactly(photo, field, value);
      break;
    case TTemplateMode::Clear:
      field.SetText(photo, "");
      break;
    case TTemplateMode::Add:
      // The present keywords are passed along because SetKeywordsExactly replaces the field's
      // list; the value alone would drop them.
      SetKeywordsExactly(photo, field, field.GetText(photo) + ", " + value);
      break;
  }
}

void ApplyDate(TPhoto& photo, const TTemplateField& entry) {
  switch (entry.mode) {
    case TTemplateMode::Replace:
      // Dereferenced without a test: FieldFault has already refused a value that does not parse,
      // so an unchecked template must not get here.
      photo.SetDateCreated(*ParseIsoDate(entry.value));
      break;
    case TTemplateMode::IfEmpty:
      if (photo.DateCreated() < 1)
        photo.SetDateCreated(*ParseIsoDate(entry.value));
      break;
    case TTemplateMode::Clear:
      // 0 lies below 1, the limit under which IfEmpty and DottedDate take a date as absent.
      photo.SetDateCreated(0);
      break;
    // FieldFault refuses Add for dates, so a checked template does not come here.
    case TTemplateMode::Add:
      break;
  }
}

void ApplyEntry(const TTemplateField& entry, TPhoto& photo, const TTemplateApplyOptions& options) {
  const TPhotoField& field = *entry.field;
  if (field.Kind == TFieldKind::Date) {
    // With change_date off, a date entry is passed over silently, whatever its mode.
    if (options.change_date)
      ApplyDate(photo, entry);
    return;
  }
  std::string value = ExpandTemplateVariables(entry.value, photo, LanguageOf(field));
  // Done after the expansion, since a file or folder name may bring in characters outside ASCII: a
  // folder "été" leaves just "t" in an English field.
  if (field.English)
    value = GetEngOnly(value);
  if (field.Kind == TFieldKind::Keywords)
    ApplyKeywords(photo, entry, value);
  else
    ApplyText(photo, entry, value);
}

// Names the fields whose values VariableValue reads for {city} and {country}; ApplyTemplate writes
// these first.
bool ReadByVariables(const TPhotoField& field) {
  return field.Name == "CityEng" || field.Name == "CityNat" || field.Name == "Country";
}

}  // namespace

std::string_view TemplateModeName(TTemplateMode mode) {
  for (const auto& [m, name] : kModeNames)
    if (m == mode)
      return name;
  return {};
}

std::optional<TTemplateMode> ParseTemplateMode(std::string_view name) {
  for (const auto& [mode, n] : kModeNames)
    if (n == name)
      return mode;
  return std::nullopt;
}

// Entries are matched by the address of the field, so pass the field table's own object. The
// result points into the vector and does not survive a later Set.
const TTemplateField* TTemplate::Find(const TPhotoField& field) const {
  for (const TTemplateField& entry : fields)
    if (entry.field == &field)
      return &entry;
  return nullptr;
}

void TTemplate::Set(TTemplateField entry) {
  // Finds the first entry whose tag is not below the new one, which keeps the ascending order
  // TemplateFault demands. With tags 1, 5 and 9, setting 5 replaces the entry and setting 7
  // inserts before 9.
  const auto at = std::find_if(fields.begin(), fields.end(), [&](const TTemplateField& e) {
    return e.field->Tag >= entry.field->Tag;
  });
  if (at != fields.end() && at->field == entry.field)
    *at = std::move(entry);
  else
    fields.insert(at, std::move(entry));
}

std::string TemplateNameFault(std::string_view name) {
  if (name.empty())
    return "a template needs a name";
  if (name.size() > kMaxNameBytes)
    return "the name is longer than 80 bytes";
  if (!IsValidUTF8(name))
    return "the name is not UTF-8 text";
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      return "the name holds a control character";
  if (TrimBlanks(name).size() != name.size())
    return "the name begins or ends with a blank";
  return {};
}

std::string TemplateFault(const TTemplate& tmpl) {
  if (std::string fault = TemplateNameFault(tmpl.name); !fault.empty())
    return fault;
  int last_tag = 0;
  for (const TTemplateField& entry : tmpl.fields) {
    // Rejects a null field and any object that is not the table's own, because Find and Set
    // compare addresses.
    if (!entry.field || FindPhotoField(entry.field->Tag) != entry.field)
      return "a field that is not one of the photo's fields";
    // Tags must rise strictly, which catches duplicates and wrong order in one test. Starting from
    // 0, the first tag must be at least 1.
    if (entry.field->Tag <= last_tag)
      return std::string(entry.field->Name) + " is given twice or out of order";
    last_tag = entry.field->Tag;
    if (std::string fault = FieldFault(entry); !fault.empty())
      return fault;
  }
  return {};
}

void CheckTemplateName(std::string_view name) {
  if (std::string fault = TemplateNameFault(name); !fault.empty())
    throw ETemplateNotValid(std::string(name), fault);
}

void CheckTemplate(const TTemplate& tmpl) {
  if (std::string fault = TemplateFault(tmpl); !fault.empty())
    throw ETemplateNotValid(tmpl.name, fault);
}

std::string ExpandTemplateVariables(std::string_view value, const TPhoto& photo,
                                    TTextLanguage language) {
  std::string out;
  std::size_t copied = 0;
  for (std::size_t open = value.find('{'); open != std::string_view::npos;) {
    const auto variable = VariableAt(value, open);
    if (!variable || !IsVariable(variable->first)) {
      // Moves on by one brace only, as a variable may start inside: "{{city}" keeps its first
      // brace and expands the rest.
      open = value.find('{', open + 1);
      continue;
    }
    out.append(value.substr(copied, open - copied));
    out += VariableValue(variable->first, photo, language);
    // The scan resumes behind the closing brace in the template's text, so braces inside an
    // inserted value, such as a folder named "{date}", are never expanded.
    copied = variable->second + 1;
    open = value.find('{', copied);
  }
  out.append(value.substr(copied));
  return out;
}

bool ApplyTemplate(const TTemplate& tmpl, TPhoto& photo, const TTemplateApplyOptions& options) {
  const std::vector<std::string> before = Snapshot(photo);
  for (const TTemplateField& entry : tmpl.fields)
    if (ReadByVariables(*entry.field))
      ApplyEntry(entry, photo, options);
  for (const TTemplateField& entry : tmpl.fields)
    if (!ReadByVariables(*entry.field))
      ApplyEntry(entry, photo, options);
  // Compares values, not the modified flag, so a photo that already had unsaved edits does not
  // count as changed by the template.
  return Snapshot(photo) != before;
}

int ApplyTemplateToChecked(const TTemplate& tmpl, TPhotosList& photos,
                           const TTemplateApplyOptions& options) {
  // Edits waiting in the panel go into the photos first; otherwise the template would work on old
  // values and the refill below would discard those edits. Changes made by this push are not
  // counted in the result.
  photos.UpdateCheckedPhotosFromProperties();
  int changed = 0;
  for (int i = 0; i < photos.Count(); ++i) {
    TPhoto& photo = photos.Items(i);
    if (photo.IsChecked() && ApplyTemplate(tmpl, photo, options))
      ++changed;
  }
  photos.FillPropertiesFromCheckedPhotos();
  return changed;
}

}  // namespace kovra
