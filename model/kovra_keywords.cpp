#include "model/kovra_keywords.h"

#include "base/kovra_ascii.h"
#include "base/kovra_textcase.h"
#include "model/kovra_utils.h"

namespace kovra {

namespace {

// Length of the first delimiter found at text[i], or 0.
size_t DelimiterAt(std::string_view text, size_t i, const std::vector<std::string>& delimiters) {
  for (const auto& d : delimiters) {
    if (!d.empty() && text.substr(i, d.size()) == d)
      return d.size();
  }
  return 0;
}

}  // namespace

void TKeywordList::Delete(size_t index) {
  if (index < items_.size())
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

int TKeywordList::IndexOf(std::string_view keyword) const {
  const std::string folded = CaseFold(keyword);
  for (size_t i = 0; i < items_.size(); ++i) {
    if (CaseFoldEquals(items_[i], folded))
      return static_cast<int>(i);
  }
  return -1;
}

TKeywordList StrToKeywords(std::string_view text, const std::vector<std::string>& delimiters) {
  TKeywordList result;
  auto add_piece = [&result](std::string_view piece) {
    piece = TrimBlanks(piece);
    if (!piece.empty())
      result.Add(std::string(piece));
  };
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (const size_t len = DelimiterAt(text, i, delimiters)) {
      add_piece(text.substr(start, i - start));
      // Skip the whole delimiter so that a longer one leaves none of its bytes behind.
      i += len;
      start = i;
    } else {
      ++i;
    }
  }
  add_piece(text.substr(start));
  return result;
}

std::string KeywordsToStr(const TKeywordList& keywords, std::string_view separator) {
  std::string text;
  for (const auto& k : keywords) {
    if (!text.empty())
      text += separator;
    text += k;
  }
  return text;
}

bool CompareKeywords(const TKeywordList& a, const TKeywordList& b) {
  return a == b;
}

bool FillKeywords(const TKeywordList& source, TKeywordList& english, TKeywordList& national) {
  bool marker_met = false;
  for (const auto& k : source) {
    // The marker is written in whatever case the user typed it, so any case
    // stands for it.
    if (SameTextIgnoreCase(k, kMainPhotoMarker) || SameTextIgnoreCase(k, kMainPhotoMarkerAlt)) {
      marker_met = true;
    } else {
      TKeywordList& target = CheckEngOnly(k) ? english : national;
      if (!target.Contains(k))
        target.Add(k);
    }
  }
  return marker_met;
}

}  // namespace kovra
