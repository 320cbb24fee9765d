// The file of one template: JSON text a team can read, write by hand and
// share. For example:
//
//   {
//     "KovraTemplate": 1,
//     "Name": "Spartak home",
//     "Fields": [
//       {"Field": "HeadlineEng", "Mode": "replace", "Value": "Spartak v CSKA in {city}"},
//       {"Field": "KeywordsEng", "Mode": "add", "Value": "football, Spartak"},
//       {"Field": "InstructionsEng", "Mode": "clear"}
//     ]
//   }
//
// "KovraTemplate" is the format's version (1). "Field" is a field's name as
// kovra-cli names it, "Mode" one of "replace" (the default), "add",
// "if-empty" and "clear", "Value" the text with its variables (none for
// "clear").
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "model/kovra_template.h"

namespace kovra {

// The file's text (UTF-8, two-space indent, a line end at the end). The
// template must pass CheckTemplate.
std::string TemplateToJson(const TTemplate& tmpl);

// The template in a file's bytes; source names the file in errors. Raises
// ETemplateNotValid naming source and the fault (not JSON, another format
// version, a missing or unknown member, a field twice, what CheckTemplate
// refuses).
TTemplate TemplateFromJson(std::span<const std::uint8_t> bytes, const std::string& source);

// The bytes of a template file. Raises EFileError when it cannot be read and
// ETemplateNotValid when it is larger than 1 MiB, far more than seventeen
// fields hold.
std::vector<std::uint8_t> ReadTemplateFileBytes(const std::filesystem::path& path);

}  // namespace kovra
