// Differential target for the rebuilding of a JPEG's head: the rewrites that
// walk the file once per block (the Exif rewrite, the IPTC rewrite, the
// partial copy of the upload) against the one head model and assembler that
// replace them. Every input is loaded into two equal sets of blocks, one for
// each side, and each way of writing must give the same bytes or the same
// error. It lives until the rewrites it compares with are gone.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/kovra_byte_source.h"
#include "base/kovra_errors.h"
#include "metadata/kovra_exif.h"
#include "metadata/kovra_iptc.h"
#include "metadata/kovra_jpeg.h"
#include "metadata/kovra_jpeg_assembler.h"
#include "metadata/kovra_jpeg_head.h"
#include "metadata/kovra_jpeg_segments.h"
#include "model/kovra_write_mapping.h"

namespace {

using namespace kovra;
using TBytes = std::vector<std::uint8_t>;

struct TBlocks {
  TExifData exif;
  TIPTCData iptc;
};

// The blocks as a photo loads them, then changed as the input's size picks:
// as loaded, a new IPTC value and XMP property, IPTC emptied, or a
// generated thumbnail.
bool Load(std::span<const std::uint8_t> bytes, TBlocks& blocks) {
  try {
    TByteStream in(bytes);
    blocks.exif.LoadFromJPEGStream(in);
    in.Seek(0);
    blocks.iptc.LoadFromJPEG(in);
  } catch (const EKovraError&) {
    return false;
  }
  try {
    blocks.exif.XMPPacket();
  } catch (const EXMLParseError&) {
  }
  switch (bytes.size() % 4) {
    case 1:
      blocks.iptc.SetApplicationString(iptc::kHeadline, "Fire in Moscow");
      if (!blocks.exif.HasUnparsedXMP()) {
        blocks.exif.SetXMPWritePolicy(TXMPWritePolicy::AlwaysUpdate);
        blocks.exif.XMPPacket().UpdateProperty(TXMPKnownNamespace::DublinCore, "title",
                                               TXMPPropertyKind::AltArray, "Fire");
      }
      break;
    case 2:
      blocks.iptc.Clear();
      break;
    case 3: {
      TPicture picture;
      picture.width = picture.source_width = 12;
      picture.height = picture.source_height = 8;
      picture.rgb.assign(12 * 8 * 3, 0x80);
      blocks.exif.CreateThumbnail(picture, 160, 120);
      break;
    }
    default:
      break;
  }
  return true;
}

template <typename Write>
std::string Outcome(Write write) {
  try {
    const TBytes bytes = write();
    return std::string(bytes.begin(), bytes.end());
  } catch (const EKovraError& e) {
    return std::string("error: ") + e.what();
  }
}

TBytes WithTail(TBytes head, std::span<const std::uint8_t> bytes, std::size_t tail) {
  head.insert(head.end(), bytes.begin() + static_cast<std::ptrdiff_t>(tail), bytes.end());
  return head;
}

TBytes IPTCBytes(TIPTCData& iptc) {
  if (iptc.GetEmpty())
    return {};
  TByteStream block;
  iptc.SaveToStream(block);
  return block.TakeBytes();
}

// The Exif and XMP payloads for a frame size, or the error that stops them.
std::optional<std::string> NewApp1(TExifData& exif, std::optional<TImageSize> frame,
                                   TJpegPayloads& blocks) {
  try {
    if (frame)
      exif.UpdatePixelDimensions(frame->width, frame->height);
    if (!exif.Empty())
      blocks.Exif = exif.BuildExifPayloadThatFits();
    blocks.XMP = exif.XMPSegmentData();
    CheckSegmentSize(blocks.Exif.size());
    CheckSegmentSize(blocks.XMP.size());
  } catch (const EKovraError& e) {
    return e.what();
  }
  return std::nullopt;
}

TBytes NewSave(std::span<const std::uint8_t> bytes, TBlocks& b, bool app1, bool iptc) {
  TMemorySource source(bytes);
  TJpegHead head(source, TJpegPolicy::Save);
  head.Check();
  TJpegPayloads blocks;
  blocks.ReplaceApp1 = app1;
  blocks.ReplaceIPTC = iptc;
  if (app1) {
    if (const auto frame = head.FrameSize())
      b.exif.UpdatePixelDimensions(frame->width, frame->height);
    if (!b.exif.Empty())
      blocks.Exif = b.exif.BuildExifPayloadThatFits();
    blocks.XMP = b.exif.XMPSegmentData();
  }
  if (iptc)
    blocks.IPTC = IPTCBytes(b.iptc);
  return WithTail(AssembleJpegHead(head, blocks), bytes, head.TailOffset());
}

TBytes OldSave(std::span<const std::uint8_t> bytes, TBlocks& b, bool app1, bool iptc) {
  TByteStream in(bytes);
  TByteStream out;
  if (app1 && iptc)
    return RewriteJpegMetadataWhole(b.exif, b.iptc, TBytes(bytes.begin(), bytes.end()));
  if (app1)
    b.exif.WriteToStream(in, out);
  else
    b.iptc.WriteToStream(in, out);
  return out.TakeBytes();
}

// The upload's stand-in: a JPEG of nothing but a frame header (when there is
// a frame size) and a start of scan, in front of which the Exif rewrite puts
// the segments it writes.
TBytes OldApp1Segments(TExifData& exif, std::optional<TImageSize> frame) {
  TByteStream source;
  const std::uint8_t soi[2] = {0xFF, jm::kSOI};
  source.Write(soi);
  if (frame) {
    const int w = frame->width, h = frame->height;
    const std::uint8_t sof[] = {
        8, std::uint8_t(h >> 8), std::uint8_t(h), std::uint8_t(w >> 8), std::uint8_t(w), 1, 1, 0x11,
        0};
    WriteJPEGSegmentToStream(source, 0xC0, sof);
  }
  const std::uint8_t scan[] = {1, 1, 0x00, 0, 63, 0};
  WriteJPEGSegmentToStream(source, jm::kSOS, scan);
  const std::uint8_t tail[] = {0x00, 0xFF, jm::kEOI};
  source.Write(tail);
  TByteStream target;
  exif.WriteToStream(source, target);
  const auto segments = target.Bytes().subspan(2, target.Size() - source.Size());
  return TBytes(segments.begin(), segments.end());
}

TBytes OldCopy(std::span<const std::uint8_t> bytes, TBlocks& b, std::optional<TImageSize> frame) {
  std::string metadata_error;
  TBytes segments;
  try {
    segments = OldApp1Segments(b.exif, frame);
  } catch (const EKovraError& e) {
    metadata_error = e.what();
  }
  TByteStream whole(bytes);
  TByteStream partial;
  if (!LoadJpegPartially(whole, partial))
    throw EInvalidJPEGHeader();
  TByteStream with_iptc;
  b.iptc.WriteToStream(partial, with_iptc);
  if (!metadata_error.empty())
    throw EKovraError(metadata_error);
  const auto b_bytes = with_iptc.Bytes();
  TBytes out(b_bytes.begin(), b_bytes.begin() + 2);
  out.insert(out.end(), segments.begin(), segments.end());
  out.insert(out.end(), b_bytes.begin() + 2, b_bytes.end());
  return out;
}

TBytes NewCopy(std::span<const std::uint8_t> bytes, TBlocks& b, std::optional<TImageSize> frame) {
  TJpegPayloads blocks;
  const std::optional<std::string> metadata_error = NewApp1(b.exif, frame, blocks);
  TMemorySource source(bytes);
  TJpegHead head(source, TJpegPolicy::UploadCopy);
  head.Check();
  blocks.IPTC = IPTCBytes(b.iptc);
  if (metadata_error) {
    blocks.Exif.clear();
    blocks.XMP.clear();
  }
  TBytes out = AssembleJpegHead(head, blocks);
  if (metadata_error)
    throw EKovraError(*metadata_error);
  return WithTail(std::move(out), bytes, head.TailOffset());
}

void Compare(const std::string& what, const std::string& old_way, const std::string& new_way) {
  if (old_way == new_way)
    return;
  std::fprintf(stderr, "%s differs:\n old %zu bytes %s\n new %zu bytes %s\n", what.c_str(),
               old_way.size(), old_way.substr(0, 80).c_str(), new_way.size(),
               new_way.substr(0, 80).c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 20)
    return 0;
  const std::span<const std::uint8_t> bytes(data, size);
  struct TWay {
    const char* name;
    bool app1, iptc;
  };
  for (const TWay way : {TWay{"save", true, true}, TWay{"Exif and XMP only", true, false},
                         TWay{"IPTC only", false, true}}) {
    TBlocks old_blocks, new_blocks;
    if (!Load(bytes, old_blocks) || !Load(bytes, new_blocks))
      return 0;
    Compare(way.name, Outcome([&] { return OldSave(bytes, old_blocks, way.app1, way.iptc); }),
            Outcome([&] { return NewSave(bytes, new_blocks, way.app1, way.iptc); }));
  }
  std::optional<TImageSize> frame;
  {
    TMemorySource source(bytes);
    frame = TJpegHead(source, TJpegPolicy::Save).FrameSize();
  }
  TBlocks old_blocks, new_blocks;
  if (!Load(bytes, old_blocks) || !Load(bytes, new_blocks))
    return 0;
  Compare("upload copy", Outcome([&] { return OldCopy(bytes, old_blocks, frame); }),
          Outcome([&] { return NewCopy(bytes, new_blocks, frame); }));
  return 0;
}
