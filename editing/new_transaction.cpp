// CreateNewNISTFile: a new transaction holding only the default Type-1
// record, dated today (UTC).
#include <ctime>
#include <new>
#include <string>

#include "core/errors.h"
#include "core/file_reader.h"
#include "core/init.h"
#include "core/parse.h"
#include "core/state.h"
#include "editing/text_editors.h"
#include "editing/write_rules.h"
#include "plavex.h"
#include "xml/editor/entry_points.h"

namespace plavex {

namespace {

struct DefaultField {
  int number;
  std::string_view value;
};

// Fields 1.006 (PRY) and 1.010 (TCR) are left out. The date is a placeholder
// of the right length, stamped at once, so LEN does not change.
constexpr DefaultField kDefaultType1Fields[] = {
    {2, "0300"}, {3, "1\x1F" "0"}, {4, ""}, {5, "20081231"}, {7, ""}, {8, ""}, {9, ""}, {11, "19.69"}, {12, "19.69"},
};

std::string default_type1_record() {
  TaggedRecordText record(1);
  for (const DefaultField& field : kDefaultType1Fields) record.add_field(field.number, field.value);
  return std::move(std::move(record).finish().front());  // text only: one part
}

std::string utc_date() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[16];
  std::strftime(text, sizeof text, "%Y%m%d", &utc);
  return text;
}

int32_t create_new_transaction() {
  auto& s = state();
  // The first-use initialisation sets the encoding to the traditional one;
  // the choice made before it holds for this transaction and the next ones.
  const int32_t requested_encoding = s.new_transaction_encoding;
  ensure_initialized();
  s.new_transaction_encoding = requested_encoding;
  // The previous transaction is released only once the new one exists.
  const bool created = replace_transaction([&] {
    SetCreateRecordObjects(1);
    const std::string record = default_type1_record();
    try {
      s.transaction.assign(reinterpret_cast<const uint8_t*>(record.data()), static_cast<int32_t>(record.size()));
    } catch (const std::bad_alloc&) {
      throw Failure(std::string(kBufferAllocationFailedMessage));
    }
    ParseNISTBuffer();
    if (insert_text_field(1, -1, 5, "", utc_date()) != 1) return false;
    // The XML package is the master copy; the traditional Type-1 record
    // stays in `buffer` as what shows that a transaction exists.
    if (requested_encoding == 1) CreateNewXMLPackage();
    return true;
  });
  return created ? 1 : 0;
}

}  // namespace

}  // namespace plavex

extern "C" {

PLAVEX_API int32_t CreateNewNISTFile(void) { return plavex::run_export<int32_t>(0, plavex::create_new_transaction); }

}  // extern "C"
