// The library's folders are layers, and includes point only down: a file
// includes headers of its own layer and of the layers below it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Layer {
  std::string_view folder;
  int height;
};

// Bottom to top. Within xml/, the shared headers sit below the reader and
// the reader below the editor; editing may use api.
constexpr Layer kLayers[] = {
    {"platform/", 0}, {"codec/", 1},      {"core/", 2},       {"imaging/", 3}, {"xml/", 4},
    {"xml/reader/", 5}, {"xml/editor/", 6}, {"api/", 7}, {"editing/", 8},
};

// The height of the layer a path (relative to the source folder) lies in,
// by its longest matching folder; -1 outside every layer (plavex.h).
int height_of(std::string_view path) {
  int height = -1;
  size_t matched = 0;
  for (const Layer& layer : kLayers)
    if (path.starts_with(layer.folder) && layer.folder.size() > matched) {
      height = layer.height;
      matched = layer.folder.size();
    }
  return height;
}

TEST(IncludeLayers, EveryIncludePointsToTheSameLayerOrBelow) {
  const fs::path source = PLAVEX_SOURCE_DIR;
  std::vector<std::string> upward;
  size_t files = 0;
  for (const Layer& layer : kLayers) {
    if (layer.folder.find('/') != layer.folder.size() - 1) continue;  // subfolders come with their top folder
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(source / layer.folder)) {
      if (!entry.is_regular_file()) continue;
      const std::string file = fs::relative(entry.path(), source).string();
      ++files;
      std::ifstream in(entry.path());
      std::string line;
      while (std::getline(in, line)) {
        constexpr std::string_view kInclude = "#include \"";
        if (!line.starts_with(kInclude)) continue;
        const std::string target = line.substr(kInclude.size(), line.find('"', kInclude.size()) - kInclude.size());
        if (height_of(target) > height_of(file)) upward.push_back(file + " includes " + target);
      }
    }
  }
  EXPECT_GT(files, 100u);
  EXPECT_EQ(upward, std::vector<std::string>{});
}

}  // namespace
