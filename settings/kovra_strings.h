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
// A photo whose XMP packet could not be read; the parser's reason goes between.
inline constexpr TResString XMPPacketUnreadable{"The XMP packet of this photo cannot be read:"};
inline constexpr TResString XMPPacketReplaced{
    "Its fields come from IPTC and Exif; the packet is replaced when the photo is saved."};
// Defaults.
inline constexpr TResString EditorialUsageOnly{"Editorial usage only"};
// Names of the interface languages and of the catch-all upload source.
inline constexpr TResString LanguageEnglish{"English"};
inline constexpr TResString LanguageRussian{"Russian"};
inline constexpr TResString SourceOther{"Other"};
// Category descriptions (the category names themselves are never translated).
inline constexpr TResString CatDescNotSet{"Undefined category"};
inline constexpr TResString CatDescAnimals{
    "Portraits of domestic and wild animals and stories and features"};
inline constexpr TResString CatDescArchitecture{"Architecture"};
inline constexpr TResString CatDescFineArt{"Fine art images"};
inline constexpr TResString CatDescAwardShows{
    "All major entertainment award shows like the OSCARS, Emmy's etc..."};
inline constexpr TResString CatDescBusiness{"Business"};
inline constexpr TResString CatDescEntertainment{
    "All non award shows and premieres and celebrity home shoots"};
inline constexpr TResString CatDescFashion{"The catwalk around the world"};
inline constexpr TResString CatDescFeatures{"Features"};
inline constexpr TResString CatDescHistorical{"Historical"};
inline constexpr TResString CatDescCelebHomes{
    "Celebrity home shoots Aerial and from land and at home images as well"};
inline constexpr TResString CatDescMilitary{"Military"};
inline constexpr TResString CatDescMusic{
    "Music performance only. Musicians who are at premieres are under PREMIERES and awards shows "
    "are at AWARD SHOWS"};
inline constexpr TResString CatDescMovieStills{"Movie stills"};
inline constexpr TResString CatDescNews{"News"};
inline constexpr TResString CatDescPremieres{"Movie premieres around the world"};
inline constexpr TResString CatDescReportage{
    "Hard core long term stories on social issues and important issues of day"};
inline constexpr TResString CatDescRoyalty{"Royalty"};
inline constexpr TResString CatDescScience{"Science/Technology"};
inline constexpr TResString CatDescSports{"Sports"};
inline constexpr TResString CatDescStock{"Slick 'stock' images people/places/objects"};
inline constexpr TResString CatDescTravel{"Travel"};
inline constexpr TResString CatDescTvStills{"TV stills"};
inline constexpr TResString CatDescWar{"War"};
inline constexpr TResString CatDescNature{"Nature"};
// Settings dialog: the configuration file could not be written (the reason follows).
inline constexpr TResString SettingsNotSaved{"The settings could not be saved."};
}  // namespace rs

}  // namespace kovra
