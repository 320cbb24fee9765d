// Templates: named sets of field values that go on many photos at once (the
// event, the venue, the teams). Each field of a template has a mode, and its
// value may hold variables that are filled in per photo when the template is
// applied: {date} (the photo's date created, DD.MM.YYYY), {filename} (the
// file's name), {folder} (the name of the folder holding it), {city} (the
// photo's city in the field's language) and {country}.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/kovra_photo_fields.h"
#include "model/kovra_text_language.h"

namespace kovra {

class TPhoto;
class TPhotosList;

enum class TTemplateMode {
  Replace,  // the field takes the value
  // Keywords: the keywords of the value the list does not hold yet are
  // added (letter case ignored). Texts: the value is appended after a
  // blank, unless the text already ends with it (so applying a template
  // twice does not repeat it); an empty text takes the value.
  Add,
  IfEmpty,  // only a field that is empty (or only blanks) takes the value
  Clear,    // the field is emptied; the template gives no value
};

// "replace", "add", "if-empty", "clear": the names the file and kovra-cli use.
std::string_view TemplateModeName(TTemplateMode mode);
std::optional<TTemplateMode> ParseTemplateMode(std::string_view name);

struct TTemplateField {
  const TPhotoField* field = nullptr;  // one of PhotoFields()
  TTemplateMode mode = TTemplateMode::Replace;
  // With variables, as typed; empty for Clear. The date takes "YYYY-MM-DD".
  std::string value;
};

struct TTemplate {
  std::string name;
  // At most one entry per field, in tag order.
  std::vector<TTemplateField> fields;

  // The entry of a field, or null.
  const TTemplateField* Find(const TPhotoField& field) const;
  // Sets the entry of entry.field, keeping the tag order.
  void Set(TTemplateField entry);
};

// What is wrong with a template name, or empty when it is fine: a name is 1
// to 80 bytes of UTF-8 text without control characters
// and without blanks at either end; any other character (a "/" too) is
// fine, since the file name is made from the name (kovra_template_store.h).
std::string TemplateNameFault(std::string_view name);
// Raises ETemplateNotValid naming the name and the reason.
void CheckTemplateName(std::string_view name);

// The first fault of a template, or empty: the name, and every field: one of the seventeen fields
// at most once, in tag order; a mode the field allows (Add only for texts and keywords); valid
// UTF-8 values; only known variables, and none in the date, whose value is YYYY-MM-DD; no value for
// Clear.
std::string TemplateFault(const TTemplate& tmpl);
// Raises ETemplateNotValid naming the template and its first fault.
void CheckTemplate(const TTemplate& tmpl);

// The value with its variables filled in from the photo; {city} is the
// photo's English or national city as language says. Any other text in
// braces stays as it is (CheckTemplate refuses unknown variables). Never
// throws (apart from running out of memory).
std::string ExpandTemplateVariables(std::string_view value, const TPhoto& photo,
                                    TTextLanguage language);

struct TTemplateApplyOptions {
  // Whether the template may set or clear the date created: the editor
  // passes CheckCanChangeDate(), as pasting does; kovra-cli may always.
  bool change_date = true;
};

// Applies the template to one photo through its setters, so that only a
// value that really changes marks the photo modified. The city and country
// entries go first, so that {city} and {country} in the other values read
// the template's own city and country. English fields lose what is not
// 7-bit ASCII (GetEngOnly), as every edit of them does. Returns true when a
// field of the photo changed. The template must pass CheckTemplate.
bool ApplyTemplate(const TTemplate& tmpl, TPhoto& photo, const TTemplateApplyOptions& options = {});

// The editor's command: pushes the pending edits of the list's property set
// into the ticked photos (so nothing typed is lost), applies the template to
// every ticked photo, and fills the property set again from them; the window
// then shows it (FillControls). Returns the number of photos that changed.
int ApplyTemplateToChecked(const TTemplate& tmpl, TPhotosList& photos,
                           const TTemplateApplyOptions& options);

}  // namespace kovra
