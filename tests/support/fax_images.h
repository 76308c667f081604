// The bi-level images of the shared test data that are fax coded: Group 4
// records of Types 6 and 8, and any record of Types 5, 6 and 8 whose data is
// a TIFF file (NIST bi-level records often carry their fax data that way,
// whatever their compression code says).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plavex::test {

struct FaxImage {
  std::string name;  // "nbis/type_6_wvu.an2 Type-6 #3"
  int record_type = 0;
  int compression = 0;  // BCA of Types 5 and 6, SRT of Type-8
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> data;
};

// Those of one file of the shared test data ("nbis/type_6_wvu.an2").
std::vector<FaxImage> fax_images(const std::string& relative);

// Those of every file of the shared test data.
std::vector<FaxImage> all_fax_images();

}  // namespace plavex::test
