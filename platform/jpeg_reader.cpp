#include "platform/jpeg_reader.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <new>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/image_limits.h"

namespace plavex {

namespace {

// A progressive stream of many tiny scans costs time out of all proportion to
// its size; real images have a handful.
constexpr int kMaxProgressiveScans = 500;

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  bool out_of_memory = false;
};

// libjpeg reports a fatal error by calling error_exit, which must not return:
// jump back to the phase that was running. Its out-of-memory error also
// stands for a request above its own chunk limit, which a hostile header
// can make: only a failed allocation (errno ENOMEM, cleared as each phase
// starts) is running out of memory.
[[noreturn]] void jump_out(j_common_ptr info) {
  auto* errors = reinterpret_cast<ErrorManager*>(info->err);
  errors->out_of_memory = errors->pub.msg_code == JERR_OUT_OF_MEMORY && errno == ENOMEM;
  std::longjmp(errors->jump, 1);
}
// Warnings about damaged data are expected from hostile input: keep quiet.
void stay_quiet(j_common_ptr, int) {}
void print_nothing(j_common_ptr) {}

void limit_scans(j_common_ptr info) {
  auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->progressive_mode && decompress->input_scan_number > kMaxProgressiveScans) jump_out(info);
}

// CMYK and YCCK are read as CMYK and turned into RGB here; gray stays gray.
J_COLOR_SPACE output_colours(const jpeg_decompress_struct& info) {
  if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) return JCS_CMYK;
  return info.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
}

// The bytes of the bitmap the stream decodes to.
uint64_t bitmap_bytes(const jpeg_decompress_struct& info) {
  const uint64_t pixels = uint64_t{info.image_width} * info.image_height;
  return output_colours(info) == JCS_GRAYSCALE ? pixels : 3 * pixels;
}

// A stream of more than one scan (progressive, or a scan per component)
// keeps the coefficients of the whole image until its last scan: a block of
// 64 two-byte coefficients for every block of every component, the blocks
// of a row and column rounded up to the component's sampling factors.
uint64_t coefficient_bytes(const jpeg_decompress_struct& info, bool multiple_scans) {
  if (!multiple_scans) return 0;
  uint64_t bytes = 0;
  for (int c = 0; c < info.num_components; ++c) {
    const jpeg_component_info& component = info.comp_info[c];
    const auto round_up = [](uint64_t blocks, int factor) { return (blocks + factor - 1) / factor * factor; };
    bytes += round_up(component.width_in_blocks, component.h_samp_factor) *
             round_up(component.height_in_blocks, component.v_samp_factor) * sizeof(JBLOCK);
  }
  return bytes;
}

// One decompressor with its error manager; destroyed with the object. The
// phases below hold no C++ objects, so a jump skips no destructor.
class Decompressor {
 public:
  Decompressor() {
    info_.err = jpeg_std_error(&errors_.pub);
    errors_.pub.error_exit = jump_out;
    errors_.pub.emit_message = stay_quiet;
    errors_.pub.output_message = print_nothing;
    progress_.progress_monitor = limit_scans;
  }
  ~Decompressor() {
    if (created_) jpeg_destroy_decompress(&info_);
  }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;

  bool read_header(std::span<const uint8_t> data) {
    if (data.empty()) return false;
    errno = 0;
    if (setjmp(errors_.jump)) return false;
    // Destroyed even when creating it runs out of memory: libjpeg zeroes the
    // structure first, and its memory manager is made before the rest.
    created_ = true;
    jpeg_create_decompress(&info_);
    info_.progress = &progress_;
    jpeg_mem_src(&info_, data.data(), static_cast<unsigned long>(data.size()));
    if (jpeg_read_header(&info_, TRUE) != JPEG_HEADER_OK) return false;
    multiple_scans_ = jpeg_has_multiple_scans(&info_);
    return true;
  }

  // What libjpeg holds of its own besides a few rows: the whole-image
  // coefficients of a stream of more than one scan.
  uint64_t coefficients() const { return coefficient_bytes(info_, multiple_scans_); }

  // Chooses the output colours and starts decoding, with libjpeg's own
  // memory held to `memory_limit` bytes: whole-image coefficient buffers
  // that need more make it fail rather than allocate.
  bool start(uint64_t memory_limit) {
    errno = 0;
    if (setjmp(errors_.jump)) return false;
    // Gray streams stay gray: one byte per pixel, the same colours.
    info_.out_color_space = output_colours(info_);
    info_.mem->max_memory_to_use = static_cast<long>(memory_limit);
    return jpeg_start_decompress(&info_) == TRUE;
  }

  // Reads the next `count` scanlines into `rows` (one pointer per row).
  bool read_rows(JSAMPROW* rows, JDIMENSION count) {
    errno = 0;
    if (setjmp(errors_.jump)) return false;
    for (JDIMENSION done = 0; done < count;) {
      const JDIMENSION read = jpeg_read_scanlines(&info_, rows + done, count - done);
      if (read == 0) return false;
      done += read;
    }
    return true;
  }

  jpeg_decompress_struct& info() { return info_; }

  // Raises std::bad_alloc when a phase failed because libjpeg ran out of
  // memory.
  void check_memory() const {
    if (errors_.out_of_memory) throw std::bad_alloc();
  }
  // What a phase that failed answers: std::bad_alloc when memory ran out,
  // false for a stream that does not decode.
  bool failed() const {
    check_memory();
    return false;
  }

 private:
  jpeg_decompress_struct info_{};
  ErrorManager errors_{};
  jpeg_progress_mgr progress_{};
  bool created_ = false;
  bool multiple_scans_ = false;
};

bool size_acceptable(const jpeg_decompress_struct& info) {
  return within_image_limit(info.image_width, info.image_height);
}

}  // namespace

void cmyk_to_rgb(const uint8_t* cmyk, uint8_t* rgb, size_t count, bool inverted) {
  for (size_t i = 0; i < count; ++i, cmyk += 4, rgb += 3) {
    const unsigned k = inverted ? cmyk[3] : 255u - cmyk[3];
    for (int c = 0; c < 3; ++c) {
      const unsigned ink = inverted ? cmyk[c] : 255u - cmyk[c];
      rgb[c] = static_cast<uint8_t>((ink * k + 127) / 255);
    }
  }
}

bool read_jpeg(std::span<const uint8_t> data, Bitmap& image) {
  Decompressor decoder;
  if (!decoder.read_header(data) || !size_acceptable(decoder.info()) ||
      !decoder.start(decoder.coefficients() + kDecoderAllowance))
    return decoder.failed();
  const jpeg_decompress_struct& info = decoder.info();
  const bool cmyk = info.out_color_space == JCS_CMYK;
  const bool gray = info.out_color_space == JCS_GRAYSCALE;
  if (info.output_components != (cmyk ? 4 : gray ? 1 : 3) || !size_acceptable(info) ||
      info.output_width != info.image_width || info.output_height != info.image_height)
    return false;

  const int width = static_cast<int>(info.output_width), height = static_cast<int>(info.output_height);
  Bitmap decoded(width, height, gray ? PixelFormat::gray8 : PixelFormat::rgb24);
  if (!cmyk) {
    std::vector<JSAMPROW> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) rows[y] = decoded.row(y);
    if (!decoder.read_rows(rows.data(), static_cast<JDIMENSION>(height))) return decoder.failed();
  } else {
    // A few CMYK rows at a time, each turned into RGB in the bitmap: never a
    // whole CMYK copy of the image beside it.
    constexpr int kStripRows = 16;
    std::vector<uint8_t> strip(static_cast<size_t>(width) * 4 * kStripRows);
    JSAMPROW rows[kStripRows];
    for (int i = 0; i < kStripRows; ++i) rows[i] = &strip[static_cast<size_t>(i) * width * 4];
    for (int y = 0; y < height; y += kStripRows) {
      const int count = std::min(kStripRows, height - y);
      if (!decoder.read_rows(rows, static_cast<JDIMENSION>(count))) return decoder.failed();
      for (int i = 0; i < count; ++i)
        cmyk_to_rgb(rows[i], decoded.row(y + i), static_cast<size_t>(width), info.saw_Adobe_marker);
    }
  }
  image = std::move(decoded);
  return true;
}

uint64_t jpeg_decode_peak(std::span<const uint8_t> data) {
  Decompressor decoder;
  if (!decoder.read_header(data) || !size_acceptable(decoder.info())) {
    decoder.check_memory();
    return 0;
  }
  // The coefficients are read in full before the bitmap is made; CMYK is
  // turned into its RGB a few rows at a time.
  return bitmap_bytes(decoder.info()) + decoder.coefficients() + kDecoderAllowance;
}

bool probe_jpeg_size(std::span<const uint8_t> data, int& width, int& height) {
  Decompressor decoder;
  if (!decoder.read_header(data)) return decoder.failed();
  width = static_cast<int>(decoder.info().image_width);
  height = static_cast<int>(decoder.info().image_height);
  return true;
}

}  // namespace plavex
