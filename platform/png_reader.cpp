#include "platform/png_reader.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include <png.h>
#include <zlib.h>

#include "platform/image_limits.h"

namespace plavex {

namespace {

// The jump that leaves libpng once every row is read.
constexpr int kEveryRowRead = 2;

// Reads the stream from memory; running out of bytes is a failure.
struct MemorySource {
  std::span<const uint8_t> data;
  size_t position = 0;
  // Set while the rows are read.
  bool reading_rows = false;
  png_uint_32 height = 0;
  bool interlaced = false;

  // libpng counts the rows of a pass, and passes up to 7, as it finishes
  // each row.
  bool every_row_read(png_structp png) const {
    if (!reading_rows) return false;
    return interlaced ? png_get_current_pass_number(png) >= 7 : png_get_current_row_number(png) >= height;
  }
};

uint32_t be32(std::span<const uint8_t> data, size_t at) {
  return uint32_t{data[at]} << 24 | uint32_t{data[at + 1]} << 16 | uint32_t{data[at + 2]} << 8 | data[at + 3];
}

// Whether the chunk that holds byte `at` is whole and its CRC right.
bool chunk_intact(std::span<const uint8_t> data, size_t at) {
  for (size_t pos = 8; data.size() - pos >= 12;) {
    const uint32_t length = be32(data, pos);
    if (length > data.size() - pos - 12) return false;
    const size_t end = pos + 12 + length;
    if (at < end) return be32(data, end - 4) == crc32(0, data.data() + pos + 4, length + 4);
    pos = end;
  }
  return false;
}

void read_from_memory(png_structp png, png_bytep out, size_t count) {
  auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
  // Once the last row is read, libpng would inflate the rest of the image
  // data to its end: compressed data that no row holds, as long as the
  // stream goes on. Leave it there.
  if (source->every_row_read(png)) png_longjmp(png, kEveryRowRead);
  if (count > source->data.size() - source->position) png_error(png, "truncated stream");
  std::memcpy(out, source->data.data() + source->position, count);
  source->position += count;
}

// A fatal error jumps back to the phase that was running, without a word;
// warnings about hostile input are not ours to print.
[[noreturn]] void jump_out(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void stay_quiet(png_structp, png_const_charp) {}

// One read structure with its info structure; destroyed with the object. The
// phases below hold no C++ objects, so a jump skips no destructor. libpng and
// zlib allocate through it: an allocation that fails is known as such,
// whatever error or warning libpng turns it into.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> data) : source_{data, 0} {
    png_ = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, jump_out, stay_quiet, this, allocate, release);
    if (png_) info_ = png_create_info_struct(png_);
  }
  ~Reader() {
    if (png_) png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  bool read_header() {
    if (!png_ || !info_) return failed();
    if (source_.data.size() < 8 || png_sig_cmp(source_.data.data(), 0, 8) != 0) return false;
    if (setjmp(png_jmpbuf(png_))) return false;
    png_set_read_fn(png_, &source_, read_from_memory);
    // The header's size is checked against our own cap before any pixels
    // are allocated; this only stops libpng's own work on absurd sizes.
    png_set_user_limits(png_, 1u << 20, 1u << 20);
    png_read_info(png_, info_);
    return true;
  }

  int width() const { return static_cast<int>(png_get_image_width(png_, info_)); }
  int height() const { return static_cast<int>(png_get_image_height(png_, info_)); }

  // Asks for 8-bit gray or RGB without alpha; the format of the rows, or
  // nothing when they will not be exactly that.
  std::optional<PixelFormat> ask_for_gray_or_rgb() {
    if (setjmp(png_jmpbuf(png_))) return std::nullopt;
    const int color_type = png_get_color_type(png_, info_);
    const bool gray = color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA;
    if (png_get_bit_depth(png_, info_) == 16) png_set_strip_16(png_);
    if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png_);
    if (gray) png_set_expand_gray_1_2_4_to_8(png_);
    // Also drops the alpha that a transparency chunk could bring in.
    png_set_strip_alpha(png_);
    png_set_interlace_handling(png_);
    png_read_update_info(png_, info_);
    const int channels = gray ? 1 : 3;
    if (png_get_channels(png_, info_) != channels || png_get_bit_depth(png_, info_) != 8 ||
        png_get_rowbytes(png_, info_) != static_cast<size_t>(width()) * channels)
      return std::nullopt;
    return gray ? PixelFormat::gray8 : PixelFormat::rgb24;
  }

  // Reads every row. libpng stops once the last one is read, with the
  // chunk it ended in whole and intact, as reading that chunk to its end
  // would have checked.
  bool read_rows(png_bytepp rows) {
    source_.reading_rows = true;
    source_.height = png_get_image_height(png_, info_);
    source_.interlaced = png_get_interlace_type(png_, info_) != PNG_INTERLACE_NONE;
    switch (setjmp(png_jmpbuf(png_))) {
      case 0:
        break;
      case kEveryRowRead:
        return chunk_intact(source_.data, source_.position);
      default:
        return false;
    }
    png_read_image(png_, rows);
    return true;
  }

  // Raises std::bad_alloc when an allocation of libpng or zlib failed on the
  // way, even one that libpng let pass with a warning.
  void check_memory() const {
    if (out_of_memory_) throw std::bad_alloc();
  }
  // What a phase that failed answers: std::bad_alloc when memory ran out,
  // false for a stream that does not decode.
  bool failed() const {
    check_memory();
    return false;
  }

 private:
  static png_voidp allocate(png_structp png, png_alloc_size_t size) {
    void* block = std::malloc(size);
    if (block == nullptr) static_cast<Reader*>(png_get_mem_ptr(png))->out_of_memory_ = true;
    return block;
  }
  static void release(png_structp, png_voidp block) { std::free(block); }

  MemorySource source_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  bool out_of_memory_ = false;
};

}  // namespace

bool read_png(std::span<const uint8_t> data, Bitmap& image) {
  Reader reader(data);
  if (!reader.read_header()) return reader.failed();
  const int width = reader.width(), height = reader.height();
  if (!within_image_limit(width, height)) return false;
  const std::optional<PixelFormat> format = reader.ask_for_gray_or_rgb();
  if (!format) return reader.failed();
  Bitmap decoded(width, height, *format);
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) rows[y] = decoded.row(y);
  if (!reader.read_rows(rows.data())) return reader.failed();
  // A chunk libpng dropped for want of memory is no image to hand out.
  reader.check_memory();
  image = std::move(decoded);
  return true;
}

uint64_t png_decode_peak(std::span<const uint8_t> data) {
  Reader reader(data);
  if (!reader.read_header() || !within_image_limit(reader.width(), reader.height())) {
    reader.check_memory();
    return 0;
  }
  // Gray or RGB is known only once the transformations are set: count RGB.
  return 3 * uint64_t(reader.width()) * uint64_t(reader.height());
}

bool probe_png_size(std::span<const uint8_t> data, int& width, int& height) {
  Reader reader(data);
  if (!reader.read_header()) return reader.failed();
  width = reader.width();
  height = reader.height();
  return true;
}

}  // namespace plavex
