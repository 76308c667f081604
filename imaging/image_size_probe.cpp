#include "imaging/image_size_probe.h"

#include <optional>

#include "codec/jpeg2000_bridge.h"
#include "codec/jpegl/jpegl.h"
#include "codec/wsq_bridge.h"
#include "core/code_names.h"
#include "core/errors.h"
#include "core/state.h"
#include "imaging/image_budget.h"
#include "platform/jpeg_reader.h"
#include "platform/png_reader.h"

namespace plavex {

namespace {

constexpr std::string_view kUnknownCompressionMessage = "Error: grayscale compression algorithm is unknown";

enum class SizeSource { caller, wsq_header, jpeg_header, jpeg2000_decode, png_header };

struct ProbeRoute {
  int32_t compression_code;
  SizeSource source;
};

// Lossless JPEG and JPEG 2000 are probed as their lossy kin: the JPEG
// header gives the size whatever the frame's process.
constexpr ProbeRoute kProbeRoutes[] = {
    {0, SizeSource::caller},          {1, SizeSource::wsq_header},      {2, SizeSource::jpeg_header},
    {3, SizeSource::jpeg_header},     {4, SizeSource::jpeg2000_decode}, {5, SizeSource::jpeg2000_decode},
    {6, SizeSource::png_header},
};

std::optional<SizeSource> size_source(std::string_view compression) {
  const std::optional<int32_t> code = compression_code_of_text(compression);
  if (!code) return std::nullopt;
  for (const ProbeRoute& route : kProbeRoutes)
    if (route.compression_code == *code) return route.source;
  return std::nullopt;
}

// What a JPEG 2000 decode gives: 0 and 0 for a stream that does not decode.
// The decode obeys the transaction's budget as an image request does: a
// stream whose decode would not fit beside the images the records hold is
// sized by its headers, which give what the decode would: nothing for a
// stream whose tile-parts are not all there to decode (one cut short).
void read_jpeg2000_size(std::span<const uint8_t> data, int& width, int& height) {
  constexpr auto format = jpeg2000::stream_format::jp2;
  std::optional<jpeg2000::image_size> size;
  if (DecodedImageBudget().admits(jpeg2000::decode_peak(data, format))) {
    // The pixels go with the probe.
    jpeg2000::decoded_image decoded;
    if (jpeg2000::decode(data, format, decoded)) size = jpeg2000::image_size{decoded.width, decoded.height};
  } else {
    size = jpeg2000::header_size(data, format);
  }
  width = size ? static_cast<int>(size->width) : 0;
  height = size ? static_cast<int>(size->height) : 0;
}

// A lossless frame (SOF3) is read by the codec that decodes it, every other
// one by the JPEG reader.
bool read_jpeg_size(std::span<const uint8_t> data, int& width, int& height) {
  if (!jpegl::is_lossless_jpeg(data)) return probe_jpeg_size(data, width, height);
  const std::optional<jpegl::frame_header> frame = jpegl::read_frame_header(data);
  if (!frame) return false;
  width = frame->width;
  height = frame->height;
  return true;
}

void read_size(SizeSource source, std::span<const uint8_t> data, int32_t& width, int32_t& height) {
  auto& out = state().codec_output;
  int probed_width = width, probed_height = height;
  switch (source) {
    case SizeSource::caller:
      return;
    case SizeSource::wsq_header:
      read_wsq_header(data.data(), static_cast<int>(data.size()), &probed_width, &probed_height, &out.wsq_ppi,
                      &out.wsq_comment);
      break;
    case SizeSource::jpeg_header:
      if (!read_jpeg_size(data, probed_width, probed_height)) return;
      break;
    case SizeSource::png_header:
      if (!probe_png_size(data, probed_width, probed_height)) return;
      break;
    case SizeSource::jpeg2000_decode:
      read_jpeg2000_size(data, probed_width, probed_height);
      break;
  }
  width = probed_width;
  height = probed_height;
}

}  // namespace

bool ProbeBinaryImageSize(std::string_view compression, std::span<const uint8_t> data, int32_t& width,
                          int32_t& height) {
  const std::optional<SizeSource> source = size_source(compression);
  if (!source) {
    ReportError(kUnknownCompressionMessage);
    return false;
  }
  // Running out of memory leaves with std::bad_alloc and the size as it
  // was: the insert is refused, never written with a size the data lacks.
  read_size(*source, data, width, height);
  return true;
}

}  // namespace plavex
