// Damaged traditional transactions: a cut, a wrong LEN, a CNT that does not
// match the records, stray bytes. They load as far as they read, and say
// what is wrong; an edit is kept only when it reads back after a save and a
// load with every record that read before it, and a refused one changes
// nothing.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "edit_fixtures.h"
#include "editing/write_rules.h"

namespace plavex {
namespace {

using namespace test;

class DamagedTransaction : public EditTest {};

// Type-1, Type-2 (IDC 0), Type-4 (IDC 1, 40 bytes of data) and Type-14
// (IDC 2, 80 bytes in field 999): tagged text, a fixed header and tagged
// binary data.
struct Sample {
  Bytes type2 = tagged_record(2, {{2, "00"}, {3, "first"}});
  Bytes type4 = [] {
    const uint8_t fgp[6] = {1, 255, 255, 255, 255, 255};
    return fixed_header_record(1, 0, fgp, 1, 8, 5, 0, Bytes(40, '\x80'));
  }();
  Bytes type14 = tagged_record(14, {{2, "02"}, {3, "x"}, {999, Bytes(80, '\x41')}});
  Bytes bytes = transaction({{2, 0, type2}, {4, 1, type4}, {14, 2, type14}});
  size_t type4_start = bytes.size() - type14.size() - type4.size();
  size_t type14_start = bytes.size() - type14.size();
};

Bytes cut(const Bytes& bytes, size_t size) { return bytes.substr(0, size); }

// A tagged record's LEN written `change` off (same digit count).
Bytes tagged_len_off(const Bytes& bytes, size_t start, int change) {
  const size_t digits = bytes.find(':', start) + 1;
  const size_t end = bytes.find_first_of(kGS + kFS, digits);
  Bytes damaged = bytes;
  damaged.replace(digits, end - digits, std::to_string(std::stoi(bytes.substr(digits, end - digits)) + change));
  return damaged;
}

Bytes binary_len_off(const Bytes& bytes, size_t start, int change) {
  Bytes damaged = bytes;
  damaged[start + 3] = static_cast<char>(static_cast<uint8_t>(damaged[start + 3]) + change);
  return damaged;
}

Bytes replaced(const Bytes& bytes, const Bytes& from, const Bytes& to) {
  Bytes damaged = bytes;
  damaged.replace(damaged.find(from), from.size(), to);
  return damaged;
}

// What the exports show of every record: its fields (LEN aside, as an edit
// elsewhere may not change it) and its binary data.
struct ReadRecord {
  int type;
  int32_t idc;
  std::string fields;
  Bytes data;
  bool operator==(const ReadRecord&) const = default;
};

std::vector<ReadRecord> read_records() {
  std::vector<ReadRecord> records;
  for (const int type : {2, 4, 9, 14}) {
    for (int32_t i = 1; CheckIfRecordTypeExists(type) && i <= ReadNumberOfRecords(type); ++i) {
      const int32_t idc = ReadIDCofRecord(type, i);
      const char* text = ReadRecordExportedTxtFields(type, idc);
      std::string fields = text ? text : "";
      fields.erase(0, fields.find('\n') + 1);  // the LEN line
      const Bytes data = binary_field(type, idc);
      records.push_back({type, idc, fields, data == "<null>" ? "" : data});
    }
  }
  return records;
}

const ReadRecord* find(const std::vector<ReadRecord>& records, int type, int32_t idc) {
  for (const ReadRecord& record : records)
    if (record.type == type && record.idc == idc) return &record;
  return nullptr;
}

// One edit of the table: what it does, and what must read back after it
// (the records before it, but for the one it changes or removes).
struct Edit {
  const char* name;
  std::function<void()> run;
  std::function<void(const std::vector<ReadRecord>& before, const std::vector<ReadRecord>& after)> reads_back;
};

const Bytes kNewData(4096, '\x5A');

const Edit kEdits[] = {
    {"binary insert", [] { insert_binary(14, -1, kNewData, "NONE", -1, 64, 64); },
     [](const std::vector<ReadRecord>& before, const std::vector<ReadRecord>& after) {
       EXPECT_EQ(after.size(), before.size() + 1);
       for (const ReadRecord& record : before) EXPECT_NE(find(after, record.type, record.idc), nullptr);
       EXPECT_EQ(after.back().data, kNewData);
     }},
    {"new text record", [] { InsertRecordTxtField(2, -1, 5, nullptr, "added"); },
     [](const std::vector<ReadRecord>& before, const std::vector<ReadRecord>& after) {
       EXPECT_EQ(after.size(), before.size() + 1);
       EXPECT_EQ(field_text(2, ReadIDCofRecord(2, ReadNumberOfRecords(2)), 5), "added");
     }},
    {"text field", [] { InsertRecordTxtField(2, ReadIDCofRecord(2, 1), 5, nullptr, "set"); },
     [](const std::vector<ReadRecord>& before, const std::vector<ReadRecord>& after) {
       EXPECT_EQ(after.size(), before.size());
       EXPECT_EQ(field_text(2, ReadIDCofRecord(2, 1), 5), "set");
     }},
    {"deletion", [] { DeleteRecord(2, ReadIDCofRecord(2, 1)); },
     [](const std::vector<ReadRecord>& before, const std::vector<ReadRecord>& after) {
       EXPECT_EQ(after.size(), before.size() - 1);
       EXPECT_EQ(find(after, 2, before.front().idc), nullptr);
     }},
};

// Every record that read before the edit reads the same after it, but for
// the Type-2 record that the text edit and the deletion work on.
void expect_kept(const Edit& edit, const std::vector<ReadRecord>& before, const std::vector<ReadRecord>& after) {
  const bool first_changes = std::string(edit.name) == "text field" || std::string(edit.name) == "deletion";
  for (size_t i = first_changes ? 1 : 0; i < before.size(); ++i) {
    const ReadRecord* now = find(after, before[i].type, before[i].idc);
    ASSERT_NE(now, nullptr) << "Type-" << before[i].type << " IDC " << before[i].idc;
    EXPECT_EQ(*now, before[i]) << "Type-" << before[i].type << " IDC " << before[i].idc;
  }
}

TEST_F(DamagedTransaction, LoadsSayingWhatIsWrongAndEditsKeepOnlyWhatReadsBack) {
  const Sample sample;
  const Bytes& whole = sample.bytes;
  const std::string type14_len = std::to_string(sample.type14.size());
  const std::string exiting = "Error: unable to decode Record Type = 14, IDC = 02\nExiting...";
  struct Case {
    std::string name;
    Bytes bytes;
    std::string load_message;
    std::string edits_kept;  // one letter per edit of kEdits: k kept, r refused
  };
  const Case cases[] = {
      {"whole", whole, kOK, "kkkk"},
      {"cut inside the last record's binary data", cut(whole, whole.size() - 10),
       "Error: Record Type-14, IDC = 02 runs past the end of the NIST file: its LEN is " + type14_len +
           ", but only " + std::to_string(sample.type14.size() - 10) + " bytes are left from its start.",
       "rrkk"},
      {"cut before the last byte", cut(whole, whole.size() - 1),
       "Error: Record Type-14, IDC = 02 runs past the end of the NIST file: its LEN is " + type14_len +
           ", but only " + std::to_string(sample.type14.size() - 1) + " bytes are left from its start.",
       "rrkk"},
      {"cut inside a binary record's data", cut(whole, sample.type4_start + 30), exiting, "rrkk"},
      {"cut inside a binary record's header", cut(whole, sample.type4_start + 10), exiting, "rrkk"},
      {"cut at a record boundary", cut(whole, sample.type14_start), exiting, "rrkk"},
      {"last LEN too long", tagged_len_off(whole, sample.type14_start, 3),
       "Error: Record Type-14, IDC = 02 runs past the end of the NIST file: its LEN is " +
           std::to_string(sample.type14.size() + 3) + ", but only " + type14_len + " bytes are left from its start.",
       "rrkk"},
      {"last LEN too short", tagged_len_off(whole, sample.type14_start, -3),
       "Error: 3 bytes follow the last record that the Type-1 record File content (CNT) field lists.", "kkkk"},
      {"binary LEN too long", binary_len_off(whole, sample.type4_start, 3), exiting, "rrkk"},
      {"binary LEN too short", binary_len_off(whole, sample.type4_start, -3), exiting, "rrkk"},
      {"wrong CNT type", replaced(whole, kRS + "4" + kUS, kRS + "10" + kUS),
       "Error: unable to decode Record Type = 10, IDC = 01\nExiting...", "rrkk"},
      {"bytes after the last record", whole + "XYZ",
       "Error: 3 bytes follow the last record that the Type-1 record File content (CNT) field lists.", "kkkk"},
      {"IDC differs from CNT", replaced(whole, "2.002:00", "2.002:07"),
       "Error: Record Type-2 Image designation character (IDC) = 07\ndoes not match IDC specified in\n"
       "Type-1 record File content (CNT) field where IDC = 00",
       "kkkk"},
  };
  for (const Case& c : cases) {
    for (size_t e = 0; e < std::size(kEdits); ++e) {
      const Edit& edit = kEdits[e];
      SCOPED_TRACE(c.name + ", " + edit.name);
      CheckIfRecordTypeExists(1);  // "OK. No error" before the load
      ASSERT_EQ(load_bytes(c.bytes), 1);
      EXPECT_EQ(last_error(), c.load_message);
      const std::vector<ReadRecord> before = read_records();

      edit.run();
      const std::string message = last_error();
      const Bytes after_edit = transaction_bytes();
      const bool kept = after_edit != c.bytes;
      EXPECT_EQ(kept ? 'k' : 'r', c.edits_kept[e]) << message;
      if (!kept) {
        EXPECT_EQ(message.rfind("Error: ", 0), 0u) << message;
        EXPECT_EQ(read_records(), before);
        continue;
      }
      ASSERT_EQ(load_bytes(after_edit), 1);
      const std::vector<ReadRecord> after = read_records();
      edit.reads_back(before, after);
      expect_kept(edit, before, after);
    }
  }
}

TEST_F(DamagedTransaction, ARefusalNamesTheRecordWhereTheParseStops) {
  const Sample sample;
  ASSERT_EQ(load_bytes(cut(sample.bytes, sample.bytes.size() - 10)), 1);
  EXPECT_EQ(insert_binary(14, -1, kNewData, "NONE", -1, 64, 64), 0);
  EXPECT_EQ(last_error(),
            "Error: the edit would not read back, so nothing was changed: Record Type-14, IDC = 3 that it writes "
            "would not be read, since the parse of the edited NIST file stops at Record Type-14, IDC = 02.");

  ASSERT_EQ(load_bytes(cut(sample.bytes, sample.type14_start)), 1);
  EXPECT_EQ(InsertRecordTxtField(2, -1, 5, nullptr, "added"), 0);
  EXPECT_EQ(last_error(),
            "Error: the edit would not read back, so nothing was changed: Record Type-2, IDC = 3 that it writes "
            "would not be read, since the parse of the edited NIST file stops at Record Type-14, IDC = 02.");
}

// Every message a load reports, in order.
std::vector<std::string> load_messages(const Bytes& bytes) {
  HeldReports held;
  EXPECT_EQ(load_bytes(bytes), 1);
  return held.reports();
}

TEST_F(DamagedTransaction, ALoadReportsEveryDamage) {
  const Sample sample;
  const std::string no_type14 = "Error reading Type-14 record: position_in_buffer >= buffer_length";
  const std::string two_of_three =
      "Error: the NIST file ends after 2 of the 3 records that the Type-1 record File content (CNT) field lists.";
  // A record that could not be read leaves the IDC of the one before to compare with CNT.
  const std::string idc_of_type4 =
      "Error: Record Type-14 Image designation character (IDC) = 1\ndoes not match IDC specified in\n"
      "Type-1 record File content (CNT) field where IDC = 02";
  const std::string exiting = "Error: unable to decode Record Type = 14, IDC = 02\nExiting...";
  struct Case {
    std::string name;
    Bytes bytes;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"whole", sample.bytes, {}},
      {"cut at a record boundary", cut(sample.bytes, sample.type14_start), {no_type14, idc_of_type4, two_of_three, exiting}},
      {"cut inside a binary record's data",
       cut(sample.bytes, sample.type4_start + 30),
       {"Error: Record Type-4, IDC = 1 runs past the end of the NIST file: its LEN is 58, but only 30 bytes are "
        "left from its start.",
        no_type14, idc_of_type4, two_of_three, exiting}},
      {"bytes after the last record",
       sample.bytes + "\n",
       {"Error: 1 byte follows the last record that the Type-1 record File content (CNT) field lists."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(load_messages(c.bytes), c.messages);
  }
}

TEST_F(DamagedTransaction, ThePublishedFilesSayOnlyWhatIsWrongWithThem) {
  // Of these, one Type-14 record's LEN stops a byte short of its FS, which
  // its image data loses.
  const std::string short_len = "biocts/an2007-pass-type-14_CUSTOM_multiples_14-013.an2";
  for (const std::string& file : testdata_files({"ansi", "nbis", "biocts"})) {
    if (file.find("fail") != std::string::npos) continue;
    SCOPED_TRACE(file);
    std::vector<std::string> damage;
    for (const std::string& message : load_messages(read_file(testdata(file))))
      if (message.find("runs past the end") != std::string::npos ||
          message.find("the NIST file ends after") != std::string::npos ||
          message.find("the last record that") != std::string::npos)
        damage.push_back(message);
    EXPECT_EQ(damage, file == short_len ? std::vector<std::string>{"Error: 1 byte follows the last record that the "
                                                                   "Type-1 record File content (CNT) field lists."}
                                        : std::vector<std::string>{});
  }
  // A field number beyond the Type-2 table stops the parse of this one in
  // its Type-2 record: no record added after it would be read.
  const Bytes long_field = read_file(testdata("biocts/an2011-pass-type-1-long-fieldnumber.an2"));
  ASSERT_EQ(load_bytes(long_field), 1);
  EXPECT_EQ(InsertRecordTxtField(2, -1, 5, nullptr, "added"), 0);
  EXPECT_EQ(last_error().rfind("Error: the edit would not read back", 0), 0u) << last_error();
  EXPECT_EQ(transaction_bytes(), long_field);
}

TEST_F(DamagedTransaction, EditsAndDeletionsActOnTheRecordTheReadsName) {
  // CNT says the Type-2 record has IDC 0; the record says 07, and the reads give 7.
  const Sample sample;
  const Bytes bytes = replaced(sample.bytes, "2.002:00", "2.002:07");
  ASSERT_EQ(load_bytes(bytes), 1);
  ASSERT_EQ(ReadIDCofRecord(2, 1), 7);

  EXPECT_EQ(InsertRecordTxtField(2, 7, 3, nullptr, "changed"), 7);
  EXPECT_EQ(ReadNumberOfRecords(2), 1);
  EXPECT_EQ(field_text(2, 7, 3), "changed");

  // Rebuilt in place, not made again.
  const Bytes mismatched14 = replaced(transaction_bytes(), "14.002:02", "14.002:05");
  ASSERT_EQ(load_bytes(mismatched14), 1);
  EXPECT_EQ(insert_binary(14, 5, kNewData, "NONE", -1, 64, 64), 5);
  EXPECT_EQ(ReadNumberOfRecords(14), 1);
  EXPECT_EQ(binary_field(14, 5), kNewData);

  EXPECT_EQ(DeleteRecord(2, 7), 1);
  EXPECT_EQ(CheckIfRecordTypeExists(2), 0);
  const NistTransaction read = read_nist(transaction_bytes());
  ASSERT_TRUE(read.ok()) << read.error;
  EXPECT_EQ(read.type1().field(3)->value, "1" + kUS + "2" + kRS + "4" + kUS + "01" + kRS + "14" + kUS + "02");
}

TEST_F(DamagedTransaction, ANewRecordTakesAnIdcNoRecordReadsAs) {
  // The Type-14 record reads as IDC 3, the highest IDC CNT lists plus one.
  const Sample sample;
  ASSERT_EQ(load_bytes(replaced(sample.bytes, "14.002:02", "14.002:03")), 1);
  EXPECT_EQ(insert_binary(14, -1, "new", "NONE", -1, 1, 3), 4);
  EXPECT_EQ(binary_field(14, 3), Bytes(80, '\x41'));
  EXPECT_EQ(binary_field(14, 4), "new");
}

// A Type-9 record without an IDC field reads as IDC 1 while CNT lists it
// as 0, and the load says nothing: CNT is compared with the IDC of the
// record read before it. The transaction is not whole, and a new record
// still takes an IDC that no record reads as.
TEST_F(DamagedTransaction, ARecordWithoutItsIdcFieldKeepsItsIdcFromNewRecords) {
  const Bytes type2 = tagged_record(2, {{2, "00"}});
  // A second LEN opens the record anew, without the 9.002 read before it.
  // Both LENs give the record's whole length: 43 bytes.
  const Bytes second_len = "9.001:43" + kGS + "9.002:00" + kGS + "9.001:43" + kGS + "9.003:0" + kGS + "9.004:S" + kFS;
  ASSERT_EQ(second_len.size(), 43u);
  const struct {
    const char* name;
    Bytes type9;
  } cases[] = {
      {"no 9.002", tagged_record(9, {{3, "0"}, {4, "S"}})},
      {"9.002 before a second LEN", second_len},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = transaction({{2, 0, type2}, {9, 0, c.type9}});
    EXPECT_EQ(load_messages(bytes), std::vector<std::string>{});
    ASSERT_EQ(ReadNumberOfRecords(9), 1);
    ASSERT_EQ(ReadIDCofRecord(9, 1), -1);  // no IDC text, which the look-up by IDC reads as 1
    EXPECT_FALSE(state().parse_whole);

    EXPECT_EQ(InsertRecordTxtField(9, -1, 4, nullptr, "NEWREC"), 2);
    EXPECT_EQ(ReadNumberOfRecords(9), 2);
    EXPECT_EQ(field_text(9, 2, 4), "NEWREC");
    EXPECT_EQ(field_text(9, 1, 4), "S");
  }
}

TEST_F(DamagedTransaction, AHeaderEditRefusesBytesAnotherRecordReads) {
  // The Type-2 record's last field runs on past its LEN, through the Type-4
  // record's header, to an FS in its data.
  const Bytes type2_text = "2.001:30" + kGS + "2.002:0" + kGS + "2.003:abcdefg";
  ASSERT_EQ(type2_text.size(), 30u);
  const uint8_t fgp[6] = {1, 255, 255, 255, 255, 255};
  const Bytes type4 = fixed_header_record(1, 0, fgp, 1, 8, 5, 0, Bytes(2, '\x80') + kFS + Bytes(37, '\x80'));
  const Bytes bytes = transaction({{2, 0, type2_text}, {4, 1, type4}});
  ASSERT_EQ(load_bytes(bytes), 1);
  const std::string type2_field = field_text(2, 0, 3);
  ASSERT_GT(type2_field.size(), 6u);

  EXPECT_EQ(InsertRecordTxtField(4, 1, -1, "HLL", "9"), 0);
  EXPECT_EQ(last_error(),
            "Error: the edit would not read back, so nothing was changed: Record Type-2, IDC = 0 would read "
            "differently, since the parse of the edited NIST file stops at Record Type-2, IDC = 0.");
  EXPECT_EQ(transaction_bytes(), bytes);
  EXPECT_EQ(field_text(4, 1, 6), "8");
}


// A whole parse (every record CNT lists read from its own bytes within its
// LEN, up to the last byte, with nothing reported) lets an edit compare only
// the records it touches: any damage must keep a transaction from being whole.
TEST_F(DamagedTransaction, OnlyATransactionThatReadsCleanlyIsWhole) {
  const Sample sample;
  const Bytes& whole = sample.bytes;
  const Bytes past_len_text = "2.001:30" + kGS + "2.002:0" + kGS + "2.003:abcdefg";
  const uint8_t fgp[6] = {1, 255, 255, 255, 255, 255};
  const Bytes past_len_type4 = fixed_header_record(1, 0, fgp, 1, 8, 5, 0, Bytes(2, '\x80') + kFS + Bytes(37, '\x80'));
  const Bytes past_len = transaction({{2, 0, past_len_text}, {4, 1, past_len_type4}});
  const struct {
    std::string name;
    Bytes bytes;
    bool whole;
  } cases[] = {
      {"whole", whole, true},
      {"cut inside the last record", cut(whole, whole.size() - 10), false},
      {"cut at a record boundary", cut(whole, sample.type14_start), false},
      {"last LEN too long", tagged_len_off(whole, sample.type14_start, 3), false},
      {"last LEN too short", tagged_len_off(whole, sample.type14_start, -3), false},
      {"binary LEN too short", binary_len_off(whole, sample.type4_start, -3), false},
      {"wrong CNT type", replaced(whole, kRS + "4" + kUS, kRS + "10" + kUS), false},
      {"bytes after the last record", whole + "XYZ", false},
      {"IDC differs from CNT", replaced(whole, "2.002:00", "2.002:07"), false},
      // Reported by nothing: a field that runs on past its LEN into the next record.
      {"a field read past its LEN", past_len, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(load_bytes(c.bytes), 1);
    EXPECT_EQ(state().parse_whole, c.whole);
    // An edit kept keeps the verdict: its re-parse reads the same damage.
    ASSERT_EQ(InsertRecordTxtField(2, ReadIDCofRecord(2, 1), 5, nullptr, "set"), ReadIDCofRecord(2, 1));
    EXPECT_EQ(state().parse_whole, c.whole);
  }
  // The published files that say nothing when they load are whole.
  for (const std::string& file : testdata_files({"ansi", "nbis", "biocts"})) {
    if (file.find("fail") != std::string::npos) continue;
    SCOPED_TRACE(file);
    const bool silent = load_messages(read_file(testdata(file))).empty();
    EXPECT_EQ(state().parse_whole, silent);
  }
}

// Edits that do not say what they change, of a whole transaction whose
// re-parse is whole too: only the records the edit touches are compared
// field by field, yet one read as another type or whose bytes changed
// unannounced is still found, and the edit refused.
TEST_F(DamagedTransaction, AWholeReparseStillFindsARecordThatReadsDifferently) {
  const Sample sample;
  const auto refusal = [](const std::function<void(TransactionEdit&)>& make) -> std::string {
    TransactionEdit edit;
    make(edit);
    try {
      edit.commit();
    } catch (const Failure& failure) {
      return failure.what();
    }
    return "kept";
  };
  const struct {
    const char* name;
    std::function<void(TransactionEdit&)> make;
    std::string message;
  } cases[] = {
      // Types 3 to 6 share the Type-4 header: the record reads cleanly as Type-3.
      {"a CNT entry that retypes a record",
       [](TransactionEdit& edit) {
         set_type1_cnt(edit, replaced(state().type1_record.CNT, kRS + "4" + kUS, kRS + "3" + kUS));
       },
       "Error: the edit would not read back, so nothing was changed: Record Type-4, IDC = 1 would be lost, since the "
       "parse of the edited NIST file stops at Record Type-3, IDC = 1."},
      {"image bytes rewritten as whole records",
       [&](TransactionEdit& edit) {
         const int32_t data = static_cast<int32_t>(sample.type4_start) + 18;
         edit.replace(data, data + 10, Bytes(10, '\x7F'));
       },
       "Error: the edit would not read back, so nothing was changed: Record Type-4, IDC = 1 would read differently, "
       "since the parse of the edited NIST file stops at Record Type-4, IDC = 1."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(load_bytes(sample.bytes), 1);
    ASSERT_TRUE(state().parse_whole);
    EXPECT_EQ(refusal(c.make), c.message);
    EXPECT_EQ(transaction_bytes(), sample.bytes);
    EXPECT_EQ(ReadNumberOfRecords(4), 1);
  }
}

}  // namespace
}  // namespace plavex
