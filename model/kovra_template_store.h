// The templates folder: one file per template in the configuration folder
// ("templates" beside kovra.cfg), named after the template. The window, a
// second window and kovra-cli may change it at once: every change takes the
// folder's lock, and an edit is written back only over the file it was read
// from.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "model/kovra_template.h"

namespace kovra {

// "templates" in the folder of the configuration file.
std::filesystem::path TemplateFolderOf(const std::filesystem::path& config_file);

// The file name of a template: the name with every byte other than an ASCII
// letter or digit, a blank, "-", "_" or a byte of a multi-byte UTF-8
// character written as %XX, and ".json" after it. So no name reaches outside
// the folder or hides its file ("/", "\", "." and "%" are all written as
// %XX). The name must pass CheckTemplateName.
std::string TemplateFileName(std::string_view name);

// A template as read, with the bytes of its file: an edit is written back
// only while the file still holds them.
struct TStoredTemplate {
  TTemplate tmpl;
  std::vector<std::uint8_t> bytes;
};

// A file of the folder that holds no usable template.
struct TTemplateFileProblem {
  std::filesystem::path file;
  std::string reason;
};

struct TTemplateListing {
  std::vector<std::string> names;  // sorted by their bytes
  std::vector<TTemplateFileProblem> problems;
};

class TTemplateStore {
 public:
  explicit TTemplateStore(std::filesystem::path folder);

  const std::filesystem::path& Folder() const { return folder_; }
  // The file a template of that name is kept in (whether or not it exists).
  // Raises ETemplateNotValid for a name CheckTemplateName refuses.
  std::filesystem::path PathOf(std::string_view name) const;

  // The templates of the folder (none when it does not exist). A ".json"
  // file that cannot be read or holds no template, or whose template has
  // another name than its file name says (a file renamed by hand: import it
  // instead), is listed as a problem. Raises EFileError when the folder
  // cannot be read.
  TTemplateListing List() const;

  // Raises ETemplateNotFound when no file holds the name, ETemplateNotValid
  // when the file holds no template of that name, EFileError when it cannot
  // be read.
  TStoredTemplate Read(std::string_view name) const;

  // Each write checks the template (CheckTemplate), takes the folder's lock,
  // creates the folder when it is missing and replaces the file crash-safely
  // (base's file replacement). They raise ETemplateNotValid, EFileError.
  //
  // A new template; raises ETemplateExists when one has the name.
  void Create(const TTemplate& tmpl);
  // Writes the template whether or not one of that name exists (kovra-cli
  // template save, import --replace).
  void Replace(const TTemplate& tmpl);
  // Writes an edited template over the one read: raises ETemplateChanged
  // when its file no longer holds the bytes read (another program changed or
  // removed it), ETemplateExists when the edit renames it to a name another
  // template has. A renamed template's old file is removed.
  void Update(const TTemplate& tmpl, const TStoredTemplate& read);
  // Removes the template's file; raises ETemplateNotFound when there is none.
  void Remove(std::string_view name);

 private:
  std::filesystem::path folder_;
};

}  // namespace kovra
