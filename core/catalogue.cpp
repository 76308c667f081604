#include "core/catalogue.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <utility>

#include "core/records.h"

namespace plavex {

namespace {

// One line of a catalogue list: fields first..last share the Description;
// an empty Code stands for each field's own number.
struct CatalogueRow {
  int first;
  int last;
  std::string_view code;
  std::string_view description;
};

#include "core/catalogue_data/type1.inc"
#include "core/catalogue_data/type2.inc"
#include "core/catalogue_data/type3.inc"
#include "core/catalogue_data/type4.inc"
#include "core/catalogue_data/type5.inc"
#include "core/catalogue_data/type6.inc"
#include "core/catalogue_data/type7.inc"
#include "core/catalogue_data/type8.inc"
#include "core/catalogue_data/type9.inc"
#include "core/catalogue_data/type10.inc"
#include "core/catalogue_data/type11.inc"
#include "core/catalogue_data/type12.inc"
#include "core/catalogue_data/type13.inc"
#include "core/catalogue_data/type14.inc"
#include "core/catalogue_data/type15.inc"
#include "core/catalogue_data/type16.inc"
#include "core/catalogue_data/type17.inc"
#include "core/catalogue_data/type18.inc"
#include "core/catalogue_data/type19.inc"
#include "core/catalogue_data/type20.inc"
#include "core/catalogue_data/type21.inc"
#include "core/catalogue_data/type22.inc"
#include "core/catalogue_data/type98.inc"
#include "core/catalogue_data/type99.inc"

struct TypeCatalogue {
  int record_type;
  std::span<const CatalogueRow> rows;
};

// Type-2 is not here: its rows come from the template profiles.
constexpr TypeCatalogue kTypeCatalogues[] = {
    {1, kType1Rows},   {3, kType3Rows},   {4, kType4Rows},   {5, kType5Rows},   {6, kType6Rows},
    {7, kType7Rows},   {8, kType8Rows},   {9, kType9Rows},   {10, kType10Rows}, {11, kType11Rows},
    {12, kType12Rows}, {13, kType13Rows}, {14, kType14Rows}, {15, kType15Rows}, {16, kType16Rows},
    {17, kType17Rows}, {18, kType18Rows}, {19, kType19Rows}, {20, kType20Rows}, {21, kType21Rows},
    {22, kType22Rows}, {98, kType98Rows}, {99, kType99Rows},
};

constexpr std::span<const CatalogueRow> kType2Profiles[] = {
    kType2Profile0Rows,
    kType2Profile1Rows,
    kType2Profile2Rows,
};

constexpr int kLargestNumberText = 16384;
constexpr std::string_view kCodeHeader = "Code";
constexpr std::string_view kDescriptionHeader = "Description";
constexpr std::string_view kXmlRow1Code = "RCC";
constexpr std::string_view kXmlRow1Description = "Record header";
constexpr std::string_view kUserDefinedField = "User-defined field";

// 0 traditional, 1 XML, 2 any other encoding value.
std::size_t encoding_slot(Encoding encoding) {
  switch (encoding) {
    case Encoding::traditional:
      return 0;
    case Encoding::xml:
      return 1;
  }
  return 2;
}
constexpr std::size_t kEncodingSlots = 3;

// Builds each slot's columns on first use; they never change afterwards, so
// readers need no lock once they are built. Every record of a load asks for
// them: a slot built is known by one load of its flag. A build that runs out
// of memory raises through a plain mutex, never through call_once, whose C
// frames can only be unwound with memory to load the unwinder.
template <std::size_t N>
class ColumnsCache {
 public:
  template <class Build>
  const SharedColumns* get(std::size_t slot, Build&& build) {
    if (!built_[slot].load(std::memory_order_acquire)) {
      const std::lock_guard<std::mutex> lock(building_);
      if (!built_[slot].load(std::memory_order_relaxed)) {
        columns_[slot] = build();
        built_[slot].store(true, std::memory_order_release);
      }
    }
    return columns_[slot].get();
  }

 private:
  std::array<std::atomic<bool>, N> built_{};
  std::mutex building_;
  std::array<std::unique_ptr<const SharedColumns>, N> columns_;
};

// Dense columns of `row_count` rows from a sparse list; unlisted rows get
// their number and `default_description`.
std::unique_ptr<SharedColumns> expand(std::span<const CatalogueRow> rows, int row_count,
                                      std::string_view default_description) {
  auto columns = std::make_unique<SharedColumns>();
  columns->code.resize(row_count);
  columns->description.resize(row_count);
  columns->code[0] = kCodeHeader;
  columns->description[0] = kDescriptionHeader;
  for (int n = 1; n < row_count; ++n) {
    columns->code[n] = field_number_text(n);
    columns->description[n] = default_description;
  }
  for (const CatalogueRow& row : rows) {
    for (int n = std::max(row.first, 1); n <= row.last && n < row_count; ++n) {
      columns->code[n] = row.code.empty() ? field_number_text(n) : row.code;
      columns->description[n] = row.description;
    }
  }
  return columns;
}

// Row 1 is the record header in the XML encoding; a row 1 known only by its
// number (Type-2 profile 0) keeps that number as its Code.
void apply_xml_row1(SharedColumns& columns) {
  if (columns.code.size() < 2) return;
  if (columns.code[1] != field_number_text(1)) columns.code[1] = kXmlRow1Code;
  columns.description[1] = kXmlRow1Description;
}

std::unique_ptr<const SharedColumns> build_type_catalogue(int record_type, Encoding encoding) {
  const auto* entry = std::find_if(std::begin(kTypeCatalogues), std::end(kTypeCatalogues),
                                   [&](const TypeCatalogue& c) { return c.record_type == record_type; });
  if (entry == std::end(kTypeCatalogues)) return nullptr;
  auto columns = expand(entry->rows, catalogue_row_count(record_type), {});
  if (encoding == Encoding::xml) {
    apply_xml_row1(*columns);
    if (record_type == 1) {
      for (const CatalogueRow& row : kType1XmlRows) {
        columns->code[row.first] = row.code;
        columns->description[row.first] = row.description;
      }
    }
  }
  return columns;
}

const SharedColumns* type2_catalogue(int profile, Encoding encoding) {
  static ColumnsCache<4 * kEncodingSlots> cache;
  const std::size_t profile_slot = profile >= 0 && profile <= 2 ? static_cast<std::size_t>(profile) : 3;
  const std::size_t enc = encoding_slot(encoding);
  return cache.get(profile_slot * kEncodingSlots + enc, [&]() -> std::unique_ptr<const SharedColumns> {
    const int rows = catalogue_row_count(2);
    if (profile_slot == 3) return expand({}, rows, kUserDefinedField);
    auto columns = expand(kType2Profiles[profile_slot], rows, kUserDefinedField);
    if (enc == 1) {
      apply_xml_row1(*columns);
    } else if (enc == 2) {
      columns->code[1] = field_number_text(1);
      columns->description[1] = kUserDefinedField;
    }
    return columns;
  });
}

}  // namespace

std::string_view field_number_text(int number) {
  struct NumberTexts {
    std::string digits;  // every number's digits, one after the other
    std::array<std::uint32_t, kLargestNumberText + 2> offsets{};
    NumberTexts() {
      for (int n = 0; n <= kLargestNumberText; ++n) {
        offsets[n] = static_cast<std::uint32_t>(digits.size());
        digits += std::to_string(n);
      }
      offsets[kLargestNumberText + 1] = static_cast<std::uint32_t>(digits.size());
    }
  };
  static const NumberTexts texts;
  if (number < 0 || number > kLargestNumberText) return {};
  return std::string_view(texts.digits).substr(texts.offsets[number], texts.offsets[number + 1] - texts.offsets[number]);
}

int catalogue_row_count(int record_type) {
  switch (record_type) {
    case 1:
      return 19;
    case 2:
      return 16384;
    case 3:
    case 4:
    case 5:
    case 6:
      return 9;
    case 7:
      return 10;
    case 8:
      return 8;
    default:
      return is_record_type(record_type) ? 999 : 0;
  }
}

const SharedColumns* record_catalogue(int record_type, Encoding encoding) {
  const int slot = RecordTypeSlot(record_type);
  if (slot < 0) return nullptr;
  if (record_type == 2) return type2_catalogue(1, encoding);
  // Only Type-2 knows a third encoding value; the others read it as traditional.
  const std::size_t enc = encoding == Encoding::xml ? 1 : 0;
  static ColumnsCache<kSlotCount * 2> cache;
  return cache.get(static_cast<std::size_t>(slot) * 2 + enc,
                   [&] { return build_type_catalogue(record_type, enc == 1 ? Encoding::xml : Encoding::traditional); });
}

void FillRecordFieldCatalogue(int record_type, StringTable& table, Encoding encoding) {
  const int rows = table.row_count();
  if (rows > 0) table.show_value_header();
  const SharedColumns* columns = record_catalogue(record_type, encoding);
  if (!columns) {
    if (rows > 0) {
      table.set_cell(0, 0, kCodeHeader);
      table.set_cell(2, 0, kDescriptionHeader);
    }
    return;
  }
  table.set_shared_columns(columns);
  // The rows that fit are in place; the first one that does not is the
  // table's index error, as writing the catalogue row by row would raise.
  if (rows < catalogue_row_count(record_type)) throw IndexOutOfRange(0, rows);
}

void FillType2FieldTemplate(StringTable& type2_field_template, int profile, Encoding encoding) {
  type2_field_template.set_shared_columns(type2_catalogue(profile, encoding));
}

}  // namespace plavex
