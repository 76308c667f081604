// Real traditional transactions rebuilt in the XML encoding through the
// interface: every record of a reference file goes into a new XML
// transaction (its binary data, then every text field, its compression and
// size among them, item by item where the XML writes items), which is saved
// and loaded again. Each field reads back as in the original, but for what the XML
// encoding cannot hold, which kFieldLosses lists by type; the binary data
// reads back byte for byte, each image decodes to the same pixels, the
// saved document is well-formed XML, and the schemas find in it no element
// out of place, no text among elements and no missing part beyond those
// kMisfits lists with their reasons.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"
#include "plavex.h"
#include "support/exports.h"
#include "support/nist_builder.h"
#include "support/record_images.h"
#include "support/xml_package.h"
#include "xml/editor/field_paths.h"
#include "xml/reader/hooks.h"
#include "xml/reader/record_reader.h"

namespace plavex {
namespace {

namespace fs = std::filesystem;
using test::field_text;
using test::last_error;

// ---- What the XML encoding cannot hold ------------------------------------

enum class Loss : uint8_t {
  everything,       // no editor row writes the field, or no reader step reads it
  later_subfields,  // the second and later subfields: each row names one element, not a list
  later_items,      // the items after the field's last row
  reserved_items,   // items at rows the format gives no element
};

constexpr const char* loss_name(Loss loss) {
  switch (loss) {
    case Loss::everything: return "everything";
    case Loss::later_subfields: return "later_subfields";
    case Loss::later_items: return "later_items";
    case Loss::reserved_items: return "reserved_items";
  }
  return "?";
}

struct FieldLoss {
  int type;
  int field;
  Loss loss;
};

// Every loss the reference files show, by type; the test fails on one that
// is not listed here. (Fields 1 and 2, the record length and the IDC, and
// the Type-1 content list, 1.003, are each encoding's own and are checked
// apart.) The editor's rows name single elements, so of a field that
// repeats only the first subfield is written (later_subfields).
constexpr FieldLoss kFieldLosses[] = {
    // Type-1
    {1, 15, Loss::later_subfields},  // DCS character sets
    {1, 16, Loss::later_subfields},  // APS application profiles
    // Type-2: the system information has no element in the XML domain.
    {2, 3, Loss::everything},  // SYS
    // Type-7: the format gives the image description, pattern classification
    // and capture resolution no element.
    {7, 4, Loss::everything},  // IMD
    {7, 5, Loss::everything},  // PCN
    {7, 6, Loss::everything},  // IMR
    // Type-9
    {9, 6, Loss::later_subfields},  // FGP finger positions
    {9, 7, Loss::later_subfields},  // FPC pattern classifications
    {9, 8, Loss::later_subfields},  // CRP cores
    {9, 9, Loss::later_subfields},  // DLT deltas
    {9, 12, Loss::later_subfields},  // MRC minutiae
    {9, 12, Loss::later_items},      // MRC: ridge counts after the first (one ridge count element)
    {9, 14, Loss::everything},       // fields 14 to 23, kept for the FBI/IAFIS feature set: no row
    {9, 15, Loss::everything},
    {9, 16, Loss::everything},
    {9, 17, Loss::everything},
    {9, 20, Loss::everything},
    {9, 21, Loss::everything},
    {9, 22, Loss::everything},
    {9, 23, Loss::everything},
    {9, 137, Loss::later_subfields},  // FMD minutiae
    {9, 138, Loss::later_subfields},  // RCI ridge counts after the first
    {9, 138, Loss::reserved_items},   // RCI: the two reserved items after the method
    {9, 141, Loss::everything},       // ADA: the format gives the extra delta angles no element
    {9, 302, Loss::later_subfields},  // EFS FPP positions
    {9, 322, Loss::later_subfields},  // EFS CDR core-delta ridge counts
    {9, 323, Loss::later_subfields},  // EFS CPR center points
    {9, 380, Loss::later_subfields},  // EFS TPL temporary lines
    {9, 381, Loss::later_subfields},  // EFS FCC feature colours and comments
    // Type-10
    {10, 15, Loss::later_items},      // FPFI: the boundary's vertices: no row
    {10, 19, Loss::later_subfields},  // LAF lighting artifacts
    {10, 24, Loss::later_subfields},  // SQS quality scores
    {10, 26, Loss::later_subfields},  // SXS facial descriptions
    {10, 28, Loss::later_subfields},  // SHC hair colours
    {10, 29, Loss::everything},       // FFP 2D feature points: no row
    {10, 32, Loss::everything},       // 3DF 3D feature points: no row
    {10, 33, Loss::everything},       // FEC feature contours: no row
    {10, 44, Loss::later_subfields},  // ITX transformations
    {10, 45, Loss::later_subfields},  // OCC occlusions
    {10, 45, Loss::later_items},      // OCC: only the opacity has a row, not the type or the vertices
    {10, 48, Loss::later_subfields},  // PID injury codes
    {10, 48, Loss::later_items},      // PID: only the code has a row, not its description
    {10, 49, Loss::later_items},      // CID: the items after the upper lip's codes: no row
    {10, 200, Loss::everything},      // user-defined fields: no row
    {10, 902, Loss::later_subfields},  // ANN annotations
    {10, 995, Loss::later_subfields},  // ASC associated contexts
    {10, 997, Loss::later_subfields},  // SOR source representations
    // Type-11
    {11, 22, Loss::later_subfields},  // RDD redaction diary entries
    {11, 26, Loss::later_subfields},  // VCD vocal content diary entries
    {11, 28, Loss::later_subfields},  // OCD other content diary entries
    {11, 34, Loss::later_subfields},  // VCI collision identifiers
    {11, 35, Loss::later_subfields},  // PPY processing priorities
    {11, 36, Loss::later_subfields},  // VSCD content descriptions
    {11, 37, Loss::later_subfields},  // SCC speaker characteristics
    {11, 38, Loss::later_subfields},  // SCH channels
    // Type-12
    {12, 9, Loss::later_subfields},    // HDD dental history entries
    {12, 10, Loss::later_subfields},   // TDD tooth data
    {12, 11, Loss::later_subfields},   // MDD mouth data
    {12, 12, Loss::later_subfields},   // DSTI dental studies
    {12, 990, Loss::later_subfields},  // T10C Type-10 cross-references
    {12, 991, Loss::later_subfields},  // T22C Type-22 cross-references
    // Type-13
    {13, 13, Loss::later_subfields},  // FGP positions
    {13, 15, Loss::later_subfields},  // PPC print position coordinates
    {13, 18, Loss::later_items},      // RSP: the items after the second: no row
    {13, 24, Loss::later_subfields},  // LQM quality metrics
    // Type-14
    {14, 13, Loss::later_subfields},  // FGP positions
    {14, 15, Loss::later_subfields},  // PPC print position coordinates
    {14, 21, Loss::later_subfields},  // SEG segments
    {14, 22, Loss::later_subfields},  // NQM quality metrics
    {14, 25, Loss::later_items},      // ASEG: the vertices after the first (one vertex element)
    // Type-16: a file of the conformance set puts several items where the
    // field has one.
    {16, 3, Loss::later_items},       // UDI
    {16, 4, Loss::later_subfields},   // SRC
    {16, 13, Loss::later_items},      // CSP
    {16, 13, Loss::later_subfields},  // CSP
    // Type-17: the boundaries' vertices after the first (one vertex element)
    {17, 33, Loss::later_items},  // IPB
    {17, 34, Loss::later_items},  // ISB
    {17, 35, Loss::later_items},  // UEB
    {17, 36, Loss::later_items},  // LEB
    {17, 37, Loss::later_items},  // NEO
    // Type-18
    {18, 11, Loss::later_subfields},  // STI typing information
    {18, 16, Loss::later_subfields},  // STR loci
    {18, 18, Loss::everything},       // UDP: the schemas give a user-defined profile no concrete element
    {18, 23, Loss::later_subfields},  // EPL ladders
    // Type-19
    {19, 18, Loss::later_subfields},  // AMP amputations
    // Type-20
    {20, 14, Loss::later_subfields},  // AQS acquisition sources
    {20, 19, Loss::later_subfields},  // TIX time indexes
    // Type-98
    {98, 900, Loss::later_subfields},  // ALF audit log entries
    // Type-99
    {99, 102, Loss::later_subfields},  // BDQ quality scores
};

bool listed(int type, int field, Loss loss) {
  return std::any_of(std::begin(kFieldLosses), std::end(kFieldLosses), [&](const FieldLoss& entry) {
    return entry.type == type && entry.field == field && entry.loss == loss;
  });
}

// ---- What the schemas reject ----------------------------------------------------

// The structural faults the schemas find in a document.
enum class Fault : uint8_t {
  other,
  out_of_place,        // an element where its parent's content model has no place for it
  text_among_elements,  // text in an element that holds only child elements
  missing_child,        // an element without a child its content model requires
};

Fault fault_of(const test::SchemaError& error) {
  if (error.message.starts_with("This element is not expected.")) return Fault::out_of_place;
  if (error.message.starts_with("Character content other than whitespace is not allowed")) return Fault::text_among_elements;
  if (error.message.starts_with("Missing child element(s).")) return Fault::missing_child;
  return Fault::other;
}

struct Misfit {
  std::string_view element;
  Fault fault;
};

// Every structural fault the rebuilt documents may show, none of them
// placed by the editor where the schemas give the value a place: the test
// fails on any other, and on any text among elements.
constexpr Misfit kMisfits[] = {
    // Places the published NIEM subsets lack (the full NIEM core has them):
    // a capture location's coordinates, elevation, grid and description, an
    // organisation's unit and contact, a DNA donor's sex. The editor writes
    // these where the format puts them.
    {"biom:LocationTwoDimensionalGeographicCoordinate", Fault::out_of_place},
    {"nc:LocationGeographicElevation", Fault::out_of_place},
    {"nc:LocationUTMCoordinate", Fault::out_of_place},
    {"nc:LocationDescriptionText", Fault::out_of_place},
    {"nc:OrganizationUnitName", Fault::out_of_place},
    {"nc:OrganizationPrimaryContactInformation", Fault::out_of_place},
    {"nc:PersonSexCode", Fault::out_of_place},
    // Records whose content the schemas hold nowhere: the time index of a
    // source or context that is an image (only audio and video have one),
    // the lip print data of a face record (a physical feature's only), and
    // the records of Types 3, 5 and 6, which the 2011 schemas no longer have.
    {"biom:TimeSegment", Fault::out_of_place},
    {"biom:CheiloscopicImageInformation", Fault::out_of_place},
    {"itl:PackageLowResolutionGrayscaleImageRecord", Fault::out_of_place},
    {"itl:PackageLowResolutionBinaryImageRecord", Fault::out_of_place},
    {"itl:PackageHighResolutionBinaryImageRecord", Fault::out_of_place},
    // Records that lack a part the schemas require before the element named:
    // a transaction without its destination agency, minutiae fields without
    // a minutia.
    {"biom:TransactionUTCDate", Fault::out_of_place},
    {"biom:MinutiaeRidgeCountIndicator", Fault::out_of_place},
    // Records that lack a part the schemas require: an application profile
    // without its version, a delta without its angle, a polygon item given
    // empty, a lighting spectrum without its range.
    {"biom:TransactionApplicationProfile", Fault::missing_child},
    {"biom:FingerprintPatternDeltaLocation", Fault::missing_child},
    {"biom:ImageSegmentPolygon", Fault::missing_child},
    {"biom:IrisImageAcquisitionLightingSpectrum", Fault::missing_child},
    // Repeated parts the rows do not hold (see kFieldLosses): the vertices of
    // boundaries and polygons after the first (or all of them), an
    // occlusion's type.
    {"biom:FaceImageBoundary", Fault::missing_child},
    {"biom:FaceImageOcclusion", Fault::missing_child},
    {"biom:FingerprintImageSegmentPositionPolygon", Fault::missing_child},
    {"biom:IrisImageIrisLowerEyelidBoundary", Fault::missing_child},
    {"biom:IrisImageIrisUpperEyelidBoundary", Fault::missing_child},
    {"biom:IrisImageIrisPupilBoundary", Fault::missing_child},
    {"biom:IrisImageIrisScleraBoundary", Fault::missing_child},
    {"biom:IrisImageOcclusion", Fault::missing_child},
};

// A value the schema type does not take, as the reference file gives it
// (its traditional form, or a placeholder).
bool is_value_error(const test::SchemaError& error) {
  return error.message.find("is not a valid value of the atomic type") != std::string::npos ||
         error.message.find("[facet '") != std::string::npos;
}

bool is_allowed(const test::SchemaError& error) {
  if (is_value_error(error)) return true;
  const Fault fault = fault_of(error);
  return std::any_of(std::begin(kMisfits), std::end(kMisfits), [&](const Misfit& misfit) {
    return misfit.element == error.element && misfit.fault == fault;
  });
}

// ---- Fields the XML keeps in another form -------------------------------------

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  while (true) {
    const size_t at = text.find(separator);
    parts.emplace_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// The items of a field's first subfield.
std::vector<std::string> first_subfield_items(std::string_view text) {
  return split(split(text, test::RS).front(), test::US);
}

// The version "0500": its major and minor parts, which the XML keeps apart;
// any other text is a major part alone.
std::vector<std::string> version_items(std::string_view text) {
  if (text.size() != 4) return {std::string(text), ""};
  return {std::string(text.substr(0, 2)), std::string(text.substr(2))};
}

// The finger positions of a fixed header, "1,255,...". A header cut short
// reads "0" alone; the XML always holds six positions, the unused ones 255.
std::vector<std::string> finger_position_items(std::string_view text) {
  std::vector<std::string> positions = split(text, ',');
  positions.resize(std::max<size_t>(positions.size(), 6), "255");
  return positions;
}

// A first subfield that heads a list (the ridge count method and two
// reserved items), then the first entry of the list.
std::vector<std::string> head_and_first_entry_items(std::string_view text) {
  const std::vector<std::string> subfields = split(text, test::RS);
  std::vector<std::string> items = split(subfields[0], test::US);
  if (subfields.size() > 1)
    for (std::string& item : split(subfields[1], test::US)) items.push_back(std::move(item));
  return items;
}

// A core or delta "XXXXYYYY": its two coordinates, which the XML keeps apart.
std::vector<std::string> coordinate_items(std::string_view text) {
  std::vector<std::string> items = first_subfield_items(text);
  if (items.size() != 1 || items[0].size() != 8) return items;
  return {items[0].substr(0, 4), items[0].substr(4)};
}

// A minutia: its index, "XXXXYYYYTTT" as three coordinates, its quality and
// type, then each ridge count "neighbour,count" as two items, as the XML
// keeps them.
std::vector<std::string> minutia_items(std::string_view text) {
  const std::vector<std::string> items = first_subfield_items(text);
  std::vector<std::string> split_items;
  for (size_t k = 0; k < items.size(); ++k) {
    if (k == 1 && items[k].size() == 11) {
      for (const auto& [offset, size] : {std::pair{0, 4}, {4, 4}, {8, 3}})
        split_items.push_back(items[k].substr(offset, size));
    } else if (k >= 4) {
      for (std::string& part : split(items[k], ',')) split_items.push_back(std::move(part));
    } else {
      split_items.push_back(items[k]);
    }
  }
  return split_items;
}

struct FieldForm {
  int type;
  int field;
  std::vector<std::string> (*items)(std::string_view text);  // what the field's rows take, in order
  size_t subfields_held;                                      // subfields that those items come from
  std::string_view reader_tail;                               // what the reader gives after them
};

constexpr FieldForm kFieldForms[] = {
    {1, 2, version_items, 1, ""},
    {3, 4, finger_position_items, 1, ""},
    {4, 4, finger_position_items, 1, ""},
    {5, 4, finger_position_items, 1, ""},
    {6, 4, finger_position_items, 1, ""},
    {9, 8, coordinate_items, 1, ""},
    {9, 9, coordinate_items, 1, ""},
    {9, 12, minutia_items, 1, ""},
    {9, 138, head_and_first_entry_items, 2, ""},
    // The face boundary: the reader gives its vertex list, which no row
    // writes, a place after the shape and the vertex count.
    {10, 15, first_subfield_items, 1, ", "},
};

const FieldForm& field_form(int type, int field) {
  static constexpr FieldForm kPlain{0, 0, first_subfield_items, 1, ""};
  for (const FieldForm& form : kFieldForms)
    if (form.type == type && form.field == field) return form;
  return kPlain;
}

// ---- The traditional transaction, as the interface reads it -----------------

constexpr int kRecordTypes[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 98, 99,
                                9};  // Type-9 last: it is made for its image record
// The image records a minutiae record is made for.
constexpr int kMinutiaeImageTypes[] = {4, 13, 14, 15, 19};

struct SourceRecord {
  int type = 0;
  int32_t idc = -1;
  std::map<int, std::string> fields;  // every non-empty field the copy sets, by number
  std::string payload;                // the binary field ("" when none)
  test::Planes image;                 // its decoded image (empty planes when none)
};

// The fields each encoding keeps itself: the record length, the IDC, and the
// Type-1 content list.
bool kept_by_the_transaction(int type, int field) {
  return field == 1 || field == (type == 1 ? 3 : 2);
}

std::vector<SourceRecord> loaded_records() {
  std::vector<SourceRecord> records;
  for (const int type : kRecordTypes) {
    const int32_t count = type == 1 ? 1 : ReadNumberOfRecords(type);
    for (int32_t index = 1; index <= count; ++index) {
      SourceRecord record{type, type == 1 ? -1 : ReadIDCofRecord(type, index), {}, {}, {}};
      for (int field = 1; field < 999; ++field) {
        if (kept_by_the_transaction(type, field)) continue;
        if (const std::string value = field_text(type, record.idc, field); value != "<null>" && !value.empty())
          record.fields.emplace(field, value);
      }
      if (type != 1) {
        record.payload = test::record_payload(type, record.idc);
        record.image = test::record_planes(type, record.idc);
      }
      records.push_back(std::move(record));
    }
  }
  return records;
}

bool describes_minutiae(int type) {
  return std::find(std::begin(kMinutiaeImageTypes), std::end(kMinutiaeImageTypes), type) !=
         std::end(kMinutiaeImageTypes);
}

// The order of the rebuild. Every edit loads the whole package again, its
// payloads included, so records are copied by growing payload, each minutiae
// record right after the image record it describes (one that describes none
// first): the largest payloads then weigh on few edits.
std::vector<SourceRecord> in_rebuild_order(const std::vector<SourceRecord>& records) {
  const auto describes = [](const SourceRecord& image, const SourceRecord& minutiae) {
    return describes_minutiae(image.type) && image.idc == minutiae.idc;
  };
  std::vector<const SourceRecord*> by_payload;
  for (const SourceRecord& record : records) {
    const bool described = std::any_of(records.begin(), records.end(),
                                       [&](const SourceRecord& image) { return describes(image, record); });
    if (record.type != 9 || !described) by_payload.push_back(&record);
  }
  std::stable_sort(by_payload.begin(), by_payload.end(), [](const SourceRecord* a, const SourceRecord* b) {
    return a->payload.size() < b->payload.size();
  });
  std::vector<SourceRecord> ordered;
  std::vector<bool> placed(records.size());
  for (const SourceRecord* record : by_payload) {
    ordered.push_back(*record);
    for (size_t i = 0; i < records.size(); ++i) {
      if (records[i].type != 9 || placed[i] || !describes(*record, records[i])) continue;
      ordered.push_back(records[i]);
      placed[i] = true;
    }
  }
  return ordered;
}

// ---- Copying a field into the XML rows ----------------------------------------

// What a field's copy gives the XML, and what the XML gives back.
struct FieldCopy {
  std::vector<std::pair<const FieldPathRow*, std::string>> inserts;  // row, value
  std::string expected;  // what the field reads after the save and the load
  std::vector<Loss> losses;
};

FieldCopy plan_copy(int type, int field, std::string_view text) {
  FieldCopy copy;
  const FieldForm& form = field_form(type, field);
  const std::vector<std::string> items = form.items(text);
  std::vector<const FieldPathRow*> rows;
  for (const FieldPathRow& row : field_path_table(type)->rows)
    if (row.field_number == field) rows.push_back(&row);
  const RecordReader* reader = record_reader(type);
  const ReadStep* step = reader ? step_for_row(*reader, field) : nullptr;
  const bool written = std::any_of(rows.begin(), rows.end(), [](const FieldPathRow* row) { return !row->ignored(); });
  if (!written || step == nullptr) {
    copy.losses.push_back(Loss::everything);
    return copy;
  }
  if (split(text, test::RS).size() > form.subfields_held) copy.losses.push_back(Loss::later_subfields);
  if (items.size() > rows.size()) copy.losses.push_back(Loss::later_items);
  std::vector<std::string> held;
  for (size_t k = 0; k < std::min(items.size(), rows.size()); ++k) {
    if (rows[k]->ignored()) {
      const bool first = std::find(copy.losses.begin(), copy.losses.end(), Loss::reserved_items) == copy.losses.end();
      if (!items[k].empty() && first) copy.losses.push_back(Loss::reserved_items);
      continue;
    }
    copy.inserts.emplace_back(rows[k], items[k]);
    held.push_back(items[k]);
  }
  // A fixed join gives every part, the absent ones empty.
  if (step->action == Action::fixed_join || step->hook == &read_polygon_join)
    held.resize(std::max<size_t>(held.size(), part_count(*step)));
  for (size_t k = 0; k < held.size(); ++k) copy.expected += (k ? ", " : "") + held[k];
  copy.expected += form.reader_tail;
  return copy;
}

// The row's mnemonic as a caller names it: the first of its names.
std::string row_mnemonic(const FieldPathRow& row) {
  return std::string(row.mnemonics.substr(0, row.mnemonics.find('|')));
}

// ---- The rebuild ------------------------------------------------------------------

class XmlRebuild : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    SetPlavexErrorReportMode(0);
    folder_ = test::make_temp_dir("plavex_xml_rebuild");
  }
  void TearDown() override {
    SetAnsiNistItlVersion(2011, 0);
    fs::remove_all(folder_);
  }
  fs::path folder_;
};

// A new record of the type in the XML transaction (Type-9: `idc`, the IDC of
// its image record, or -1), created with its binary data when it has any (a
// minutiae record reads its image record's); returns its IDC.
int32_t create_record(const SourceRecord& record, int32_t idc) {
  if (!record.payload.empty() && record.type != 9) {
    SetPlavexTryToDecodeBinaryField(0);  // the text fields give the size
    const int32_t created = InsertRecordBinaryFieldFromMemory(
        record.type, -1, reinterpret_cast<const uint8_t*>(record.payload.data()),
        static_cast<int32_t>(record.payload.size()), nullptr, -1, 0, 0);
    EXPECT_EQ(last_error(), "OK. No error");
    return created;
  }
  return InsertRecordTxtField(record.type, idc, 0, "", "");
}

TEST_P(XmlRebuild, EveryFieldTheXmlHoldsReadsBackAndEveryImageDecodesAlike) {
  SetAnsiNistItlVersion(2011, 0);
  if (ReadNISTFromFile(test::testdata(GetParam()).c_str()) != 1) GTEST_SKIP() << "does not load: " << last_error();
  const std::vector<SourceRecord> records = in_rebuild_order(loaded_records());

  SetAnsiNistItlVersion(2011, 1);
  state().xml_verify_reloads = true;  // every edit is checked against a walk of the package
  ASSERT_EQ(CreateNewNISTFile(), 1);
  std::vector<int32_t> idcs;
  // The IDCs of the image records a minutiae record may describe: original -> rebuilt.
  std::map<int32_t, int32_t> image_idcs;
  std::vector<int32_t> minutiae_idcs;
  std::map<std::pair<const SourceRecord*, int>, FieldCopy> copies;
  for (const SourceRecord& record : records) {
    SCOPED_TRACE("Type-" + std::to_string(record.type) + " IDC " + std::to_string(record.idc));
    int32_t idc = -1;
    if (record.type == 9) {
      // Made for its image record, unless another minutiae record took that IDC.
      const auto image = image_idcs.find(record.idc);
      if (image != image_idcs.end() &&
          std::find(minutiae_idcs.begin(), minutiae_idcs.end(), image->second) == minutiae_idcs.end())
        idc = image->second;
    }
    if (record.type != 1) {
      idc = create_record(record, idc);
      ASSERT_GE(idc, 0) << last_error();
    }
    if (describes_minutiae(record.type)) image_idcs.emplace(record.idc, idc);
    if (record.type == 9) minutiae_idcs.push_back(idc);
    idcs.push_back(idc);
    for (const auto& [field, text] : record.fields) {
      FieldCopy& copy = copies[{&record, field}] = plan_copy(record.type, field, text);
      for (const auto& [row, value] : copy.inserts)
        EXPECT_EQ(InsertRecordTxtField(record.type, idc, field, row_mnemonic(*row).c_str(), value.c_str()),
                  record.type == 1 ? 1 : idc)
            << field << " " << row->mnemonics << ": " << last_error();
      for (const Loss loss : copy.losses)
        EXPECT_TRUE(listed(record.type, field, loss))
            << "{" << record.type << ", " << field << ", Loss::" << loss_name(loss) << "},  // "
            << ReadRecordTxtFieldName(record.type, idc, field) << " "
            << ReadRecordTxtFieldDescription(record.type, idc, field, nullptr);
    }
  }

  const std::string saved = (folder_ / "rebuilt.xml").string();
  ASSERT_EQ(WriteNISTToFile(saved.c_str()), 1) << last_error();
  EXPECT_EQ(test::xmllint_complaints(saved), "");
  for (const test::SchemaError& error : test::schema_errors(saved))
    EXPECT_TRUE(is_allowed(error)) << error.line << ": " << error.element << ": " << error.message;
  EXPECT_EQ(test::undeclared_prefixes(test::read_file(saved)), std::vector<std::string>());
  ASSERT_EQ(ReadNISTFromFile(saved.c_str()), 1) << last_error();

  for (const int type : kRecordTypes) {
    if (type == 1) continue;
    const auto count =
        std::count_if(records.begin(), records.end(), [&](const SourceRecord& r) { return r.type == type; });
    EXPECT_EQ(ReadNumberOfRecords(type), count) << "Type-" << type;
  }
  for (size_t i = 0; i < records.size(); ++i) {
    const SourceRecord& record = records[i];
    const int32_t idc = idcs[i];
    SCOPED_TRACE("Type-" + std::to_string(record.type) + " IDC " + std::to_string(record.idc) + " rebuilt as " +
                 std::to_string(idc));
    EXPECT_EQ(field_text(record.type, idc, 1), std::to_string(record.type));
    if (record.type != 1) {
      EXPECT_EQ(field_text(record.type, idc, 2), std::to_string(idc));
    }
    for (const auto& [field, text] : record.fields) {
      const FieldCopy& copy = copies.at({&record, field});
      EXPECT_EQ(field_text(record.type, idc, field), copy.expected) << "field " << field << " was " << text;
    }
    EXPECT_EQ(test::record_payload(record.type, idc), record.payload);
    // A minutiae record's image is its image record's with the minutiae drawn
    // on it, of which the XML holds the first (see kFieldLosses).
    if (record.type == 9) continue;
    const test::Planes image = test::record_planes(record.type, idc);
    EXPECT_EQ(image.width, record.image.width);
    EXPECT_EQ(image.height, record.image.height);
    EXPECT_TRUE(image.rgb == record.image.rgb) << "the pixels differ";
  }
}

INSTANTIATE_TEST_SUITE_P(ReferenceFiles, XmlRebuild, ::testing::ValuesIn(test::testdata_files({"ansi", "biocts"})),
                         [](const ::testing::TestParamInfo<std::string>& info) { return test::test_name(info.param); });

}  // namespace
}  // namespace plavex
