// The one transaction of the process and everything that describes it.
// All library-wide state lives in LibraryState; `state()` is its one home.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "codec/codec_output.h"
#include "codec/jpeg2000_decoder.h"
#include "core/errors.h"
#include "core/records.h"
#include "platform/string_table.h"

namespace pugi {
class xml_document;
}

namespace plavex {

// The current transaction in the traditional encoding: buffer_length bytes
// and one spare byte after them (0, never a separator), because a parser
// whose last value runs to the end of the data looks at it.
struct TransactionBuffer {
  std::unique_ptr<uint8_t[]> buffer;
  int32_t buffer_length = 0;
  int32_t position_in_buffer = 0;

  TransactionBuffer() = default;
  TransactionBuffer(TransactionBuffer&& other) noexcept;
  TransactionBuffer& operator=(TransactionBuffer&& other) noexcept;

  const uint8_t* data() const { return buffer.get(); }
  // The byte at `position`: the spare byte at buffer_length, 0 anywhere
  // outside the block, so a parser that runs off the end sees no separator.
  uint8_t byte_at(int64_t position) const {
    return position >= 0 && position < buffer_length ? buffer[position] : 0;
  }
  // Moves the read position forward, never past buffer_length.
  void advance(int32_t count = 1) {
    const int64_t next = static_cast<int64_t>(position_in_buffer) + count;
    position_in_buffer = static_cast<int32_t>(next > buffer_length ? buffer_length : next);
  }

  // Makes room for `length` bytes, left for the caller to fill through
  // writable_data(), and the spare byte. False, with nothing changed, when
  // the memory cannot be had.
  bool allocate(int32_t length);
  uint8_t* writable_data() { return buffer.get(); }
  // Keeps only the first `length` bytes (a file that shrank while it was read).
  void truncate(int32_t length);
  // Replaces the bytes with a copy of `bytes`; raises std::bad_alloc, with
  // nothing changed, when the memory cannot be had.
  void assign(const uint8_t* bytes, int32_t length);
  void release();
};

// The first record of each IDC in a type's list, the IDC read as the look-up
// by IDC reads it (a text that is not a number reads as 1). Built from the
// list on the first look-up after it was dropped, and empty until then, which
// every transaction's 25 types make and unmake for nothing. One block of
// (IDC, place in the list) sorted by both, already in order when the IDCs
// rise through the list: one allocation rather than one a record, which an
// edit would free with the old transaction and the next fault in again.
class IdcIndex {
 public:
  RecordObject* first_with(int32_t idc, const std::vector<std::unique_ptr<RecordObject>>& list);
  void drop() { entries_ = {}; }

 private:
  struct Entry {
    int32_t idc;
    uint32_t place;
    friend bool operator<(const Entry& a, const Entry& b) {
      return a.idc != b.idc ? a.idc < b.idc : a.place < b.place;
    }
  };
  std::vector<Entry> entries_;
};

// A field a record parser has read and not yet written to the record: its
// Value cell, a view into `buffer` that the table borrows when the field's
// span comes with it (`borrowed`) and copies otherwise.
using KeptField = StringTable::ValueWrite;

// A record as the last traditional parse read it: a copy of its place, so
// that a walk over the records in file order touches none of their objects.
struct RecordRead {
  const RecordObject* record = nullptr;
  int32_t record_type = 0;
  int32_t record_start = 0;
  int32_t record_end = 0;
};

// Per record type tables, indexed by RecordTypeSlot.
struct RecordTypeTables {
  // The type's record objects in file (or document) order. The list and the
  // IDCs of its objects change only in a parse or an XML walk: each starts
  // with ResetParsedRecords, and the record objects are opened and
  // completed through open_record_object and complete_record_object; all
  // three drop `idc_index` (as does anything else that changes the list), so
  // a look-up never sees a stale one.
  std::vector<std::unique_ptr<RecordObject>> record_object_list;
  IdcIndex idc_index;
  RecordObject* current_record_object = nullptr;
  int32_t record_read_counter = 0;
  int32_t create_record_objects = 1;
  int32_t record_type_present = 0;
  int32_t images_decoded = 0;
  // With images_decoded at 1: some records' images are due again
  // (RecordObject::image_due), and the type's decoder makes those alone.
  bool images_due = false;
  bool folder_export_enabled = true;
};

// The last answer of ReadRecordBinaryField.
struct BinaryFieldCache {
  int32_t record_type = -1;
  int32_t idc = -1;
  const uint8_t* data = nullptr;
  int32_t size = 0;
};

// The last text of ReadRecordExportedTxtFields.
struct ExportedFieldsCache {
  int32_t record_type = -1;
  int32_t idc = -1;
  std::string text;
};

// The XML editor's look-ups of record objects: by their element, and the
// first of each type by the IDC its element carries (keyed by both), with the
// largest such IDC. Built on first use; a reload keeps it up to date where it
// can and otherwise drops it.
struct XmlRecordIndex {
  bool built = false;
  std::unordered_map<const pugi::xml_node_struct*, RecordObject*> by_element;
  std::unordered_map<int64_t, RecordObject*> first_by_element_idc;
  int32_t largest_element_idc = -1;
};

// The tables of every record type, indexed by RecordTypeSlot, in one block
// of their own: a transaction set aside or put back moves the pointer, not
// the tables. A transaction moved from holds none.
class RecordTypeSlots {
 public:
  RecordTypeSlots() : tables_(std::make_unique<std::array<RecordTypeTables, kSlotCount>>()) {}

  RecordTypeTables& operator[](int slot) { return (*tables_)[slot]; }
  const RecordTypeTables& operator[](int slot) const { return (*tables_)[slot]; }
  RecordTypeTables* begin() { return tables_->data(); }
  RecordTypeTables* end() { return tables_->data() + kSlotCount; }
  const RecordTypeTables* begin() const { return tables_->data(); }
  const RecordTypeTables* end() const { return tables_->data() + kSlotCount; }

 private:
  std::unique_ptr<std::array<RecordTypeTables, kSlotCount>> tables_;
};

// Everything that describes the current transaction: its bytes or XML
// document, the parsed records, their images and the query caches. A load or
// an edit that can fail builds the new transaction while the old one is set
// aside, and puts the old one back when it fails (see replace_transaction).
// Whatever is large lives in blocks of its own, so that setting a transaction
// aside or putting it back moves pointers and never copies its contents.
struct TransactionState {
  TransactionBuffer transaction;
  int32_t transaction_encoding = 0;  // of the transaction held: 1 = XML
  T_T1 type1_record;
  StringTable type1_field_table;
  RecordTypeSlots types;
  // The largest IDC in use; -1 while the transaction holds only Type-1, so
  // the first record added gets IDC 0.
  int32_t highest_idc = -1;
  // Where the last record CNT lists ends, once a parse has read them all
  // (bytes after it are not part of any record); -1 while none has.
  int32_t records_end = -1;
  // The CNT entry whose record stopped the last parse (type 0 when the
  // parse read every record CNT lists, or stopped at Type-1).
  struct ParseStop {
    int32_t record_type = 0;
    std::string idc_text;
  } parse_stop;
  // The last parse read every record CNT lists, each from its own bytes
  // within its LEN, up to the last byte, each reading as the IDC its CNT
  // entry lists, and reported nothing: each record then reads as its bytes
  // and its CNT type alone make it.
  bool parse_whole = false;
  // Every record the last traditional parse read, in the order read, which
  // is by rising start.
  std::vector<RecordRead> records_read;

  // Caches of the query exports; emptied by every reset.
  BinaryFieldCache binary_field_cache;
  ExportedFieldsCache exported_txt_fields;

  // The XML encoding: the document is the master copy while
  // transaction_encoding is 1; its serialisation is cached until it changes.
  std::unique_ptr<pugi::xml_document> xml_package_document;
  std::string serialized_xml_text;
  int32_t serialized_xml_length = 0;
  XmlRecordIndex xml_record_index;

  TransactionState();
  ~TransactionState();
  TransactionState(TransactionState&&) noexcept;
  TransactionState& operator=(TransactionState&&) noexcept;

  RecordTypeTables& of_type(int record_type) { return types[RecordTypeSlot(record_type)]; }
};

struct LibraryState : TransactionState {
  // Settings and the error channel.
  bool library_initialized = false;
  LastErrorMessage last_error_message;
  HeldReports* held_reports = nullptr;  // while reports are held back (see HeldReports)
  uint64_t reports_made = 0;            // every report, held or not, so a parse can tell it made none
  int32_t error_report_mode = 0;
  int32_t try_to_decode_binary_field = 0;
  int32_t ansi_nist_itl_version = 0;
  // The encoding CreateNewNISTFile builds the next transaction in (1 = XML):
  // set by SetAnsiNistItlVersion and by every load that succeeds (to the
  // encoding loaded), the later one winning. The transaction held keeps its
  // own (TransactionState::transaction_encoding) until it is replaced.
  int32_t new_transaction_encoding = 0;
  int32_t type1_record_number_of_fields = 19;
  int32_t type1_record_1_01 = 0;
  int32_t type1_record_1_01_IDC_double_digit = 0;
  std::string xml_value_separator;
  // Every XML edit also reads the whole package again and aborts when that
  // gives anything but what reloading the records it changed gave (for the
  // tests and the fuzz targets).
  bool xml_verify_reloads = false;
  // When on, an edit that the read-back check keeps by its shortcut for a
  // whole transaction is checked in full as well, and a full check that
  // would refuse it ends the process (for the tests and the fuzz targets).
  bool verify_read_back_shortcut = false;

  StringTable type2_field_template;

  // Parse scratch: meaningful only during a parse.
  int32_t field_start_position = 0;
  int32_t tag_record_type = 0;
  int32_t tag_tf = 0;
  int32_t current_record_length = 0;
  std::string last_parsed_idc;
  // The fields of the record being read, written to it together (see keep_field).
  std::vector<KeptField> kept_fields;
  int64_t bytes_read_past_length = 0;  // by all records of this parse (see may_read_field)

  std::string txt_field_result;  // the text last handed out by a field reader
  std::unique_ptr<uint8_t[]> image_export_pixels;  // the planar RGB block last handed out
  size_t image_export_size = 0;                    // its bytes
  // Working memory of JPEG 2000 decodes, kept from request to request
  // across transactions; each decode writes its pixels over it.
  jpeg2000::pixel_room jpeg2000_pixels;

  // Outputs of the last codec-bridge calls; the bridge owns their buffers.
  ::plavex::codec_output codec_output;
};

// Made once, never destroyed: the library keeps its state until the process ends.
LibraryState& make_library_state();
// Inline, since every step of a parse reads it.
inline LibraryState& state() {
  static LibraryState& instance = make_library_state();
  return instance;
}

// Moves the current transaction out of the library state and leaves an empty
// one in its place that keeps the shape the settings gave it (the Type-1
// table's rows and catalogue, each type's mode).
TransactionState set_aside_transaction();
// Puts a transaction that was set aside back, dropping whatever was built
// in its place.
void restore_transaction(TransactionState&& previous);

// Runs `build` with the current transaction set aside. When `build` returns
// false or throws, the previous transaction comes back exactly as it was
// (bytes, record objects, images, caches); otherwise it is released. A
// build that takes a `TransactionState&` sees the set-aside transaction and
// may take parts of it over once it cannot fail any more.
template <class Build>
bool replace_transaction(Build&& build) {
  TransactionState previous = set_aside_transaction();
  bool built = false;
  try {
    if constexpr (std::is_invocable_v<Build&, TransactionState&>)
      built = build(previous);
    else
      built = build();
  } catch (...) {
    restore_transaction(std::move(previous));
    throw;
  }
  if (!built) restore_transaction(std::move(previous));
  return built;
}

// The record at a 0-based position of a type's list, read if it was still
// pending; raises the list's index error outside 0..count-1.
RecordObject& record_at(int record_type, int index);

// Reads a record of the XML encoding whose fields were left to be read when
// first asked for (a no-op for any other record). Every way to a record's
// fields, values, texts or data passes here. Raises std::bad_alloc, with
// the record still pending, when memory runs out.
void read_pending_record(RecordObject& record);
// The reader of pending records, which the XML encoding's reader installs.
void set_pending_record_reader(void (*reader)(RecordObject& record));

}  // namespace plavex
