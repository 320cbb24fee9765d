// The fixed choices the program offers (interface languages, upload sources,
// photo categories, thumbnail sizes, countries), look-ups in them, and the
// item lists with their selected entry that the windows put into their combo
// boxes. Stored values are codes where a code exists (category, source,
// language) and the shown text otherwise (country).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/kovra_strings.h"

namespace kovra {

struct TCodeAndNameRecord {
  std::string_view Code;  // the stored value
  std::string_view EnglishName;
  bool Translatable = false;
  // The shown value: in the interface language when the name is translatable.
  std::string Name() const { return Translatable ? Tr(EnglishName) : std::string(EnglishName); }
};

struct TCategoryRecord {
  std::string_view Code;  // empty for "Not set"
  std::string_view Name;  // never translated
  TResString Description;
};

struct TThumbSize {
  std::int32_t Height;
  std::int32_t Width;
};

inline constexpr std::array<TCodeAndNameRecord, 2> LanguagesArray{{
    {"en", rs::LanguageEnglish.english, true},
    {"ru", rs::LanguageRussian.english, true},
}};

// The agency comes first; its code selects the agency's file naming.
inline constexpr std::string_view kAgencySourceCode = "hlv";
inline constexpr std::array<TCodeAndNameRecord, 4> SourcesArray{{
    {kAgencySourceCode, "Halvane", false},
    {"shutter", "Shutterstock", false},
    {"zentaro", "Zentaro", false},
    {"other", rs::SourceOther.english, true},
}};

inline constexpr std::array<TCategoryRecord, 25> CategoriesArray{{
    {"", "Not set", rs::CatDescNotSet},
    {"ANI", "Animals", rs::CatDescAnimals},
    {"ARC", "Architecture", rs::CatDescArchitecture},
    {"ART", "Fine art images", rs::CatDescFineArt},
    {"AWA", "Award shows", rs::CatDescAwardShows},
    {"BUS", "Business", rs::CatDescBusiness},
    {"ENT", "Entertainment", rs::CatDescEntertainment},
    {"FAS", "Fashion", rs::CatDescFashion},
    {"FEA", "Features", rs::CatDescFeatures},
    {"HIS", "Historical", rs::CatDescHistorical},
    {"HOM", "Celeb homes", rs::CatDescCelebHomes},
    {"MIL", "Military", rs::CatDescMilitary},
    {"MUS", "Music", rs::CatDescMusic},
    {"MVS", "Movie stills", rs::CatDescMovieStills},
    {"NEW", "News", rs::CatDescNews},
    {"PRE", "Premieres", rs::CatDescPremieres},
    {"REP", "Reportage", rs::CatDescReportage},
    {"ROY", "Royalty", rs::CatDescRoyalty},
    {"SCI", "Science/Technology", rs::CatDescScience},
    {"SPO", "Sports", rs::CatDescSports},
    {"STO", "Stock", rs::CatDescStock},
    {"TRA", "Travel", rs::CatDescTravel},
    {"TVS", "TV stills", rs::CatDescTvStills},
    {"WAR", "War", rs::CatDescWar},
    {"NAT", "Nature", rs::CatDescNature},
}};

inline constexpr std::array<TThumbSize, 5> ThumbSizesArray{{
    {120, 160},
    {240, 320},
    {480, 640},
    {720, 960},
    {960, 1280},
}};

// The English country names in alphabetical order ("Russia" included), never
// translated.
extern const std::array<std::string_view, 197> CountriesArray;

// The items for a combo box and the index of the selected one (-1: none).
struct TComboList {
  std::vector<std::string> Items;
  int Selected = -1;
};

// Look-ups compare after trimming blanks and control characters (bytes 0..32)
// from both ends and turning ASCII letters to upper case; the first match wins.
// Return the entry's index or -1. Names of a TCodeAndNameRecord table are
// compared as shown, i.e. translated where translatable.
int FindCategorieByCode(std::string_view code);
int FindCategorieByName(std::string_view name);
int FindByCode(std::string_view code, std::span<const TCodeAndNameRecord> table);
int FindByName(std::string_view name, std::span<const TCodeAndNameRecord> table);
// The code of the category shown as name (FindCategorieByName), or "" when
// no category has that name.
std::string CategoryCodeOfName(std::string_view name);

// The shown names of a table, in order; nothing selected.
TComboList FillComboBox(std::span<const TCodeAndNameRecord> table);
// The category names in table order; selected is the entry whose code equals
// default_category exactly (case and blanks count).
TComboList FillCategoryList(std::string_view default_category);
// An empty item, then "Russia" when language is exactly "ru", then the
// countries (without a second "Russia"); selected is the first item equal to
// default_country when letter case is ignored.
TComboList FillCountryList(std::string_view language, std::string_view default_country);
// The size texts ("120 x 160", height first); selected is the entry whose
// height and width both match.
TComboList FillThumbSizesList(int height, int width);

}  // namespace kovra
