// The reader engine of the XML encoding: every record type is read by the
// same engine from a table of steps, plus a few hooks for what is not a row.
//
// Adding the reader of a record type:
//   1. Write its table as tables/typeN.inc: the extra scopes of the type
//      (scope 1 is the type's data element I, scope 2 its capture-detail
//      element D, as the shared groups expect), the members that get a
//      default at the start of every read, and the steps in reading order
//      (text, fixed, appended, payload, user_defined, group, hook below).
//      The shared groups (ANN, ASC, ORG, GEO ...) are in tables/groups.inc.
//   2. Register it: include the file and add its reader to kRecordReaders in
//      reader_tables.cpp. The walker then hands the type's elements to it.
//   Code that is not a row goes into a Hook (hooks.h), named in a hook step.
//   tests/xml checks each table's row count and a few paths by hand.
#pragma once

#include <array>
#include <map>
#include <pugixml.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "platform/string_table.h"

namespace plavex {

// Scopes a step's paths start from. 0 is the record element (R); a type
// declares the others. The shared groups read I and D.
inline constexpr int kRecordScope = 0;
inline constexpr int kImageScope = 1;
inline constexpr int kCaptureScope = 2;
inline constexpr int kMaxScopes = 8;

// A scope below another one: `path` from the parent scope's element (see
// find_path: "a|b" takes a, or b when a is absent).
struct ScopeDefinition {
  int parent;
  std::string_view path;
};

// A member that every read sets before any element is looked at.
struct MemberDefault {
  std::string_view member;
  std::string_view value;
};

struct ReadContext;
struct ReadStep;
using Hook = void (*)(ReadContext& context, const ReadStep& step);

enum class Action : uint8_t {
  fixed_join,     // parts into members; the cell joins all members, absent parts too
  appended_join,  // the cell joins the parts present in this read only
  payload,        // base64 text into the record's binary data
  user_defined,   // every user-defined element into rows row .. last_row
  group,          // the steps of a shared group
  hook,           // code of the type
};

enum class Written : uint8_t {
  when_present,  // the cell is written when an element of the step is present
  with_scope,    // the cell is written whenever `write_scope` is present
  with_anchor,   // the cell is written whenever the step's anchor is present
};

// One step of a reader. Paths are relative to the anchor element: `anchor`
// below the scope's element ("" is the scope's element itself). `parts`
// lists the paths of the value's parts, separated by ";". Each part keeps
// its text in a member: the step's code (or `member`, where the record keeps
// it under another name) for a one-part value, else that name, "." and the
// part's number ("ANN.2"); "IDC" is the record's IDC.
// A part "p/name*q" is a list: the text of q below every `name` element
// under p, joined with the separator ("p/name*": the elements' own texts).
// A list keeps its member until an entry gives a text; one whose path holds
// "!" starts empty whenever the element before the "!" is present ("a!/b*",
// or "!b*" for the anchor itself). Lists may stand as alternatives ("a*|b*").
struct ReadStep {
  Action action = Action::fixed_join;
  int row = 0;  // 0: members only
  std::string_view code;
  int scope = kRecordScope;
  std::string_view anchor;
  std::string_view parts;
  Written written = Written::when_present;
  int write_scope = kRecordScope;
  int last_row = 0;  // user_defined: the last row it may write
  std::span<const ReadStep> group{};
  Hook hook = nullptr;
  std::string_view member;  // the members' name when it is not `code`
};

// The table of one record type.
struct RecordReader {
  int record_type;
  std::span<const ScopeDefinition> scopes;  // scopes 1, 2, ... in order
  std::span<const MemberDefault> defaults;
  std::span<const ReadStep> steps;
  void (*prepare)() = nullptr;  // runs before the record object is chosen
};

// Shorthands for the tables.
constexpr ReadStep make_step(Action action, int row, std::string_view code, int scope, std::string_view anchor,
                             std::string_view parts) {
  ReadStep step;
  step.action = action;
  step.row = row;
  step.code = code;
  step.scope = scope;
  step.anchor = anchor;
  step.parts = parts;
  return step;
}
// A one-part value whose cell is written when its element is present.
constexpr ReadStep text(int row, std::string_view code, int scope, std::string_view path) {
  return make_step(Action::fixed_join, row, code, scope, {}, path);
}
// A fixed join whose cell is written whenever `write_scope` is present.
constexpr ReadStep fixed(int row, std::string_view code, int scope, std::string_view anchor, std::string_view parts,
                         int write_scope) {
  ReadStep step = make_step(Action::fixed_join, row, code, scope, anchor, parts);
  step.written = Written::with_scope;
  step.write_scope = write_scope;
  return step;
}
// A fixed join whose cell is written whenever its anchor is present.
constexpr ReadStep anchored(int row, std::string_view code, int scope, std::string_view anchor,
                            std::string_view parts) {
  ReadStep step = make_step(Action::fixed_join, row, code, scope, anchor, parts);
  step.written = Written::with_anchor;
  return step;
}
constexpr ReadStep appended(int row, std::string_view code, int scope, std::string_view anchor,
                            std::string_view parts) {
  return make_step(Action::appended_join, row, code, scope, anchor, parts);
}
// An appended join whose cell is written whenever `write_scope` is present,
// empty when no part is.
constexpr ReadStep appended(int row, std::string_view code, int scope, std::string_view anchor,
                            std::string_view parts, int write_scope) {
  ReadStep step = make_step(Action::appended_join, row, code, scope, anchor, parts);
  step.written = Written::with_scope;
  step.write_scope = write_scope;
  return step;
}
constexpr ReadStep payload(int scope, std::string_view path) {
  return make_step(Action::payload, 0, {}, scope, {}, path);
}
constexpr ReadStep user_defined(int first_row, int last_row) {
  ReadStep step = make_step(Action::user_defined, first_row, {}, kRecordScope, {}, "itl:UserDefinedFields");
  step.last_row = last_row;
  return step;
}
constexpr ReadStep group(std::span<const ReadStep> steps) {
  ReadStep step;
  step.action = Action::group;
  step.group = steps;
  return step;
}
// The step with its members kept under `member` instead of its code.
constexpr ReadStep kept_as(ReadStep step, std::string_view member) {
  step.member = member;
  return step;
}
constexpr ReadStep hook(int row, std::string_view code, int scope, std::string_view anchor, std::string_view parts,
                        Hook function) {
  ReadStep step = make_step(Action::hook, row, code, scope, anchor, parts);
  step.hook = function;
  return step;
}

// What one read works on: the table and members of one record (Type-1: the
// library-wide Type-1 table and texts) and the scope elements of the read.
struct ReadContext {
  StringTable& table;
  std::map<std::string, std::string, std::less<>>& members;
  RecordObject* record;  // null for Type-1
  std::string_view separator;
  std::array<pugi::xml_node, kMaxScopes> scopes{};

  // The member's text, created empty on first use.
  std::string& member(std::string_view name);
  // Writes a Value cell; a row outside the table is dropped.
  void write(int row, std::string_view text);
  // The step's anchor element in this read, or a null node.
  pugi::xml_node anchor(const ReadStep& step) const;
};

// Calls `each(index, path)` for every part of the step ("a;b;c").
template <class Each>
void for_each_part(std::string_view parts, Each&& each) {
  int index = 0;
  while (!parts.empty()) {
    const size_t semicolon = parts.find(';');
    each(++index, parts.substr(0, semicolon));
    if (semicolon == std::string_view::npos) break;
    parts.remove_prefix(semicolon + 1);
  }
}

// The member name of part `index` (1-based) of a step of `count` parts.
std::string part_member(std::string_view code, int index, int count);
// The name a step's members are kept under: `member`, else the code.
std::string_view member_name(const ReadStep& step);
// The parts of a step, in order.
int part_count(const ReadStep& step);

// Reads one part below `anchor` into `text` when it is present: the
// element's text, or a list (see ReadStep). False, and `text` untouched,
// when the part is absent.
bool read_part(pugi::xml_node anchor, std::string_view path, std::string_view separator, std::string& text);

// Reads the parts of `step` present below `anchor` into their members and
// returns the appended join of them; `present` tells whether any was.
std::string read_appended_parts(ReadContext& context, const ReadStep& step, pugi::xml_node anchor, bool& present);

// Reads one record element with the reader: Type-1 into the library-wide
// Type-1 state, any other type into the record object that the type's
// mode chooses (see open_record_object), which it then files and counts.
void read_record_element(const RecordReader& reader, pugi::xml_node element);

// The reader of a record type, or null when none is registered.
const RecordReader* record_reader(int record_type);
// Every registered reader.
std::span<const RecordReader* const> record_readers();

// The rows a reader's table writes, in reading order, groups expanded (the
// user-defined rows counted once, by their first row). For the tests.
std::vector<int> rows_read(const RecordReader& reader);
// The step of a reader that writes `row` (null if none). For the tests.
const ReadStep* step_for_row(const RecordReader& reader, int row);

}  // namespace plavex
