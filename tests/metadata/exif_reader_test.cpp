/*
 * Checks what TExifData makes of an Exif payload: its sections, byte order, thumbnail, original
 * date and orientation. Payloads come from SamplePayload or are laid out by hand with TTiffWriter,
 * whose offsets count from the TIFF header, six bytes into the payload. They go through
 * LoadFromExifPayload, and the tests then look at the resulting sections and getters; the date
 * cases set their tags directly instead. A bad byte order mark or magic number raises
 * EInvalidTIFFData, while damage further in costs only the entries or the thumbnail it touches.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/kovra_errors.h"
#include "metadata/kovra_exif.h"
#include "tests/metadata/exif_test_payloads.h"

namespace kovra {
namespace {

using test::SamplePayload;
using test::SampleThumbnail;
using test::TTiffWriter;
using Kind = TExifSectionKind;

// The IDs keep the order of the section, so comparing the lists also checks that tags are
// ascending and not repeated.
std::vector<std::uint16_t> Ids(const TExifSection& section) {
  std::vector<std::uint16_t> ids;
  for (const auto& tag : section.Tags())
    ids.push_back(tag.id);
  return ids;
}

TEST(ExifReader, FindsEverySectionAndTheThumbnailInBothByteOrders) {
  for (bool be : {false, true}) {
    SCOPED_TRACE(be ? "MM" : "II");
    TExifData exif;
    exif.LoadFromExifPayload(SamplePayload(be));
    EXPECT_EQ(exif.ByteOrder(), be ? TExifByteOrder::BigEndian : TExifByteOrder::LittleEndian);
    // The tags that point to the Exif and GPS directories, 0x8769 and 0x8825, stay in the section
    // that holds them even though their targets are loaded as sections of their own.
    EXPECT_EQ(Ids(exif.Section(Kind::General)),
              (std::vector<std::uint16_t>{0x010F, 0x0112, 0x8769, 0x8825}));
    EXPECT_EQ(Ids(exif.Section(Kind::Details)),
              (std::vector<std::uint16_t>{0x9003, 0x927C, 0xA002, 0xA005}));
    EXPECT_EQ(Ids(exif.Section(Kind::GPS)), (std::vector<std::uint16_t>{0x0000}));
    EXPECT_EQ(Ids(exif.Section(Kind::Interop)), (std::vector<std::uint16_t>{0x0001}));
    EXPECT_EQ(Ids(exif.Section(Kind::Thumbnail)),
              (std::vector<std::uint16_t>{0x0103, 0x0201, 0x0202}));
    EXPECT_TRUE(exif.Section(Kind::MakerNote).Empty()) << "maker notes are not interpreted";

    EXPECT_EQ(exif.Section(Kind::General).Find(0x010F)->GetAscii(), "Canon");
    std::int64_t x = 0;
    // The byte order is passed in because the value has to be decoded the way the block was
    // written; 640 must come out for both orders.
    ASSERT_TRUE(exif.Section(Kind::Details).Find(0xA002)->GetInteger(0, exif.ByteOrder(), x));
    EXPECT_EQ(x, 640);

    const TExifTag* note = exif.Section(Kind::Details).Find(exiftag::kMakerNote);
    ASSERT_NE(note, nullptr);
    // Maker notes can hold offsets that count from the TIFF header, so the place the note was read
    // from is kept along with its untouched bytes.
    EXPECT_EQ(note->loaded_offset, 500);
    EXPECT_EQ(note->data, std::vector<std::uint8_t>(std::begin(test::kSampleMakerNote),
                                                    std::end(test::kSampleMakerNote)));

    // The length comes from the JPEG data itself: 0x0202 says 999 and junk follows.
    const std::vector<std::uint8_t> thumb(exif.GetThumbnail().Data().begin(),
                                          exif.GetThumbnail().Data().end());
    EXPECT_EQ(thumb, SampleThumbnail());
    // The thumbnail section above has no width or height tag, so these numbers can only come from
    // the JPEG data.
    EXPECT_EQ(exif.GetThumbnail().Width(), 16);
    EXPECT_EQ(exif.GetThumbnail().Height(), 12);
    EXPECT_FALSE(exif.GetThumbnail().Generated());
    // Filling the sections during a load must not count as a change by the caller.
    EXPECT_FALSE(exif.Modified());
    EXPECT_FALSE(exif.Empty());
  }
}

TEST(ExifReader, ByteOrderMarkAndMagicNumber) {
  struct Case {
    std::vector<std::uint8_t> head;
    bool ok;
    TExifByteOrder order;
  };
  // Both letters of the mark must be a known pair, and the number must be 42 in one of the two
  // orders. A sound number does not rescue an unknown mark such as XX or IM.
  const Case cases[] = {
      {{'I', 'I', 42, 0}, true, TExifByteOrder::LittleEndian},
      {{'M', 'M', 0, 42}, true, TExifByteOrder::BigEndian},
      // The mark disagrees with the number: the number decides.
      {{'I', 'I', 0, 42}, true, TExifByteOrder::BigEndian},
      {{'M', 'M', 42, 0}, true, TExifByteOrder::LittleEndian},
      {{'X', 'X', 42, 0}, false, {}},
      {{'I', 'M', 42, 0}, false, {}},
      {{'I', 'I', 43, 0}, false, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> payload(std::begin(kExifHeader), std::end(kExifHeader));
    payload.insert(payload.end(), c.head.begin(), c.head.end());
    payload.insert(payload.end(), {0, 0, 0, 0});  // IFD0 at 0: none
    TExifData exif;
    if (c.ok) {
      EXPECT_NO_THROW(exif.LoadFromExifPayload(payload));
      EXPECT_EQ(exif.ByteOrder(), c.order);
      EXPECT_TRUE(exif.Empty());
    } else {
      // The catch is written out so that the message can be checked as well as the type.
      try {
        exif.LoadFromExifPayload(payload);
        ADD_FAILURE() << "accepted " << std::string(c.head.begin(), c.head.begin() + 2);
      } catch (const EInvalidTIFFData& e) {
        EXPECT_STREQ(e.what(), "Malformed TIFF data");
      }
    }
  }
}

// None of these payloads may raise: the header is sound, and the reader keeps what it can of the
// directory. The cases show which entries survive.
TEST(ExifReader, ToleratesDamagedDirectories) {
  struct Case {
    const char* name;
    void (*build)(TTiffWriter&);
    std::vector<std::uint16_t> want;
  };
  const Case cases[] = {
      {"directory outside the block", [](TTiffWriter& w) { w.U32(4, 5000); }, {}},
      {"directory whose count does not fit",
       [](TTiffWriter& w) {
         // Sixty entries would run to 10 + 60 * 12 = 730, beyond the block. The directory is still
         // read for the entries that are there.
         w.U16(8, 60);  // only two entries follow
         w.Entry(10, 0x0112, tiff::kShort, 1, 1);
         w.Entry(22, 0x0128, tiff::kShort, 1, 2);
       },
       {0x0112, 0x0128}},
      {"one bad type is dropped",
       [](TTiffWriter& w) {
         w.U16(8, 3);
         w.Entry(10, 0x0112, tiff::kShort, 1, 1);
         // Type 14 is not accepted, but a single bad entry is stepped over and the next one, 12
         // bytes on, is read normally.
         w.Entry(22, 0x0113, 14, 1, 1);
         w.Entry(34, 0x0128, tiff::kShort, 1, 2);
         w.U32(46, 0);
       },
       {0x0112, 0x0128}},
      {"data outside the block is dropped",
       [](TTiffWriter& w) {
         w.U16(8, 2);
         // The data starts inside the block but does not fit as a whole. The tag is dropped rather
         // than kept with a shortened value.
         w.Entry(10, 0x010F, tiff::kAscii, 100, 40);  // 40 + 100 > size
         w.Entry(22, 0x0128, tiff::kShort, 1, 2);
         w.U32(34, 0);
         w.Text(40, "abc");
       },
       {0x0128}},
      {"a count that overflows 32 bits is dropped",
       [](TTiffWriter& w) {
         w.U16(8, 2);
         // 0x20000001 doubles of 8 bytes are 0x100000008 bytes. Cut to 32 bits that is just 8,
         // which would seem to fit at 40, so the size has to be worked out in a wider type.
         w.Entry(10, 0x010F, tiff::kDouble, 0x20000001, 40);
         w.Entry(22, 0x0128, tiff::kShort, 1, 2);
         w.U32(34, 0);
       },
       {0x0128}},
      {"two bad entries in a row end the directory",
       [](TTiffWriter& w) {
         w.U16(8, 4);
         w.Entry(10, 0x0112, tiff::kShort, 1, 1);
         // Types 0 and 99 follow each other, and the second one ends the reading. The sound entry
         // at 46 is therefore never reached, unlike the one after a single bad entry above.
         w.Entry(22, 0x0113, 0, 1, 1);
         w.Entry(34, 0x0114, 99, 1, 1);
         w.Entry(46, 0x0128, tiff::kShort, 1, 2);
         w.U32(58, 0);
       },
       {0x0112}},
      {"unsorted and duplicate IDs: ascending, first wins",
       [](TTiffWriter& w) {
         w.U16(8, 3);
         w.Entry(10, 0x0128, tiff::kShort, 1, 2);
         w.Entry(22, 0x0112, tiff::kShort, 1, 1);
         w.Entry(34, 0x0128, tiff::kShort, 1, 3);
         w.U32(46, 0);
       },
       {0x0112, 0x0128}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTiffWriter w(false, 64);
    c.build(w);
    TExifData exif;
    ASSERT_NO_THROW(exif.LoadFromExifPayload(w.Payload()));
    EXPECT_EQ(Ids(exif.Section(Kind::General)), c.want);
  }
  // The first of a duplicated ID is the one kept.
  TTiffWriter w(false, 64);
  w.U16(8, 2);
  w.Entry(10, 0x0128, tiff::kShort, 1, 2);
  w.Entry(22, 0x0128, tiff::kShort, 1, 3);
  TExifData exif;
  exif.LoadFromExifPayload(w.Payload());
  std::int64_t v = 0;
  // The list of IDs can't tell which of two equal entries survived, so the value is read: 2 from
  // the first, not 3 from the second.
  ASSERT_TRUE(exif.Section(Kind::General).Find(0x0128)->GetInteger(0, exif.ByteOrder(), v));
  EXPECT_EQ(v, 2);
}

// The thumbnail is taken only if its offset tag is one 32-bit value, leads to the start of a JPEG
// and has at least 20 bytes from there to the end of the block.
TEST(ExifReader, ThumbnailNeedsALongOffsetAndAJpegStart) {
  struct Case {
    const char* name;
    std::uint16_t type;
    std::uint32_t count;
    std::uint32_t offset;
    bool want;
  };
  const Case cases[] = {
      {"LONG", tiff::kLong, 1, 100, true},
      {"SLONG", tiff::kSLong, 1, 100, true},
      {"IFD", tiff::kIFD, 1, 100, true},
      {"SHORT", tiff::kShort, 1, 100, false},
      {"two LONGs", tiff::kLong, 2, 100, false},
      {"not at a JPEG start", tiff::kLong, 1, 102, false},
      {"fewer than 20 bytes left", tiff::kLong, 1, 0, false},  // patched below
  };
  const auto& jpeg = SampleThumbnail();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTiffWriter w(false, 64);
    // IFD0 is empty, so the link to the next directory comes right after its count, at 10. It
    // leads to IFD1 at 40, whose first entry is at 42.
    w.U16(8, 0);
    w.U32(10, 40);  // IFD0 -> IFD1 at 40
    w.U16(40, 1);
    std::uint32_t offset = c.offset;
    if (offset == 0) {
      // A start marker and an end marker alone: the offset is right and the JPEG start is found,
      // but only four bytes are left.
      const std::uint8_t tail[] = {0xFF, 0xD8, 0xFF, 0xD9};
      w.Bytes(100, tail);
      offset = 100;
    } else {
      w.Bytes(100, jpeg);
    }
    if (c.type == tiff::kLong && c.count == 2) {
      // Two LONGs don't fit in the four-byte value field, so the entry points to them at 90. Both
      // hold the right offset, which leaves the count as the reason for refusal.
      w.Entry(42, exiftag::kJPEGInterchangeFormat, c.type, 2, 90);
      w.U32(90, 100);
      w.U32(94, 100);
    } else {
      w.Entry(42, exiftag::kJPEGInterchangeFormat, c.type, c.count, offset);
    }
    TExifData exif;
    exif.LoadFromExifPayload(w.Payload());
    EXPECT_EQ(!exif.GetThumbnail().Empty(), c.want);
  }
}

// A sound thumbnail ends at its own end marker, whatever length is stated. Without that marker a
// plausible stated length sets the end; if the length is missing, under 20 or past the block, the
// scan runs on to the next end marker.
TEST(ExifReader, ThumbnailScanStopsAtTheStatedLength) {
  // The thumbnail at 100, then 40 bytes of what the block holds behind it
  // (padding and a maker note), which holds an end marker of its own.
  const auto& jpeg = SampleThumbnail();
  // The start marker stays, so the damaged data is still recognised as a thumbnail.
  std::vector<std::uint8_t> damaged(jpeg.begin(), jpeg.end() - 2);  // the end marker lost
  const std::size_t n = jpeg.size();
  struct Case {
    const char* name;
    // A reference, so the vectors the cases name must outlive the table.
    const std::vector<std::uint8_t>& thumbnail;
    std::int64_t stated;  // -1: no 0x0202
    std::size_t want;
  };
  // The foreign end marker closes 30 bytes into the tail, which gives n - 2 + 30, written here as
  // n - 2 + 40 - 10. The padded length n + 30 must not add anything to the sound thumbnail.
  const Case cases[] = {
      {"sound, exact length", jpeg, static_cast<std::int64_t>(n), n},
      {"sound, padded length", jpeg, static_cast<std::int64_t>(n + 30), n},
      {"sound, no length", jpeg, -1, n},
      {"damaged, exact length", damaged, static_cast<std::int64_t>(n - 2), n - 2},
      {"damaged, length past the block", damaged, 100000, n - 2 + 40 - 10},
      {"damaged, no length", damaged, -1, n - 2 + 40 - 10},
      {"damaged, length too short to be one", damaged, 19, n - 2 + 40 - 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTiffWriter w(false, 64);
    w.U16(8, 0);
    w.U32(10, 40);
    // The count has to match the entries written below: the length entry at 54 exists only when a
    // length is stated.
    w.U16(40, c.stated < 0 ? 1 : 2);
    w.Entry(42, exiftag::kJPEGInterchangeFormat, tiff::kLong, 1, 100);
    if (c.stated >= 0)
      w.Entry(54, exiftag::kJPEGInterchangeFormatLength, tiff::kLong, 1,
              static_cast<std::uint32_t>(c.stated));
    w.Bytes(100, c.thumbnail);
    // Behind the thumbnail: zeros, then "maker note" bytes holding FF D9 ten
    // bytes before the block ends.
    const std::size_t behind = 100 + c.thumbnail.size();
    std::vector<std::uint8_t> tail(40, 0);
    tail[28] = 0xFF;
    tail[29] = 0xD9;
    w.Bytes(behind, tail);
    TExifData exif;
    exif.LoadFromExifPayload(w.Payload());
    EXPECT_EQ(exif.GetThumbnail().Data().size(), c.want);
  }
}

// Loads every shorter prefix of the sample. Ten bytes, the six of the Exif header plus mark and
// magic number, are the least that loads; from there on a cut anywhere must not raise, even inside
// a directory.
TEST(ExifReader, TruncatedBlocksLoadWhatIsThere) {
  const auto full = SamplePayload(true);
  for (std::size_t size = 0; size < full.size(); ++size) {
    const std::span<const std::uint8_t> cut(full.data(), size);
    TExifData exif;
    if (size < 10) {
      EXPECT_THROW(exif.LoadFromExifPayload(cut), EInvalidTIFFData) << size;
      continue;
    }
    ASSERT_NO_THROW(exif.LoadFromExifPayload(cut)) << size;
    // The sample's thumbnail starts at 600 in the TIFF data, 606 in the payload. Below 626 bytes
    // fewer than the required 20 are left of it, so none may be reported.
    if (size < 6 + 600 + 20) {
      EXPECT_TRUE(exif.GetThumbnail().Empty()) << size;
    }
  }
}

// Cases that give just the two strings leave the numbers at zero, which marks the date as one to
// be refused.
struct DateCase {
  const char* text;
  const char* subsec;                                                          // nullptr: no 0x9291
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;  // year 0: result 0
};

TEST(ExifReader, DateTimeOriginal) {
  // The text must be exactly 19 characters and a real date and time. Subseconds are read as a
  // decimal fraction and cut, not rounded: "5" is 500 ms, "12" is 120 ms and "987654" is 987 ms.
  // Unusable subseconds count as zero and leave the date valid.
  const DateCase cases[] = {
      {"2019:07:14 18:05:09", nullptr, 2019, 7, 14, 18, 5, 9, 0},
      {"2019:07:14 18:05:09", "5", 2019, 7, 14, 18, 5, 9, 500},
      {"2019:07:14 18:05:09", "12", 2019, 7, 14, 18, 5, 9, 120},
      {"2019:07:14 18:05:09", "987654", 2019, 7, 14, 18, 5, 9, 987},
      {"2019:07:14 18:05:09", "x1", 2019, 7, 14, 18, 5, 9, 0},
      {"2019:07:14 18:05:09", "", 2019, 7, 14, 18, 5, 9, 0},
      {"2019:07:14T18-05-09", nullptr, 2019, 7, 14, 18, 5, 9, 0},  // 11, 14, 17 unchecked
      {"2019-07-14 18:05:09", nullptr},
      {"2019:07:14", nullptr},
      {"2019:07:14 18:05:09 ", nullptr},
      {"2019:02:30 10:00:00", nullptr},
      {"2019:07:14 24:00:00", nullptr},
      {"    :  :     :  :  ", nullptr},
      {"2019:07:1a 18:05:09", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + (c.subsec ? c.subsec : "-"));
    TExifData exif;
    TExifTag date;
    date.id = exiftag::kDateTimeOriginal;
    date.type = tiff::kAscii;
    // The closing zero byte is copied too, since an Exif ASCII value counts it.
    date.data.assign(c.text, c.text + std::strlen(c.text) + 1);
    date.count = static_cast<std::uint32_t>(date.data.size());
    exif.Section(Kind::Details).Set(date);
    if (c.subsec) {
      TExifTag sub;
      sub.id = exiftag::kSubSecTimeOriginal;
      sub.type = tiff::kAscii;
      sub.data.assign(c.subsec, c.subsec + std::strlen(c.subsec) + 1);
      sub.count = static_cast<std::uint32_t>(sub.data.size());
      exif.Section(Kind::Details).Set(sub);
    }
    const TDateTime got = exif.GetDetailsDateTime(exiftag::kDateTimeOriginal);
    if (c.year == 0) {
      EXPECT_EQ(got, 0);
      continue;
    }
    const auto want = TryEncodeDateTime({c.year, c.month, c.day, c.hour, c.minute, c.second, c.ms});
    ASSERT_TRUE(want);
    // The date is a floating-point number, so it is compared with a small tolerance.
    EXPECT_NEAR(got, *want, 1e-9);
  }
  TExifData exif;
  EXPECT_EQ(exif.GetDetailsDateTime(exiftag::kDateTimeOriginal), 0) << "missing tag";
  // A number stored under the date's ID is treated like a missing tag and gives 0.
  TExifTag wrong_type = TExifTag::MakeLong(exiftag::kDateTimeOriginal, 5, exif.ByteOrder());
  exif.Section(Kind::Details).Set(wrong_type);
  EXPECT_EQ(exif.GetDetailsDateTime(exiftag::kDateTimeOriginal), 0);
}

// Unlike the cases above, this date comes out of a loaded payload. DateOf drops the time, so just
// the day is compared.
TEST(ExifReader, SampleDateIsTheDayOfTheFile) {
  TExifData exif;
  exif.LoadFromExifPayload(SamplePayload(false));
  EXPECT_EQ(DateOf(exif.GetDetailsDateTime(exiftag::kDateTimeOriginal)), EncodeDate(2019, 7, 14));
}

// The orientation as a payload of one IFD0 entry gives it, in both byte
// orders; anything but one SHORT or LONG of 1..8 means upright.
TEST(ExifReader, Orientation) {
  struct TCase {
    std::uint16_t type;
    std::uint32_t count;
    std::uint32_t value;
    int orientation;
  };
  // An unusable value gives 1, not an error. 0x0600 is a 6 with its bytes swapped; it is out of
  // range and is not turned back into 6.
  const TCase cases[] = {
      {tiff::kShort, 1, 1, 1}, {tiff::kShort, 1, 3, 3},      {tiff::kShort, 1, 6, 6},
      {tiff::kShort, 1, 8, 8}, {tiff::kLong, 1, 6, 6},       {tiff::kShort, 1, 0, 1},
      {tiff::kShort, 1, 9, 1}, {tiff::kShort, 2, 6, 1},      {tiff::kAscii, 1, 6, 1},
      {tiff::kByte, 1, 6, 1},  {tiff::kShort, 1, 0x0600, 1},
  };
  // A SHORT fills the first two bytes of the four-byte value field in either order, so reading the
  // field as one 32-bit number would go wrong for MM.
  for (const bool big_endian : {false, true}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(::testing::Message() << "type " << c.type << " count " << c.count << " value "
                                        << c.value << (big_endian ? " MM" : " II"));
      TTiffWriter w(big_endian);
      w.U16(8, 1);
      w.Entry(10, exiftag::kOrientation, c.type, c.count, c.value);
      w.U32(22, 0);
      w.U32(26, 0);  // room for data a count of 2 points at
      TExifData exif;
      exif.LoadFromExifPayload(w.Payload());
      EXPECT_EQ(exif.GetOrientation(), c.orientation);
    }
  }
  TExifData empty;
  EXPECT_EQ(empty.GetOrientation(), 1) << "no tag";
  // The orientation of a detail section's tag of the same number does not count.
  TExifData details;
  // The value 6 is valid in itself, so the result of 1 depends on the section alone.
  details.Section(Kind::Details)
      .Set(TExifTag::MakeShort(exiftag::kOrientation, 6, details.ByteOrder()));
  EXPECT_EQ(details.GetOrientation(), 1);
}

}  // namespace
}  // namespace kovra
