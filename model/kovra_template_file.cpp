/*
 * Converts a template to JSON text and back, and reads a template file's bytes under a size limit.
 * TemplateFromJson checks the outer object first, then hands each list item to ReadField, and runs
 * TemplateFault last on the assembled template. So ReadField judges only the shape of an item and
 * whether its names are known, and leaves the rules about values to that last check. Nothing is
 * kept between calls, and each refusal is an ETemplateNotValid that carries the source name.
 */
#include "model/kovra_template_file.h"

#include <set>

#include <nlohmann/json.hpp>

#include "base/kovra_ascii.h"
#include "base/kovra_errors.h"
#include "base/kovra_file.h"

namespace kovra {

namespace {

using TJson = nlohmann::ordered_json;

// Written into each file and the only version the reader accepts, so raising it makes the reader
// refuse files written before.
constexpr int kFormatVersion = 1;
constexpr std::int64_t kMaxTemplateFileBytes = 1024 * 1024;

// A member of an object, refusing members this format does not have (a
// misspelt "Feilds" would otherwise leave a template without fields).
void RefuseUnknownMembers(const TJson& object, std::initializer_list<std::string_view> known,
                          const std::string& source, const std::string& where) {
  // Names are compared exactly, letter case included: "name" is refused where "Name" is known.
  for (auto it = object.begin(); it != object.end(); ++it)
    if (std::find(known.begin(), known.end(), it.key()) == known.end())
      throw ETemplateNotValid(source, where + "unknown member \"" + it.key() + "\"");
}

// The reference points into object, so it holds only while object lives unchanged; callers that
// keep the text copy it.
const std::string& StringMember(const TJson& object, const char* name, const std::string& source,
                                const std::string& where) {
  const auto it = object.find(name);
  if (it == object.end() || !it->is_string())
    throw ETemplateNotValid(source, where + "\"" + name + "\" must be a text");
  return it->get_ref<const std::string&>();
}

TTemplateField ReadField(const TJson& item, const std::string& source, std::size_t index) {
  // Counted from 1 for people: index 0 gives "field 1: ".
  const std::string where = "field " + std::to_string(index + 1) + ": ";
  if (!item.is_object())
    throw ETemplateNotValid(source, where + "must be an object");
  RefuseUnknownMembers(item, {"Field", "Mode", "Value"}, source, where);
  TTemplateField entry;
  const std::string& name = StringMember(item, "Field", source, where);
  entry.field = FindPhotoField(name);
  if (!entry.field)
    throw ETemplateNotValid(source, where + "unknown field \"" + name + "\"");
  // Without "Mode" the entry keeps the Replace that TTemplateField starts with.
  if (item.contains("Mode")) {
    const std::string& mode = StringMember(item, "Mode", source, where);
    const auto parsed = ParseTemplateMode(mode);
    if (!parsed)
      throw ETemplateNotValid(
          source, where + "unknown mode \"" + mode + "\" (replace, add, if-empty or clear)");
    entry.mode = *parsed;
  }
  // Only a clear entry may lack "Value". One that is given is read for clear too, so that
  // TemplateFault can judge it.
  if (item.contains("Value"))
    entry.value = StringMember(item, "Value", source, where);
  else if (entry.mode != TTemplateMode::Clear)
    throw ETemplateNotValid(source, where + "\"Value\" must be a text");
  return entry;
}

}  // namespace

// The ordered JSON type writes members in the order they are set here. Each entry's field is
// dereferenced unchecked, and dump throws on text that is not UTF-8, so the template must have
// passed CheckTemplate.
std::string TemplateToJson(const TTemplate& tmpl) {
  TJson fields = TJson::array();
  for (const TTemplateField& entry : tmpl.fields) {
    TJson item;
    item["Field"] = entry.field->Name;
    item["Mode"] = TemplateModeName(entry.mode);
    if (entry.mode != TTemplateMode::Clear)
      item["Value"] = entry.value;
    fields.push_back(std::move(item));
  }
  TJson root;
  root["KovraTemplate"] = kFormatVersion;
  root["Name"] = tmpl.name;
  root["Fields"] = std::move(fields);
  // Readable as it is: Cyrillic stays Cyrillic instead of \u escapes.
  return root.dump(2, ' ', false) + "\n";
}

TTemplate TemplateFromJson(std::span<const std::uint8_t> bytes, const std::string& source) {
  TJson root;
  try {
    root = TJson::parse(AsChars(bytes));
  } catch (const TJson::exception& e) {
    throw ETemplateNotValid(source, std::string("not JSON text: ") + e.what());
  }
  if (!root.is_object())
    throw ETemplateNotValid(source, "not a template object");
  RefuseUnknownMembers(root, {"KovraTemplate", "Name", "Fields"}, source, "");
  // The number must be written as an integer: 1 passes, while 1.0 and "1" are refused.
  const auto version = root.find("KovraTemplate");
  if (version == root.end() || !version->is_number_integer())
    throw ETemplateNotValid(source, "\"KovraTemplate\" must be the format's version number");
  if (*version != kFormatVersion)
    throw ETemplateNotValid(
        source, "format version " + version->dump() + " is not known to this program (it reads 1)");
  TTemplate tmpl;
  tmpl.name = StringMember(root, "Name", source, "");
  const auto fields = root.find("Fields");
  if (fields == root.end() || !fields->is_array())
    throw ETemplateNotValid(source, "\"Fields\" must be a list");
  for (std::size_t i = 0; i < fields->size(); ++i) {
    TTemplateField entry = ReadField((*fields)[i], source, i);
    // Looked up before Set, which sets the field's one entry and so could not report the second
    // one. Set also keeps the tag order, so a file may list its fields in any order.
    if (tmpl.Find(*entry.field))
      throw ETemplateNotValid(source,
                              "the field " + std::string(entry.field->Name) + " is given twice");
    tmpl.Set(std::move(entry));
  }
  // TemplateFault returns the reason as text, so the error can name the file instead of the
  // template.
  if (std::string fault = TemplateFault(tmpl); !fault.empty())
    throw ETemplateNotValid(source, fault);
  return tmpl;
}

std::vector<std::uint8_t> ReadTemplateFileBytes(const std::filesystem::path& path) {
  TFileReader reader(path);
  const auto refuse = [&] {
    throw ETemplateNotValid(path.string(), "larger than 1 MiB, so no template file");
  };
  // Refuses a big file before any of it is read; exactly 1048576 bytes still passes.
  if (reader.Size() > kMaxTemplateFileBytes)
    refuse();
  std::vector<std::uint8_t> bytes;
  // The size may grow while the file is read; the limit holds anyway.
  while (reader.ReadAppend(bytes, 64 * 1024) > 0)
    if (bytes.size() > static_cast<std::size_t>(kMaxTemplateFileBytes))
      refuse();
  return bytes;
}

}  // namespace kovra
