/*
 * Holds an IPTC block in memory as nine lists of datasets, one per record, and turns it from and
 * into its byte form. A load fills the lists directly, then settles each list's sorted and
 * modified flags and picks one legacy code page for the whole block. Texts stay as raw bytes and
 * are decoded only when asked for, so UTF8Encoded and the legacy code page together decide how
 * stored bytes are read and how new texts are stored. Edits go through the section methods, which
 * keep the flags right, and a save first brings the 1:90 dataset into line with UTF8Encoded.
 */
#include "metadata/kovra_iptc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/kovra_charset.h"
#include "base/kovra_errors.h"

namespace kovra {

namespace {

// ISO 2022 escape sequence announcing UTF-8, the value of 1:90 in a UTF-8 block.
const std::vector<std::uint8_t> kUTF8Escape = {0x1B, 0x25, 0x47};
// The top bit of the 16-bit length field announces the extended form, so 32767 is the longest data
// the short form can state. 0x8004 is that bit plus a count of 4 length bytes.
constexpr std::size_t kMaxShortLength = 0x7FFF;
constexpr std::uint16_t kExtendedLength4 = 0x8004;

std::vector<std::uint8_t> ToBytes(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Datasets that hold numbers, escapes or image data rather than text.
bool IsBinaryDataset(std::uint8_t record, std::uint8_t id) {
  switch (record) {
    case 1:
      return id == 0 || id == 20 || id == 22 || id == iptc::kCodedCharacterSet || id == 120 ||
             id == 122;
    case 2:
      return id == 0 || id == 125 || id == 200 || id == 201 || id == 202;
    // Datasets of records 3 to 9 count as binary, so they have no say in the choice of the legacy
    // code page.
    default:
      return true;
  }
}

// The view borrows the dataset's bytes and is valid only while that vector is neither changed nor
// destroyed.
std::string_view AsText(const std::vector<std::uint8_t>& data) {
  return std::string_view(reinterpret_cast<const char*>(data.data()), data.size());
}

// Accepts plain digits only, with no sign or blank. There is no overflow check: callers pass at
// most four digits. On failure value may already have been overwritten.
bool ParseDigits(std::string_view text, int& value) {
  if (text.empty())
    return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

}  // namespace

// ---- TIPTCSection ----

std::size_t TIPTCSection::Find(std::uint8_t id) const {
  for (std::size_t i = 0; i < tags_.size(); ++i) {
    if (tags_[i].ID == id)
      return i;
    // The early stop relies on sorted_ being true only for a list in order; in an unsorted list
    // the number may still follow a larger one, so the scan goes on to the end.
    if (sorted_ && tags_[i].ID > id)
      break;
  }
  return npos;
}

// Equal numbers are stepped over too, so the position is in front of existing datasets with the
// same number: for 5, 25, 25, 80 and id 25 the result is 1.
std::size_t TIPTCSection::SortedPosition(std::uint8_t id) const {
  std::size_t i = tags_.size();
  while (i > 0 && tags_[i - 1].ID >= id)
    --i;
  return i;
}

TIPTCTag& TIPTCSection::Insert(std::size_t index, std::uint8_t id, std::vector<std::uint8_t> data) {
  index = std::min(index, tags_.size());
  // Comparing with the two neighbours is enough, as the rest of the list does not change. Equal
  // numbers keep the order, and once cleared the flag is set again only by Clear or FinishLoad.
  if ((index > 0 && tags_[index - 1].ID > id) || (index < tags_.size() && tags_[index].ID < id))
    sorted_ = false;
  modified_ = true;
  // The returned reference lasts only until the list next changes, since the vector may move its
  // elements.
  return *tags_.insert(tags_.begin() + static_cast<std::ptrdiff_t>(index),
                       TIPTCTag{record_, id, std::move(data)});
}

void TIPTCSection::SetData(std::size_t index, std::vector<std::uint8_t> data) {
  TIPTCTag& tag = tags_.at(index);
  // Writing the bytes already stored does not mark the section as modified.
  if (tag.Data != data) {
    tag.Data = std::move(data);
    modified_ = true;
  }
}

std::size_t TIPTCSection::Remove(std::uint8_t id) {
  std::size_t first = npos;
  for (std::size_t i = 0; i < tags_.size(); ++i) {
    if (tags_[i].ID == id) {
      first = i;
      break;
    }
  }
  if (first == npos)
    return npos;
  std::erase_if(tags_, [id](const TIPTCTag& t) { return t.ID == id; });
  modified_ = true;
  // Nothing before the first match was erased, so this index is still a valid place to insert
  // replacements.
  return first;
}

void TIPTCSection::Clear() {
  if (!tags_.empty())
    modified_ = true;
  tags_.clear();
  sorted_ = true;
}

// The load appends to tags_ without Insert, so neither flag is kept up meanwhile; both are worked
// out here once the datasets are in.
void TIPTCSection::FinishLoad() {
  modified_ = false;
  sorted_ = std::is_sorted(tags_.begin(), tags_.end(),
                           [](const TIPTCTag& a, const TIPTCTag& b) { return a.ID < b.ID; });
}

// ---- TIPTCData ----

TIPTCData::TIPTCData()
    : sections_{TIPTCSection(1), TIPTCSection(2), TIPTCSection(3), TIPTCSection(4), TIPTCSection(5),
                TIPTCSection(6), TIPTCSection(7), TIPTCSection(8), TIPTCSection(9)} {}

TIPTCSection& TIPTCData::Section(int record) {
  if (record < 1 || record > 9)
    throw EInvalidIPTCData(FormatMessage(msg::kInvalidIPTCRecord, record));
  return sections_[static_cast<std::size_t>(record - 1)];
}

const TIPTCSection& TIPTCData::Section(int record) const {
  // Borrows the range check of the other overload, which changes nothing itself; the result is
  // const again for the caller.
  return const_cast<TIPTCData*>(this)->Section(record);
}

std::string TIPTCData::TagText(const TIPTCTag& tag) const {
  if (UTF8Encoded)
    return ToValidUTF8(tag.Data);
  const std::string_view raw = AsText(tag.Data);
  // UTF-8 is tried before the code page because TextBytes may have stored a text as UTF-8 in an
  // unmarked block. Windows-1252 serves when no code page was decided.
  if (IsValidUTF8(raw))
    return std::string(raw);
  return DecodeLegacy(raw, legacy_code_page_.value_or(TLegacyCodePage::Windows1252));
}

std::vector<std::uint8_t> TIPTCData::TextBytes(std::string_view text) const {
  // A block in a legacy code page stays in it, so that the datasets the
  // program does not write and every reader that assumes the code page keep
  // reading it right; a text the code page cannot hold goes in as UTF-8.
  if (!UTF8Encoded && legacy_code_page_) {
    if (auto bytes = EncodeLegacy(text, *legacy_code_page_))
      return std::move(*bytes);
  }
  return ToBytes(text);
}

void TIPTCData::DecideLegacyCodePage() {
  // Forgets the choice made for an earlier load, which says nothing about the present datasets.
  legacy_code_page_.reset();
  if (UTF8Encoded)
    return;
  std::vector<std::string_view> legacy_texts;
  for (const auto& section : sections_) {
    for (const auto& tag : section.Tags()) {
      if (!IsBinaryDataset(tag.Record, tag.ID) && !IsValidUTF8(AsText(tag.Data)))
        legacy_texts.push_back(AsText(tag.Data));
    }
  }
  // All the texts are judged together, so every dataset of the block is decoded with the same code
  // page.
  if (!legacy_texts.empty())
    legacy_code_page_ = GuessLegacyCodePage(legacy_texts);
}

std::string TIPTCData::GetApplicationString(std::uint8_t dataset) const {
  const TIPTCSection& app = Section(2);
  const std::size_t i = app.Find(dataset);
  return i == TIPTCSection::npos ? std::string() : TagText(app[i]);
}

void TIPTCData::SetApplicationString(std::uint8_t dataset, std::string_view text) {
  TIPTCSection& app = Section(2);
  if (text.empty()) {
    app.Remove(dataset);
    return;
  }
  const std::size_t i = app.Find(dataset);
  // Only the first dataset with the number is rewritten, the one GetApplicationString reads;
  // further ones stay as they are.
  if (i == TIPTCSection::npos)
    app.AddSorted(dataset, TextBytes(text));
  else
    app.SetData(i, TextBytes(text));
}

std::vector<std::string> TIPTCData::GetApplicationStrings(std::uint8_t dataset) const {
  std::vector<std::string> texts;
  for (const auto& tag : Section(2).Tags()) {
    if (tag.ID == dataset)
      texts.push_back(TagText(tag));
  }
  return texts;
}

void TIPTCData::SetApplicationStrings(std::uint8_t dataset,
                                      const std::vector<std::string>& values) {
  TIPTCSection& app = Section(2);
  // With 5, 25, 80, 25 and two new values for 25, the removal leaves 5, 80 and gives 1, and the
  // inserts make 5, 25, 25, 80. An empty list of values just removes.
  std::size_t at = app.Remove(dataset);
  if (at == TIPTCSection::npos)
    at = app.SortedPosition(dataset);
  for (const auto& value : values)
    app.Insert(at++, dataset, TextBytes(value));
}

void TIPTCData::SetBylineValues(const std::vector<std::string>& lines) {
  TIPTCSection& app = Section(2);
  std::size_t at = TIPTCSection::npos;
  // The place has to be found before the removals and across both numbers, since either may come
  // first.
  for (std::size_t i = 0; i < app.Count(); ++i) {
    if (app[i].ID == iptc::kByline || app[i].ID == iptc::kBylineTitle) {
      at = i;
      break;
    }
  }
  app.Remove(iptc::kByline);
  app.Remove(iptc::kBylineTitle);
  if (at == TIPTCSection::npos)
    at = app.SortedPosition(iptc::kByline);
  // Each title directly follows its name, which is what pairs them. Two full pairs give 80, 85,
  // 80, 85, which clears the sorted flag, so Find then scans the whole section.
  for (const auto& line : lines) {
    const std::size_t eq = line.find('=');
    const std::string_view name = std::string_view(line).substr(0, eq);
    const std::string_view value =
        eq == std::string::npos ? std::string_view() : std::string_view(line).substr(eq + 1);
    if (!name.empty())
      app.Insert(at++, iptc::kByline, TextBytes(name));
    if (!value.empty())
      app.Insert(at++, iptc::kBylineTitle, TextBytes(value));
  }
}

TDateTime TIPTCData::GetDate(std::uint32_t packed_index) const {
  // Index 0x3702 splits into record 2 (low byte) and dataset 0x37, which is 55.
  const TIPTCSection& section = Section(static_cast<int>(packed_index & 0xFF));
  const std::size_t i = section.Find(static_cast<std::uint8_t>(packed_index >> 8));
  if (i == TIPTCSection::npos)
    return 0;
  const std::string text = TagText(section[i]);
  // Characters after the first eight are ignored; "20240315" gives 2024, 3 and 15.
  if (text.size() < 8)
    return 0;
  TDateParts parts;
  if (!ParseDigits(std::string_view(text).substr(0, 4), parts.year) ||
      !ParseDigits(std::string_view(text).substr(4, 2), parts.month) ||
      !ParseDigits(std::string_view(text).substr(6, 2), parts.day))
    return 0;
  return TryEncodeDateTime(parts).value_or(0);
}

void TIPTCData::SetDate(std::uint32_t packed_index, TDateTime date) {
  TIPTCSection& section = Section(static_cast<int>(packed_index & 0xFF));
  const auto dataset = static_cast<std::uint8_t>(packed_index >> 8);
  if (date == 0) {
    section.Remove(dataset);
    return;
  }
  // A day outside the years 1..9999 (the aggregate's null date among them)
  // has no "YYYYMMDD" form.
  if (!IsInDateRange(date))
    return;
  const TDateParts parts = DecodeDateTime(date);
  char text[16];
  // Zero padding keeps the fixed width GetDate cuts by position: year 987 becomes "0987".
  std::snprintf(text, sizeof text, "%.4d%.2d%.2d", parts.year, parts.month, parts.day);
  const std::size_t i = section.Find(dataset);
  if (i == TIPTCSection::npos)
    section.AddSorted(dataset, ToBytes(text));
  else
    section.SetData(i, ToBytes(text));
}

bool TIPTCData::GetEmpty() const {
  return std::all_of(sections_.begin(), sections_.end(),
                     [](const TIPTCSection& s) { return s.Count() == 0; });
}

void TIPTCData::Clear() {
  for (auto& s : sections_)
    s.Clear();
}

void TIPTCData::ApplyCharacterSetRule() {
  TIPTCSection& envelope = Section(1);
  if (UTF8Encoded) {
    const std::size_t i = envelope.Find(iptc::kCodedCharacterSet);
    if (i == TIPTCSection::npos)
      envelope.AddSorted(iptc::kCodedCharacterSet, kUTF8Escape);
    else
      envelope.SetData(i, kUTF8Escape);
    return;
  }
  const auto is_utf8_mark = [](const TIPTCTag& t) {
    // Only a 1:90 holding exactly the UTF-8 escape is dropped; one announcing another character
    // set stays in the block.
    return t.ID == iptc::kCodedCharacterSet && t.Data == kUTF8Escape;
  };
  if (std::any_of(envelope.Tags().begin(), envelope.Tags().end(), is_utf8_mark)) {
    std::erase_if(envelope.tags_, is_utf8_mark);
    // The erase bypasses TIPTCSection::Remove, so the flag has to be set by hand.
    envelope.modified_ = true;
  }
}

void TIPTCData::SaveToStream(TByteStream& stream) {
  // Has to come before the loop, which writes record 1 first and so would otherwise put out an
  // outdated 1:90.
  ApplyCharacterSetRule();
  for (const auto& section : sections_) {
    for (const auto& tag : section.Tags()) {
      const std::uint8_t head[3] = {kIPTCTagMarker, tag.Record, tag.ID};
      stream.Write(head);
      // 32767 bytes still take the two-byte length; 32768 bytes take 0x8004 followed by four
      // length bytes.
      if (tag.Data.size() <= kMaxShortLength) {
        stream.WriteU16BE(static_cast<std::uint16_t>(tag.Data.size()));
      } else {
        stream.WriteU16BE(kExtendedLength4);
        stream.WriteU32BE(static_cast<std::uint32_t>(tag.Data.size()));
      }
      stream.Write(tag.Data);
    }
  }
}

void TIPTCData::LoadFromStream(TByteStream& stream) {
  Clear();
  const bool remembered = UTF8Encoded;
  UTF8Encoded = AlwaysAssumeUTF8Encoding;
  bool read_any = false;
  // Runs after a complete load and after a failed one, so the datasets read before an error are
  // left with correct flags and a code page. When no dataset was read, UTF8Encoded gets back its
  // value from before the load.
  const auto finish = [&] {
    if (!read_any)
      UTF8Encoded = remembered;
    for (auto& s : sections_)
      s.FinishLoad();
    DecideLegacyCodePage();
  };
  try {
    // Five bytes are the smallest dataset: marker, record, number and a two-byte length with no
    // data.
    while (stream.Remaining() >= 5) {
      if (stream.ReadU8() != kIPTCTagMarker) {
        // Steps back so that the stream is left on the byte that is not a marker.
        stream.Seek(stream.Position() - 1);
        break;
      }
      const std::uint8_t record = stream.ReadU8();
      // Checked before the record number is used as an index into sections_.
      if (record == 0 || record > 9)
        throw EInvalidIPTCData(FormatMessage(msg::kInvalidIPTCRecord, record));
      const std::uint8_t id = stream.ReadU8();
      const std::uint16_t field = stream.ReadU16BE();
      std::size_t length = field;
      if (field & 0x8000) {
        // The IIM form gives the count of length bytes in the low 15 bits;
        // some writers use FF FF, FF FE and FF FC for 1, 2 and 4 instead.
        const int count = field == 0xFFFF   ? 1
                          : field == 0xFFFE ? 2
                          : field == 0xFFFC ? 4
                                            : (field & 0x7FFF);
        if (count != 1 && count != 2 && count != 4)
          throw EInvalidIPTCData(FormatMessage(msg::kInvalidIPTCTagSize, count));
        length = 0;
        // The length bytes are big-endian: 00 01 00 00 gives 65536.
        for (int k = 0; k < count; ++k)
          length = (length << 8) | stream.ReadU8();
      }
      std::vector<std::uint8_t> data = stream.ReadBytes(length);
      // Has to be tested before data is moved into the list on the next line.
      const bool utf8_mark = record == 1 && id == iptc::kCodedCharacterSet && data == kUTF8Escape;
      sections_[record - 1u].tags_.push_back(TIPTCTag{record, id, std::move(data)});
      read_any = true;
      // The mark also covers datasets read before it, since texts are decoded only on request.
      if (utf8_mark)
        UTF8Encoded = true;
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

}  // namespace kovra
