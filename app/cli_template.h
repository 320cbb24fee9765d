// kovra-cli template list | show | save | import | export | delete, and what
// set --template and set --codes add to kovra-cli set.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/kovra_code_table.h"
#include "model/kovra_photo.h"
#include "model/kovra_template.h"

namespace kovra::cli {

// Runs the template command of the whole argument list. Returns the exit
// status; raises TUsageError for a command line it cannot run and
// ECommandError (or the core's errors) for a failure.
int RunTemplateCommand(const std::vector<std::string>& args);

// set --template NAME: the template applied to every photo before the
// --field values; set --codes FILE (repeatable, first file first): the codes
// in the --field values expanded, each in its field's language.
class TSetAdditions {
 public:
  // No template and no codes.
  TSetAdditions() = default;
  // Reads the template from the templates folder beside config_file and the
  // code files; tells the code files' problems on standard error. Raises
  // ECommandError when the template or a code file cannot be read.
  TSetAdditions(const std::optional<std::string>& template_name,
                const std::vector<std::string>& code_files,
                const std::filesystem::path& config_file, const TKovraSettings& settings);

  // The value with its codes expanded for the field (as it is without
  // --codes, and for the country, the category and the date). Unknown codes
  // stay as written and are told on standard error.
  std::string Expand(const TPhotoField& field, const std::string& value) const;
  // Applies the template to the photo (nothing without --template).
  void Apply(TPhoto& photo) const;

 private:
  std::optional<TTemplate> template_;
  std::unique_ptr<TCodeTable> codes_;
};

}  // namespace kovra::cli
