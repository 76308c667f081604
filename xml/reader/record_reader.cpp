#include "xml/reader/record_reader.h"

#include <memory>

#include "core/catalogue.h"
#include "core/state.h"
#include "core/tagged_fields.h"
#include "xml/base64.h"
#include "xml/reader/dom.h"

namespace plavex {

namespace {

// A list part ("p/name*q", see ReadStep): every `name` element below p from
// the first one on, each giving the text of its q (itself when q is empty).
// An entry without q adds nothing; every entry after the first puts the
// separator before its text. The list replaces `text` when an entry gave
// one, or, when the path holds "!", whenever the element before the "!" is
// present (a leading "!": the anchor), even if it stays empty then.
bool read_list_part(pugi::xml_node anchor, std::string_view path, std::string_view separator, std::string& text) {
  std::string without_mark;
  pugi::xml_node emptier;
  if (const size_t mark = path.find('!'); mark != std::string_view::npos) {
    emptier = find_path(anchor, path.substr(0, mark));
    without_mark.append(path.substr(0, mark)).append(path.substr(mark + 1));
    path = without_mark;
  }
  const size_t star = path.find('*');
  const std::string_view entries = path.substr(0, star);
  const std::string_view item_path = path.substr(star + 1);
  const size_t slash = entries.rfind('/');
  const std::string_view parent_path = slash == std::string_view::npos ? std::string_view() : entries.substr(0, slash);
  const std::string_view name = entries.substr(slash == std::string_view::npos ? 0 : slash + 1);
  std::string list;
  bool given = false;
  bool first = true;
  for (pugi::xml_node entry = child_named(find_path(anchor, parent_path), name); entry; entry = entry.next_sibling()) {
    if (!is_element_named(entry, name)) continue;
    if (const pugi::xml_node item = find_path(entry, item_path)) {
      if (!first) list += separator;
      list += element_text(item, separator);
      given = true;
    }
    first = false;
  }
  if (!given && !emptier) return false;
  text = std::move(list);
  return true;
}

// Whether a join's cell is written in this read.
bool cell_written(const ReadContext& context, const ReadStep& step, pugi::xml_node anchor, bool present) {
  switch (step.written) {
    case Written::with_scope: return bool(context.scopes[step.write_scope]);
    case Written::with_anchor: return bool(anchor);
    case Written::when_present: break;
  }
  return present;
}

void read_fixed_join(ReadContext& context, const ReadStep& step) {
  const pugi::xml_node anchor = context.anchor(step);
  const int count = part_count(step);
  bool present = false;
  std::string joined;
  for_each_part(step.parts, [&](int index, std::string_view path) {
    std::string& member = context.member(part_member(member_name(step), index, count));
    if (read_part(anchor, path, context.separator, member)) present = true;
    if (index > 1) joined += context.separator;
    joined += member;
  });
  if (cell_written(context, step, anchor, present)) context.write(step.row, joined);
}

void read_appended_join(ReadContext& context, const ReadStep& step) {
  const pugi::xml_node anchor = context.anchor(step);
  if (!anchor) return;
  bool present = false;
  const std::string joined = read_appended_parts(context, step, anchor, present);
  if (cell_written(context, step, anchor, present)) context.write(step.row, joined);
}

// The payload: decoded in one pass from the document's own text into the
// record's block, which keeps one spare byte after the data. A payload too
// large for a binary field leaves the record without binary data; memory
// that cannot be had fails the read.
void read_payload(ReadContext& context, const ReadStep& step) {
  RecordObject* record = context.record;
  const pugi::xml_node element = find_path(context.scopes[step.scope], step.parts);
  if (record == nullptr || !element) return;
  std::string scratch;
  std::vector<uint8_t> block;
  DecodeBase64ToStream(block, element_text_view(element, context.separator, scratch));
  if (block.size() > static_cast<size_t>(INT32_MAX - 1)) return;
  const auto size = static_cast<int32_t>(block.size());
  block.push_back(0);
  record->hold_binary_data(std::move(block), size);
}

// User-defined elements fill consecutive rows from the first one on; nodes
// of any other kind or name between them take no row.
void read_user_defined(ReadContext& context, const ReadStep& step) {
  int row = step.row;
  for (pugi::xml_node node = child_named(context.scopes[step.scope], step.parts); node && row <= step.last_row;
       node = node.next_sibling()) {
    if (!is_element_named(node, step.parts)) continue;
    context.write(row++, element_text(node, context.separator));
  }
}

void run_step(ReadContext& context, const ReadStep& step) {
  switch (step.action) {
    case Action::fixed_join:
      read_fixed_join(context, step);
      break;
    case Action::appended_join:
      read_appended_join(context, step);
      break;
    case Action::payload:
      read_payload(context, step);
      break;
    case Action::user_defined:
      read_user_defined(context, step);
      break;
    case Action::group:
      for (const ReadStep& inner : step.group) run_step(context, inner);
      break;
    case Action::hook:
      step.hook(context, step);
      break;
  }
}

void resolve_scopes(ReadContext& context, const RecordReader& reader, pugi::xml_node element) {
  context.scopes[kRecordScope] = element;
  int scope = kRecordScope;
  for (const ScopeDefinition& definition : reader.scopes) {
    if (++scope >= kMaxScopes) break;
    if (definition.parent >= 0 && definition.parent < scope)
      context.scopes[scope] = find_path(context.scopes[definition.parent], definition.path);
  }
}

void run_steps(ReadContext& context, const RecordReader& reader, pugi::xml_node element) {
  resolve_scopes(context, reader, element);
  for (const ReadStep& step : reader.steps) run_step(context, step);
}

// Type-1 has no record object: its reader fills the library-wide Type-1
// table and texts, in either mode alike.
void read_type1_element(const RecordReader& reader, pugi::xml_node element) {
  auto& s = state();
  FillRecordFieldCatalogue(1, s.type1_field_table, Encoding::xml);
  ReadContext context{s.type1_field_table, s.type1_record.xml_texts, nullptr, s.xml_value_separator};
  run_steps(context, reader, element);
}

void read_object_element(const RecordReader& reader, pugi::xml_node element) {
  const int record_type = reader.record_type;
  if (reader.prepare) reader.prepare();
  std::unique_ptr<RecordObject> created;
  RecordObject& record = open_record_object(record_type, created, Encoding::xml);
  try {
    record.record_length = 0;
    record.clear_binary_data();
    ReadContext context{record.field_table, record.texts(), &record, state().xml_value_separator};
    for (const MemberDefault& member_default : reader.defaults)
      context.member(member_default.member) = member_default.value;
    run_steps(context, reader, element);
  } catch (...) {
    discard_record_object(record_type, created);
    throw;
  }
  complete_record_object(record_type, created);
}

void collect_rows(std::span<const ReadStep> steps, std::vector<int>& rows) {
  for (const ReadStep& step : steps) {
    if (step.action == Action::group)
      collect_rows(step.group, rows);
    else if (step.row > 0)
      rows.push_back(step.row);
  }
}

const ReadStep* find_row(std::span<const ReadStep> steps, int row) {
  for (const ReadStep& step : steps) {
    if (step.action == Action::group) {
      if (const ReadStep* inner = find_row(step.group, row)) return inner;
    } else if (step.row == row) {
      return &step;
    }
  }
  return nullptr;
}

}  // namespace

std::string& ReadContext::member(std::string_view name) {
  if (record != nullptr && name == "IDC") return record->IDC;
  auto it = members.find(name);
  if (it == members.end()) it = members.emplace(std::string(name), std::string()).first;
  return it->second;
}

void ReadContext::write(int row, std::string_view text) {
  if (row > 0 && row < table.row_count()) table.set_cell(1, row, text);
}

pugi::xml_node ReadContext::anchor(const ReadStep& step) const {
  return find_path(scopes[step.scope], step.anchor);
}

std::string part_member(std::string_view code, int index, int count) {
  if (count == 1) return std::string(code);
  return std::string(code) + "." + std::to_string(index);
}

bool read_part(pugi::xml_node anchor, std::string_view path, std::string_view separator, std::string& text) {
  if (path.find('*') != std::string_view::npos) {
    // Alternatives of which one is a list ("a*|b*"): the first that gives one.
    if (const size_t bar = path.find('|'); bar != std::string_view::npos)
      return read_part(anchor, path.substr(0, bar), separator, text) ||
             read_part(anchor, path.substr(bar + 1), separator, text);
    return read_list_part(anchor, path, separator, text);
  }
  const pugi::xml_node element = find_path(anchor, path);
  if (!element) return false;
  text = element_text(element, separator);
  return true;
}

std::string_view member_name(const ReadStep& step) { return step.member.empty() ? step.code : step.member; }

int part_count(const ReadStep& step) {
  int count = 0;
  for_each_part(step.parts, [&](int, std::string_view) { ++count; });
  return count;
}

std::string read_appended_parts(ReadContext& context, const ReadStep& step, pugi::xml_node anchor, bool& present) {
  const int count = part_count(step);
  present = false;
  std::string joined;
  std::string text;
  for_each_part(step.parts, [&](int index, std::string_view path) {
    if (!read_part(anchor, path, context.separator, text)) return;
    std::string& member = context.member(part_member(member_name(step), index, count));
    member = std::move(text);
    if (index > 1) joined += context.separator;
    joined += member;
    present = true;
  });
  return joined;
}

void read_record_element(const RecordReader& reader, pugi::xml_node element) {
  if (!element) return;
  if (reader.record_type == 1)
    read_type1_element(reader, element);
  else
    read_object_element(reader, element);
}

std::vector<int> rows_read(const RecordReader& reader) {
  std::vector<int> rows;
  collect_rows(reader.steps, rows);
  return rows;
}

const ReadStep* step_for_row(const RecordReader& reader, int row) { return find_row(reader.steps, row); }

}  // namespace plavex
