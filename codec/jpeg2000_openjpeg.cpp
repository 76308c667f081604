#include "codec/jpeg2000_openjpeg.h"

#include <cstring>
#include <iterator>

namespace plavex::jpeg2000 {

namespace {

// All that OpenJPEG 2.5 says when an aligned allocation fails, as failing
// each allocation of a decode and an encode in turn shows: in a decode, of
// a tile's samples ("Size of tile data...") or of the buffers that decode
// it, whether the tile was asked for alone or as the one tile of a whole
// image; in an encode, of the tile it codes.
bool said_when_memory_fails(std::string_view message) {
  constexpr std::string_view said[] = {
      "Failed to decode.",
      "Failed to decode tile 1/1",
      "Failed to decode the codestream in the JP2 file",
      "Size of tile data exceeds system limits",
      "Error allocating tile component data.",
      "Cannot encode tile",
      "Error while opj_j2k_post_write_tile",
  };
  return std::any_of(std::begin(said), std::end(said), [&](std::string_view s) { return message.starts_with(s); });
}

void quiet(const char*, void*) {}

}  // namespace

void openjpeg_errors::note(const char* message, void* errors) noexcept {
  auto& noted = *static_cast<openjpeg_errors*>(errors);
  noted.all_may_be_for_memory_ = noted.all_may_be_for_memory_ && said_when_memory_fails(message);
}

codec_ptr make_codec(stream_format format, bool decoder, openjpeg_errors& errors) {
  const OPJ_CODEC_FORMAT kind = format == stream_format::jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K;
  codec_ptr codec = call_openjpeg([&] { return codec_ptr(decoder ? opj_create_decompress(kind) : opj_create_compress(kind)); });
  if (codec) {
    // Unless told, OpenJPEG starts the worker threads OPJ_NUM_THREADS asks
    // for. A failed allocation in a worker ends the process, and the errno
    // it sets is not the caller's: every codec works on the caller's thread.
    call_openjpeg([&] { return opj_codec_set_threads(codec.get(), 0); });
    opj_set_info_handler(codec.get(), quiet, nullptr);
    opj_set_warning_handler(codec.get(), quiet, nullptr);
    opj_set_error_handler(codec.get(), openjpeg_errors::note, &errors);
  }
  return codec;
}

// ---- Streams over memory -----------------------------------------------------

namespace {

OPJ_SIZE_T input_read(void* buffer, OPJ_SIZE_T count, void* user) {
  auto& in = *static_cast<input_view*>(user);
  if (in.pos >= in.data.size()) return static_cast<OPJ_SIZE_T>(-1);
  const std::uint64_t n = std::min<std::uint64_t>(count, in.data.size() - in.pos);
  std::memcpy(buffer, in.data.data() + in.pos, n);
  in.pos += n;
  return static_cast<OPJ_SIZE_T>(n);
}

OPJ_OFF_T input_skip(OPJ_OFF_T count, void* user) {
  auto& in = *static_cast<input_view*>(user);
  const auto size = static_cast<std::int64_t>(in.data.size());
  const auto pos = static_cast<std::int64_t>(in.pos);
  if (count < 0 ? -count > pos : count > size - pos) {
    in.pos = count < 0 ? 0 : in.data.size();
    return -1;
  }
  in.pos = static_cast<std::uint64_t>(pos + count);
  return count;
}

OPJ_BOOL input_seek(OPJ_OFF_T to, void* user) {
  auto& in = *static_cast<input_view*>(user);
  if (to < 0 || static_cast<std::uint64_t>(to) > in.data.size()) return OPJ_FALSE;
  in.pos = static_cast<std::uint64_t>(to);
  return OPJ_TRUE;
}

// The encoder never writes more than a few times the raw image.
constexpr std::uint64_t max_output_size = std::uint64_t{1} << 31;

OPJ_SIZE_T output_write(void* buffer, OPJ_SIZE_T count, void* user) {
  auto& out = *static_cast<output_sink*>(user);
  if (out.pos > max_output_size || count > max_output_size - out.pos) return static_cast<OPJ_SIZE_T>(-1);
  try {
    if (out.pos + count > out.bytes.size()) out.bytes.resize(out.pos + count);
  } catch (const std::bad_alloc&) {
    out.out_of_memory = true;
    return static_cast<OPJ_SIZE_T>(-1);
  }
  if (count) std::memcpy(out.bytes.data() + out.pos, buffer, count);
  out.pos += count;
  return count;
}

OPJ_OFF_T output_skip(OPJ_OFF_T count, void* user) {
  auto& out = *static_cast<output_sink*>(user);
  const auto pos = static_cast<std::int64_t>(out.pos);
  if (pos + count < 0 || static_cast<std::uint64_t>(pos + count) > max_output_size) return -1;
  out.pos = static_cast<std::uint64_t>(pos + count);
  return count;
}

OPJ_BOOL output_seek(OPJ_OFF_T to, void* user) {
  auto& out = *static_cast<output_sink*>(user);
  if (to < 0 || static_cast<std::uint64_t>(to) > out.bytes.size()) return OPJ_FALSE;
  out.pos = static_cast<std::uint64_t>(to);
  return OPJ_TRUE;
}

}  // namespace

stream_ptr input_stream(input_view& in) {
  const OPJ_SIZE_T chunk = std::clamp<OPJ_SIZE_T>(in.data.size(), 4096, OPJ_J2K_STREAM_CHUNK_SIZE);
  stream_ptr s = call_openjpeg([&] { return stream_ptr(opj_stream_create(chunk, OPJ_TRUE)); });
  if (!s) return s;
  opj_stream_set_user_data(s.get(), &in, nullptr);
  opj_stream_set_user_data_length(s.get(), in.data.size());
  opj_stream_set_read_function(s.get(), input_read);
  opj_stream_set_skip_function(s.get(), input_skip);
  opj_stream_set_seek_function(s.get(), input_seek);
  return s;
}

stream_ptr output_stream(output_sink& out) {
  stream_ptr s = call_openjpeg([] { return stream_ptr(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE)); });
  if (!s) return s;
  opj_stream_set_user_data(s.get(), &out, nullptr);
  opj_stream_set_write_function(s.get(), output_write);
  opj_stream_set_skip_function(s.get(), output_skip);
  opj_stream_set_seek_function(s.get(), output_seek);
  return s;
}

}  // namespace plavex::jpeg2000
