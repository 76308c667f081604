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
#include <deque>
#include <memory>
#include <pugixml.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "platform/string_table.h"
#include "xml/reader/record_view.h"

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
struct CompiledStep;
using Hook = void (*)(ReadContext& context, const CompiledStep& step);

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

// A path of the tables ("a/b[2]|c/.."), its names resolved once: the
// alternatives, of which the first present is taken, each a run of steps.
// Name bits that stand for any element, the anchor itself included.
inline constexpr uint64_t kAnyName = ~uint64_t{0};

struct CompiledPath {
  struct Step {
    NameId name = kUnknownName;
    uint32_t occurrence = 1;  // 0 names no element
    bool up = false;          // ".."
    uint64_t mask = 0;        // match_mask(name)
  };
  std::vector<Step> steps;     // every alternative's steps, one after another
  std::vector<uint32_t> ends;  // where each alternative's steps end

  // The element the path leads to from `from`, or kNone.
  RecordView::Index find(const RecordView& view, RecordView::Index from) const {
    RecordView::Index node = RecordView::kNone;
    size_t begin = 0;
    for (const uint32_t end : ends) {
      node = from;
      for (size_t i = begin; i < end && node != RecordView::kNone; ++i)
        node = steps[i].up ? view.parent(node) : view.child(node, steps[i].name, steps[i].occurrence, steps[i].mask);
      if (node != RecordView::kNone) return node;
      begin = end;
    }
    return node;
  }
  // The name bits of the children of `from` the path can start with: when
  // none of them is there, the path leads nowhere. Every bit for a path that
  // can lead to `from` itself or above it.
  uint64_t first_names() const;
};
CompiledPath compile_path(std::string_view path);

// One part of a step: a path, a list ("p/name*q", see ReadStep), or
// alternatives of them ("a*|b*"), of which the first that gives a text wins.
struct CompiledPart {
  struct Alternative {
    bool list = false;
    CompiledPath path;     // the element; for a list, the parent of its entries
    NameId entry = kUnknownName;
    CompiledPath item;     // below each entry (no step: the entry itself)
    bool emptied = false;  // the path held "!"
    CompiledPath emptier;  // the element before the "!"
  };
  std::vector<Alternative> alternatives;
  int member = 0;  // the slot of the member that keeps the part's text
  // The name bits of the children of the anchor the part can start with (see
  // CompiledPath::first_names).
  uint64_t first_names() const;
};
CompiledPart compile_part(std::string_view path);

// A step of a reader with its paths and members resolved.
struct CompiledStep {
  const ReadStep* step = nullptr;
  CompiledPath anchor;
  std::vector<CompiledPart> parts;  // a payload step: one, its element
  uint64_t parts_first_names = kAnyName;  // of every part: none there, no part is
  NameId name = kUnknownName;       // user-defined and hook steps: `parts` as one name
  int member = 0;                   // the member named by the step's code (or `member`)
};

// The names of the texts a reader keeps, one slot each.
class MemberNames {
 public:
  // The slot of `name`, made on first use.
  int slot(std::string_view name);
  std::string_view name(int slot) const { return names_[static_cast<size_t>(slot)]; }
  int count() const { return static_cast<int>(names_.size()); }

 private:
  std::deque<std::string> names_;  // never move: records keep views of them
};

// A reader ready to run: its scopes, defaults and steps compiled, groups
// expanded in place.
struct CompiledReader {
  const RecordReader* reader = nullptr;
  std::vector<CompiledPath> scopes;  // scopes 1, 2, ...
  std::vector<std::pair<int, std::string_view>> defaults;
  std::vector<CompiledStep> steps;
  MemberNames members;
  int idc_member = 0;
  std::vector<int> kept_members;  // the slots a record keeps after its read
};
// Compiled once, on first use.
CompiledReader& compiled_reader(const RecordReader& reader);

// What a read of a Type-1 element gives besides its table: the content list
// and the largest IDC of the content summary, and the check of its
// quantity.
struct Type1Reading {
  T_T1& type1;
  int32_t highest_idc;  // unchanged when the element has no summary
};

// What one read works on: the view of the record element, the table and
// texts of one record (Type-1: the Type-1 table) and the scope elements.
struct ReadContext {
  const RecordView& view;
  StringTable& table;
  CompiledReader& reader;
  std::deque<std::string>& members;  // by slot
  RecordObject* record;               // null for Type-1
  Type1Reading* type1;                // Type-1 only
  std::string_view separator;
  // The Value cells written, in order; the table takes them at the end.
  std::vector<std::pair<int, CompactText>>& cells;
  std::array<RecordView::Index, kMaxScopes> scopes{};

  std::string& member(int slot) { return members[static_cast<size_t>(slot)]; }
  // A member by name (for the hooks), made empty on first use.
  std::string& member(std::string_view name);
  // Writes a Value cell (a row outside the table is dropped).
  void write(int row, std::string_view text) {
    if (row > 0 && row < table.row_count()) cells.emplace_back(row, CompactText(text));
  }
  // The step's anchor element in this read, or kNone.
  RecordView::Index anchor(const CompiledStep& step) const;
  // The text of an element of the view (see element_text).
  std::string text(RecordView::Index element) const { return element_text(view.node(element), separator); }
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
// element's text, or a list (see ReadStep), items joined with `separator`.
// False, and `text` untouched, when the part is absent.
bool read_part(const RecordView& view, RecordView::Index anchor, const CompiledPart& part, std::string_view separator,
               std::string& text);

// Reads the parts of `step` present below `anchor` into their members and
// returns the appended join of them; `present` tells whether any was.
std::string read_appended_parts(ReadContext& context, const CompiledStep& step, RecordView::Index anchor,
                                bool& present);

// Where a read starts: the declarations in scope above the record element
// and a view to build (kept by the caller, so its room is reused).
struct ReadSite {
  NamespaceScope& scope;
  RecordView& view;
};

// Reads a Type-1 element into `reading` and `table`; raises on failure with
// both partly written (the caller reads into copies it can drop).
void read_type1_element(const RecordReader& reader, pugi::xml_node element, ReadSite site, Type1Reading& reading,
                        StringTable& table);
// A new, empty record object of the reader's type, for note_record_element.
std::unique_ptr<RecordObject> new_xml_record_object(const RecordReader& reader);

// What a record holds until its fields are first asked for: its IDC (as
// its reader reads it), its element and the IDC the element carries (as the
// editor reads it), and the mark that it is still to be read. `scope` holds
// the declarations above the element.
void note_record_element(RecordObject& record, pugi::xml_node element, NamespaceScope& scope);
// Reads the fields, texts and payload of a record noted so from its element,
// from scratch (read_pending_record()).
void read_pending_xml_record(RecordObject& record);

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
