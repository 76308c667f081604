/*
 * Reads one test-data file as a NIST transaction and collects its fax-coded bi-level records of
 * Types 5, 6 and 8. The compression code, width and height come from fixed header offsets, and the
 * image data is whatever follows the header. all_fax_images gathers these from every file under
 * three test-data directories.
 */
#include "support/fax_images.h"

#include "support/nist_builder.h"
#include "support/nist_reader.h"

namespace plavex::test {

namespace {

// Reads a big-endian 16-bit value from bytes `at` and `at + 1`. The caller must keep both in
// range.
int be16(const Bytes& bytes, std::size_t at) {
  return (static_cast<std::uint8_t>(bytes[at]) << 8) | static_cast<std::uint8_t>(bytes[at + 1]);
}

// These are the TIFF signatures for little-endian ("II") and big-endian ("MM") files.
bool is_tiff(const Bytes& data) { return data.starts_with(std::string("II*\0", 4)) || data.starts_with(std::string("MM\0*", 4)); }

}  // namespace

std::vector<FaxImage> fax_images(const std::string& relative) {
  std::vector<FaxImage> found;
  const NistTransaction transaction = read_nist(read_file(testdata(relative)));
  int index = 0;
  for (const NistRecord& record : transaction.records) {
    // `index` counts every record of Types 5, 6 and 8, including ones skipped later, so "#3" is
    // the third such record in file order.
    if (record.type < 5 || record.type > 8 || record.type == 7) continue;
    ++index;
    // Types 5 and 6: W at 13, H at 15, BCA at 17, data from 18. Type-8: SRT
    // at 6, W at 8, H at 10, data from 12.
    const bool signature = record.type == 8;
    const std::size_t header = signature ? 12 : 18;
    // Skips records with no data after the header. This also keeps every be16 read inside the
    // record: its highest offset is 16, below the 18 bytes checked.
    if (record.bytes.size() <= header) continue;
    FaxImage image;
    image.record_type = record.type;
    image.compression = static_cast<std::uint8_t>(record.bytes[signature ? 6 : 17]);
    image.width = be16(record.bytes, signature ? 8 : 13);
    image.height = be16(record.bytes, signature ? 10 : 15);
    const Bytes data = record.bytes.substr(header);
    // A Type-5 record never counts as Group 4 by its code, so it is kept only when its data is a
    // TIFF file.
    const bool group4 = record.type != 5 && image.compression == 1;
    if (!group4 && !is_tiff(data)) continue;
    image.name = relative + " Type-" + std::to_string(record.type) + " #" + std::to_string(index);
    image.data.assign(data.begin(), data.end());
    found.push_back(std::move(image));
  }
  return found;
}

std::vector<FaxImage> all_fax_images() {
  std::vector<FaxImage> found;
  for (const std::string& file : testdata_files({"ansi", "biocts", "nbis"}))
    for (FaxImage& image : fax_images(file)) found.push_back(std::move(image));
  return found;
}

}  // namespace plavex::test
