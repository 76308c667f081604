// The outputs of the last codec-bridge calls. The core keeps one instance in
// its library-wide state and passes the addresses of its members to the
// bridge, which allocates every buffer stored here and keeps it until it
// produces the next one of the same kind. Callers copy what they need and
// never release these buffers themselves.
#pragma once

namespace plavex {

struct codec_output {
  // WSQ (decode_wsq_image, read_wsq_header)
  unsigned char* wsq_pixels = nullptr;  // width x height gray bytes
  int wsq_width = 0;
  int wsq_height = 0;
  int wsq_ppi = -1;                     // resolution; -1 when unknown
  char* wsq_comment = nullptr;          // last comment read, NUL-terminated
};

}  // namespace plavex
