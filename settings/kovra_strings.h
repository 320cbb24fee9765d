// Every user-facing text of the core, named, and the one function that
// translates them. The English text is the catalogue key (gettext msgid); the
// interface-language code installs a translator at start.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kovra {

struct TResString {
  const char* english;
};

// Returns the text in the interface language (English when no catalogue has it).
std::string Tr(const TResString& text);
std::string Tr(std::string_view english);

// The translator looks an English text up; nullopt keeps the English text.
using TTranslator = std::function<std::optional<std::string>(std::string_view english)>;
void SetTranslator(TTranslator translator);

namespace rs {
// Sizes shown in the status bar and the grid.
inline constexpr TResString kB{"kB"};
inline constexpr TResString MB{"MB"};
inline constexpr TResString GB{"GB"};
inline constexpr TResString MP{"MP"};
// Missing data of a photo.
inline constexpr TResString HeadlineEmpty{"Headline is empty."};
inline constexpr TResString KeywordsEmpty{"Keywords is empty."};
inline constexpr TResString DateCreatedEmpty{"Date created is empty."};
inline constexpr TResString CategoryNotSet{"Category not set."};
// Defaults.
inline constexpr TResString EditorialUsageOnly{"Editorial usage only"};
}  // namespace rs

}  // namespace kovra
