// The upload copy of a photo: the file without its old JFIF, Exif, XMP and
// maker segments, with the photo's IPTC block, Exif block and XMP packet
// written in, and the image data byte for byte as in the file. The file
// itself is only read.
//
// The copy is built in two steps so that it can be built away from the
// photo: TakeUploadPhoto, on the thread that owns the photo, takes what the
// copy needs of the photo's memory; BuildUploadCopy, on any thread, reads the
// file and builds the bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "metadata/kovra_iptc.h"
#include "metadata/kovra_jpeg_assembler.h"
#include "model/kovra_photo.h"
#include "upload/kovra_body_parts.h"
#include "upload/kovra_zentaro.h"

namespace kovra {

// What an upload takes of one photo; owns everything, refers to nothing.
struct TUploadPhoto {
  std::string FileName;  // the photo's file, full path
  TIPTCData IPTC;        // the photo's IPTC block as it is in memory
  // The Exif and XMP payloads exactly as a save of the photo writes them
  // (TPhoto::PayloadsForCopy).
  TJpegPayloads Payloads;
  // Why those payloads could not be made (the photo is then not sent).
  std::string MetadataError;
  TZentaroAssetFields Service;  // what the service is told about the photo
};

// Takes the photo's part of the upload. Never throws for the photo's data
// (a failure lands in MetadataError); only running out of memory raises. Like
// every write of the Exif block, it brings the block's pixel dimensions in
// line with the photo's frame size.
TUploadPhoto TakeUploadPhoto(TPhoto& photo);

// The marks an upload leaves in a photo's IPTC block: the originating program
// (2:65) "Kovra", its version (2:70) "1.5", and the digital creation date
// (2:62) taken from the date created (2:55) when it is not set.
void StampUploadIPTC(TIPTCData& iptc);

// The bytes of an upload copy: a rebuilt head followed by the file's image
// data, which is sent from the buffer the file was read into instead of
// being copied.
struct TUploadCopy {
  std::vector<std::uint8_t> head;
  std::span<const std::uint8_t> tail;  // inside the file buffer of BuildUploadCopy

  TBodyParts Parts() const { return {head, tail}; }
  std::uint64_t Size() const { return head.size() + tail.size(); }
};

// The photo's upload copy: the file's head read as an upload copy
// (TJpegPolicy::UploadCopy) and rebuilt by the one assembler with the Exif
// and XMP payloads and the IPTC block (stamped as above): SOI, Exif APP1,
// XMP APP1, a new APP13 when the file has none, the file's remaining header
// segments in their order, the image data unchanged.
//
// The file is read into file_buffer, which the copy then refers to: a run
// gives every photo the same buffer, so it holds one file's worth of memory
// however many photos it sends (the buffer keeps its capacity).
//
// When the file cannot be read, is no JPEG or its head is broken, raises
// before touching photo.IPTC (EFileError, EInvalidJPEGHeader, EInvalidImage,
// EReadError); after that the stamp is in photo.IPTC (and *stamped is set),
// and a failure to build the head raises what AssembleJpegHead raises, or
// EKovraError with photo.MetadataError.
TUploadCopy BuildUploadCopy(TUploadPhoto& photo, std::vector<std::uint8_t>& file_buffer,
                            bool* stamped = nullptr);

}  // namespace kovra
