// Binary Netpbm files: PBM (P4), PGM (P5) and PPM (P6), read into and
// written from planar RGB (three planes of width x height bytes: red, green,
// blue).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace plavex {

// Each returns 1 with planes, width and height set, or -1 (outputs
// untouched) for data too short for its header, a wrong magic, a header
// that does not parse (a number that is not decimal, longer than 128
// characters or zero; a PGM or PPM maximum value outside 1 to 255), an
// image above kMaxImagePixels, or a raster shorter than the header
// announces.
// PBM: a set bit is black. PGM: the gray byte goes to all three planes.
int read_pbm(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& planes, int& width, int& height);
int read_pgm(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& planes, int& width, int& height);
int read_ppm(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& planes, int& width, int& height);

// Each fills `out` with a whole file and returns 1, or returns -1 (out
// untouched) when the planes do not cover a width x height image of at
// least one pixel. The header carries the comment "# Created by Zolvane
// Dornick". PBM and PGM take the gray value (R + G + B) / 3; PBM writes a
// pixel below 128 as black, with the padding bits of each row clear.
int write_pbm(std::span<const std::uint8_t> planes, int width, int height, std::vector<std::uint8_t>& out);
int write_pgm(std::span<const std::uint8_t> planes, int width, int height, std::vector<std::uint8_t>& out);
int write_ppm(std::span<const std::uint8_t> planes, int width, int height, std::vector<std::uint8_t>& out);

}  // namespace plavex
