// GIF through giflib: the first image of the file, in its own size.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "codec/image_kit.h"

namespace plavex::kit {
namespace {

// The bytes being decoded and how far read_input has read; giflib hands it back through UserData,
// as given to DGifOpen.
struct memory_input {
  std::span<const std::uint8_t> data;
  std::size_t pos = 0;
};

// giflib's read callback: copies up to count bytes from the current position and advances it,
// returning a short count (0 once pos reaches the end) instead of reading past the data.
int read_input(GifFileType* gif, GifByteType* out, int count) {
  auto& in = *static_cast<memory_input*>(gif->UserData);
  if (count <= 0) return 0;
  const std::size_t n = std::min(std::size_t(count), in.data.size() - in.pos);
  std::memcpy(out, in.data.data() + in.pos, n);
  in.pos += n;
  return int(n);
}

// Lets the unique_ptr in read_gif close the handle on every return path; the close error code is
// discarded.
struct gif_closer {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

// Reads the extension's header block, then each following sub-block until giflib returns a null
// block, which ends the extension; any read error fails the whole file.
bool skip_extension(GifFileType* gif) {
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(gif, &code, &block) != GIF_OK) return false;
  while (block)
    if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
  return true;
}

// The image's local colour map wins over the global one; with neither, the file fails. The pixels
// go into a local bitmap so out changes only on success.
bool read_first_image(GifFileType* gif, bitmap& out) {
  if (DGifGetImageDesc(gif) != GIF_OK) return false;
  const GifImageDesc& d = gif->Image;
  const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
  bitmap image;
  if (!map || !map->Colors || !make_bitmap(image, d.Width, d.Height)) return false;
  const std::size_t w = std::size_t(d.Width);
  std::vector<GifPixelType> raster(w * std::size_t(d.Height));
  // Interlaced lines arrive in pass order, so each is stored at its real row: for height 10 the
  // passes give rows 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
  if (d.Interlace) {
    // Four passes: every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
    constexpr int first[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = first[pass]; y < d.Height; y += step[pass])
        if (DGifGetLine(gif, raster.data() + std::size_t(y) * w, d.Width) != GIF_OK) return false;
  } else {
    for (int y = 0; y < d.Height; ++y)
      if (DGifGetLine(gif, raster.data() + std::size_t(y) * w, d.Width) != GIF_OK) return false;
  }
  // Colour indexes become three bytes per pixel in blue, green, red order.
  for (int y = 0; y < d.Height; ++y) {
    std::uint8_t* row = image.top_row(y);
    for (std::size_t x = 0; x < w; ++x) {
      const int index = raster[std::size_t(y) * w + x];
      if (index >= map->ColorCount) continue;  // outside the map: black
      const GifColorType& c = map->Colors[index];
      row[x * 3] = c.Blue;
      row[x * 3 + 1] = c.Green;
      row[x * 3 + 2] = c.Red;
    }
  }
  out = std::move(image);
  return true;
}

}  // namespace

// Walks the records up to the first image descriptor, skipping extensions; a terminator before any
// image, or a record that cannot be read, is failure. Images after the first are never read.
bool read_gif(std::span<const std::uint8_t> file, bitmap& out) {
  memory_input in{file};
  int error = 0;
  std::unique_ptr<GifFileType, gif_closer> gif(DGifOpen(&in, read_input, &error));
  if (!gif) return false;
  GifRecordType type = UNDEFINED_RECORD_TYPE;
  while (DGifGetRecordType(gif.get(), &type) == GIF_OK) {
    if (type == IMAGE_DESC_RECORD_TYPE) return read_first_image(gif.get(), out);
    if (type == EXTENSION_RECORD_TYPE && !skip_extension(gif.get())) return false;
    if (type == TERMINATE_RECORD_TYPE) return false;
  }
  return false;
}

}  // namespace plavex::kit
