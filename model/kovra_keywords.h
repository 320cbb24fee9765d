// Keyword lists and the rules that turn keyword text into keywords and back,
// and that sort keywords into a photo's English and national lists.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace kovra {

// An ordered list of keywords, one per item, in the order they were added (not
// sorted). Items are UTF-8 text; IndexOf ignores letter case (see CaseFold).
class TKeywordList {
 public:
  TKeywordList() = default;
  TKeywordList(std::initializer_list<std::string> items) : items_(items) {}
  explicit TKeywordList(std::vector<std::string> items) : items_(std::move(items)) {}

  size_t Count() const { return items_.size(); }
  bool Empty() const { return items_.empty(); }
  // index must be below Count().
  const std::string& operator[](size_t index) const { return items_[index]; }
  const std::vector<std::string>& Items() const { return items_; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  void Add(std::string keyword) { items_.push_back(std::move(keyword)); }
  // Removes the item at index; an index at or past Count() is ignored.
  void Delete(size_t index);
  void Clear() { items_.clear(); }

  // Position of the first item equal to keyword when letter case is ignored
  // (Latin, Greek and Cyrillic scripts), or -1.
  int IndexOf(std::string_view keyword) const;
  bool Contains(std::string_view keyword) const { return IndexOf(keyword) >= 0; }

  // Byte-for-byte equality of the items in order.
  friend bool operator==(const TKeywordList&, const TKeywordList&) = default;

 private:
  std::vector<std::string> items_;
};

// The two words that stand for the main-photo flag inside keyword data. The
// program writes only the first; both are recognised when reading.
inline constexpr std::string_view kMainPhotoMarker = "zahvn";
inline constexpr std::string_view kMainPhotoMarkerAlt = "zadvisory";

// Splits text at every occurrence of any delimiter (each compared byte for
// byte; empty delimiters are ignored) and trims blanks and control characters
// (bytes 0..32) from both ends of each piece. Pieces that trim to nothing are
// dropped, so consecutive delimiters and delimiters at either end give no
// keyword. Duplicates are kept. Never throws.
TKeywordList StrToKeywords(std::string_view text, const std::vector<std::string>& delimiters);

// The items joined by separator ("" for an empty list). Never throws.
std::string KeywordsToStr(const TKeywordList& keywords, std::string_view separator);

// True when both lists hold the same items in the same order, byte for byte.
bool CompareKeywords(const TKeywordList& a, const TKeywordList& b);

// Files each keyword of source into english (English-only text, see
// CheckEngOnly) or national (all others), skipping those the list already
// holds when letter case is ignored. The marker words, in any letter case,
// are filed nowhere. The lists are not cleared first. Returns true when a
// marker word was met.
bool FillKeywords(const TKeywordList& source, TKeywordList& english, TKeywordList& national);

}  // namespace kovra
