#include "metadata/kovra_jpeg_assembler.h"

#include <optional>

#include "base/kovra_errors.h"
#include "base/kovra_md5.h"
#include "metadata/kovra_adobe.h"
#include "metadata/kovra_jpeg_segments.h"

namespace kovra {

namespace {

// What the upload copy keeps of a file's head: the segments with a length
// other than JFIF, Exif, XMP and the maker segments APP3-APP12, and the
// end-of-image marker. APP2 (ICC profiles) and APP13-APP15 stay.
bool KeptInUploadCopy(const TJpegSegment& segment) {
  if (segment.Standalone)
    return segment.Marker == jm::kEOI || segment.Marker == jm::kSOS;
  const std::uint8_t m = segment.Marker;
  return !(m == jm::kAPP0 || m == jm::kAPP1 || (m >= 0xE3 && m <= 0xEC));
}

// Photoshop's IPTC digest says that the XMP was written in step with the
// IPTC block. A digest that was current stays current (the program writes
// both blocks together); one that was already stale, or a block that goes
// away, leaves it as it was.
class TIPTCDigestUpdate {
 public:
  TIPTCDigestUpdate(const std::vector<TAdobeResourceRun>& runs,
                    const std::vector<std::uint8_t>& new_block) {
    const TAdobeBlock* old_block = nullptr;
    for (const auto& run : runs)
      for (const auto& block : run.Blocks)
        if (!old_block && block.HasIPTCData())
          old_block = &block;
    if (old_block && !new_block.empty()) {
      old_ = MD5(old_block->Data);
      new_ = MD5(new_block);
    }
  }

  TAdobeBlock Apply(const TAdobeBlock& block) const {
    if (block.TypeID != kAdobeIPTCDigestType || !old_ || !new_ ||
        !std::equal(block.Data.begin(), block.Data.end(), old_->begin(), old_->end()))
      return block;
    TAdobeBlock updated = block;
    updated.Data.assign(new_->begin(), new_->end());
    return updated;
  }

 private:
  std::optional<TMD5> old_, new_;
};

void CheckScanSegment(const TJpegHead& head) {
  switch (head.Walk().ScanSegment) {
    case TJpegWalkEnd::BadLength:
      throw EInvalidJPEGHeader(
          FormatMessage(msg::kInvalidJPEGSegmentLength, head.Walk().ScanBadLength));
    case TJpegWalkEnd::Scan:
      return;
    default:
      throw EReadError();
  }
}

}  // namespace

std::vector<std::uint8_t> AssembleJpegHead(const TJpegHead& head, const TJpegPayloads& blocks) {
  head.Check();
  const bool copy = head.Policy() == TJpegPolicy::UploadCopy;
  const auto bytes = head.Bytes();

  std::vector<const TJpegSegment*> items;
  for (const TJpegSegment& segment : head.Segments())
    if (!copy || KeptInUploadCopy(segment))
      items.push_back(&segment);
  // The segments in front of the first end-of-image marker, and the marker
  // or the start of scan that ends them, are the head that is rebuilt; an
  // upload copy keeps what follows such a marker as it is.
  std::size_t walked = items.size();
  bool ended = false;
  for (std::size_t i = 0; i < items.size() && !ended; ++i) {
    if (items[i]->Marker == jm::kEOI || items[i]->Marker == jm::kSOS) {
      walked = i + 1;
      ended = true;
    }
  }
  if (copy) {
    if (!ended)
      throw EReadError();  // the copy would end inside its headers
    if (items[walked - 1]->Marker == jm::kSOS)
      CheckScanSegment(head);
  }

  // The APP0 segments move to the front, the first Exif and XMP segments
  // give way to the new ones.
  std::vector<const TJpegSegment*> front;
  std::vector<const TJpegSegment*> rest;
  std::size_t rest_walked = 0;
  {
    bool seen_exif = false;
    bool seen_xmp = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const TJpegSegment& s = *items[i];
      bool moved = false;
      if (blocks.ReplaceApp1 && i < walked) {
        if (s.Marker == jm::kAPP0) {
          front.push_back(&s);
          moved = true;
        } else if (!seen_exif && &s == head.ExifSegment()) {
          seen_exif = moved = true;
        } else if (!seen_xmp && &s == head.XMPSegment()) {
          seen_xmp = moved = true;
        }
      }
      if (!moved) {
        rest.push_back(&s);
        if (i < walked)
          rest_walked = rest.size();
      }
    }
  }
  if (blocks.ReplaceApp1) {
    CheckSegmentSize(blocks.Exif.size());
    CheckSegmentSize(blocks.XMP.size());
  }

  // The Photoshop resources: rewritten where they stand, or a new APP13.
  std::vector<TAdobeResourceRun> runs;
  std::size_t new_app13 = rest.size() + 1;  // none
  std::vector<std::vector<TUserJPEGSegment>> rewritten;
  if (blocks.ReplaceIPTC) {
    std::vector<TSegmentView> views;
    for (std::size_t k = 0; k < rest_walked; ++k)
      views.push_back({rest[k]->Marker, head.Payload(*rest[k]),
                       k > 0 && (copy || rest[k]->Gap == rest[k]->Offset)});
    runs = FindAdobeResourceRuns(views);
    for (const TAdobeResourceRun& run : runs)
      if (run.Cut)
        throw EReadError();
    const TIPTCDigestUpdate digest(runs, blocks.IPTC);
    bool done = blocks.IPTC.empty();
    for (const TAdobeResourceRun& run : runs) {
      std::vector<TAdobeBlock> kept;
      if (!done) {
        kept.push_back(CreateAdobeBlock(kAdobeIPTCBlockType, "", blocks.IPTC));
        done = true;
      }
      for (const TAdobeBlock& old : run.Blocks)
        if (!old.HasIPTCData())
          kept.push_back(digest.Apply(old));
      rewritten.push_back(CreateAdobeApp13Segments(kept));
    }
    if (!done) {
      new_app13 = rest_walked;
      for (std::size_t k = 0; k < rest_walked; ++k) {
        if (rest[k]->Marker != jm::kAPP0 && rest[k]->Marker != jm::kAPP1) {
          new_app13 = k;
          break;
        }
      }
    }
  }

  TByteStream out;
  out.Buffer().reserve(head.TailOffset() + blocks.Exif.size() + blocks.XMP.size() +
                       blocks.IPTC.size() + 64);
  const std::uint8_t soi[2] = {0xFF, jm::kSOI};
  out.Write(soi);
  for (const TJpegSegment* s : front)
    out.Write(bytes.subspan(s->Offset, s->End() - s->Offset));
  if (blocks.ReplaceApp1) {
    if (!blocks.Exif.empty())
      WriteJPEGSegmentToStream(out, jm::kAPP1, blocks.Exif);
    if (!blocks.XMP.empty())
      WriteJPEGSegmentToStream(out, jm::kAPP1, blocks.XMP);
  }
  const auto write_new_app13 = [&] {
    const std::vector<TAdobeBlock> iptc = {CreateAdobeBlock(kAdobeIPTCBlockType, "", blocks.IPTC)};
    for (const TUserJPEGSegment& segment : CreateAdobeApp13Segments(iptc))
      WriteJPEGSegmentToStream(out, segment);
  };
  std::size_t run = 0;
  for (std::size_t k = 0; k < rest.size(); ++k) {
    const TJpegSegment& s = *rest[k];
    // Fill bytes stay with the segment behind them, in front of whatever
    // takes its place.
    if (!copy)
      out.Write(bytes.subspan(s.Gap, s.Offset - s.Gap));
    if (run < runs.size() && runs[run].First == k) {
      for (const TUserJPEGSegment& segment : rewritten[run])
        WriteJPEGSegmentToStream(out, segment);
      k = runs[run].Last;
      ++run;
      continue;
    }
    if (k == new_app13)
      write_new_app13();
    out.Write(bytes.subspan(s.Offset, s.End() - s.Offset));
  }
  if (new_app13 == rest.size())
    write_new_app13();
  return out.TakeBytes();
}

}  // namespace kovra
