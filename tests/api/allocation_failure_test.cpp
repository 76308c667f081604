// The calls of the interface when memory is exhausted (a load, a field read,
// inserts, a deletion, images and a save, and the image requests and binary
// inserts of every codec): every allocation from the N-th of the call on
// fails, or the N-th alone (malloc and its kin, operator new, and through
// them pugixml and the C libraries). For each N the call runs in a child
// process, and the child must live to say what it saw: the call did all it
// should, or it returned its failure value with an allocation message and
// left the transaction and the file on disk as they were; then, with memory
// back, the same call gives exactly what it gives in a process where no
// allocation ever failed (nothing half-made is kept as done).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "codec/bilevel.h"
#include "codec/jpeg2000_bridge.h"
#include "codec/wsq/wsq.h"
#include "core/state.h"
#include "imaging/image_codecs.h"
#include "plavex.h"
#include "support/child_process.h"
#include "support/exports.h"
#include "support/failing_allocator.h"
#include "support/lossless_jpeg.h"
#include "support/nist_builder.h"

namespace plavex {
namespace {

using test::Bytes;
using test::Failing;

// The encoding (0 traditional, 1 XML) as a test name spells it.
std::string encoding_name(int32_t encoding) { return encoding == 1 ? "Xml" : "Traditional"; }

// The messages a call that could not have its memory may answer with.
bool is_allocation_message(const std::string& message) {
  return message == "Error: out of memory" || message == "Error: malloc for buffer failed" ||
         message == "Error: malloc for buffer_new failed";
}

// Where two observations part: a little of each from the first difference.
std::string first_difference(const std::string& a, const std::string& b) {
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const size_t from = at < 40 ? 0 : at - 40;
  return "at " + std::to_string(at) + ": \"" + a.substr(from, 80) + "\" against \"" + b.substr(from, 80) + "\"";
}

// What a call hands back: its result and, for an image request, the image
// (a planar block of 3 x width x height bytes, valid until the next call).
struct Answer {
  int32_t result = 0;
  int32_t width = 0;
  int32_t height = 0;
  const uint8_t* pixels = nullptr;
};

// The answer as a text: the result, and the image's size and bytes (FNV-1a).
std::string answer_text(const Answer& answer) {
  std::string text = std::to_string(answer.result);
  if (answer.pixels == nullptr) return text;
  uint64_t hash = 14695981039346656037ULL;
  for (int64_t i = 0; i < 3 * int64_t{answer.width} * answer.height; ++i)
    hash = (hash ^ answer.pixels[i]) * 1099511628211ULL;
  return text + " image " + std::to_string(answer.width) + "x" + std::to_string(answer.height) + " #" +
         std::to_string(hash);
}

Answer image_of(int record_type, int32_t idc) {
  Answer answer;
  uint8_t* pixels = nullptr;
  answer.result = CreateImageFromRecordBinaryField(record_type, idc, &answer.width, &answer.height, &pixels);
  answer.pixels = answer.result == 1 ? pixels : nullptr;
  return answer;
}

// What a client sees of the transaction: its bytes, and every field and the
// binary data of every record of the types given, with their images when
// asked (decoding them, so not before the call's own answer is in).
std::string observed(std::span<const int> types, bool with_images) {
  std::string seen = test::transaction_bytes();
  for (int type : types) {
    const int32_t count = ReadNumberOfRecords(type);
    seen += "|Type-" + std::to_string(type) + " x" + std::to_string(count);
    for (int32_t index = 1; index <= count; ++index) {
      const int32_t idc = ReadIDCofRecord(type, index);
      const char* fields = ReadRecordExportedTxtFields(type, idc);
      seen += "|" + std::to_string(idc) + ":" + (fields ? fields : "<null>") + ":" + test::binary_field(type, idc);
      if (with_images && type != 2) seen += ":image " + answer_text(image_of(type, idc));
    }
  }
  return seen + "|" + test::field_text(1, -1, 9);
}

// One sweep: a call made on a loaded transaction, run with every count of
// granted allocations.
struct Sweep {
  Bytes transaction;
  std::function<Answer()> call;  // allocates nothing of its own
  std::vector<int> types;        // of the records the client looks at
  Failing failing = Failing::every_later;
  // Whether the runs start in a process that has not used the library yet,
  // so that what a first use makes (tables, catalogues) is made under the
  // failing allocations too. Otherwise they start where it was used once,
  // which is cheaper.
  bool first_use = false;
  std::string file;  // one the call may write: "old" before each run
  bool every_count = false;  // run every count of granted allocations, not a sample
};

std::string seen(const Sweep& sweep, bool with_images) {
  return observed(sweep.types, with_images) + "|file " + test::read_file(sweep.file);
}

// The transaction loaded, then the call run with `granted` allocations
// before failing ones (none fail when negative); the call's answer as a
// text, and in `asked` the allocations it asked for.
std::string load_and_call(const Sweep& sweep, long long granted, long long* asked = nullptr) {
  SetPlavexErrorReportMode(0);
  if (!sweep.file.empty()) test::write_file(sweep.file, "old");
  if (test::load_bytes(sweep.transaction) != 1) return "not loaded: " + test::last_error();
  if (granted < 0)
    test::stop_failing_allocations();
  else
    test::fail_allocations_after(granted, sweep.failing);
  const Answer answer = sweep.call();
  const long long count = test::allocations_asked();
  test::stop_failing_allocations();
  if (asked) *asked = count;
  return answer_text(answer);
}

// What the call does when memory is plenty.
struct Plenty {
  long long asked = 0;
  std::string before;                // the transaction loaded
  std::string answer, after;         // the call, and what it left (no images)
  std::string again, after_again;    // the same call once more, and everything then
  std::string after_once;            // everything after the call alone
};

// Texts handed out of a child one after another: each as its size, a line
// feed and its bytes.
std::string entry(const std::string& text) { return std::to_string(text.size()) + "\n" + text; }

std::string next_entry(const std::string& text, size_t& at) {
  const size_t line_end = text.find('\n', at);
  if (line_end == std::string::npos) return "";
  const size_t size = std::strtoull(text.c_str() + at, nullptr, 10);
  at = line_end + 1 + size;
  return text.substr(line_end + 1, size);
}

Plenty run_with_plenty(const Sweep& sweep) {
  const std::string text = test::run_in_child([&] {
    long long asked = 0;
    if (!sweep.file.empty()) test::write_file(sweep.file, "old");
    SetPlavexErrorReportMode(0);
    if (test::load_bytes(sweep.transaction) != 1) return std::string("not loaded");
    const std::string before = seen(sweep, false);
    const std::string answer = load_and_call(sweep, -1, &asked);
    const std::string after = seen(sweep, false);
    const std::string again = answer_text(sweep.call());
    const std::string after_again = seen(sweep, true);
    load_and_call(sweep, -1);
    const std::string after_once = seen(sweep, true);
    return entry(std::to_string(asked)) + entry(before) + entry(answer) + entry(after) + entry(again) +
           entry(after_again) + entry(after_once);
  });
  Plenty plenty;
  size_t at = 0;
  plenty.asked = std::atoll(next_entry(text, at).c_str());
  for (std::string* part :
       {&plenty.before, &plenty.answer, &plenty.after, &plenty.again, &plenty.after_again, &plenty.after_once})
    *part = next_entry(text, at);
  if (at != text.size()) ADD_FAILURE() << text;
  return plenty;
}

// "done" or "refused" when the call, with `granted` allocations, ended as
// allowed and the same call with memory back then gave what it gives with
// plenty; else what went wrong: "success wrongly" or "refused wrongly" for
// the call, "memory back" for the call after it (a poisoned record, a
// corrupted next insert), or how the process ended.
std::string run_with_allocations(const Sweep& sweep, const Plenty& plenty, long long granted) {
  return test::run_in_child([&]() -> std::string {
    const std::string answer = load_and_call(sweep, granted);
    const std::string message = test::last_error();
    const std::string after = seen(sweep, false);
    const bool succeeded = answer != "0";
    std::string call;
    if (answer == plenty.answer && after == plenty.after)
      call = "done";
    else if (!succeeded && is_allocation_message(message) && after == plenty.before)
      call = "refused";
    else
      call = std::string(succeeded ? "success wrongly" : "refused wrongly") + ": answer " + answer + ", message \"" +
             message + "\", " +
             (after == plenty.before  ? "as before"
              : after == plenty.after ? "as done"
                                      : "changed " + first_difference(after, plenty.before));
    // Memory is back: the same call gives what it gives after a call that
    // succeeded, or what the first call gives after one that failed.
    const std::string again = answer_text(sweep.call());
    const std::string after_again = seen(sweep, true);
    const std::string& expected_answer = succeeded ? plenty.again : plenty.answer;
    const std::string& expected_after = succeeded ? plenty.after_again : plenty.after_once;
    if (again == expected_answer && after_again == expected_after) return call;
    const std::string memory_back = "memory back: answer " + again + " for " + expected_answer + ", " +
                                    (after_again == expected_after ? "as it should"
                                                                   : first_difference(after_again, expected_after));
    return call == "done" || call == "refused" ? memory_back : call + "; " + memory_back;
  });
}

// Every count of granted allocations up to kEveryCountUpTo is run, and about
// as many more spread over the rest of what the call asks for; or, for
// `every`, every count.
constexpr long long kEveryCountUpTo = 100;

std::vector<long long> granted_counts(long long asked, bool every = false) {
  const long long every_up_to = every ? asked : kEveryCountUpTo;
  const long long stride = std::max(1LL, (asked - every_up_to) / kEveryCountUpTo);
  std::vector<long long> counts;
  for (long long granted = 0; granted <= asked; granted += granted < every_up_to ? 1 : stride)
    counts.push_back(granted);
  return counts;
}

// What went wrong over the sweep, "" when nothing did. The runs are children
// of one child, which has used the library once unless the call tests its
// first use.
std::string sweep_failures(const Sweep& sweep) {
  const Plenty plenty = run_with_plenty(sweep);
  if (plenty.answer == "0" || plenty.asked <= 0)
    return "with plenty of memory: answer " + plenty.answer + ", " + std::to_string(plenty.asked) + " allocations\n";
  return test::run_in_child([&] {
    if (!sweep.first_use) {
      test::load_bytes(sweep.transaction);
      seen(sweep, true);
    }
    const std::vector<long long> counts = granted_counts(plenty.asked, sweep.every_count);
    std::string failures;
    int refused = 0;
    for (const long long granted : counts) {
      const std::string outcome = run_with_allocations(sweep, plenty, granted);
      if (outcome != "done" && outcome != "refused")
        failures += std::to_string(granted) + " allocations granted: " + outcome + "\n";
      refused += outcome == "refused";
    }
    // With none granted the call cannot do its work.
    if (refused == 0) failures += "no run was refused\n";
    return failures.empty() ? failures : failures + "of " + std::to_string(counts.size()) + " runs\n";
  });
}

// ---- The calls of the interface on a small transaction -------------------

// Made before any run: the calls allocate nothing of their own.
const std::vector<uint8_t> kGrayPixels(64 * 64, 0x80);

// A gray image of side x side pixels, side 64 at most.
int32_t insert_image(int record_type, int side) {
  SetPlavexTryToDecodeBinaryField(0);
  return InsertRecordBinaryFieldFromMemory(record_type, -1, kGrayPixels.data(), side * side, "NONE", -1, side, side);
}

// A transaction of the encoding (1: XML) made by the library: a descriptive
// record (IDC 0), a Type-14 (1) and a Type-4 (2) image.
Bytes make_transaction(int32_t encoding, const std::string& tcn) {
  SetPlavexErrorReportMode(0);
  SetAnsiNistItlVersion(2011, encoding);
  if (CreateNewNISTFile() != 1 || InsertRecordTxtField(2, -1, 5, nullptr, "a descriptive value") != 0 ||
      InsertRecordTxtField(1, -1, 9, nullptr, tcn.c_str()) != 1 || insert_image(14, 64) != 1 ||
      insert_image(4, 16) != 2)
    return "<not built: " + test::last_error() + ">";
  return test::transaction_bytes();
}

// What an operation needs besides the loaded transaction.
struct Context {
  Bytes other_transaction;  // to load in place of the one held
  std::string saved_path;   // to save to
};

struct Operation {
  const char* name;
  Answer (*run)(const Context& context);  // on the loaded transaction
  bool first_use = false;                 // see Sweep
};

Answer result_of(int32_t result) { return Answer{result}; }

const Operation kOperations[] = {
    {"Load", [](const Context& context) { return result_of(test::load_bytes(context.other_transaction)); }, true},
    // A record of the XML encoding is read when first asked for.
    {"FieldRead", [](const Context&) { return result_of(ReadRecordTxtField(2, 0, 5, nullptr) ? 1 : 0); }, true},
    {"TextInsert", [](const Context&) { return result_of(InsertRecordTxtField(1, -1, 9, nullptr, "TCN-3")); }},
    {"NewRecord", [](const Context&) { return result_of(InsertRecordTxtField(2, -1, 5, nullptr, "another record")); }},
    {"NewImageRecord", [](const Context&) { return result_of(insert_image(14, 32)); }},
    {"Deletion", [](const Context&) { return result_of(DeleteRecord(2, 0)); }},
    {"Image", [](const Context&) { return image_of(14, 1); }},
    {"Save", [](const Context& context) { return result_of(WriteNISTToFile(context.saved_path.c_str())); }},
};

class AllocationFailure : public testing::TestWithParam<std::tuple<int32_t, Operation>> {};

TEST_P(AllocationFailure, TheCallFinishesOrIsRefusedWithNothingChanged) {
  const auto& [encoding, operation] = GetParam();
  // Made in children, so that every run starts with nothing of the library
  // made yet and meets its first-use paths too.
  const Bytes transaction = test::run_in_child([&] { return make_transaction(encoding, "TCN-1"); });
  Context context{test::run_in_child([&] { return make_transaction(encoding, "TCN-2"); }), ""};
  ASSERT_EQ(transaction.find("<not built"), std::string::npos) << transaction;
  ASSERT_EQ(context.other_transaction.find("<not built"), std::string::npos) << context.other_transaction;
  ASSERT_EQ(transaction.rfind("<?xml", 0) == 0, encoding == 1);
  const std::filesystem::path dir = test::make_temp_dir();
  context.saved_path = dir / "saved.nist";

  Sweep sweep{transaction, [&] { return operation.run(context); }, {2, 4, 14}, Failing::every_later,
              operation.first_use, context.saved_path};
  EXPECT_EQ(sweep_failures(sweep), "");
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(BothEncodings, AllocationFailure,
                         testing::Combine(testing::Values(0, 1), testing::ValuesIn(kOperations)),
                         [](const testing::TestParamInfo<AllocationFailure::ParamType>& info) {
                           return encoding_name(std::get<0>(info.param)) +
                                  std::get<1>(info.param).name;
                         });

// A transaction with a stray byte after its last record: its edits stand,
// and what their re-parse reports of the damage is held until they do.
class DamagedAllocationFailure : public testing::TestWithParam<Operation> {};

TEST_P(DamagedAllocationFailure, TheEditFinishesOrIsRefusedWithNothingChanged) {
  const Bytes transaction = test::run_in_child([&] { return make_transaction(0, "TCN-1"); });
  ASSERT_EQ(transaction.find("<not built"), std::string::npos) << transaction;
  const Context context;
  Sweep sweep{transaction + "X", [&] { return GetParam().run(context); }, {2, 4, 14}};
  EXPECT_EQ(sweep_failures(sweep), "");
}

INSTANTIATE_TEST_SUITE_P(StrayByte, DamagedAllocationFailure,
                         testing::Values(kOperations[2], kOperations[3], kOperations[4], kOperations[5]),
                         [](const testing::TestParamInfo<Operation>& info) { return std::string(info.param.name); });

// ---- Image requests and binary inserts of every codec --------------------

// A test pattern of width x height pixels in three planes (colour) or one.
std::vector<uint8_t> pattern(int width, int height, int planes) {
  std::vector<uint8_t> bytes;
  for (int p = 0; p < planes; ++p)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) bytes.push_back(static_cast<uint8_t>(x * 19 + y * 7 + p * 80 + (x * y) % 23));
  return bytes;
}

Bytes as_bytes(std::span<const uint8_t> bytes) { return Bytes(bytes.begin(), bytes.end()); }

Bytes raw_gray(int width, int height) { return as_bytes(pattern(width, height, 1)); }

// Rows of ceil(width / 8) bytes, one bit a pixel.
Bytes bilevel_bits(int width, int height) {
  Bytes bytes;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < (width + 7) / 8; ++x) bytes.push_back(static_cast<char>(0x5A ^ (y * 29 + x * 3)));
  return bytes;
}

Bytes group4(int width, int height) {
  std::vector<uint8_t> gray = pattern(width, height, 1);
  for (uint8_t& pixel : gray) pixel = pixel % 3 == 0 ? 0 : 255;
  std::vector<uint8_t> stream;
  return encode_type8_g4(gray, width, height, stream) == 1 ? as_bytes(stream) : Bytes();
}

Bytes wsq(int width, int height) {
  std::vector<uint8_t> stream;
  return wsq::wsq_encode_mem(stream, 0.75f, pattern(width, height, 1), width, height, 8, -1, nullptr) == 0
             ? as_bytes(stream)
             : Bytes();
}

test::RgbImage rgb_image(int width, int height) {
  const std::vector<uint8_t> planes = pattern(width, height, 3);
  test::RgbImage image{width, height, {}};
  const size_t count = planes.size() / 3;
  for (size_t i = 0; i < count; ++i)
    for (int p = 0; p < 3; ++p) image.rgb.push_back(planes[p * count + i]);
  return image;
}

Bytes jpeg(int width, int height) { return test::encode_jpeg(rgb_image(width, height)); }
Bytes png(int width, int height) { return test::encode_png(rgb_image(width, height)); }

Bytes jpeg2000(int width, int height) {
  std::vector<uint8_t> stream;
  return jpeg2000::encode(pattern(width, height, 3), width, height, jpeg2000::stream_format::jp2, stream) == 0
             ? as_bytes(stream)
             : Bytes();
}

// A colour stream of three interleaved components with restarts.
Bytes lossless_jpeg(int width, int height) {
  const test::RgbImage image = rgb_image(width, height);
  test::LosslessOptions options;
  options.predictor = 5;
  options.interleaved = true;
  options.restart_interval = width;
  return as_bytes(test::encode_lossless_jpeg(test::lossless_image_of(image.rgb, width, height, 3), options));
}

struct Codec {
  const char* name;
  int record_type;
  const char* compression_name;  // what an insert names (the code steers when it is not -1)
  int32_t compression_code;
  bool probed;                   // the insert reads the size from the data
  Bytes (*data)(int width, int height);
};

const Codec kCodecs[] = {
    {"Raw", 4, "", 0, false, raw_gray},
    {"BilevelRaw", 6, "", 0, false, bilevel_bits},
    {"Group4", 8, "", 1, false, group4},
    {"Wsq", 14, "WSQ20", -1, true, wsq},
    {"Jpeg", 10, "JPEGB", -1, true, jpeg},
    {"Jpeg2000", 10, "JP2", -1, true, jpeg2000},
    {"Png", 10, "PNG", -1, true, png},
    {"LosslessJpeg", 14, "JPEGL", -1, true, lossless_jpeg},
};

// Two records of each codec's images, 12 x 10 and 16 x 9 pixels.
constexpr int kWidth = 12, kHeight = 10, kOtherWidth = 16, kOtherHeight = 9;

int32_t insert_data(const Codec& codec, const Bytes& data, int width, int height) {
  return InsertRecordBinaryFieldFromMemory(codec.record_type, -1, reinterpret_cast<const uint8_t*>(data.data()),
                                           static_cast<int32_t>(data.size()), codec.compression_name,
                                           codec.compression_code, codec.probed ? 0 : width, codec.probed ? 0 : height);
}

// A descriptive record (IDC 0) and two image records of the codec (1, 2).
Bytes make_codec_transaction(int32_t encoding, const Codec& codec, const Bytes& first, const Bytes& second) {
  SetPlavexErrorReportMode(0);
  SetAnsiNistItlVersion(2011, encoding);
  if (CreateNewNISTFile() != 1 || InsertRecordTxtField(2, -1, 5, nullptr, "a descriptive value") != 0 ||
      insert_data(codec, first, kWidth, kHeight) != 1 || insert_data(codec, second, kOtherWidth, kOtherHeight) != 2)
    return "<not built: " + test::last_error() + ">";
  return test::transaction_bytes();
}

void PrintTo(const Codec& codec, std::ostream* out) { *out << codec.name; }

enum class CodecCall { image, insert };

void PrintTo(CodecCall call, std::ostream* out) { *out << (call == CodecCall::image ? "image" : "insert"); }
const char* call_name(CodecCall call) { return call == CodecCall::image ? "Image" : "Insert"; }

using CodecParam = std::tuple<int32_t, Codec, CodecCall, Failing>;

class CodecAllocationFailure : public testing::TestWithParam<CodecParam> {};

TEST_P(CodecAllocationFailure, TheCallFinishesOrIsRefusedAndMemoryBackGivesWhatPlentyGives) {
  const auto& [encoding, codec, call, failing] = GetParam();
  const Bytes first = codec.data(kWidth, kHeight);
  const Bytes second = codec.data(kOtherWidth, kOtherHeight);
  ASSERT_FALSE(first.empty() || second.empty());
  const Bytes transaction = test::run_in_child([&] { return make_codec_transaction(encoding, codec, first, second); });
  ASSERT_EQ(transaction.find("<not built"), std::string::npos) << transaction;
  // With memory plenty, the records decode to their images.
  const std::string images = test::run_in_child([&] {
    test::load_bytes(transaction);
    return answer_text(image_of(codec.record_type, 1)) + ", " + answer_text(image_of(codec.record_type, 2));
  });
  ASSERT_EQ(images.substr(0, images.find(" #")), "1 image 12x10") << images;
  ASSERT_NE(images.find(", 1 image 16x9 #"), std::string::npos) << images;

  Sweep sweep{transaction, {}, {codec.record_type}, failing, false, ""};
  if (call == CodecCall::image)
    sweep.call = [&] { return image_of(codec.record_type, 2); };
  else
    sweep.call = [&] { return result_of(insert_data(codec, first, kWidth, kHeight)); };
  EXPECT_EQ(sweep_failures(sweep), "");
}

INSTANTIATE_TEST_SUITE_P(
    EveryCodec, CodecAllocationFailure,
    testing::Combine(testing::Values(0, 1), testing::ValuesIn(kCodecs),
                     testing::Values(CodecCall::image, CodecCall::insert),
                     testing::Values(Failing::every_later, Failing::next_only)),
    [](const testing::TestParamInfo<CodecParam>& info) {
      return encoding_name(std::get<0>(info.param)) + std::get<1>(info.param).name +
             call_name(std::get<2>(info.param)) +
             test::test_name_of(std::get<3>(info.param));
    });

const Codec& codec_named(std::string_view name) {
  return *std::find_if(std::begin(kCodecs), std::end(kCodecs), [&](const Codec& codec) { return codec.name == name; });
}

using EncodingAndFailing = std::tuple<int32_t, Failing>;

std::string encoding_and_failing_name(const testing::TestParamInfo<EncodingAndFailing>& info) {
  return encoding_name(std::get<0>(info.param)) +
         test::test_name_of(std::get<1>(info.param));
}

// An insert from a file: running out of memory while the file is read is no
// file that cannot be read.
class InsertFromFileAllocationFailure : public testing::TestWithParam<EncodingAndFailing> {};

TEST_P(InsertFromFileAllocationFailure, ThePngIsInsertedOrTheInsertRefusedForWantOfMemory) {
  const auto& [encoding, failing] = GetParam();
  const Codec& png = codec_named("Png");
  const Bytes data = png.data(kWidth, kHeight);
  const Bytes transaction = test::run_in_child([&] { return make_codec_transaction(encoding, png, data, data); });
  ASSERT_EQ(transaction.find("<not built"), std::string::npos) << transaction;
  const std::filesystem::path dir = test::make_temp_dir();
  const std::string file = dir / "face.png";
  test::write_file(file, data);

  const Sweep sweep{transaction,
                    [&] { return result_of(InsertRecordBinaryFieldFromFile(png.record_type, -1, file.c_str())); },
                    {png.record_type},
                    failing,
                    false,
                    ""};
  EXPECT_EQ(sweep_failures(sweep), "");
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(BothEncodings, InsertFromFileAllocationFailure,
                         testing::Combine(testing::Values(0, 1),
                                          testing::Values(Failing::every_later, Failing::next_only)),
                         encoding_and_failing_name);

// A colour JPEG 2000 image decoded by a request, and inserted (the insert
// decodes it for its size), run with every count of granted allocations:
// OpenJPEG's aligned allocations fail without a sign of running out
// anywhere in a decode, and a sample of the counts misses most of them.
using Jpeg2000Param = std::tuple<int32_t, CodecCall, Failing>;

class Jpeg2000EveryAllocation : public testing::TestWithParam<Jpeg2000Param> {};

TEST_P(Jpeg2000EveryAllocation, TheCallFinishesOrIsRefusedAndMemoryBackGivesWhatPlentyGives) {
  const auto& [encoding, call, failing] = GetParam();
  const Codec& codec = codec_named("Jpeg2000");
  constexpr int kColourWidth = 64, kColourHeight = 48;
  const Bytes data = codec.data(kColourWidth, kColourHeight);
  // One record of the image (IDC 0).
  const Bytes transaction = test::run_in_child([&] {
    SetPlavexErrorReportMode(0);
    SetAnsiNistItlVersion(2011, encoding);
    if (CreateNewNISTFile() != 1 || insert_data(codec, data, kColourWidth, kColourHeight) != 0)
      return "<not built: " + test::last_error() + ">";
    return test::transaction_bytes();
  });
  ASSERT_EQ(transaction.find("<not built"), std::string::npos) << transaction;
  const std::string image = test::run_in_child([&] {
    test::load_bytes(transaction);
    const std::string text = answer_text(image_of(codec.record_type, 0));
    return text.substr(0, text.find(" #"));
  });
  ASSERT_EQ(image, "1 image 64x48");

  Sweep sweep{transaction, {}, {codec.record_type}, failing, false, "", true};
  if (call == CodecCall::image)
    sweep.call = [&] { return image_of(codec.record_type, 0); };
  else
    sweep.call = [&] { return result_of(insert_data(codec, data, kColourWidth, kColourHeight)); };
  EXPECT_EQ(sweep_failures(sweep), "");
}

INSTANTIATE_TEST_SUITE_P(BothEncodings, Jpeg2000EveryAllocation,
                         testing::Combine(testing::Values(0, 1), testing::Values(CodecCall::image, CodecCall::insert),
                                          testing::Values(Failing::every_later, Failing::next_only)),
                         [](const testing::TestParamInfo<Jpeg2000Param>& info) {
                           return encoding_name(std::get<0>(info.param)) +
                                  call_name(std::get<1>(info.param)) +
                                  test::test_name_of(std::get<2>(info.param));
                         });

// The Type-9 image: the fingerprint record of its IDC decoded (WSQ), with
// the minutiae, cores and deltas drawn on it.
Bytes minutiae_transaction() {
  constexpr int kSide = 32;
  const Bytes fingerprint = wsq(kSide, kSide);
  const Bytes minutiae = std::string("1") + test::US + "00400060090" + test::US + "60" + test::US + "A" + test::RS +
                         "2" + test::US + "01000030180" + test::US + "60" + test::US + "B";
  return test::transaction(
      {{14, 1,
        test::tagged_record(14, {{2, "1"}, {3, "0"}, {6, std::to_string(kSide)}, {7, std::to_string(kSide)},
                                 {8, "1"}, {9, "500"}, {10, "500"}, {11, "WSQ20"}, {999, fingerprint}})},
       {9, 1,
        test::tagged_record(9, {{2, "1"}, {3, "0"}, {4, "S"}, {5, "AFIS"}, {6, "01"}, {7, "T"}, {8, "00800060"},
                                {9, "01200040"}, {10, "2"}, {11, "0"}, {12, minutiae}})}});
}

class MinutiaeImageAllocationFailure : public testing::TestWithParam<Failing> {};

TEST_P(MinutiaeImageAllocationFailure, TheImageIsDrawnOrRefusedAndMemoryBackGivesWhatPlentyGives) {
  const Bytes transaction = minutiae_transaction();
  // With memory plenty the marks are drawn: the image is in colour.
  const std::string image = test::run_in_child([&] {
    test::load_bytes(transaction);
    const Answer answer = image_of(9, 1);
    const int64_t count = int64_t{answer.width} * answer.height;
    bool coloured = false;
    for (int64_t i = 0; answer.pixels && i < count; ++i)
      coloured |= answer.pixels[i] != answer.pixels[count + i] || answer.pixels[i] != answer.pixels[2 * count + i];
    const std::string text = answer_text(answer);
    return text.substr(0, text.find(" #")) + (coloured ? " coloured" : " gray");
  });
  ASSERT_EQ(image, "1 image 32x32 coloured");

  const Sweep sweep{transaction, [] { return image_of(9, 1); }, {9, 14}, GetParam(), false, ""};
  EXPECT_EQ(sweep_failures(sweep), "");
}

INSTANTIATE_TEST_SUITE_P(BothFailings, MinutiaeImageAllocationFailure,
                         testing::Values(Failing::every_later, Failing::next_only),
                         [](const testing::TestParamInfo<Failing>& info) {
                           return test::test_name_of(info.param);
                         });

// ---- Header edits of the binary records of Types 3 to 8 ------------------

// A descriptive record (IDC 0) and one image record of each of Types 3 to 8,
// of IDC 1 to 6.
Bytes binary_records_transaction(int32_t encoding) {
  SetPlavexErrorReportMode(0);
  SetAnsiNistItlVersion(2011, encoding);
  SetPlavexTryToDecodeBinaryField(0);
  if (CreateNewNISTFile() != 1 || InsertRecordTxtField(2, -1, 5, nullptr, "a descriptive value") != 0)
    return "<not built: " + test::last_error() + ">";
  for (int type = 3; type <= 8; ++type)
    if (InsertRecordBinaryFieldFromMemory(type, -1, kGrayPixels.data(), 16 * 16, "NONE", -1, 16, 16) != type - 2)
      return "<not built: Type-" + std::to_string(type) + " " + test::last_error() + ">";
  return test::transaction_bytes();
}

// A field of each header form: a byte, a finger position, 16 bits, digits.
struct HeaderEdit {
  const char* name;
  int record_type;
  int32_t field_number;
  const char* field_name;
  const char* value;
};

const HeaderEdit kHeaderEdits[] = {
    {"Type3Impression", 3, 3, nullptr, "1"},   {"Type4FingerPosition", 4, -1, "FGP2", "7"},
    {"Type5Resolution", 5, 5, nullptr, "2"},   {"Type6Width", 6, 6, nullptr, "300"},
    {"Type7CaseNumber", 7, 5, nullptr, "123"}, {"Type8Signature", 8, 3, nullptr, "1"},
};

void PrintTo(const HeaderEdit& edit, std::ostream* out) { *out << edit.name; }

class HeaderEditAllocationFailure : public testing::TestWithParam<std::tuple<int32_t, HeaderEdit, Failing>> {};

TEST_P(HeaderEditAllocationFailure, TheFieldIsSetOrTheTransactionStaysAsItWas) {
  const auto& [encoding, edit, failing] = GetParam();
  const Bytes transaction = test::run_in_child([&] { return binary_records_transaction(encoding); });
  ASSERT_EQ(transaction.find("<not built"), std::string::npos) << transaction;
  const int32_t idc = edit.record_type - 2;
  const Sweep sweep{transaction,
                    [&] {
                      return result_of(
                          InsertRecordTxtField(edit.record_type, idc, edit.field_number, edit.field_name, edit.value));
                    },
                    {edit.record_type},
                    failing,
                    false,
                    ""};
  EXPECT_EQ(sweep_failures(sweep), "");
}

INSTANTIATE_TEST_SUITE_P(
    EveryHeaderForm, HeaderEditAllocationFailure,
    testing::Combine(testing::Values(0, 1), testing::ValuesIn(kHeaderEdits),
                     testing::Values(Failing::every_later, Failing::next_only)),
    [](const testing::TestParamInfo<HeaderEditAllocationFailure::ParamType>& info) {
      return encoding_name(std::get<0>(info.param)) + std::get<1>(info.param).name +
             test::test_name_of(std::get<2>(info.param));
    });

// ---- What memory running out must not do besides ---------------------------

// The allocations a call asks for as the first call of a process.
long long first_call_allocations(const std::function<void()>& call) {
  return std::atoll(test::run_in_child([&] {
                      test::stop_failing_allocations();
                      call();
                      return std::to_string(test::allocations_asked());
                    }).c_str());
}

// The first call of a process makes the library's state: running out of
// memory there is reported as anywhere else, and the next call works.
class FirstCallAllocationFailure : public testing::TestWithParam<Failing> {};

TEST_P(FirstCallAllocationFailure, ALoadIsRefusedWithTheMessageAndTheNextOneWorks) {
  const Bytes transaction = test::run_in_child([] { return make_transaction(0, "TCN-1"); });
  ASSERT_EQ(transaction.find("<not built"), std::string::npos) << transaction;
  const long long asked = first_call_allocations([&] { test::load_bytes(transaction); });
  ASSERT_GT(asked, 0);
  std::string failures;
  for (const long long granted : granted_counts(asked))
    failures += test::run_in_child([&]() -> std::string {
      test::fail_allocations_after(granted, GetParam());
      const int32_t result = test::load_bytes(transaction);
      test::stop_failing_allocations();
      const std::string message = test::last_error();
      std::string failure;
      if (result != 1 && !is_allocation_message(message))
        failure += " result " + std::to_string(result) + ", message \"" + message + "\";";
      if (test::load_bytes(transaction) != 1 || test::transaction_bytes() != transaction)
        failure += " memory back: " + test::last_error();
      return failure.empty() ? "" : std::to_string(granted) + " allocations granted:" + failure + "\n";
    });
  EXPECT_EQ(failures, "");
}

INSTANTIATE_TEST_SUITE_P(BothFailings, FirstCallAllocationFailure,
                         testing::Values(Failing::every_later, Failing::next_only),
                         [](const testing::TestParamInfo<Failing>& info) {
                           return test::test_name_of(info.param);
                         });

// The settings, as the first call of a process: each is applied and
// answered 1, or refused with 0 and "Error: out of memory".
struct Setting {
  const char* name;
  int32_t (*set)();
  bool (*applied)();  // asked with memory back
};

const Setting kSettings[] = {
    {"ErrorReportMode", [] { return SetPlavexErrorReportMode(2); },
     [] { return state().library_initialized && state().error_report_mode == 2; }},
    {"TryToDecodeBinaryField", [] { return SetPlavexTryToDecodeBinaryField(2); },
     [] { return state().library_initialized && state().try_to_decode_binary_field == 2; }},
    {"AnsiNistItlVersion", [] { return SetAnsiNistItlVersion(2011, 1); },
     [] { return state().ansi_nist_itl_version == 2011 && state().new_transaction_encoding == 1; }},
};

void PrintTo(const Setting& setting, std::ostream* out) { *out << setting.name; }

class SettingAllocationFailure : public testing::TestWithParam<std::tuple<Setting, Failing>> {};

TEST_P(SettingAllocationFailure, TheSettingIsAppliedOrRefusedWithTheMessage) {
  const auto& [setting, failing] = GetParam();
  const long long asked = first_call_allocations([&] { setting.set(); });
  std::string failures;
  for (const long long granted : granted_counts(asked))
    failures += test::run_in_child([&]() -> std::string {
      test::fail_allocations_after(granted, failing);
      const int32_t result = setting.set();
      test::stop_failing_allocations();
      const std::string message = test::last_error();
      const bool applied = setting.applied();
      if ((result == 1 && applied) || (result == 0 && message == "Error: out of memory")) return "";
      return std::to_string(granted) + " allocations granted: result " + std::to_string(result) + ", message \"" +
             message + "\", " + (applied ? "applied" : "not applied") + "\n";
    });
  EXPECT_EQ(failures, "");
}

INSTANTIATE_TEST_SUITE_P(EverySetting, SettingAllocationFailure,
                         testing::Combine(testing::ValuesIn(kSettings),
                                          testing::Values(Failing::every_later, Failing::next_only)),
                         [](const testing::TestParamInfo<SettingAllocationFailure::ParamType>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  test::test_name_of(std::get<1>(info.param));
                         });

// A traditional save into folders that do not exist makes them; one that
// runs out of memory leaves none of them behind.
class SaveIntoNewFoldersAllocationFailure : public testing::TestWithParam<Failing> {};

TEST_P(SaveIntoNewFoldersAllocationFailure, TheFileIsSavedOrNoFolderIsLeft) {
  const Bytes transaction = test::run_in_child([] { return make_transaction(0, "TCN-1"); });
  ASSERT_EQ(transaction.find("<not built"), std::string::npos) << transaction;
  const std::filesystem::path dir = test::make_temp_dir();
  const std::filesystem::path made = dir / "new";
  const std::string file = made / "deeper" / "saved.nist";
  long long asked = 0;
  // The save with `granted` allocations (none failing when negative).
  const auto save = [&](long long granted) {
    SetPlavexErrorReportMode(0);
    if (test::load_bytes(transaction) != 1) return -1;
    if (granted < 0)
      test::stop_failing_allocations();
    else
      test::fail_allocations_after(granted, GetParam());
    const int32_t result = WriteNISTToFile(file.c_str());
    asked = test::allocations_asked();
    test::stop_failing_allocations();
    return result;
  };
  const std::string plenty = test::run_in_child([&] {
    const bool saved = save(-1) == 1 && test::read_file(file) == transaction;
    return std::to_string(saved ? asked : 0);
  });
  asked = std::atoll(plenty.c_str());
  ASSERT_GT(asked, 0);
  std::filesystem::remove_all(made);
  std::string failures;
  for (const long long granted : granted_counts(asked)) {
    failures += test::run_in_child([&]() -> std::string {
      const int32_t result = save(granted);
      const std::string message = test::last_error();
      if (result == 1 && test::read_file(file) == transaction) return "";
      if (result == 0 && message == "Error: out of memory" && !std::filesystem::exists(made)) return "";
      return std::to_string(granted) + " allocations granted: result " + std::to_string(result) + ", message \"" +
             message + "\", " + (std::filesystem::exists(made) ? "folder left" : "no folder") + "\n";
    });
    std::filesystem::remove_all(made);
  }
  EXPECT_EQ(failures, "");
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(BothFailings, SaveIntoNewFoldersAllocationFailure,
                         testing::Values(Failing::every_later, Failing::next_only),
                         [](const testing::TestParamInfo<Failing>& info) {
                           return test::test_name_of(info.param);
                         });

}  // namespace
}  // namespace plavex
