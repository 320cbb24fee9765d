/*
 * Exercises the functions that turn JPEG bytes into RGB pixels and back: full and scaled decoding,
 * thumbnail fitting, encoding, reading the size, and resizing. The inputs are made on the spot as
 * flat colours, gradients or short rows, so the right pixels are known and a small tolerance
 * covers what JPEG loses. In a TPicture, width and height describe the pixels held, while
 * source_width and source_height keep the size of the original JPEG after a scaled decode. Bad
 * input is expected to raise EImageError.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "base/kovra_errors.h"
#include "metadata/kovra_image.h"
#include "tests/support/kovra_test_jpeg.h"

namespace kovra {
namespace {

// Red rises along x and green along y while blue stays constant. Such smooth content loses little
// in compression, which allows the tight MeanAbsDiff limits below.
TPicture Gradient(int width, int height) {
  TPicture p;
  p.width = p.source_width = width;
  p.height = p.source_height = height;
  p.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* px = &p.rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      // With a width of 64, column 0 gives 0 and column 63 gives 63 * 255 / 63 = 255. The max
      // keeps a picture one pixel wide from dividing by zero.
      px[0] = static_cast<std::uint8_t>(x * 255 / std::max(1, width - 1));
      px[1] = static_cast<std::uint8_t>(y * 255 / std::max(1, height - 1));
      px[2] = 96;
    }
  return p;
}

// Makes a picture one pixel high with each grey repeated for the three channels, so pixel n starts
// at rgb[3 * n].
TPicture Row(std::initializer_list<std::uint8_t> greys) {
  TPicture p;
  p.width = p.source_width = static_cast<int>(greys.size());
  p.height = p.source_height = 1;
  for (auto g : greys)
    p.rgb.insert(p.rgb.end(), {g, g, g});
  return p;
}

// Both pictures must have the same dimensions and must not be empty: the loop runs over the bytes
// of a, indexes b alike and divides by their number.
double MeanAbsDiff(const TPicture& a, const TPicture& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.rgb.size(); ++i)
    sum += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
  return sum / a.rgb.size();
}

// Print files and other colour spaces decode to RGB, at full size and at the
// reduced scales thumbnails use (CMYK used to fail with "Unsupported color
// conversion request", which stopped adding a folder).
TEST(ImageCodec, DecodesEveryColourSpaceToRgb) {
  using CS = test::TTestColourSpace;
  struct TCase {
    const char* name;
    CS space;
    std::array<std::uint8_t, 4> samples;
    std::array<int, 3> rgb;
  };
  // Samples are the values as stored, with unused places set to 0. In the Adobe rows 255 means no
  // ink, so {128, 255, 255, 255} is half cyan and leaves red at 128. Plain CMYK counts the other
  // way: {255, 255, 0, 0} is full cyan and magenta, which gives blue.
  const TCase cases[] = {
      {"grey", CS::Grey, {128, 0, 0, 0}, {128, 128, 128}},
      {"RGB without transform", CS::Rgb, {200, 40, 10, 0}, {200, 40, 10}},
      {"Adobe CMYK, red", CS::AdobeCmyk, {255, 0, 0, 255}, {255, 0, 0}},
      {"Adobe CMYK, half cyan", CS::AdobeCmyk, {128, 255, 255, 255}, {128, 255, 255}},
      {"Adobe CMYK, grey from black ink", CS::AdobeCmyk, {255, 255, 255, 128}, {128, 128, 128}},
      {"YCCK, red", CS::AdobeYcck, {255, 0, 0, 255}, {255, 0, 0}},
      {"plain CMYK, blue", CS::PlainCmyk, {255, 255, 0, 0}, {0, 0, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const test::TBytes jpeg = test::MakeFlatJpeg(64, 48, c.space, c.samples);
    // The image is flat, so scaling cannot change its colour and one expected value serves all
    // three decoders. The source width must stay 64 even where fewer pixels are held.
    for (const TPicture& picture : {DecodeJpeg(jpeg), DecodeJpegForThumbnail(jpeg, 16, 12),
                                    DecodeJpegAtLeast(jpeg, 32, 24)}) {
      ASSERT_FALSE(picture.Empty());
      EXPECT_EQ(picture.source_width, 64);
      ASSERT_EQ(picture.rgb.size(), static_cast<std::size_t>(picture.width) * picture.height * 3);
      // At 64 x 48 this is row 24, column 32: pixel 24 * 64 + 32 = 1568, byte 4704.
      const std::size_t centre =
          (static_cast<std::size_t>(picture.height / 2) * picture.width + picture.width / 2) * 3;
      for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(picture.rgb[centre + i], c.rgb[i], 4) << "channel " << i;
    }
  }
}

struct FitCase {
  int w, h, max_w, max_h, want_w, want_h;
};

TEST(FitThumbnailSize, FollowsTheLongerSideAndRoundsHalvesToEven) {
  // The longer side fills the box first, and the other side takes over when the result does not
  // fit. 1000 x 900 would become 160 x 144, which is higher than 120, so the height fills and the
  // width is 1000 * 120 / 900 = 133. A want of 0 x 0 means that there is no thumbnail.
  const FitCase cases[] = {
      {6000, 4000, 160, 120, 160, 107},  // 106.67 rounds up
      {3000, 4000, 160, 120, 90, 120},   // portrait: height fills
      {100, 100, 160, 120, 120, 120},    // square counts as portrait, and is enlarged
      {320, 213, 160, 120, 160, 106},    // 106.5 -> 106 (even)
      {320, 215, 160, 120, 160, 108},    // 107.5 -> 108 (even)
      {1000, 900, 160, 120, 133, 120},   // landscape whose height overflows: height fills
      {50, 50, 100, 200, 100, 100},      // portrait whose width overflows: width fills
      {0, 4000, 160, 120, 0, 0},        {6000, 0, 160, 120, 0, 0}, {6000, 4000, 0, 120, 0, 0},
      {20000, 1, 160, 120, 0, 0},  // a height that rounds to zero is no thumbnail
  };
  for (const auto& c : cases) {
    const TImageSize got = FitThumbnailSize(c.w, c.h, c.max_w, c.max_h);
    EXPECT_EQ(got, (TImageSize{c.want_w, c.want_h})) << c.w << "x" << c.h;
  }
}

TEST(ImageCodec, EncodesAndDecodesAtFullSize) {
  const TPicture source = Gradient(64, 48);
  const auto jpeg = EncodeJpeg(source, 95);
  ASSERT_GE(jpeg.size(), 4u);
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  EXPECT_NE(jpeg[2], 0xE0) << "no JFIF header in front of an Exif thumbnail";
  EXPECT_EQ(ReadJpegSize(jpeg), (TImageSize{64, 48}));
  const TPicture back = DecodeJpeg(jpeg);
  ASSERT_EQ(back.width, 64);
  ASSERT_EQ(back.height, 48);
  EXPECT_EQ(back.source_width, 64);
  EXPECT_LT(MeanAbsDiff(source, back), 3.0);
}

TEST(ImageCodec, QualityChangesTheEncodedSize) {
  const TPicture source = Gradient(200, 150);
  EXPECT_LT(EncodeJpeg(source, 20).size(), EncodeJpeg(source, 95).size());
  EXPECT_THROW(EncodeJpeg(TPicture{}, 75), EImageError);
}

TEST(ImageCodec, EncoderOutputGrowsAndErrorsFreeEverything) {
  // Output far beyond the encoder's first buffer, which must grow several times.
  const TPicture source = Gradient(1600, 1200);
  const auto jpeg = EncodeJpeg(source, 100);
  EXPECT_GT(jpeg.size(), 64u * 1024);
  // FF D9 is the end-of-image marker. Bytes lost or left over while the buffer grew would show up
  // at this end.
  EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
  EXPECT_EQ(jpeg[jpeg.size() - 1], 0xD9);
  EXPECT_LT(MeanAbsDiff(source, DecodeJpeg(jpeg)), 3.0);
  // Wider than a JPEG frame may be: the encoder stops with an error, and the
  // compressor and its buffer are released (the sanitizer build checks leaks).
  TPicture wide;
  // The frame header stores the width in 16 bits, so 65535 is the limit. The pixel buffer matches
  // the stated size, which leaves the width as the only reason to fail.
  wide.width = wide.source_width = 70000;
  wide.height = wide.source_height = 1;
  wide.rgb.assign(70000 * 3, 128);
  try {
    EncodeJpeg(wide, 75);
    FAIL() << "no exception";
  } catch (const EImageError& e) {
    // rfind with position 0 is a starts-with test. Only the prefix is fixed here; the rest of the
    // message is left open.
    EXPECT_EQ(std::string(e.what()).rfind("Cannot encode JPEG image: ", 0), 0u) << e.what();
  }
}

struct ScaleCase {
  int min_w, min_h, want_w, want_h;
};

TEST(ImageCodec, DecodesAtTheSmallestScaleThatCoversTheTarget) {
  const auto jpeg = EncodeJpeg(Gradient(800, 600), 90);
  // The scales are eighths of 800 x 600, thus steps of 100 x 75. A width of 101 misses the first
  // step by one pixel and moves to the second. Both sides must be covered: in {700, 10} the height
  // would be content with 1/8, but the width needs 7/8.
  const ScaleCase cases[] = {
      {100, 75, 100, 75},                         // 1/8
      {101, 75, 200, 150},                        // 2/8
      {160, 120, 200, 150}, {700, 10, 700, 525},  // 7/8
      {900, 10, 800, 600},                        // nothing covers it: full size
      {0, 0, 100, 75},
  };
  for (const auto& c : cases) {
    const TPicture p = DecodeJpegAtLeast(jpeg, c.min_w, c.min_h);
    EXPECT_EQ(p.width, c.want_w) << c.min_w << "x" << c.min_h;
    EXPECT_EQ(p.height, c.want_h) << c.min_w << "x" << c.min_h;
    EXPECT_EQ(p.source_width, 800);
    EXPECT_EQ(p.source_height, 600);
    EXPECT_EQ(p.rgb.size(), std::size_t(p.width) * p.height * 3);
  }
}

TEST(ImageCodec, ThumbnailDecodeUsesTheFittedSize) {
  // 6000 x 4000 would be too slow for a unit test; 1200 x 800 has the same
  // aspect: the fitted thumbnail is 160 x 107, so 1/8 (150 x 100) is too small
  // and 2/8 (300 x 200) is taken.
  const auto jpeg = EncodeJpeg(Gradient(1200, 800), 85);
  const TPicture p = DecodeJpegForThumbnail(jpeg, 160, 120);
  EXPECT_EQ(p.width, 300);
  EXPECT_EQ(p.height, 200);
  EXPECT_EQ(p.source_width, 1200);
}

TEST(ImageCodec, ScaledDecodeStaysCloseToTheFullDecode) {
  const auto jpeg = EncodeJpeg(Gradient(400, 320), 92);
  // 100 x 80 is exactly 2/8 of 400 x 320, so the scaled decode already has the target size. Both
  // results are brought to the same dimensions because MeanAbsDiff needs that.
  const TPicture fast = ResizePicture(DecodeJpegAtLeast(jpeg, 100, 80), 100, 80);
  const TPicture full = ResizePicture(DecodeJpeg(jpeg), 100, 80);
  EXPECT_LT(MeanAbsDiff(fast, full), 2.0);
}

TEST(ImageCodec, DamagedDataRaisesAnImageError) {
  const auto jpeg = EncodeJpeg(Gradient(300, 200), 90);
  // Three kinds of damage: a wrong signature, an end before the frame header, and an end inside
  // the compressed data. The last still lets ReadJpegSize answer but must fail in every decode.
  const std::vector<std::uint8_t> not_jpeg{'G', 'I', 'F', '8', '9', 'a', 0, 0};
  const std::vector<std::uint8_t> header_only(jpeg.begin(), jpeg.begin() + 20);
  const std::vector<std::uint8_t> cut_in_scan(jpeg.begin(), jpeg.begin() + jpeg.size() / 2);

  EXPECT_THROW(ReadJpegSize({}), EImageError);
  EXPECT_THROW(ReadJpegSize(not_jpeg), EImageError);
  EXPECT_THROW(ReadJpegSize(header_only), EImageError);
  EXPECT_EQ(ReadJpegSize(cut_in_scan), (TImageSize{300, 200})) << "headers are complete";

  for (const auto* bytes : {&not_jpeg, &header_only, &cut_in_scan}) {
    try {
      DecodeJpeg(*bytes);
      ADD_FAILURE() << "decoded " << bytes->size() << " damaged bytes";
    } catch (const EImageError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(msg::kImageDecode, 0), 0u) << e.what();
    }
  }
  EXPECT_THROW(DecodeJpegAtLeast(cut_in_scan, 10, 10), EImageError)
      << "a scaled decode still reads all the compressed data";
}

TEST(ImageCodec, RefusesAFrameTooLargeToDecode) {
  auto jpeg = EncodeJpeg(Gradient(16, 16), 90);
  // Patch the frame header (FF C0, length, precision, height, width) to 20000 x 20000.
  for (std::size_t i = 0; i + 8 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      // 0x4E20 is 20000. From the marker at i, the height lies at i + 5 and i + 6 and the width at
      // i + 7 and i + 8, which is why the loop stops at i + 8 < size.
      jpeg[i + 5] = 0x4E, jpeg[i + 6] = 0x20, jpeg[i + 7] = 0x4E, jpeg[i + 8] = 0x20;
      break;
    }
  // Reading the size still works, as the limit belongs to decoding: the RGB pixels would take
  // 20000 * 20000 * 3 bytes, or 1.2 GB.
  EXPECT_EQ(ReadJpegSize(jpeg), (TImageSize{20000, 20000}));
  EXPECT_THROW(DecodeJpeg(jpeg), EImageError);
}

TEST(ResizePicture, AveragesTheCoveredArea) {
  // Three pixels into two: each output covers one and a half input pixels.
  const TPicture two = ResizePicture(Row({0, 90, 180}), 2, 1);
  ASSERT_EQ(two.rgb.size(), 6u);
  EXPECT_EQ(two.rgb[0], 30);   // (0 + 90 / 2) / 1.5
  EXPECT_EQ(two.rgb[3], 150);  // (90 / 2 + 180) / 1.5
  // The mean of 0 and 255 is 127.5, which must round up.
  EXPECT_EQ(ResizePicture(Row({0, 255}), 1, 1).rgb[0], 128);

  const TPicture grown = ResizePicture(Row({200}), 3, 2);
  // 3 x 2 pixels with three channels each make 18 bytes.
  EXPECT_EQ(grown.rgb, std::vector<std::uint8_t>(18, 200));

  const TPicture ramp = ResizePicture(Row({0, 100}), 4, 1);
  ASSERT_EQ(ramp.rgb.size(), 12u);
  // Bytes 0, 3, 6 and 9 are the red values of the four output pixels. The outer two keep the input
  // values, the inner two lie between.
  EXPECT_EQ(ramp.rgb[0], 0);
  EXPECT_EQ(ramp.rgb[9], 100);
  EXPECT_GT(ramp.rgb[6], ramp.rgb[3]) << "enlarging blends neighbours in order";

  // A zero target or an empty source gives an empty picture, not an exception.
  EXPECT_TRUE(ResizePicture(Row({1, 2}), 0, 1).Empty());
  EXPECT_TRUE(ResizePicture(TPicture{}, 4, 4).Empty());
}

}  // namespace
}  // namespace kovra
