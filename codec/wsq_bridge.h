// WSQ half of the codec bridge: header reading, decoding, encoding and the
// comment walk, with C-style outputs that the core keeps in codec_output.
//
// Every buffer handed out (pixels, comment texts, encoded streams) belongs
// to the bridge and stays valid until the bridge replaces it; callers never
// release them. Integers are 32-bit; `data` points to `len` bytes that are
// only read.
#pragma once

namespace plavex {

// Reads width and height from the frame header without decoding, sets
// *ppi to -1 and walks the comments before the first block. Returns 0xFFA3
// when the walk reached the first block, otherwise a negative value. A
// failure before the frame header leaves every output unchanged.
int read_wsq_header(const unsigned char* data, int len, int* width, int* height, int* ppi, char** comment);

// Decodes to 8-bit gray pixels. Returns 1, or the decoder's negative code
// with *pixels null, *width and *height 0 and *ppi -1. A NISTCOM comment
// without PPI entry gives -2; running out of memory in the decoder gives
// wsq::status_no_memory, and in the bridge's own keeping std::bad_alloc.
int decode_wsq_image(const unsigned char* data, int len, unsigned char** pixels, int* width, int* height,
                     int* ppi, char** comment);

// The software implementation number of the last successful decode, 0
// before any and after a failed one.
int get_wsq_software_id();

// Encodes width x height gray pixels at `bitrate` bits per pixel with a
// NISTCOM comment (and `comment`, when given). Returns 1, or the encoder's
// negative code with *out null and *outlen 0.
int encode_wsq_image(const unsigned char* pixels, int width, int height, double bitrate, int ppi,
                     const char* comment, unsigned char** out, int* outlen);

// The comment walk: from SOI to the first SOB, each COM segment replaces
// *comment (releasing the previous text) with a NUL-terminated copy; a
// stream without COM leaves *comment as it was. Returns 0xFFA3 at the first
// SOB, or a negative value.
int wsq_comment_walk(const unsigned char* data, int len, char** comment);

// Releases a buffer this bridge handed out; other pointers are ignored.
void release_wsq_buffer(const void* buffer);

}  // namespace plavex
