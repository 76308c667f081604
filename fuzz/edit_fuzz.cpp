// A short random sequence of edits on a loaded fuzz input: new transactions
// in either encoding, text inserts, header setters, binary inserts (fuzzed
// image bytes, or real images with fuzzed bytes in them, under every
// compression name) from memory and from files, deletions, saves and setting
// changes; the same exports edit XML packages. After every step:
//  - the bytes load again, and a fresh load sees the same records as the
//    edited state (an edit's re-parse or reload leaves nothing stale);
//  - a transaction the independent reader took apart cleanly, with every LEN
//    exact, stays so; an XML package whose every prefix is declared stays so;
//  - a refused text edit, binary insert, header setter or deletion, and any
//    refused edit of an XML package, leaves every byte as it was;
//  - a deletion removes one record of its type;
//  - in an XML package, a binary insert reported as done reads back its
//    data, and a record added or deleted leaves a content summary whose
//    quantity is the number of its entries;
//  - a save that reports success wrote exactly the transaction's bytes.
// The operations are rows of kOperations.
#include <fuzzer/FuzzedDataProvider.h>
#include <pugixml.hpp>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "codec/jpeg2000_bridge.h"
#include "codec/wsq_bridge.h"
#include "core/state.h"
#include "imaging/image_codecs.h"
#include "plavex.h"
#include "support/nist_reader.h"
#include "support/xml_package.h"

namespace {

using plavex::test::Bytes;

constexpr int kTypes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 98, 99, 50};
constexpr const char* kNames[] = {"DAT",     "ORI",     "CNT",     "LEN",     "IDC",     "Code",    "dat",  "DAR",
                                  "SYS",     "NOSUCH",  "",        "VER_MAJ", "ver_min", "NAM_NM4", "POA_X2", "SEX",
                                  "TCN",     "DOR_SDA", "FGP1",    "FGP3",    "fgp2",    "FGP6",    "IMP",  "hps",
                                  "TPL_TXB", "TPL_TYA", "MIN_MXC", "FIP_LHC", "SPD_PDF", "SUB_SSC", "GCA",  "RSP_RSU",
                                  "GEO_UTE", "ANN_NAV", "SOR_RSP", "MMS_MAK", "STR_AL1", "ALF_AGT", "vrso_stc",
                                  "HPS",     "VPS",     "EFR",     "CGA",     "COM",     "3",       "994"};
constexpr const char* kHeaderNames[] = {"IMP", "FGP", "FGP1", "FGP6", "FGP7", "ISR", "HLL", "VLL", "GCA", "BCA",
                                         "IMT", "IMD", "PCN", "IMR", "SIG", "SRT", "LEN", "IDC", "HPS", "MIN"};
constexpr const char* kCompressionNames[] = {"WSQ20", "WSQ", "JPEGB", "JPEGL", "JP2", "JP2L", "PNG", "NONE", "", "wsq20"};
constexpr const char* kExtensions[] = {".wsq", ".WSQ", ".jpg", ".jpeg", ".jp2", ".png", ".j2k", ""};
constexpr int kMaxSteps = 6;

// Small real images, one per compression, that the fuzzer damages.
struct Images {
  std::vector<Bytes> all;
  Images() {
    plavex::test::RgbImage image{24, 16, std::vector<uint8_t>(24 * 16 * 3)};
    for (size_t i = 0; i < image.rgb.size(); ++i) image.rgb[i] = static_cast<uint8_t>(i * 13);
    std::vector<uint8_t> gray(24 * 16), planes(image.rgb.size());
    for (size_t i = 0; i < gray.size(); ++i) {
      gray[i] = image.rgb[i * 3];
      for (size_t c = 0; c < 3; ++c) planes[c * gray.size() + i] = image.rgb[i * 3 + c];
    }
    unsigned char* wsq = nullptr;
    int wsq_length = 0;
    if (plavex::encode_wsq_image(gray.data(), 24, 16, 2.25, -1, nullptr, &wsq, &wsq_length) == 1)
      all.emplace_back(reinterpret_cast<const char*>(wsq), wsq_length);
    std::vector<uint8_t> jp2;
    if (plavex::encode_jpeg2000_image(planes, 24, 16, jp2, "jp2") == 0) all.emplace_back(jp2.begin(), jp2.end());
    all.push_back(plavex::test::encode_jpeg(image));
    all.push_back(plavex::test::encode_png(image));
  }
};

bool is_xml(const Bytes& bytes) { return bytes.rfind("<?xml", 0) == 0; }

const Images& images() {
  static const Images made;
  return made;
}

Bytes current_bytes() {
  const uint8_t* bytes = ReadNISTByteArray();
  return bytes ? Bytes(reinterpret_cast<const char*>(bytes), ReadSizeOfNISTByteArray()) : Bytes();
}

bool well_formed(const Bytes& bytes) {
  if (is_xml(bytes)) return plavex::test::undeclared_prefixes(bytes).empty();
  const auto read = plavex::test::read_nist(bytes);
  if (!read.ok()) return false;
  for (const auto& record : read.records)
    if (!record.len_exact()) return false;
  return true;
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "edit_fuzz: %s (last error: %s)\n", what, ReadPlavexLastErrorMessage());
  std::abort();
}

int pick_type(FuzzedDataProvider& in) { return kTypes[in.ConsumeIntegralInRange<size_t>(0, std::size(kTypes) - 1)]; }

// A few IDCs of a type: ones its records carry, -1 and some that are not there.
int32_t pick_idc(FuzzedDataProvider& in, int type) {
  const int32_t count = type == 1 ? 0 : ReadNumberOfRecords(type);
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return -1;
    case 1: return count > 0 ? ReadIDCofRecord(type, in.ConsumeIntegralInRange<int32_t>(1, count)) : -1;
    case 2: return in.ConsumeIntegralInRange<int32_t>(0, 20);
    default: return in.ConsumeIntegral<int32_t>();
  }
}

int32_t pick_field(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 5)) {
    case 0: return -1;
    case 1: return in.ConsumeIntegralInRange<int32_t>(0, 30);
    case 2: return in.ConsumeIntegralInRange<int32_t>(900, 1000);
    case 3: return in.ConsumeIntegralInRange<int32_t>(16380, 16385);
    case 4: return in.ConsumeIntegralInRange<int32_t>(126, 381);
    default: return in.ConsumeIntegral<int32_t>();
  }
}

// 0 from an insert is a refusal unless the type now has a record with
// IDC 0 (the first record added to a transaction gets IDC 0).
bool holds_idc_zero(int type) {
  for (int32_t i = 1; type != 1 && i <= ReadNumberOfRecords(type); ++i)
    if (ReadIDCofRecord(type, i) == 0) return true;
  return false;
}

// A text edit's refusal: -1 for an IDC no record carries (XML, Types 15 to
// 99), or 0 with its report (0 after "OK. No error" is the IDC 0 of a success).
// The XML text insert leaves the last message as it was, so a query clears it
// before every text edit.
void clear_last_error() { CheckIfRecordTypeExists(1); }
bool refused_text_edit(int32_t result) {
  return result == -1 || (result == 0 && std::string(ReadPlavexLastErrorMessage()) != "OK. No error");
}

void insert_text(FuzzedDataProvider& in, int type) {
  const int32_t idc = pick_idc(in, type);
  const int32_t field = pick_field(in);
  const char* name = kNames[in.ConsumeIntegralInRange<size_t>(0, std::size(kNames) - 1)];
  const std::string value = in.ConsumeRandomLengthString(64);
  const Bytes before = current_bytes();
  clear_last_error();
  const int32_t result = InsertRecordTxtField(type, idc, field, name, value.c_str());
  // Type-1 answers 1 for a change: 0 is always a refusal.
  if (type == 1 && result == 0 && current_bytes() != before) fail("a refused Type-1 edit changed the bytes");
  const bool refused = refused_text_edit(result);
  if (is_xml(before) && refused && current_bytes() != before) fail("a refused XML edit changed the bytes");
  if (!is_xml(before) && refused && well_formed(before) && !holds_idc_zero(type) && current_bytes() != before)
    fail("a refused text edit changed the bytes");
}

// Image bytes: fuzzed outright, or a real image with fuzzed bytes written into it.
Bytes pick_image(FuzzedDataProvider& in) {
  if (in.ConsumeBool() || images().all.empty()) return in.ConsumeRandomLengthString(2048);
  Bytes image = images().all[in.ConsumeIntegralInRange<size_t>(0, images().all.size() - 1)];
  for (int n = in.ConsumeIntegralInRange<int>(0, 4); n > 0 && !image.empty(); --n)
    image[in.ConsumeIntegralInRange<size_t>(0, image.size() - 1)] = static_cast<char>(in.ConsumeIntegral<uint8_t>());
  return image;
}

// An XML package's content summary, where it has one, counts its entries.
bool summary_counts_its_entries(const Bytes& bytes) {
  pugi::xml_document document;
  if (!document.load_buffer(bytes.data(), bytes.size())) return false;
  const pugi::xml_node summary = document.document_element()
                                     .child("itl:PackageInformationRecord")
                                     .child("biom:Transaction")
                                     .child("biom:TransactionContentSummary");
  if (!summary) return true;
  size_t entries = 0;
  for (pugi::xml_node entry : summary.children("biom:ContentRecordSummary")) entries += entry ? 1 : 0;
  return summary.child("biom:ContentRecordQuantity").text().get() == std::to_string(entries);
}

// Whether exactly one record of the type carries the IDC and every IDC of
// the type is a number, so the look-ups of the editor and of the queries
// cannot part ways.
bool idc_names_one_record(int type, int32_t idc) {
  int matches = 0;
  for (int32_t i = 1; i <= ReadNumberOfRecords(type); ++i) {
    const int32_t carried = ReadIDCofRecord(type, i);
    if (carried == -1) return false;
    matches += carried == idc ? 1 : 0;
  }
  return matches == 1;
}

// `data` null for an insert without data.
void check_binary_insert(int type, int32_t idc, int32_t result, const Bytes& before, const Bytes* data) {
  const bool reported_ok = std::string(ReadPlavexLastErrorMessage()) == "OK. No error";
  // In a transaction the parse cannot read to its end, a new record may lie
  // past the point where the parse stops: only well-formed ones are checked.
  if (result == 0 && well_formed(before) && !holds_idc_zero(type) && current_bytes() != before)
    fail("a refused binary insert changed the bytes");
  if (!is_xml(before)) return;
  if (result == -1 && current_bytes() != before) fail("an XML binary insert into no record changed the bytes");
  if (result < 0 || !reported_ok) return;
  if (idc == -1 && !summary_counts_its_entries(current_bytes())) fail("a new record left a wrong content quantity");
  // Data and no data read back (Type-9 holds none).
  if (type == 9 || !idc_names_one_record(type, result)) return;
  const uint8_t* read = ReadRecordBinaryField(type, result);
  const Bytes stored =
      read ? Bytes(reinterpret_cast<const char*>(read), ReadSizeOfRecordBinaryField(type, result)) : Bytes();
  if (stored != (data ? *data : Bytes())) fail("an XML binary insert reported as done does not read back its data");
}

void insert_binary(FuzzedDataProvider& in) {
  const int type = pick_type(in);
  const int32_t idc = pick_idc(in, type);
  const Bytes image = pick_image(in);
  const char* name =
      in.ConsumeBool() ? nullptr : kCompressionNames[in.ConsumeIntegralInRange<size_t>(0, std::size(kCompressionNames) - 1)];
  const int32_t code = in.ConsumeIntegralInRange<int32_t>(-1, 7);
  const int32_t width = in.ConsumeIntegralInRange<int32_t>(-2, 70000);
  const int32_t height = in.ConsumeIntegralInRange<int32_t>(-2, 70000);
  // Mostly data with its size; sometimes no data (with or without a size),
  // data of no bytes, or a negative size.
  const auto* data = reinterpret_cast<const uint8_t*>(image.data());
  int32_t size = static_cast<int32_t>(image.size());
  switch (in.ConsumeIntegralInRange<int>(0, 5)) {
    case 0: data = nullptr; size = 0; break;
    case 1: data = nullptr; break;
    case 2: size = -size; break;
    case 3: size = 0; break;
    default: break;
  }
  if (in.ConsumeBool()) SetPlavexTryToDecodeBinaryField(0);
  const Bytes before = current_bytes();
  const int32_t result = InsertRecordBinaryFieldFromMemory(type, idc, data, size, name, code, width, height);
  const Bytes given = data && size > 0 ? image.substr(0, static_cast<size_t>(size)) : Bytes();
  check_binary_insert(type, idc, result, before, data && size > 0 ? &given : nullptr);
}

void insert_binary_file(FuzzedDataProvider& in) {
  static const std::filesystem::path folder =
      (std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path()) /
      ("plavex_edit_fuzz_files_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const int type = pick_type(in);
  const int32_t idc = pick_idc(in, type);
  const char* extension = kExtensions[in.ConsumeIntegralInRange<size_t>(0, std::size(kExtensions) - 1)];
  const std::string path = (folder / ("image" + std::string(extension))).string();
  const Bytes image = pick_image(in);
  plavex::test::write_file(path, image);
  if (in.ConsumeBool()) SetPlavexTryToDecodeBinaryField(0);
  const Bytes before = current_bytes();
  const bool named = in.ConsumeBool();
  const int32_t result = InsertRecordBinaryFieldFromFile(type, idc, named ? path.c_str() : nullptr);
  check_binary_insert(type, idc, result, before, named && !image.empty() ? &image : nullptr);
}

void set_header_field(FuzzedDataProvider& in) {
  const int type = in.ConsumeIntegralInRange<int>(3, 8);
  const int32_t idc = pick_idc(in, type);
  const int32_t field = in.ConsumeBool() ? -1 : in.ConsumeIntegralInRange<int32_t>(0, 10);
  const char* name = kHeaderNames[in.ConsumeIntegralInRange<size_t>(0, std::size(kHeaderNames) - 1)];
  const std::string value = in.ConsumeBool() ? std::to_string(in.ConsumeIntegralInRange<int64_t>(-5, 70000))
                                             : in.ConsumeRandomLengthString(24);
  const Bytes before = current_bytes();
  clear_last_error();
  const int32_t result = InsertRecordTxtField(type, idc, field, name, value.c_str());
  // An XML package holds the header values as element texts of any length.
  if (is_xml(before)) {
    if (refused_text_edit(result) && current_bytes() != before) fail("a refused XML edit changed the bytes");
    return;
  }
  if (current_bytes().size() != before.size()) fail("a header setter changed the transaction's length");
  if (result == 0 && current_bytes() != before) fail("a refused header setter changed the bytes");
}

void delete_record(FuzzedDataProvider& in) {
  const int type = pick_type(in);
  const int32_t idc = pick_idc(in, type);
  const Bytes before = current_bytes();
  const bool was_well_formed = well_formed(before);
  const int32_t count = type == 1 ? 0 : ReadNumberOfRecords(type);
  const int32_t result = DeleteRecord(type, idc);
  if (result != 1 && current_bytes() != before) fail("a refused deletion changed the bytes");
  if (result != 1) return;
  if (was_well_formed && ReadNumberOfRecords(type) != count - 1) fail("a deletion did not remove one record");
  if (is_xml(before) && !summary_counts_its_entries(current_bytes())) fail("a deletion left a wrong content quantity");
}

void create_new(FuzzedDataProvider&) {
  if (CreateNewNISTFile() != 1) fail("CreateNewNISTFile failed");
}

void insert_type1_text(FuzzedDataProvider& in) { insert_text(in, 1); }
void insert_type2_text(FuzzedDataProvider& in) { insert_text(in, 2); }
void insert_any_text(FuzzedDataProvider& in) { insert_text(in, pick_type(in)); }

void save(FuzzedDataProvider&) {
  // Memory-backed where there is such a place: every save syncs its file.
  static const std::filesystem::path base =
      std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
  static const std::string path = (base / ("plavex_edit_fuzz_" + std::to_string(::getpid())) / "out.nist").string();
  if (WriteNISTToFile(path.c_str()) != 1) return;
  if (plavex::test::read_file(path) != current_bytes()) fail("the saved file differs from the transaction");
}

// Tag and IDC styles (1993 writes two-digit Type-1 tags and padded IDCs), and
// the encoding of the next new transaction.
void change_version(FuzzedDataProvider& in) {
  const int32_t version = in.ConsumeBool() ? 1993 : 2011;
  SetAnsiNistItlVersion(version, in.ConsumeBool() ? 1 : 0);
}

using Operation = void (*)(FuzzedDataProvider&);
constexpr Operation kOperations[] = {
    create_new,      insert_type1_text,  insert_type2_text, insert_any_text, save,         change_version,
    insert_binary,   insert_binary_file, set_header_field,  delete_record,
};

// What a load tells of the records: count and IDCs per type.
std::vector<int32_t> record_directory() {
  std::vector<int32_t> directory;
  for (int type : kTypes) {
    const int32_t count = ReadNumberOfRecords(type);
    directory.push_back(count);
    for (int32_t i = 1; type != 1 && i <= count && i <= 8; ++i) directory.push_back(ReadIDCofRecord(type, i));
  }
  return directory;
}


void check_after_step(bool was_well_formed) {
  const Bytes bytes = current_bytes();
  if (bytes.empty()) return;
  const std::vector<int32_t> edited = record_directory();
  if (ReadNISTFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size())) != 1)
    fail("the edited bytes do not load");
  if (record_directory() != edited) fail("a fresh load sees other records than the edited state");
  if (was_well_formed && !well_formed(bytes)) fail("an edit broke a well-formed transaction");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetPlavexErrorReportMode(0);
  // Every reload after an XML edit is compared with a walk of the whole package.
  plavex::state().xml_verify_reloads = true;
  // Every traditional edit kept by the read-back shortcut of a whole
  // transaction is checked in full as well.
  plavex::state().verify_read_back_shortcut = true;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  FuzzedDataProvider in(data, size);
  SetAnsiNistItlVersion(2011, in.ConsumeBool() ? 1 : 0);
  const auto transaction = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, in.remaining_bytes()));
  if (ReadNISTFromMemory(transaction.data(), static_cast<int32_t>(transaction.size())) != 1) create_new(in);
  const int steps = in.ConsumeIntegralInRange<int>(1, kMaxSteps);
  for (int step = 0; step < steps && in.remaining_bytes() > 0; ++step) {
    const bool was_well_formed = well_formed(current_bytes());
    kOperations[in.ConsumeIntegralInRange<size_t>(0, std::size(kOperations) - 1)](in);
    check_after_step(was_well_formed);
  }
  return 0;
}
