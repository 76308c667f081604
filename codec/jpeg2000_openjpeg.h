// OpenJPEG as the JPEG 2000 decoder and encoder both use it: owners of its
// objects, its calls made so that running out of memory shows, its errors
// noted, and its streams over memory.
#pragma once

#include <openjpeg.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <vector>

#include "codec/jpeg2000_decoder.h"

namespace plavex::jpeg2000 {

struct codec_deleter {
  void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct stream_deleter {
  void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct image_deleter {
  void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};
using codec_ptr = std::unique_ptr<opj_codec_t, codec_deleter>;
using stream_ptr = std::unique_ptr<opj_stream_t, stream_deleter>;
using image_ptr = std::unique_ptr<opj_image_t, image_deleter>;

// OpenJPEG answers a failed allocation with a failure like any other, and
// carries on past some (a precinct's tag tree it could not make is read
// when the tile's packets are). malloc, calloc and realloc set ENOMEM when
// they fail, so a call during which one failed ran out of memory, whatever
// it returned. OpenJPEG may hand out an object it could not make whole, so
// a call that makes one gives it to its owner inside `call`, before the
// errno is looked at.
template <class Call>
auto call_openjpeg(Call&& call) {
  errno = 0;
  auto result = call();
  if (errno == ENOMEM) throw std::bad_alloc();
  return result;
}

// OpenJPEG's aligned memory (a tile's samples, the buffers of its tier-1
// coder and wavelet transform) comes from posix_memalign, which leaves
// errno alone, and when that fails OpenJPEG says nothing, or only what it
// also says of a tile that fails for any other reason. So a decode or an
// encode that failed is made once more when every error OpenJPEG gave is
// among those, or it gave none; an error that names a fault of the data
// ("Invalid tile number", "Expected EPH marker") would come again whatever
// the memory, and a broken stream costs one decode.
class openjpeg_errors {
 public:
  // OpenJPEG's error handler: it must not throw into OpenJPEG.
  static void note(const char* message, void* errors) noexcept;

  // Whether every error given may come of a failed aligned allocation.
  bool all_may_be_for_memory() const { return all_may_be_for_memory_; }

 private:
  bool all_may_be_for_memory_ = true;
};

// A decoder or an encoder of the format that works on the caller's thread
// whatever OPJ_NUM_THREADS says, its info and warnings unsaid, its errors
// noted in `errors`; null when OpenJPEG cannot make one.
codec_ptr make_codec(stream_format format, bool decoder, openjpeg_errors& errors);

// The bytes a decoder reads, and how far it has read them.
struct input_view {
  std::span<const std::uint8_t> data;
  std::uint64_t pos = 0;
};

// A stream that reads `in`, which must outlive it; null when OpenJPEG
// cannot make one.
stream_ptr input_stream(input_view& in);

// The bytes an encoder writes.
struct output_sink {
  std::vector<std::uint8_t> bytes;
  std::uint64_t pos = 0;
  bool out_of_memory = false;  // the bytes could not grow
};

// A stream that writes into `out`, which must outlive it; null when
// OpenJPEG cannot make one.
stream_ptr output_stream(output_sink& out);

}  // namespace plavex::jpeg2000
