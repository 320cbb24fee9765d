// The IPTC block (IIM records and datasets) as Kovra keeps it in a JPEG file:
// the data of a Photoshop image resource of type 0x0404 inside APP13. The
// block is read from and written to those bytes; finding them among the
// Photoshop resources of a file is TJpegMetadata's and the assembler's work.
//
// Texts reach the program as UTF-8. A block marked as UTF-8 (dataset 1:90 =
// ESC % G) has its texts checked as UTF-8 when read; an unmarked block whose
// texts are not UTF-8 was written in a legacy code page, which is decided for
// the whole block when it is loaded and kept for the texts written into it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/kovra_charset.h"
#include "base/kovra_dates.h"
#include "base/kovra_stream.h"

namespace kovra {

inline constexpr std::uint8_t kIPTCTagMarker = 0x1C;

// Dataset numbers used by the program (record 1 for the first, record 2 else).
namespace iptc {
inline constexpr std::uint8_t kCodedCharacterSet = 90;  // record 1
inline constexpr std::uint8_t kRecordVersion = 0;
inline constexpr std::uint8_t kObjectName = 5;
inline constexpr std::uint8_t kCategory = 15;
inline constexpr std::uint8_t kKeywords = 25;
inline constexpr std::uint8_t kSpecialInstructions = 40;
inline constexpr std::uint8_t kDateCreated = 55;
inline constexpr std::uint8_t kDigitalCreationDate = 62;
inline constexpr std::uint8_t kByline = 80;
inline constexpr std::uint8_t kBylineTitle = 85;
inline constexpr std::uint8_t kCity = 90;
inline constexpr std::uint8_t kProvinceState = 95;
inline constexpr std::uint8_t kCountryCode = 100;
inline constexpr std::uint8_t kCountryName = 101;
inline constexpr std::uint8_t kHeadline = 105;
inline constexpr std::uint8_t kCredit = 110;
inline constexpr std::uint8_t kSource = 115;
inline constexpr std::uint8_t kCopyrightNotice = 116;
inline constexpr std::uint8_t kCaption = 120;
}  // namespace iptc

// Packed dataset index for GetDate/SetDate: record number in the lowest byte,
// dataset number in the next one.
constexpr std::uint32_t PackIPTCIndex(std::uint8_t record, std::uint8_t dataset) {
  return (std::uint32_t{dataset} << 8) | record;
}
inline constexpr std::uint32_t kIPTCDateCreatedIndex = 0x3702;          // 2:55
inline constexpr std::uint32_t kIPTCDigitalCreationDateIndex = 0x3E02;  // 2:62

// One dataset.
struct TIPTCTag {
  std::uint8_t Record = 0;  // the record number of its section
  std::uint8_t ID = 0;      // dataset number
  std::vector<std::uint8_t> Data;

  std::string RawString() const { return std::string(Data.begin(), Data.end()); }
};

// The datasets of one record, in list order.
class TIPTCSection {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  explicit TIPTCSection(std::uint8_t record = 0) : record_(record) {}

  std::uint8_t RecordNum() const { return record_; }
  const std::vector<TIPTCTag>& Tags() const { return tags_; }
  std::size_t Count() const { return tags_.size(); }
  const TIPTCTag& operator[](std::size_t index) const { return tags_.at(index); }

  // True when the datasets are in non-decreasing number order: set by a load
  // that found them so, cleared by an insertion that breaks the order.
  bool Sorted() const { return sorted_; }
  bool Modified() const { return modified_; }
  void SetModified(bool value) { modified_ = value; }

  // Index of the first dataset with that number, or npos. A sorted section
  // stops looking at the first larger number.
  std::size_t Find(std::uint8_t id) const;
  // Where a new dataset with that number goes: after the last dataset with a
  // smaller number, scanning from the end.
  std::size_t SortedPosition(std::uint8_t id) const;

  TIPTCTag& Insert(std::size_t index, std::uint8_t id, std::vector<std::uint8_t> data);
  TIPTCTag& Append(std::uint8_t id, std::vector<std::uint8_t> data) {
    return Insert(tags_.size(), id, std::move(data));
  }
  TIPTCTag& AddSorted(std::uint8_t id, std::vector<std::uint8_t> data) {
    return Insert(SortedPosition(id), id, std::move(data));
  }
  void SetData(std::size_t index, std::vector<std::uint8_t> data);
  // Removes every dataset with that number; returns where the first one stood,
  // or npos when there was none.
  std::size_t Remove(std::uint8_t id);
  void Clear();

 private:
  friend class TIPTCData;
  void FinishLoad();

  std::uint8_t record_;
  std::vector<TIPTCTag> tags_;
  bool sorted_ = true;
  bool modified_ = false;
};

class TIPTCData {
 public:
  TIPTCData();

  // The block is marked as UTF-8 encoded; true in a new block. A load sets it
  // from the block's 1:90 dataset.
  bool UTF8Encoded = true;
  // The value UTF8Encoded takes at the start of every load.
  bool AlwaysAssumeUTF8Encoding = false;

  // Record 1 to 9; raises EInvalidIPTCData ("Invalid IPTC record number (%d)")
  // for any other number.
  TIPTCSection& Section(int record);
  const TIPTCSection& Section(int record) const;

  // The text of a dataset as the program sees it, always UTF-8: in a block
  // marked UTF-8, bytes that are not valid UTF-8 are replaced by U+FFFD; in
  // an unmarked block, a text that is valid UTF-8 is taken as it is and any
  // other is decoded from the block's legacy code page.
  std::string TagText(const TIPTCTag& tag) const;
  // The code page of an unmarked block that holds 8-bit text, decided when
  // the block was loaded (see GuessLegacyCodePage); none for a block marked
  // UTF-8 or whose texts are all UTF-8 (ASCII included). Texts set into such a
  // block are stored in its code page when it holds all their characters.
  std::optional<TLegacyCodePage> LegacyCodePage() const { return legacy_code_page_; }

  // Record-2 texts (UTF-8). An empty text removes every dataset with that number.
  std::string GetApplicationString(std::uint8_t dataset) const;
  void SetApplicationString(std::uint8_t dataset, std::string_view text);
  std::vector<std::string> GetApplicationStrings(std::uint8_t dataset) const;
  // Replaces every record-2 dataset with that number by one per value, where
  // the first old one stood (or at the sorted position). Empty values are kept
  // as empty datasets.
  void SetApplicationStrings(std::uint8_t dataset, const std::vector<std::string>& values);
  std::vector<std::string> GetKeywords() const { return GetApplicationStrings(iptc::kKeywords); }
  void SetKeywords(const std::vector<std::string>& keywords) {
    SetApplicationStrings(iptc::kKeywords, keywords);
  }
  // Replaces every by-line (2:80) and by-line title (2:85) by pairs from
  // "name=value" lines: a 2:80 for a non-empty name, a 2:85 for a non-empty
  // value. A line without "=" is a name alone.
  void SetBylineValues(const std::vector<std::string>& lines);

  // The date of the dataset at a packed index ("YYYYMMDD"), or 0 when it is
  // missing or not a valid date. Raises EInvalidIPTCData for a record outside 1-9.
  TDateTime GetDate(std::uint32_t packed_index) const;
  // Date 0 removes every dataset with that number from the record; any date in
  // the years 1-9999 is stored as "YYYYMMDD"; other values change nothing.
  void SetDate(std::uint32_t packed_index, TDateTime date);

  bool GetEmpty() const;
  // Removes every dataset; UTF8Encoded keeps its value.
  void Clear();

  // The block's own bytes (the data of the 0x0404 resource). Saving first sets
  // the 1:90 dataset from UTF8Encoded.
  void SaveToStream(TByteStream& stream);
  // Reads datasets while at least 5 bytes remain and the next byte is the tag
  // marker. Raises EInvalidIPTCData for a bad record number or length field and
  // EReadError for data cut short; the block then holds what was read before.
  void LoadFromStream(TByteStream& stream);

 private:
  void ApplyCharacterSetRule();
  void DecideLegacyCodePage();
  // The bytes a text is stored as (see LegacyCodePage).
  std::vector<std::uint8_t> TextBytes(std::string_view text) const;

  std::array<TIPTCSection, 9> sections_;
  std::optional<TLegacyCodePage> legacy_code_page_;
};

}  // namespace kovra
