#include "metadata/kovra_image.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <jpeglib.h>
// jerror.h defines the warning codes used to tell damaged data from harmless notes.
#include <jerror.h>

#include "base/kovra_errors.h"

namespace kovra {
namespace {

// ---------------------------------------------------------------------------
// The libjpeg side. Everything between a setjmp and the libjpeg calls it
// guards is plain C: the structs below hold no C++ objects, and the functions
// that call setjmp create none, so a longjmp never skips a destructor.
// ---------------------------------------------------------------------------

struct CodecError {
  jpeg_error_mgr mgr;  // first member: libjpeg hands us a pointer to it
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

extern "C" void CodecErrorExit(j_common_ptr cinfo) {
  CodecError* err = reinterpret_cast<CodecError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Warnings that mean the compressed data is damaged or cut short. libjpeg
// would go on and fill the rest with grey; a photo tool must not pass that off
// as the picture, so these end the decode like errors. Other warnings (an
// unknown JFIF version, stray bytes before a marker) are harmless.
extern "C" void CodecEmitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0)
    return;  // trace messages
  const int code = cinfo->err->msg_code;
  if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_HUFF_BAD_CODE ||
      code == JWRN_MUST_RESYNC)
    CodecErrorExit(cinfo);
  cinfo->err->num_warnings++;
}

void InitCodecError(CodecError* err) {
  jpeg_std_error(&err->mgr);
  err->mgr.error_exit = CodecErrorExit;
  err->mgr.emit_message = CodecEmitMessage;
  err->message[0] = '\0';
}

// libjpeg's own working memory; beyond it a decode fails instead of swapping.
constexpr long kMaxCodecMemory = 1024L * 1024L * 1024L;

struct DecodeJob {
  jpeg_decompress_struct cinfo;
  CodecError err;
  bool created;
};

// Guards: jpeg_create_decompress, jpeg_mem_src, jpeg_read_header.
// Returns 1 when the headers up to the first scan were read.
int DecodeReadHeaderC(DecodeJob* job, const unsigned char* data, unsigned long size) {
  InitCodecError(&job->err);
  job->cinfo.err = &job->err.mgr;
  if (setjmp(job->err.jump))
    return 0;
  jpeg_create_decompress(&job->cinfo);
  job->created = true;
  job->cinfo.mem->max_memory_to_use = kMaxCodecMemory;
  jpeg_mem_src(&job->cinfo, data, size);
  jpeg_read_header(&job->cinfo, TRUE);
  return 1;
}

// The same reading the JPEG from an open file, a buffer at a time.
int DecodeReadHeaderFileC(DecodeJob* job, FILE* file) {
  InitCodecError(&job->err);
  job->cinfo.err = &job->err.mgr;
  if (setjmp(job->err.jump))
    return 0;
  jpeg_create_decompress(&job->cinfo);
  job->created = true;
  job->cinfo.mem->max_memory_to_use = kMaxCodecMemory;
  jpeg_stdio_src(&job->cinfo, file);
  jpeg_read_header(&job->cinfo, TRUE);
  return 1;
}

// Guards: jpeg_calc_output_dimensions. The scale is scale_num / 8; a reduced
// scale also takes the fast integer IDCT and plain upsampling, whose loss is
// invisible once the picture is averaged down to a thumbnail.
int DecodeSetScaleC(DecodeJob* job, int scale_num) {
  if (setjmp(job->err.jump))
    return 0;
  // libjpeg turns grey, YCbCr and RGB into RGB itself; CMYK and YCCK (print
  // files) it can only give as CMYK, which DecodePixelsC converts.
  const J_COLOR_SPACE in = job->cinfo.jpeg_color_space;
  job->cinfo.out_color_space = (in == JCS_CMYK || in == JCS_YCCK) ? JCS_CMYK : JCS_RGB;
  job->cinfo.scale_num = static_cast<unsigned int>(scale_num);
  job->cinfo.scale_denom = 8;
  if (scale_num < 8) {
    job->cinfo.dct_method = JDCT_IFAST;
    job->cinfo.do_fancy_upsampling = FALSE;
    job->cinfo.do_block_smoothing = FALSE;
  }
  jpeg_calc_output_dimensions(&job->cinfo);
  return 1;
}

// One row of CMYK samples as RGB. Files with Adobe's marker (Photoshop and
// most others) store the inks inverted, 255 meaning none; plain ones store
// the amount of ink.
void CmykRowToRgbC(const unsigned char* cmyk, unsigned char* rgb, size_t width, int inverted) {
  for (size_t x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
    const unsigned k = inverted ? cmyk[3] : 255u - cmyk[3];
    for (int i = 0; i < 3; ++i) {
      const unsigned ink = inverted ? cmyk[i] : 255u - cmyk[i];
      rgb[i] = static_cast<unsigned char>((ink * k + 127) / 255);
    }
  }
}

// Guards: jpeg_start_decompress, jpeg_read_scanlines, jpeg_finish_decompress.
// out must hold output_width * output_height * 3 bytes as computed before;
// for CMYK output cmyk_row must hold output_width * 4 bytes.
int DecodePixelsC(DecodeJob* job, unsigned char* out, unsigned char* cmyk_row) {
  if (setjmp(job->err.jump))
    return 0;
  jpeg_start_decompress(&job->cinfo);
  const size_t width = job->cinfo.output_width;
  const size_t stride = width * 3;
  const int cmyk = job->cinfo.out_color_space == JCS_CMYK;
  while (job->cinfo.output_scanline < job->cinfo.output_height) {
    unsigned char* row = out + stride * job->cinfo.output_scanline;
    JSAMPROW rows[1] = {cmyk ? cmyk_row : row};
    jpeg_read_scanlines(&job->cinfo, rows, 1);
    if (cmyk)
      CmykRowToRgbC(cmyk_row, row, width, job->cinfo.saw_Adobe_marker);
  }
  jpeg_finish_decompress(&job->cinfo);
  return 1;
}

// Where the encoder writes: a malloc'ed buffer that doubles when full. It is
// our own destination rather than jpeg_mem_dest, which hands its buffer to
// the caller only when compression finishes and so leaks a grown buffer when
// an error ends the encode half-way. The buffer belongs to the job and is freed
// by its owner on every way out.
struct EncodeBuffer {
  jpeg_destination_mgr mgr;  // first member: libjpeg hands us a pointer to it
  unsigned char* data;
  size_t capacity;
};

struct EncodeJob {
  jpeg_compress_struct cinfo;
  CodecError err;
  EncodeBuffer out;
  bool created;
};

constexpr size_t kFirstEncodeBuffer = 16384;

// Makes room for at least one more byte behind the capacity filled so far.
extern "C" boolean EncodeBufferFull(j_compress_ptr cinfo) {
  EncodeBuffer* out = reinterpret_cast<EncodeBuffer*>(cinfo->dest);
  const size_t used = out->capacity;  // libjpeg calls this only with the buffer full
  const size_t capacity = out->capacity * 2;
  unsigned char* grown = static_cast<unsigned char*>(std::realloc(out->data, capacity));
  if (grown == nullptr)
    ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  out->data = grown;
  out->capacity = capacity;
  out->mgr.next_output_byte = grown + used;
  out->mgr.free_in_buffer = capacity - used;
  return TRUE;
}

// libjpeg writes a byte before it checks for room, so the buffer holds room
// from the start.
extern "C" void EncodeBufferInit(j_compress_ptr cinfo) {
  EncodeBuffer* out = reinterpret_cast<EncodeBuffer*>(cinfo->dest);
  if (out->data == nullptr) {
    out->data = static_cast<unsigned char*>(std::malloc(kFirstEncodeBuffer));
    if (out->data == nullptr)
      ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    out->capacity = kFirstEncodeBuffer;
  }
  out->mgr.next_output_byte = out->data;
  out->mgr.free_in_buffer = out->capacity;
}

extern "C" void EncodeBufferTerm(j_compress_ptr) {}

// Bytes the encoder has written into the job's buffer.
size_t EncodedSize(const EncodeJob* job) {
  return job->out.capacity - job->out.mgr.free_in_buffer;
}

// Guards: jpeg_create_compress, the parameter setup, jpeg_start_compress,
// jpeg_write_scanlines, jpeg_finish_compress.
int EncodeC(EncodeJob* job, const unsigned char* rgb, int width, int height, int quality) {
  InitCodecError(&job->err);
  job->cinfo.err = &job->err.mgr;
  if (setjmp(job->err.jump))
    return 0;
  jpeg_create_compress(&job->cinfo);
  job->created = true;
  job->out.mgr.init_destination = EncodeBufferInit;
  job->out.mgr.empty_output_buffer = EncodeBufferFull;
  job->out.mgr.term_destination = EncodeBufferTerm;
  job->cinfo.dest = &job->out.mgr;
  job->cinfo.image_width = static_cast<JDIMENSION>(width);
  job->cinfo.image_height = static_cast<JDIMENSION>(height);
  job->cinfo.input_components = 3;
  job->cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&job->cinfo);
  jpeg_set_quality(&job->cinfo, quality, TRUE);
  job->cinfo.write_JFIF_header = FALSE;
  jpeg_start_compress(&job->cinfo, TRUE);
  const size_t stride = static_cast<size_t>(width) * 3;
  while (job->cinfo.next_scanline < job->cinfo.image_height) {
    JSAMPROW rows[1] = {const_cast<unsigned char*>(rgb) + stride * job->cinfo.next_scanline};
    jpeg_write_scanlines(&job->cinfo, rows, 1);
  }
  jpeg_finish_compress(&job->cinfo);
  return 1;
}

// ---------------------------------------------------------------------------
// The C++ side: owns the jobs and turns failures into exceptions.
// ---------------------------------------------------------------------------

// Owns a decompress job so that it is destroyed on every way out, including a
// throw from the constructor of the decoder that holds it.
struct TDecodeJobHolder {
  DecodeJob job;
  TDecodeJobHolder() { std::memset(&job, 0, sizeof job); }
  ~TDecodeJobHolder() {
    if (job.created)
      jpeg_destroy_decompress(&job.cinfo);
  }
  TDecodeJobHolder(const TDecodeJobHolder&) = delete;
  TDecodeJobHolder& operator=(const TDecodeJobHolder&) = delete;
};

// Owns a compress job and the buffer it writes into, so that neither leaks
// whatever ends the encode (a codec error or a failed allocation of the result).
struct TEncodeJobHolder {
  EncodeJob job;
  TEncodeJobHolder() { std::memset(&job, 0, sizeof job); }
  ~TEncodeJobHolder() {
    if (job.created)
      jpeg_destroy_compress(&job.cinfo);
    std::free(job.out.data);
  }
  TEncodeJobHolder(const TEncodeJobHolder&) = delete;
  TEncodeJobHolder& operator=(const TEncodeJobHolder&) = delete;
};

class TDecoder {
 public:
  explicit TDecoder(std::span<const std::uint8_t> jpeg) {
    if (jpeg.empty())
      throw EImageError(std::string(msg::kImageDecode) + ": empty data");
    if (!DecodeReadHeaderC(&job_, jpeg.data(), static_cast<unsigned long>(jpeg.size())))
      Fail();
  }
  // Reads from the file, which must stay open as long as the decoder.
  explicit TDecoder(FILE* file) {
    if (!DecodeReadHeaderFileC(&job_, file))
      Fail();
  }

  TImageSize Size() const {
    return {static_cast<int>(job_.cinfo.image_width), static_cast<int>(job_.cinfo.image_height)};
  }

  // Output size at scale_num / 8, as libjpeg computes it (rounded up).
  TImageSize ScaledSize(int scale_num) const {
    const auto scaled = [scale_num](JDIMENSION full) {
      return static_cast<int>((std::uint64_t{full} * scale_num + 7) / 8);
    };
    return {scaled(job_.cinfo.image_width), scaled(job_.cinfo.image_height)};
  }

  TPicture Decode(int scale_num) {
    const std::uint64_t pixels =
        std::uint64_t{job_.cinfo.image_width} * std::uint64_t{job_.cinfo.image_height};
    if (pixels == 0 || pixels > kMaxDecodePixels)
      throw EImageError(std::string(msg::kImageDecode) + ": image of " +
                        std::to_string(job_.cinfo.image_width) + " x " +
                        std::to_string(job_.cinfo.image_height) + " pixels");
    if (!DecodeSetScaleC(&job_, scale_num))
      Fail();
    TPicture picture;
    picture.width = static_cast<int>(job_.cinfo.output_width);
    picture.height = static_cast<int>(job_.cinfo.output_height);
    picture.source_width = static_cast<int>(job_.cinfo.image_width);
    picture.source_height = static_cast<int>(job_.cinfo.image_height);
    picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
    std::vector<std::uint8_t> cmyk_row;
    if (job_.cinfo.out_color_space == JCS_CMYK)
      cmyk_row.resize(static_cast<std::size_t>(picture.width) * 4);
    if (!DecodePixelsC(&job_, picture.rgb.data(), cmyk_row.data()))
      Fail();
    return picture;
  }

 private:
  [[noreturn]] void Fail() const {
    throw EImageError(std::string(msg::kImageDecode) + ": " + job_.err.message);
  }
  TDecodeJobHolder holder_;
  DecodeJob& job_ = holder_.job;
};

// One axis of the area-averaging filter: output pixel i covers the source
// interval [i * step, (i + 1) * step) and takes every source pixel with the
// length of its overlap as weight, normalised to 1.
struct TAxisWeights {
  std::vector<int> first;           // first source index of output i
  std::vector<int> count;           // number of source pixels of output i
  std::vector<float> weights;       // count[i] weights per output, flattened
  std::vector<std::size_t> offset;  // start of output i's weights
};

TAxisWeights ComputeAxis(int source, int target) {
  TAxisWeights axis;
  axis.first.resize(target);
  axis.count.resize(target);
  axis.offset.resize(target);
  const double step = static_cast<double>(source) / target;
  for (int i = 0; i < target; ++i) {
    double lo = i * step;
    double hi = std::min<double>((i + 1) * step, source);
    // When enlarging the interval is shorter than a pixel; widen it to one
    // pixel around its centre so neighbours blend instead of blocks repeating.
    if (hi - lo < 1.0) {
      const double centre = (lo + hi) / 2;
      lo = std::max(0.0, centre - 0.5);
      hi = std::min<double>(source, lo + 1.0);
      lo = hi - 1.0;
    }
    const int first = static_cast<int>(std::floor(lo));
    const int last = std::min(source - 1, static_cast<int>(std::ceil(hi)) - 1);
    axis.first[i] = first;
    axis.count[i] = last - first + 1;
    axis.offset[i] = axis.weights.size();
    double total = 0;
    for (int j = first; j <= last; ++j) {
      const double w = std::min<double>(hi, j + 1) - std::max<double>(lo, j);
      axis.weights.push_back(static_cast<float>(std::max(0.0, w)));
      total += std::max(0.0, w);
    }
    for (int k = 0; k < axis.count[i]; ++k)
      axis.weights[axis.offset[i] + k] =
          static_cast<float>(axis.weights[axis.offset[i] + k] / total);
  }
  return axis;
}

}  // namespace

TImageSize ReadJpegSize(std::span<const std::uint8_t> jpeg) {
  return TDecoder(jpeg).Size();
}

TPicture DecodeJpeg(std::span<const std::uint8_t> jpeg) {
  return TDecoder(jpeg).Decode(8);
}

namespace {

// Decodes at the smallest DCT scale whose picture covers the size.
TPicture DecodeCovering(TDecoder& decoder, int min_width, int min_height) {
  int scale = 1;
  while (scale < 8) {
    const TImageSize size = decoder.ScaledSize(scale);
    if (size.width >= min_width && size.height >= min_height)
      break;
    ++scale;
  }
  return decoder.Decode(scale);
}

}  // namespace

TPicture DecodeJpegAtLeast(std::span<const std::uint8_t> jpeg, int min_width, int min_height) {
  TDecoder decoder(jpeg);
  return DecodeCovering(decoder, min_width, min_height);
}

TImageSize FitThumbnailSize(int w, int h, int max_w, int max_h) {
  if (w <= 0 || h <= 0 || max_w <= 0 || max_h <= 0)
    return {0, 0};
  // std::nearbyint rounds halves to even in the default rounding mode.
  const auto round = [](double v) { return static_cast<int>(std::nearbyint(v)); };
  const double aspect = static_cast<double>(w) / h;
  TImageSize size;
  if (w > h) {
    size = {max_w, round(max_w / aspect)};
    if (size.height > max_h)
      size = {round(max_h * aspect), max_h};
  } else {
    size = {round(max_h * aspect), max_h};
    if (size.width > max_w)
      size = {max_w, round(max_w / aspect)};
  }
  if (size.width <= 0 || size.height <= 0)
    return {0, 0};
  return size;
}

namespace {

TPicture DecodeForThumbnail(TDecoder& decoder, int max_width, int max_height) {
  const TImageSize full = decoder.Size();
  const TImageSize target = FitThumbnailSize(full.width, full.height, max_width, max_height);
  return DecodeCovering(decoder, target.width, target.height);
}

struct TFileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

}  // namespace

TPicture DecodeJpegForThumbnail(std::span<const std::uint8_t> jpeg, int max_width, int max_height) {
  TDecoder decoder(jpeg);
  return DecodeForThumbnail(decoder, max_width, max_height);
}

TPicture DecodeJpegFileForThumbnail(const std::filesystem::path& path, int max_width,
                                    int max_height) {
  // "e": the descriptor is not handed to programs this process starts.
  std::unique_ptr<FILE, TFileCloser> file(std::fopen(path.c_str(), "rbe"));
  if (!file)
    throw EFileError("Cannot open file \"" + path.string() + "\": " + std::strerror(errno));
  TDecoder decoder(file.get());
  return DecodeForThumbnail(decoder, max_width, max_height);
}

TPicture ResizePicture(const TPicture& source, int width, int height) {
  TPicture out;
  out.source_width = source.source_width;
  out.source_height = source.source_height;
  if (width <= 0 || height <= 0 || source.Empty())
    return out;
  out.width = width;
  out.height = height;
  out.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  const TAxisWeights xs = ComputeAxis(source.width, width);
  const TAxisWeights ys = ComputeAxis(source.height, height);

  // Horizontal pass into a float buffer of source.height x width, then the
  // vertical pass into the output.
  std::vector<float> rows(static_cast<std::size_t>(source.height) * width * 3);
  for (int y = 0; y < source.height; ++y) {
    const std::uint8_t* in = source.rgb.data() + static_cast<std::size_t>(y) * source.width * 3;
    float* row = rows.data() + static_cast<std::size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x) {
      float r = 0, g = 0, b = 0;
      const float* w = xs.weights.data() + xs.offset[x];
      const std::uint8_t* p = in + static_cast<std::size_t>(xs.first[x]) * 3;
      for (int k = 0; k < xs.count[x]; ++k, p += 3) {
        r += w[k] * p[0];
        g += w[k] * p[1];
        b += w[k] * p[2];
      }
      row[x * 3] = r;
      row[x * 3 + 1] = g;
      row[x * 3 + 2] = b;
    }
  }
  const std::size_t row_len = static_cast<std::size_t>(width) * 3;
  std::vector<float> acc(row_len);
  for (int y = 0; y < height; ++y) {
    std::fill(acc.begin(), acc.end(), 0.0f);
    const float* w = ys.weights.data() + ys.offset[y];
    for (int k = 0; k < ys.count[y]; ++k) {
      const float* row = rows.data() + static_cast<std::size_t>(ys.first[y] + k) * row_len;
      for (std::size_t i = 0; i < row_len; ++i)
        acc[i] += w[k] * row[i];
    }
    std::uint8_t* dst = out.rgb.data() + static_cast<std::size_t>(y) * row_len;
    for (std::size_t i = 0; i < row_len; ++i)
      dst[i] = static_cast<std::uint8_t>(std::clamp(acc[i] + 0.5f, 0.0f, 255.0f));
  }
  return out;
}

std::vector<std::uint8_t> EncodeJpeg(const TPicture& picture, int quality) {
  if (picture.Empty() ||
      picture.rgb.size() != static_cast<std::size_t>(picture.width) * picture.height * 3)
    throw EImageError(std::string(msg::kImageEncode) + ": empty picture");
  TEncodeJobHolder holder;
  if (!EncodeC(&holder.job, picture.rgb.data(), picture.width, picture.height,
               std::clamp(quality, 1, 100)))
    throw EImageError(std::string(msg::kImageEncode) + ": " + holder.job.err.message);
  const unsigned char* data = holder.job.out.data;
  return std::vector<std::uint8_t>(data, data + EncodedSize(&holder.job));
}

}  // namespace kovra
