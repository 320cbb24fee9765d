// One JPEG file loaded into the program: where it is, its size and image
// dimensions, the metadata blocks read from it, the bilingual descriptive
// fields the user edits, and the flags the grid and the commands work with.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/kovra_dates.h"
#include "base/kovra_file.h"
#include "metadata/kovra_exif.h"
#include "metadata/kovra_image.h"
#include "metadata/kovra_iptc.h"
#include "metadata/kovra_jpeg_file.h"
#include "metadata/kovra_jpeg_metadata.h"
#include "metadata/kovra_xmp_block.h"
#include "model/kovra_keywords.h"
#include "settings/kovra_settings_items.h"

namespace kovra {

class TPhoto {
 public:
  // An empty photo: no file, every text empty, both keyword lists empty,
  // empty metadata blocks, every flag false, no date. The settings must
  // outlive the photo.
  explicit TPhoto(const TKovraSettings& settings);
  // Loads a file: the Exif block with the XMP segment and the IPTC block are
  // read from the file's header segments only (never its image data), the
  // image size is taken from the frame header, and the fields are filled from
  // the blocks (FillPropertiesFromFileData) without marking the photo
  // modified. A file that does not exist gives the empty photo with an empty
  // FileName; anything but a regular file (or a symbolic link to one), such
  // as a FIFO or a device, raises EFileError before it is opened. Raises what
  // reading the file or a block raises (EFileError,
  // EInvalidJPEGHeader, EReadError, EInvalidIPTCData, EInvalidTIFFData,
  // EImageError for an image without a readable frame size).
  TPhoto(const std::string& file_name, const TKovraSettings& settings);
  // Stores a generated, unsaved thumbnail into the file when the setting
  // SaveThumb is on. Never throws: a failure there leaves the file as it was.
  virtual ~TPhoto();
  TPhoto(const TPhoto&) = delete;
  TPhoto& operator=(const TPhoto&) = delete;

  const TKovraSettings& Settings() const { return settings_; }
  const std::string& FileName() const { return file_name_; }
  std::int64_t FileSize() const { return file_size_; }
  std::uint16_t Width() const { return width_; }
  std::uint16_t Height() const { return height_; }
  TExifData& ExifData() { return metadata_.Exif; }
  const TExifData& ExifData() const { return metadata_.Exif; }
  TIPTCData& IPTCData() { return metadata_.IPTC; }
  const TIPTCData& IPTCData() const { return metadata_.IPTC; }
  // The file's XMP: the packet, parsed when first asked for.
  TXMPBlock& XMP() { return metadata_.XMP; }
  // The three blocks together, as the file's head is rebuilt with them.
  TJpegMetadata& Metadata() { return metadata_; }

  bool IsModified() const { return is_modified_; }
  bool ThumbnailCreated() const { return thumbnail_created_; }
  bool IsChecked() const { return is_checked_; }
  bool IsUploaded() const { return is_uploaded_; }
  bool IsZAdvisory() const { return is_zadvisory_; }
  // What the user should know about how the file was read (for instance an
  // XMP packet that could not be parsed); empty for most photos.
  const std::string& Note() const { return note_; }

  // Asked before the tick changes; setting allow to false refuses the change.
  std::function<void(TPhoto& sender, bool& allow)> OnCheckChanging;
  // Told after the tick changed.
  std::function<void(TPhoto& sender)> OnCheckChanged;

  const std::string& HeadlineEng() const { return headline_eng_; }
  const std::string& HeadlineNat() const { return headline_nat_; }
  const std::string& CaptionEng() const { return caption_eng_; }
  const std::string& CaptionNat() const { return caption_nat_; }
  const TKeywordList& KeywordsEng() const { return keywords_eng_; }
  const TKeywordList& KeywordsNat() const { return keywords_nat_; }
  const std::string& StateEng() const { return state_eng_; }
  const std::string& StateNat() const { return state_nat_; }
  const std::string& CityEng() const { return city_eng_; }
  const std::string& CityNat() const { return city_nat_; }
  const std::string& InstructionsEng() const { return instructions_eng_; }
  const std::string& InstructionsNat() const { return instructions_nat_; }
  const std::string& CopyrightEng() const { return copyright_eng_; }
  const std::string& CopyrightNat() const { return copyright_nat_; }
  const std::string& Country() const { return country_; }
  // Whole days from 30 December 1899; below 1 means no date.
  TDateTime DateCreated() const { return date_created_; }
  const std::string& Category() const { return category_; }

  // Each setter stores the value and marks the photo modified only when it
  // differs from the stored one (text byte for byte, the date numerically).
  void SetHeadlineEng(std::string_view value);
  void SetHeadlineNat(std::string_view value);
  void SetCaptionEng(std::string_view value);
  void SetCaptionNat(std::string_view value);
  void SetStateEng(std::string_view value);
  void SetStateNat(std::string_view value);
  void SetCityEng(std::string_view value);
  void SetCityNat(std::string_view value);
  void SetInstructionsEng(std::string_view value);
  void SetInstructionsNat(std::string_view value);
  void SetCopyrightEng(std::string_view value);
  void SetCopyrightNat(std::string_view value);
  void SetCountry(std::string_view value);
  void SetCategory(std::string_view value);
  void SetDateCreated(TDateTime value);

  // The keyword list printed with ", ".
  std::string GetKeywordsEng() const;
  std::string GetKeywordsNat() const;
  // Parse keyword text (";" and ",", plus " " with SpaceAsDelimiter). When the
  // parsed list differs from the list of that language (count, order, bytes),
  // that list is emptied and the keywords are filed again: English-only ones
  // into KeywordsEng, the others into KeywordsNat unless already there, the
  // marker words nowhere; the photo is then modified. The other list is
  // never cleared, and the main-photo flag never changes here.
  void SetKeywordsEng(std::string_view text);
  void SetKeywordsNat(std::string_view text);

  // Asks OnCheckChanging (which may refuse), stores the tick and tells
  // OnCheckChanged; nothing happens when the value is already held.
  void SetIsChecked(bool value);
  void SetIsUploaded(bool value) { is_uploaded_ = value; }
  // Marks the photo modified when the flag changes.
  void SetIsZAdvisory(bool value);

  // False, with "Category not set." appended to message (after a line feed
  // when message is not empty), when the category is no code of the category
  // list. Never throws.
  bool CheckRestrictions(std::string& message) const;
  // False when the headline (blanks trimmed) or the English keywords are
  // empty or no date is set; the messages, one a line, are appended to
  // message as above. Never throws.
  bool CheckRequiredData(std::string& message) const;
  // MD5 of the bytes of FileName as 32 lower-case hexadecimal digits.
  std::string GetFileNameHash() const;
  // What separates keywords in keyword text: ";" and ",", and " " when the
  // settings take the space as a delimiter.
  std::vector<std::string> KeywordDelimiters() const;

  // Has the Exif block generate a thumbnail of the picture within the bounds
  // and remembers that it is not stored yet. Raises EImageError when the
  // thumbnail cannot be encoded.
  void CreateThumbnail(const TPicture& picture, int width, int height);
  // The same from the photo's own file, decoded at the smallest scale that
  // covers the bounds. Raises EFileError or EImageError.
  void CreateThumbnailFromFile(int width, int height);
  // CreateThumbnailFromFile for a photo whose Exif block holds no thumbnail;
  // returns whether one was made. Raises as CreateThumbnailFromFile.
  bool CreateThumbnailIfMissing(int width, int height);
  // Takes a thumbnail generated from this photo's file elsewhere (a worker's
  // GenerateThumbnail) as CreateThumbnail would have made it: not stored yet.
  void TakeGeneratedThumbnail(TJpegImage image);
  // The generated thumbnail is no longer waiting to be stored: it was stored
  // by other means, or must not be (its file changed). The photo keeps it.
  void ForgetThumbnailCreated() { thumbnail_created_ = false; }
  // Stores a generated thumbnail into the file now (the Exif block rewrite;
  // the IPTC block and the XMP segment as loaded stay) and clears
  // ThumbnailCreated. Does nothing without a pending thumbnail. A file
  // another program changed since it was read is followed first
  // (FollowFileOnDisk). Raises what the rewrite raises; the file is then
  // untouched.
  void SaveThumbnail();

  // Fills the fields from the XMP packet, the Exif block and the IPTC block
  // (in that order of precedence) and the defaults of the settings, assigning
  // them directly so that the photo does not become modified. An XMP segment
  // that is not well-formed XML is read as far as it can be repaired, with a
  // Note() saying so; the next save writes what was read. One that cannot be
  // repaired at all is passed over with a Note(); the fields then come from
  // IPTC and Exif, and the next save replaces the segment.
  void FillPropertiesFromFileData();

  // Writes the fields into the file: the XMP packet with both languages, the
  // English values as IPTC datasets, the Exif block with a generated
  // thumbnail. target and author default (nullptr) to the first upload
  // target and the first author of the settings; without one, EKovraError is
  // raised before anything is written. The file's head is read once and
  // rebuilt with the three blocks (AssembleJpegHead), and the file replaced
  // once, crash-safely, its image data copied from the old file. A file the
  // user made read-only raises EFileNotWritable. On any error the file is
  // left as it was and the photo stays modified. On success IsModified and
  // ThumbnailCreated are false.
  //
  // A file that another program changed since it was read (it is no longer
  // the same inode, size and modification and change times) is read again
  // before the fields are written onto it: the fields the user edited since
  // then keep the user's values, all others and every block come from the
  // file as it is now (FollowFileOnDisk). When the picture itself changed,
  // nothing is written and EPictureChanged is raised; the photo stays as it
  // was, and TakeNewPicture lets the user write onto the new picture.
  void WritePropertiesToFileData(const TKovraSiteSettings* target = nullptr,
                                 const TKovraAuthorSettings* author = nullptr);

  // Whether the file is no longer the one read (last loaded or saved): another
  // program wrote it, replaced it or removed it. Never throws.
  bool FileChangedOnDisk() const;
  // Reads the file again as it is now, the picture too: its blocks, size and
  // image dimensions, the fields the user did not edit; a thumbnail this
  // program generated is made again from the new picture. The user's edits
  // stay and the photo stays modified. For the answer "write anyway" to
  // EPictureChanged. Raises what loading raises (EFileError, EReadError,
  // EInvalidJPEGHeader, ...); the photo's fields then stay as they were.
  void TakeNewPicture();

  // The Exif and XMP payloads a copy of the photo's file is made with (the
  // upload copy): the blocks as they are in memory, the Exif pixel
  // dimensions following the frame size of the file as last read. Raises
  // EJPEGSegmentTooLarge when a payload does not fit one segment.
  TJpegPayloads PayloadsForCopy();

 private:
  void Load(const std::string& file_name);
  // Takes the blocks, size, frame, identity and picture of a file's head
  // (Check() passed) as the photo's own.
  void TakeHead(const TJpegHead& head, const TFileReader& reader);
  // Before a write into file: when it is not the file that was read, reads
  // it again keeping the user's edits (TakeChangedFile), or raises
  // EPictureChanged when its picture is another.
  void FollowFileOnDisk(const TJpegFile& file);
  void TakeChangedFile(const TJpegHead& head, const TFileReader& reader);
  // Makes a generated thumbnail again from the file's picture, or forgets it
  // when the file now has a thumbnail of its own.
  void RemakeThumbnail();
  // Replaces the file by its head rebuilt with the blocks (the Photoshop
  // resources only with_iptc) and takes the new file's size.
  void WriteBlocks(TJpegFile& file, bool with_iptc);
  void SetText(std::string& field, std::string_view value);
  // The text fields, in the order of their bits in edited_.
  static std::span<std::string TPhoto::*const> TextFields();
  void SetKeywords(std::string_view text, TKeywordList& list);
  // The mapping halves, in their own files.
  void FillFromXMP(std::uint32_t& marks);
  void FillFromExif(std::uint32_t& marks);
  void FillFromIPTC(std::uint32_t marks);
  void FillHeadlineFromXMPCopy(std::uint32_t marks);
  void FillDefaults(std::uint32_t marks);
  // Puts the fields into the XMP packet and the IPTC block (no file I/O).
  void PrepareFileData(const TKovraSiteSettings* target, const TKovraAuthorSettings* author);
  void WriteXMP(const TKovraSiteSettings& target, const std::string& byline);
  void WriteIPTC(const std::string& byline);

  const TKovraSettings& settings_;
  std::string file_name_;
  std::int64_t file_size_ = 0;
  std::uint16_t height_ = 0;
  std::uint16_t width_ = 0;
  TJpegMetadata metadata_;
  // The frame size of the file's head when it was last read (none for a
  // head without a usable start-of-frame segment): what the Exif pixel
  // dimensions follow.
  std::optional<TImageSize> frame_;
  // The file as it was last read or written, and what tells its picture from
  // another: the segments that code it (tables, frame and scan headers), the
  // length of the image data and its first bytes. Another program that
  // rewrites only the metadata changes none of those; another picture (or
  // the same one encoded again) changes one.
  TFileIdentity identity_;
  struct TPictureStamp {
    std::vector<std::uint8_t> Coding;
    std::int64_t DataLength = 0;
    std::vector<std::uint8_t> DataStart;
    bool operator==(const TPictureStamp&) const = default;
  };
  static TPictureStamp StampPicture(const TJpegHead& head, const TFileReader& reader);
  TPictureStamp picture_;
  // The fields the user edited since the file was read or written: one bit
  // for each text field (TextFields order), then the keyword lists, the
  // date and the main-photo flag.
  static constexpr std::uint32_t kEditedKeywords = 1u << 14;
  static constexpr std::uint32_t kEditedDate = 1u << 15;
  static constexpr std::uint32_t kEditedZAdvisory = 1u << 16;
  std::uint32_t edited_ = 0;
  // The bounds of the thumbnail generated last.
  int thumbnail_width_ = 0;
  int thumbnail_height_ = 0;
  bool is_modified_ = false;
  bool thumbnail_created_ = false;
  bool is_checked_ = false;
  bool is_uploaded_ = false;
  bool is_zadvisory_ = false;
  std::string note_;
  std::string headline_eng_, headline_nat_;
  std::string caption_eng_, caption_nat_;
  TKeywordList keywords_eng_, keywords_nat_;
  std::string state_eng_, state_nat_;
  std::string city_eng_, city_nat_;
  std::string instructions_eng_, instructions_nat_;
  std::string copyright_eng_, copyright_nat_;
  std::string country_;
  TDateTime date_created_ = 0;
  // The date as the file holds it (when loaded, after each save): an unset
  // date removes the file's date values only when the user cleared one.
  TDateTime file_date_created_ = 0;
  std::string category_;
};

}  // namespace kovra
