#include "codec/group4.h"

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <limits>
#include <memory>
#include <new>

#include "platform/image_limits.h"

namespace plavex::group4 {
namespace {

// ---- An in-memory TIFF file ------------------------------------------------
// Reading: the file is `head` followed by `body`, so a bare stream can sit
// behind a directory of our own without being copied. Writing: `sink` grows.
struct memory_file {
  std::span<const std::uint8_t> head;
  std::span<const std::uint8_t> body;
  std::vector<std::uint8_t>* sink = nullptr;
  std::uint64_t pos = 0;

  std::uint64_t size() const { return sink ? sink->size() : head.size() + body.size(); }
};

// Writes never reach past this; the encoder's output is far smaller.
constexpr std::uint64_t max_file_size = std::uint64_t{1} << 31;

tmsize_t file_read(thandle_t handle, void* out, tmsize_t count) {
  auto& f = *static_cast<memory_file*>(handle);
  if (count < 0) return -1;
  auto* dest = static_cast<std::uint8_t*>(out);
  std::uint64_t done = 0;
  const std::uint64_t wanted = static_cast<std::uint64_t>(count);
  while (done < wanted && f.pos < f.size()) {
    std::span<const std::uint8_t> part;
    std::uint64_t offset = f.pos;
    if (f.sink) {
      part = *f.sink;
    } else if (offset < f.head.size()) {
      part = f.head;
    } else {
      part = f.body;
      offset -= f.head.size();
    }
    const std::uint64_t n = std::min<std::uint64_t>(wanted - done, part.size() - offset);
    std::memcpy(dest + done, part.data() + offset, n);
    done += n;
    f.pos += n;
  }
  return static_cast<tmsize_t>(done);
}

tmsize_t file_write(thandle_t handle, void* in, tmsize_t count) {
  auto& f = *static_cast<memory_file*>(handle);
  if (!f.sink || count < 0) return -1;
  const std::uint64_t n = static_cast<std::uint64_t>(count);
  if (f.pos > max_file_size || n > max_file_size - f.pos) return -1;
  try {
    if (f.pos + n > f.sink->size()) f.sink->resize(f.pos + n);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  if (n) std::memcpy(f.sink->data() + f.pos, in, n);
  f.pos += n;
  return count;
}

toff_t file_seek(thandle_t handle, toff_t offset, int whence) {
  auto& f = *static_cast<memory_file*>(handle);
  const auto delta = static_cast<std::int64_t>(offset);
  std::int64_t base = 0;
  if (whence == SEEK_CUR)
    base = static_cast<std::int64_t>(f.pos);
  else if (whence == SEEK_END)
    base = static_cast<std::int64_t>(f.size());
  else if (whence != SEEK_SET)
    return static_cast<toff_t>(-1);
  if (whence == SEEK_SET) {
    if (offset > max_file_size) return static_cast<toff_t>(-1);
    f.pos = offset;
    return f.pos;
  }
  if ((delta < 0 && base + delta < 0) || (delta > 0 && static_cast<std::uint64_t>(delta) > max_file_size))
    return static_cast<toff_t>(-1);
  f.pos = static_cast<std::uint64_t>(base + delta);
  return f.pos;
}

int file_close(thandle_t) { return 0; }
toff_t file_size(thandle_t handle) { return static_cast<memory_file*>(handle)->size(); }
int file_map(thandle_t, void**, toff_t*) { return 0; }
void file_unmap(thandle_t, void*, toff_t) {}

// ---- One decode or encode run ---------------------------------------------
// libtiff reports through the per-handle handlers and hands decoded rows to
// the fill function as run lengths; both feed this record, which is how the
// call learns about truncated, malformed and over-long streams.
struct session {
  std::uint8_t* base = nullptr;  // the row buffer being decoded into
  std::size_t stride = 0;
  std::uint32_t width = 0;
  std::uint32_t rows_wanted = 0;  // rows of the image
  std::uint64_t buffer_rows = 0;  // rows the buffer holds (one more for a bare stream)
  std::uint32_t rows_filled = 0;
  bool decoding = false;  // messages while the directory is read do not count
  bool encoding = false;  // every message fails an encode
  bool failed = false;
  bool message_since_fill = false;  // libtiff complained about the row being decoded
  bool extra_row = false;           // a clean row came after the last wanted one
  bool ended_early = false;         // an end-of-line code began a row before the last one
};

// libtiff's word for an end-of-line code where a row should begin, which is
// how the end-of-block code (two of them) shows before the last row.
bool is_end_of_line_at_row_start(const char* format, va_list args) {
  char text[160];
  std::va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(text, sizeof text, format, copy);
  va_end(copy);
  if (n < 0) return false;
  const std::string_view message(text);
  return message.starts_with("Premature EOL at line ") && message.find("(got 0,") != std::string_view::npos;
}

int on_error(TIFF*, void* user, const char*, const char*, va_list) {
  static_cast<session*>(user)->failed = true;
  return 1;  // handled: libtiff's process-wide handlers never see it
}

int on_warning(TIFF*, void* user, const char*, const char* format, va_list args) {
  auto& s = *static_cast<session*>(user);
  if (s.encoding) s.failed = true;
  if (!s.decoding) return 1;
  if (s.rows_filled >= s.rows_wanted)
    s.message_since_fill = true;  // the end of the stream, read past the image
  else if (!s.ended_early && is_end_of_line_at_row_start(format, args))
    s.ended_early = true;
  else
    s.failed = true;
  return 1;
}

// The fill function has no user pointer; the session of the running call
// is reached through this, set only for the length of the call.
thread_local session* current_session = nullptr;

class session_scope {
 public:
  explicit session_scope(session& s) : previous_(current_session) { current_session = &s; }
  ~session_scope() { current_session = previous_; }
  session_scope(const session_scope&) = delete;
  session_scope& operator=(const session_scope&) = delete;

 private:
  session* previous_;
};

// Sets bits from..to-1 of a row, the most significant bit first.
void set_bits(std::uint8_t* row, std::uint64_t from, std::uint64_t to) {
  if (from >= to) return;
  while (from < to && (from & 7)) {
    row[from >> 3] |= static_cast<std::uint8_t>(0x80u >> (from & 7));
    ++from;
  }
  if (to - from >= 8) {
    const std::uint64_t bytes = (to - from) >> 3;
    std::memset(row + (from >> 3), 0xFF, bytes);
    from += bytes << 3;
  }
  while (from < to) {
    row[from >> 3] |= static_cast<std::uint8_t>(0x80u >> (from & 7));
    ++from;
  }
}

// Runs alternate white, black, white..., starting with white.
void fill_row(unsigned char* buf, std::uint32_t* runs, std::uint32_t* erun, std::uint32_t lastx) {
  session* s = current_session;
  if (!s || !s->base) return;
  const auto offset = buf - s->base;
  if (offset < 0 || s->stride == 0 || static_cast<std::size_t>(offset) % s->stride != 0 ||
      static_cast<std::uint64_t>(offset) / s->stride >= s->buffer_rows || lastx != s->width) {
    s->failed = true;
    return;
  }
  const std::uint64_t row = static_cast<std::uint64_t>(offset) / s->stride;
  // After an early end libtiff hands over a patched-up row: the rows from
  // there on stay white.
  if (s->ended_early) return;
  if (row >= s->rows_wanted) {
    if (!s->message_since_fill) s->extra_row = true;
    s->message_since_fill = false;
    return;
  }
  if (row != s->rows_filled) {
    s->failed = true;
    return;
  }
  std::uint64_t x = 0, total = 0;
  bool black = false;
  for (const std::uint32_t* r = runs; r < erun; ++r, black = !black) {
    total += *r;
    const std::uint64_t end = std::min<std::uint64_t>(x + *r, lastx);
    if (black) set_bits(buf, x, end);
    x = end;
  }
  // A row whose runs do not add up to the width was patched up by libtiff.
  if (total != lastx) s->failed = true;
  ++s->rows_filled;
  s->message_since_fill = false;
}

struct tiff_closer {
  void operator()(TIFF* t) const { TIFFClose(t); }
};
using tiff_handle = std::unique_ptr<TIFF, tiff_closer>;

struct options_deleter {
  void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

tiff_handle open_tiff(memory_file& file, const char* mode, session& s, tmsize_t max_alloc) {
  std::unique_ptr<TIFFOpenOptions, options_deleter> options(TIFFOpenOptionsAlloc());
  if (!options) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), on_error, &s);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), on_warning, &s);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), max_alloc);
  return tiff_handle(TIFFClientOpenExt("group4", mode, &file, file_read, file_write, file_seek, file_close, file_size,
                                       file_map, file_unmap, options.get()));
}

bool has_tiff_signature(std::span<const std::uint8_t> data) {
  if (data.size() < 4) return false;
  return (data[0] == 'I' && data[1] == 'I' && data[2] == 42 && data[3] == 0) ||
         (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == 42);
}

bool size_ok(int width, int height) {
  return within_image_limit(width, height);
}

// libtiff needs little beyond a copy of the strip and a few row buffers.
tmsize_t allocation_limit(std::size_t input_size) { return static_cast<tmsize_t>(input_size) + (tmsize_t{64} << 20); }

// ---- A directory for a bare stream -----------------------------------------
// Little-endian TIFF: header, one directory, then the caller's stream as the
// only strip. The image is one row taller than asked, so that a stream
// holding more rows than the caller said shows itself.
constexpr std::size_t directory_entries = 10;
constexpr std::size_t bare_header_size = 8 + 2 + directory_entries * 12 + 4;

std::array<std::uint8_t, bare_header_size> bare_stream_header(std::uint32_t width, std::uint32_t rows,
                                                              std::uint32_t stream_size) {
  std::array<std::uint8_t, bare_header_size> h{};
  std::size_t at = 0;
  auto put16 = [&](std::uint32_t v) {
    h[at++] = static_cast<std::uint8_t>(v);
    h[at++] = static_cast<std::uint8_t>(v >> 8);
  };
  auto put32 = [&](std::uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  constexpr std::uint16_t kShort = 3, kLong = 4;
  struct entry {
    std::uint16_t tag, type;
    std::uint32_t value;
  };
  const entry entries[directory_entries] = {
      {TIFFTAG_IMAGEWIDTH, kLong, width},
      {TIFFTAG_IMAGELENGTH, kLong, rows},
      {TIFFTAG_BITSPERSAMPLE, kShort, 1},
      {TIFFTAG_COMPRESSION, kShort, COMPRESSION_CCITTFAX4},
      {TIFFTAG_PHOTOMETRIC, kShort, PHOTOMETRIC_MINISWHITE},  // a set bit is black
      {TIFFTAG_FILLORDER, kShort, FILLORDER_MSB2LSB},
      {TIFFTAG_STRIPOFFSETS, kLong, static_cast<std::uint32_t>(bare_header_size)},
      {TIFFTAG_SAMPLESPERPIXEL, kShort, 1},
      {TIFFTAG_ROWSPERSTRIP, kLong, rows},
      {TIFFTAG_STRIPBYTECOUNTS, kLong, stream_size},
  };
  put16('I' | ('I' << 8));
  put16(42);
  put32(8);
  put16(directory_entries);
  for (const entry& e : entries) {
    put16(e.tag);
    put16(e.type);
    put32(1);
    if (e.type == kShort) {
      put16(e.value);
      put16(0);
    } else {
      put32(e.value);
    }
  }
  put32(0);  // no next directory
  return h;
}

// An end-of-block code: two end-of-line codes, each eleven 0 bits and a 1.
// Rows never hold eleven 0 bits in a row, so the first end-of-line code in
// the data is the one that ends the rows; the second must follow it.
bool holds_end_of_block(std::span<const std::uint8_t> data) {
  constexpr std::uint32_t end_of_line = 0x001, code_mask = 0xFFF;
  std::uint32_t window = 0;
  std::size_t bits = 0, first_end = 0;
  for (const std::uint8_t byte : data)
    for (int k = 7; k >= 0; --k) {
      window = (window << 1) | ((byte >> k) & 1u);
      ++bits;
      if (first_end == 0) {
        if (bits >= 12 && (window & code_mask) == end_of_line) first_end = bits;
      } else if (bits == first_end + 12) {
        return (window & code_mask) == end_of_line;
      }
    }
  return false;
}

// A stream that is nothing but its end-of-block code, from its first bit:
// an image that ends before its first row.
bool is_bare_end_of_block(std::span<const std::uint8_t> data) {
  return data.size() >= 3 && data[0] == 0x00 && data[1] == 0x10 && data[2] == 0x01;
}

bool decode_bare_stream(std::span<const std::uint8_t> data, std::uint32_t width, std::uint32_t height,
                        std::vector<std::uint8_t>& packed) {
  if (data.empty()) return false;
  const std::size_t stride = row_bytes(width);
  // libtiff refuses a strip without rows; every row of such an image is white.
  if (is_bare_end_of_block(data)) {
    packed.assign(stride * height, 0);
    return true;
  }
  if (data.size() > std::numeric_limits<std::uint32_t>::max() - bare_header_size) return false;
  const std::uint32_t rows = height + 1;
  std::vector<std::uint8_t> buffer(stride * rows, 0);

  const auto header = bare_stream_header(width, rows, static_cast<std::uint32_t>(data.size()));
  memory_file file{header, data};
  session s;
  s.base = buffer.data();
  s.stride = stride;
  s.width = width;
  s.rows_wanted = height;
  s.buffer_rows = rows;
  session_scope scope(s);

  tiff_handle tif = open_tiff(file, "rm", s, allocation_limit(data.size()));
  if (!tif || s.failed) return false;
  if (TIFFSetField(tif.get(), TIFFTAG_FAXFILLFUNC, fill_row) != 1) return false;
  s.decoding = true;
  const tmsize_t got = TIFFReadEncodedStrip(tif.get(), 0, buffer.data(), static_cast<tmsize_t>(buffer.size()));
  tif.reset();
  if (got != static_cast<tmsize_t>(buffer.size()) || s.failed || s.extra_row) return false;
  // A stream may end with its end-of-block code before the last row.
  if (s.rows_filled != height && !(s.ended_early && holds_end_of_block(data))) return false;
  buffer.resize(stride * height);
  packed = std::move(buffer);
  return true;
}

bool decode_tiff_file(std::span<const std::uint8_t> data, std::uint32_t width, std::uint32_t height,
                      std::vector<std::uint8_t>& packed) {
  memory_file file{{}, data};
  session s;
  session_scope scope(s);
  tiff_handle tif = open_tiff(file, "rm", s, allocation_limit(data.size()));
  if (!tif || s.failed) return false;
  TIFF* t = tif.get();

  std::uint32_t image_width = 0, image_length = 0;
  std::uint16_t bits = 1, samples = 1, compression = 0, photometric = PHOTOMETRIC_MINISWHITE;
  if (TIFFIsTiled(t) || !TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &image_width) ||
      !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &image_length))
    return false;
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
  TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
  const bool fax = compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTFAX3 ||
                   compression == COMPRESSION_CCITTFAX4;
  if (image_width != width || image_length != height || bits != 1 || samples != 1 || !fax ||
      (photometric != PHOTOMETRIC_MINISWHITE && photometric != PHOTOMETRIC_MINISBLACK))
    return false;

  std::uint32_t rows_per_strip = height;
  TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
  rows_per_strip = std::clamp<std::uint32_t>(rows_per_strip, 1, height);
  const std::uint32_t strips = (height - 1) / rows_per_strip + 1;
  if (TIFFNumberOfStrips(t) != strips) return false;

  const std::size_t stride = row_bytes(width);
  std::vector<std::uint8_t> buffer(stride * height, 0);
  s.base = buffer.data();
  s.stride = stride;
  s.width = width;
  s.rows_wanted = height;
  s.buffer_rows = height;
  if (TIFFSetField(t, TIFFTAG_FAXFILLFUNC, fill_row) != 1) return false;
  s.decoding = true;
  for (std::uint32_t strip = 0; strip < strips; ++strip) {
    const std::uint64_t first_row = std::uint64_t(strip) * rows_per_strip;
    const std::uint64_t rows = std::min<std::uint64_t>(rows_per_strip, height - first_row);
    const auto size = static_cast<tmsize_t>(rows * stride);
    if (TIFFReadEncodedStrip(t, strip, buffer.data() + first_row * stride, size) != size || s.failed) return false;
  }
  tif.reset();
  if (s.failed || s.rows_filled != height) return false;
  // Min-is-black: the coded "black" runs are the white pixels.
  if (photometric == PHOTOMETRIC_MINISBLACK)
    for (std::uint8_t& b : buffer) b = static_cast<std::uint8_t>(~b);
  packed = std::move(buffer);
  return true;
}

}  // namespace

status decode(std::span<const std::uint8_t> data, int width, int height, std::vector<std::uint8_t>& packed) {
  if (!size_ok(width, height)) return status::failed;
  const auto w = static_cast<std::uint32_t>(width);
  const auto h = static_cast<std::uint32_t>(height);
  try {
    const bool ok =
        has_tiff_signature(data) ? decode_tiff_file(data, w, h, packed) : decode_bare_stream(data, w, h, packed);
    return ok ? status::ok : status::failed;
  } catch (const std::bad_alloc&) {
    return status::no_memory;
  }
}

status encode(std::span<const std::uint8_t> packed, int width, int height, std::vector<std::uint8_t>& out) {
  if (!size_ok(width, height)) return status::failed;
  const std::size_t stride = row_bytes(static_cast<std::uint32_t>(width));
  const std::size_t size = stride * static_cast<std::size_t>(height);
  if (packed.size() < size) return status::failed;
  try {
    // libtiff may scribble on the rows it is given.
    std::vector<std::uint8_t> rows(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(size));
    std::vector<std::uint8_t> sink;
    memory_file file{{}, {}, &sink};
    session s;
    s.encoding = true;
    tiff_handle tif = open_tiff(file, "wm", s, allocation_limit(size));
    if (!tif) return status::failed;
    TIFF* t = tif.get();
    const bool set = TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(width)) &&
                     TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(height)) &&
                     TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1) && TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1) &&
                     TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4) &&
                     TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE) &&
                     TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) &&
                     TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, std::uint32_t(height));
    if (!set || s.failed) return status::failed;
    if (TIFFWriteEncodedStrip(t, 0, rows.data(), static_cast<tmsize_t>(size)) != static_cast<tmsize_t>(size) ||
        s.failed)
      return status::failed;
    const std::uint64_t offset = TIFFGetStrileOffset(t, 0);
    const std::uint64_t count = TIFFGetStrileByteCount(t, 0);
    if (count == 0 || offset > sink.size() || count > sink.size() - offset) return status::failed;
    std::vector<std::uint8_t> stream(sink.begin() + static_cast<std::ptrdiff_t>(offset),
                                     sink.begin() + static_cast<std::ptrdiff_t>(offset + count));
    tif.reset();
    if (s.failed) return status::failed;
    out = std::move(stream);
    return status::ok;
  } catch (const std::bad_alloc&) {
    return status::no_memory;
  }
}

}  // namespace plavex::group4
