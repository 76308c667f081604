// Decoder conformance with the NIST WSQ reference set: every reference
// stream decodes, and where a reference reconstruction exists the pixels,
// the size and the decoder's NISTCOM sidecar text agree with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/wsq/wsq.h"

namespace {

namespace fs = std::filesystem;
using plavex::wsq::decoded_image;
using plavex::wsq::wsq_decode_mem;

const fs::path wsq_data = fs::path(PLAVEX_TESTDATA) / "wsq";

std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> streams_in(const char* folder) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(wsq_data / folder))
    if (e.path().extension() == ".wsq") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

struct reference_folder {
  const char* streams;
  const char* reconstructions;
  std::size_t stream_count;
};

class ReferenceSet : public testing::TestWithParam<reference_folder> {};

// The reconstructions come from a decoder that fuses the lowpass synthesis
// terms and the final scaling; following the same recipe matches them
// exactly, which is stricter than conformance needs (1 gray level on at
// most 0.01% of the pixels).
TEST_P(ReferenceSet, DecodesEveryStreamAndMatchesTheReconstructions) {
  const reference_folder folder = GetParam();
  const auto streams = streams_in(folder.streams);
  ASSERT_EQ(streams.size(), folder.stream_count);
  std::size_t compared = 0;
  for (const fs::path& path : streams) {
    SCOPED_TRACE(path.string());
    const auto data = read_file(path);
    decoded_image image;
    ASSERT_EQ(wsq_decode_mem(image, data), 0);
    ASSERT_EQ(image.pixels.size(), std::size_t(image.width) * std::size_t(image.height));
    EXPECT_EQ(image.ppi, -1);  // the reference streams carry no NISTCOM

    const fs::path recon = wsq_data / folder.reconstructions / (path.stem().string() + ".raw");
    if (!fs::exists(recon)) continue;
    ++compared;
    const auto expected = read_file(recon);
    ASSERT_EQ(expected.size(), image.pixels.size());
    std::size_t differing = 0;
    int largest = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const int d = std::abs(int(expected[i]) - int(image.pixels[i]));
      differing += d != 0;
      largest = std::max(largest, d);
    }
    EXPECT_EQ(largest, 0);
    EXPECT_EQ(differing, 0u);

    const auto sidecar = read_file(wsq_data / folder.reconstructions / (path.stem().string() + ".ncm"));
    EXPECT_EQ(plavex::wsq::decoded_nistcom_sidecar(image), std::string(sidecar.begin(), sidecar.end()));
  }
  EXPECT_GT(compared, 0u);
}

INSTANTIATE_TEST_SUITE_P(Wsq, ReferenceSet,
                         testing::Values(reference_folder{"ref075", "recon075", 40},
                                         reference_folder{"ref225", "recon225", 40},
                                         reference_folder{"nonstd", "reconnonstd", 6}),
                         [](const auto& info) { return std::string(info.param.streams); });

// The SIMD and portable kernels must agree bit for bit, for the standard
// filters and for the even-length and 9/11 banks.
TEST(WsqKernels, PortableAndVectorKernelsAgree) {
  for (const char* name : {"nonstd/cmp00009.wsq", "nonstd/cmp00013.wsq", "nonstd/cmp00015.wsq", "ref225/a129.wsq"}) {
    SCOPED_TRACE(name);
    const auto data = read_file(wsq_data / name);
    decoded_image fast, portable;
    plavex::wsq::decode_options options;
    ASSERT_EQ(wsq_decode_mem(fast, data, options), 0);
    options.portable_kernels = true;
    ASSERT_EQ(wsq_decode_mem(portable, data, options), 0);
    EXPECT_TRUE(std::equal(fast.pixels.begin(), fast.pixels.end(), portable.pixels.begin(), portable.pixels.end()));
  }
}

}  // namespace
