/*
 * Looks up rows in the program's fixed tables and builds the item lists for its selection boxes.
 * The lookups share one linear search that compares trimmed, upper-cased keys and returns a row
 * index or -1. The list builders copy a table in its order and, except for the plain code-and-name
 * list, also mark the entry that matches a given default. For categories, thumbnail sizes and
 * code-and-name tables an item's index equals its row index; the country list has extra items in
 * front, so its indices are its own.
 */
#include "settings/kovra_lists.h"

#include "base/kovra_ascii.h"
#include "base/kovra_textcase.h"

namespace kovra {

// The order here is the order shown to the user. The size is part of the type: an entry too many
// does not compile, while one too few leaves an empty name at the end, so the number has to change
// with the list.
const std::array<std::string_view, 197> CountriesArray{{
    "Afghanistan",
    "Albania",
    "Algeria",
    "Andorra",
    "Angola",
    "Antigua and Barbuda",
    "Argentina",
    "Armenia",
    "Australia",
    "Austria",
    "Azerbaijan",
    "Bahamas",
    "Bahrain",
    "Bangladesh",
    "Barbados",
    "Belarus",
    "Belgium",
    "Belize",
    "Benin",
    "Bhutan",
    "Bolivia",
    "Bosnia and Herzegovina",
    "Botswana",
    "Brazil",
    "Brunei",
    "Bulgaria",
    "Burkina Faso",
    "Burundi",
    "Cabo Verde",
    "Cambodia",
    "Cameroon",
    "Canada",
    "Central African Republic",
    "Chad",
    "Chile",
    "China",
    "Colombia",
    "Comoros",
    "Congo, Republic of the",
    "Congo, Democratic Republic of the",
    "Costa Rica",
    "Cote d'Ivoire",
    "Croatia",
    "Cuba",
    "Cyprus",
    "Czech Republic",
    "Denmark",
    "Djibouti",
    "Dominica",
    "Dominican Republic",
    "Ecuador",
    "Egypt",
    "El Salvador",
    "Equatorial Guinea",
    "Eritrea",
    "Estonia",
    "Ethiopia",
    "Fiji",
    "Finland",
    "France",
    "Gabon",
    "Gambia",
    "Georgia",
    "Germany",
    "Ghana",
    "Greece",
    "Grenada",
    "Guatemala",
    "Guinea",
    "Guinea-Bissau",
    "Guyana",
    "Haiti",
    "Honduras",
    "Hungary",
    "Iceland",
    "India",
    "Indonesia",
    "Iran",
    "Iraq",
    "Ireland",
    "Israel",
    "Italy",
    "Jamaica",
    "Japan",
    "Jordan",
    "Kazakhstan",
    "Kenya",
    "Kiribati",
    "Kosovo",
    "Kuwait",
    "Kyrgyzstan",
    "Laos",
    "Latvia",
    "Lebanon",
    "Lesotho",
    "Liberia",
    "Libya",
    "Liechtenstein",
    "Lithuania",
    "Luxembourg",
    "Macedonia",
    "Madagascar",
    "Malawi",
    "Malaysia",
    "Maldives",
    "Mali",
    "Malta",
    "Marshall Islands",
    "Mauritania",
    "Mauritius",
    "Mexico",
    "Micronesia",
    "Moldova",
    "Monaco",
    "Mongolia",
    "Montenegro",
    "Morocco",
    "Mozambique",
    "Myanmar (Burma)",
    "Namibia",
    "Nauru",
    "Nepal",
    "Netherlands",
    "New Zealand",
    "Nicaragua",
    "Niger",
    "Nigeria",
    "North Korea",
    "Norway",
    "Oman",
    "Pakistan",
    "Palau",
    "Palestine",
    "Panama",
    "Papua New Guinea",
    "Paraguay",
    "Peru",
    "Philippines",
    "Poland",
    "Portugal",
    "Qatar",
    "Romania",
    "Russia",
    "Rwanda",
    "St. Kitts and Nevis",
    "St. Lucia",
    "St. Vincent and The Grenadines",
    "Samoa",
    "San Marino",
    "Sao Tome and Principe",
    "Saudi Arabia",
    "Senegal",
    "Serbia",
    "Seychelles",
    "Sierra Leone",
    "Singapore",
    "Slovakia",
    "Slovenia",
    "Solomon Islands",
    "Somalia",
    "South Africa",
    "South Korea",
    "South Sudan",
    "Spain",
    "Sri Lanka",
    "Sudan",
    "Suriname",
    "Swaziland",
    "Sweden",
    "Switzerland",
    "Syria",
    "Taiwan",
    "Tajikistan",
    "Tanzania",
    "Thailand",
    "Timor-Leste",
    "Togo",
    "Tonga",
    "Trinidad and Tobago",
    "Tunisia",
    "Turkey",
    "Turkmenistan",
    "Tuvalu",
    "Uganda",
    "Ukraine",
    "United Arab Emirates",
    "United Kingdom (UK)",
    "United States of America (USA)",
    "Uruguay",
    "Uzbekistan",
    "Vanuatu",
    "Vatican City (Holy See)",
    "Venezuela",
    "Vietnam",
    "Yemen",
    "Zambia",
    "Zimbabwe",
}};

namespace {

// Has to be spelled exactly as in CountriesArray: FillCountryList compares the two byte for byte,
// and with a different spelling the country would appear twice.
constexpr std::string_view kNationalLanguageCountry = "Russia";

// Trimmed of bytes 0..32 at both ends, ASCII letters in upper case.
std::string LookupKey(std::string_view text) {
  std::string key(TrimBlanks(text));
  // Only a to z are changed. Bytes of other alphabets pass through as they are, so names in
  // Cyrillic, for example, match only in the same letter case.
  for (char& c : key) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 0x20);
  }
  return key;
}

// Both sides go through LookupKey, so " abc " finds a row holding "ABC". With duplicate keys the
// first row wins, and a blank search text finds the first row whose field is blank, if there is
// one. The field function picks the column, which lets one loop serve tables of different record
// types.
template <typename Table, typename Field>
int FindFirst(std::string_view wanted, const Table& table, Field field) {
  const std::string key = LookupKey(wanted);
  for (size_t i = 0; i < table.size(); ++i) {
    if (LookupKey(field(table[i])) == key)
      return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

int FindCategorieByCode(std::string_view code) {
  return FindFirst(code, CategoriesArray, [](const TCategoryRecord& r) { return r.Code; });
}

int FindCategorieByName(std::string_view name) {
  return FindFirst(name, CategoriesArray, [](const TCategoryRecord& r) { return r.Name; });
}

std::string CategoryCodeOfName(std::string_view name) {
  const int category = FindCategorieByName(name);
  // The test comes before the cast, since -1 as size_t would index far outside the table. An
  // unknown name gives an empty code.
  return category < 0 ? std::string()
                      : std::string(CategoriesArray[static_cast<std::size_t>(category)].Code);
}

// The index counts from the start of the span passed in, so it is valid only for that same table.
int FindByCode(std::string_view code, std::span<const TCodeAndNameRecord> table) {
  return FindFirst(code, table, [](const TCodeAndNameRecord& r) { return r.Code; });
}

int FindByName(std::string_view name, std::span<const TCodeAndNameRecord> table) {
  return FindFirst(name, table, [](const TCodeAndNameRecord& r) { return r.Name(); });
}

// No default is marked here. Items follow the table row by row, so an index from FindByCode or
// FindByName on the same table also fits this list.
TComboList FillComboBox(std::span<const TCodeAndNameRecord> table) {
  TComboList list;
  for (const auto& r : table)
    list.Items.push_back(r.Name());
  return list;
}

TComboList FillCategoryList(std::string_view default_category) {
  TComboList list;
  for (size_t i = 0; i < CategoriesArray.size(); ++i) {
    list.Items.emplace_back(CategoriesArray[i].Name);
    // Codes are compared exactly here, unlike in FindCategorieByCode: a default with other letter
    // case or blanks around it selects nothing. Testing Selected first keeps the earliest match.
    if (list.Selected < 0 && CategoriesArray[i].Code == default_category)
      list.Selected = static_cast<int>(i);
  }
  return list;
}

TComboList FillCountryList(std::string_view language, std::string_view default_country) {
  // Only the exact code "ru" moves the country to the front; "ru_RU" leaves the table's order
  // alone.
  const bool national_first = language == "ru";
  TComboList list;
  // A blank first item lets the user choose no country.
  list.Items.emplace_back();
  if (national_first)
    list.Items.emplace_back(kNationalLanguageCountry);
  for (const auto country : CountriesArray) {
    // Skipped here because it was already added above. Either way the list has 198 items: the
    // blank one plus 197 countries.
    if (!(national_first && country == kNationalLanguageCountry))
      list.Items.emplace_back(country);
  }
  const std::string wanted = CaseFold(default_country);
  // The finished list is searched, not CountriesArray, because the items are shifted:
  // "Afghanistan" is row 0 of the table but item 1, or item 2 when "Russia" comes first. An empty
  // default selects the blank item, and an unknown country leaves Selected as it was.
  for (size_t i = 0; i < list.Items.size(); ++i) {
    if (CaseFoldEquals(list.Items[i], wanted)) {
      list.Selected = static_cast<int>(i);
      break;
    }
  }
  return list;
}

TComboList FillThumbSizesList(int height, int width) {
  TComboList list;
  for (size_t i = 0; i < ThumbSizesArray.size(); ++i) {
    const auto& s = ThumbSizesArray[i];
    list.Items.push_back(std::to_string(s.Height) + " x " + std::to_string(s.Width));
    // Height comes first in both the text and the parameters. A height of 120 and a width of 160
    // match "120 x 160" but not "160 x 120", and a size that is not in the table selects nothing.
    if (list.Selected < 0 && s.Height == height && s.Width == width)
      list.Selected = static_cast<int>(i);
  }
  return list;
}

}  // namespace kovra
