// Image files to and from planar RGB (three planes of width x height bytes:
// red, green, blue), the format chosen by the file name's extension.
//
// Read: WSQ, JP2 and JPC, PBM, PGM and PPM, BIN (raw or Group 4 bi-level
// data of the size set by set_bin_read_parameters), and through the image
// kit TGA, RGB (SGI) and GIF. TIF, PNG, JPG and BMP files, and extensions
// the kit does not know (CEL, PSD, IFF, PCX among them), read as an empty
// image. Write: WSQ, RGB, TGA, JP2, JPC, PBM, PGM and PPM.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plavex {

// Kinds of file read; each keeps the planes of its last read.
enum class converter_read_kind { wsq, jp2, jpc, pbm, pgm, ppm, bin, kit, count };

struct image_converter_state {
  double converter_wsq_bitrate = 0.75;
  std::int32_t converter_ppi = 500;
  std::int32_t converter_depth = 8;
  std::optional<std::string> converter_comment;
  std::int32_t bin_width = 0;
  std::int32_t bin_height = 0;
  std::int32_t bin_kind = 0;  // 0: raw bi-level bits, 1: Group 4
  std::int32_t tiff_compression = 0;
  std::uint16_t tiff_predictor = 2;
  std::int32_t converter_option = 0;

  std::array<std::vector<std::uint8_t>, std::size_t(converter_read_kind::count)> planes;
  // JPEG 2000 planes belong to the JPEG 2000 bridge, one set per kind.
  unsigned char* jp2_planes = nullptr;
  unsigned char* jpc_planes = nullptr;
};

image_converter_state& converter_state();

// Write paths, with any extension appended, must stay below this length.
inline constexpr std::size_t converter_path_capacity = 4096;

// Returns 1 with width, height and pixels (planes that stay valid until the
// next read of a file of the same kind; null for an empty image), 8 when the
// path has no full stop (nothing written), or a negative code with width and
// height 0 and pixels null: -2 to -4 when the file cannot be read, the
// decoder's code for a WSQ file, -1 for anything else that does not decode.
int read_image_file(std::string_view path, int& width, int& height, const unsigned char*& pixels);

// Format codes: 1 WSQ, 2 BMP, 3 TIFF, 4 PNG, 5 JPEG, 6 SGI RGB, 7 TGA, 8 JP2,
// 9 JPEG 2000 code stream, 10 PBM, 11 PGM, 12 PPM. A path whose extension is
// not the format's gets it appended (".jp2"). Returns 1 once the file is
// written, 0 for an unknown code, or a negative code: the encoder's when it
// fails, -1 for planes that do not cover the image and for the formats that
// have no writer (BMP, TIFF, PNG, JPEG), -2 when the file cannot be opened
// (or the path is too long), -3 for a short write. Nothing is written after
// a failed encode.
int write_image_file(std::string_view path, int code, int width, int height, std::span<const std::uint8_t> planes);

void set_bin_read_parameters(std::int32_t width, std::int32_t height, std::int32_t kind);

void set_wsq_bitrate(double bitrate);
double get_wsq_bitrate();
void set_wsq_ppi(std::int32_t ppi);
std::int32_t get_wsq_ppi();
// Stores a copy of the text (null: no comment).
void set_wsq_comment(const char* comment);
// The comment, or null; valid until it changes.
const char* get_wsq_comment();

std::int32_t get_tiff_compression_code();
void set_tiff_compression_code(std::int32_t code);
// 1: compression 13 with predictor 2; 2: compression 9; anything else: 0.
void set_tiff_compression_kind(std::int32_t kind);
// 1 for compression 13, 2 for 9, else 0.
std::int32_t get_tiff_compression_kind();
std::uint16_t get_tiff_predictor();
void set_tiff_predictor(std::int32_t predictor);

void set_converter_option(std::int32_t option);
std::int32_t converter_present();
void converter_noop();

}  // namespace plavex
