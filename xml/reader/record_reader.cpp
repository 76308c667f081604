#include "xml/reader/record_reader.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>

#include "core/catalogue.h"
#include "core/state.h"
#include "core/tagged_fields.h"
#include "core/tokenizer.h"
#include "platform/base64.h"
#include "xml/package_names.h"
#include "xml/reader/dom.h"

namespace plavex {

namespace {

using Index = RecordView::Index;
constexpr Index kNone = RecordView::kNone;

CompiledPath::Step compile_step(std::string_view text) {
  if (text == "..") return {kUnknownName, 1, true};
  const PathStep step = parse_path_step(text);
  const NameId name = table_name(step.name);
  return {name, static_cast<uint32_t>(step.occurrence), false, match_mask(name)};
}

// Splits at every `separator`.
template <class Each>
void for_each_piece(std::string_view text, char separator, Each&& each) {
  while (true) {
    const size_t at = text.find(separator);
    each(text.substr(0, at));
    if (at == std::string_view::npos) return;
    text.remove_prefix(at + 1);
  }
}

CompiledPart::Alternative compile_list(std::string_view path) {
  CompiledPart::Alternative list;
  list.list = true;
  std::string without_mark;
  if (const size_t mark = path.find('!'); mark != std::string_view::npos) {
    list.emptied = true;
    list.emptier = compile_path(path.substr(0, mark));
    without_mark.append(path.substr(0, mark)).append(path.substr(mark + 1));
    path = without_mark;
  }
  const size_t star = path.find('*');
  const std::string_view entries = path.substr(0, star);
  const size_t slash = entries.rfind('/');
  list.path = compile_path(slash == std::string_view::npos ? std::string_view() : entries.substr(0, slash));
  list.entry = table_name(entries.substr(slash == std::string_view::npos ? 0 : slash + 1));
  list.item = compile_path(path.substr(star + 1));
  return list;
}

// A list part: every entry below the list's parent, each giving the text of
// its item (itself when the item path is empty). An entry without its item
// adds nothing; every entry after the first puts the separator before its
// text. The list replaces `text` when an entry gave one, or, when the path
// held "!", whenever the element before the "!" is present, even if the
// list stays empty then.
bool read_list(const RecordView& view, Index anchor, const CompiledPart::Alternative& list, std::string_view separator,
               std::string& text) {
  const bool emptier_present = list.emptied && list.emptier.find(view, anchor) != kNone;
  std::string joined;
  std::string item_text;
  bool given = false;
  bool first = true;
  for (Index entry = view.first_child(list.path.find(view, anchor)); entry != kNone; entry = view.next_sibling(entry)) {
    if (!view.answers(entry, list.entry)) continue;
    if (const Index item = list.item.find(view, entry); item != kNone) {
      if (!first) joined += separator;
      element_text_into(view.node(item), separator, item_text);
      joined += item_text;
      given = true;
    }
    first = false;
  }
  if (!given && !emptier_present) return false;
  text = std::move(joined);
  return true;
}

// Whether a join's cell is written in this read.
bool cell_written(const ReadContext& context, const ReadStep& step, Index anchor, bool present) {
  switch (step.written) {
    case Written::with_scope: return context.scopes[step.write_scope] != kNone;
    case Written::with_anchor: return anchor != kNone;
    case Written::when_present: break;
  }
  return present;
}

// Whether no part of the step can be there: none of the names its parts
// start with is a child of the anchor (and no part reads the anchor itself).
bool no_part_there(const ReadContext& context, const CompiledStep& step, Index anchor) {
  if (anchor == kNone) return true;
  return step.parts_first_names != kAnyName && !(context.view.child_names(anchor) & step.parts_first_names);
}

void read_fixed_join(ReadContext& context, const CompiledStep& step) {
  const Index anchor = context.anchor(step);
  const bool none_there = no_part_there(context, step, anchor);
  bool present = false;
  static std::string joined;  // its room is used again by every join
  joined.clear();
  bool first = true;
  for (const CompiledPart& part : step.parts) {
    std::string& member = context.member(part.member);
    if (!none_there && read_part(context.view, anchor, part, context.separator, member)) present = true;
    if (!first) joined += context.separator;
    joined += member;
    first = false;
  }
  if (cell_written(context, *step.step, anchor, present)) context.write(step.step->row, joined);
}

void read_appended_join(ReadContext& context, const CompiledStep& step) {
  const Index anchor = context.anchor(step);
  if (anchor == kNone) return;
  bool present = false;
  const std::string joined =
      no_part_there(context, step, anchor) ? std::string() : read_appended_parts(context, step, anchor, present);
  if (cell_written(context, *step.step, anchor, present)) context.write(step.step->row, joined);
}

// Decodes a payload in one pass from the document's own text into a block
// that keeps one spare byte after the data; nothing for a payload too large
// for a binary field.
std::pair<std::unique_ptr<uint8_t[]>, int32_t> decode_payload(pugi::xml_node element, std::string_view separator) {
  std::string scratch;
  const std::string_view text = element_text_view(element, separator, scratch);
  size_t capacity = base64_decode_capacity(text.size());
  auto block = std::make_unique_for_overwrite<uint8_t[]>(capacity + 1);
  const size_t size = decode_base64(text, block.get());
  if (size > static_cast<size_t>(INT32_MAX - 1)) return {};
  // A text of mostly skipped characters must not pin a block sized for data.
  if (capacity - size > size / 8 + 64) {
    auto fitted = std::make_unique_for_overwrite<uint8_t[]>(size + 1);
    std::copy_n(block.get(), size, fitted.get());
    block = std::move(fitted);
  }
  block[size] = 0;
  return {std::move(block), static_cast<int32_t>(size)};
}

// The payload is decoded when the record's data is first asked for; the
// element outlives the record, whose document it belongs to.
void read_payload(ReadContext& context, const CompiledStep& step) {
  RecordObject* record = context.record;
  Index element = kNone;
  for (const CompiledPart::Alternative& alternative : step.parts.front().alternatives)
    if ((element = alternative.path.find(context.view, context.scopes[step.step->scope])) != kNone) break;
  if (record == nullptr || element == kNone) return;
  // Whatever joins the items of a payload written in pieces is no base64.
  record->defer_binary_data([node = context.view.node(element)] { return decode_payload(node, ""); });
}

// User-defined elements fill consecutive rows from the first one on; nodes
// of any other kind or name between them take no row.
void read_user_defined(ReadContext& context, const CompiledStep& step) {
  const RecordView& view = context.view;
  int row = step.step->row;
  for (Index node = view.first_child(context.scopes[step.step->scope]); node != kNone && row <= step.step->last_row;
       node = view.next_sibling(node)) {
    if (!view.answers(node, step.name)) continue;
    context.write(row++, context.text(node));
  }
}

void run_step(ReadContext& context, const CompiledStep& step) {
  switch (step.step->action) {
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
    case Action::hook:
      step.step->hook(context, step);
      break;
    case Action::group:  // expanded when compiled
      break;
  }
}

void run_steps(ReadContext& context) {
  const RecordView& view = context.view;
  context.scopes.fill(kNone);
  context.scopes[kRecordScope] = view.root();
  const RecordReader& reader = *context.reader.reader;
  for (size_t i = 0; i < context.reader.scopes.size() && i + 1 < kMaxScopes; ++i) {
    const int parent = reader.scopes[i].parent;
    if (parent >= 0 && parent <= static_cast<int>(i))
      context.scopes[i + 1] = context.reader.scopes[i].find(view, context.scopes[parent]);
  }
  for (const CompiledStep& step : context.reader.steps) run_step(context, step);
}

bool is_one_name(std::string_view text) {
  return !text.empty() && text.find_first_of(";/*|!.[") == std::string_view::npos;
}

void compile_steps(CompiledReader& compiled, std::span<const ReadStep> steps) {
  for (const ReadStep& step : steps) {
    if (step.action == Action::group) {
      compile_steps(compiled, step.group);
      continue;
    }
    CompiledStep& out = compiled.steps.emplace_back();
    out.step = &step;
    out.anchor = compile_path(step.anchor);
    out.member = compiled.members.slot(member_name(step));
    if (is_one_name(step.parts)) out.name = table_name(step.parts);
    if (step.action == Action::user_defined) continue;
    if (step.action == Action::payload) {
      out.parts.push_back(compile_part(step.parts));
      continue;
    }
    const int count = part_count(step);
    out.parts_first_names = 0;
    for_each_part(step.parts, [&](int index, std::string_view path) {
      CompiledPart& part = out.parts.emplace_back(compile_part(path));
      part.member = compiled.members.slot(part_member(member_name(step), index, count));
      out.parts_first_names |= part.first_names();
    });
  }
}

// The texts a record keeps by name once it is read, as the traditional
// parsers keep them: the fields that other parts of the library read without
// the table (the image decoders, the minutiae overlay, the finger positions
// of Types 3 to 6). Every other text of a read lives only as long as the read.
constexpr std::string_view kKeptTexts[] = {
    "IMP", "FGP", "ISR", "HLL", "VLL",  "CGA", "IMT", "IMD",  "PCN",  "IMR",  "SIG",  "SRT",  "SLC",  "THPS",
    "TVPS", "FMT", "OFR", "FPC", "CRP", "DLT", "MIN", "RDG", "MRC", "FGP1", "FGP2", "FGP3", "FGP4", "FGP5", "FGP6"};

std::unique_ptr<CompiledReader> compile_reader(const RecordReader& reader) {
  auto compiled = std::make_unique<CompiledReader>();
  compiled->reader = &reader;
  compiled->idc_member = compiled->members.slot("IDC");
  for (const ScopeDefinition& scope : reader.scopes) compiled->scopes.push_back(compile_path(scope.path));
  for (const MemberDefault& member_default : reader.defaults)
    compiled->defaults.emplace_back(compiled->members.slot(member_default.member), member_default.value);
  compile_steps(*compiled, reader.steps);
  for (const std::string_view name : kKeptTexts) compiled->kept_members.push_back(compiled->members.slot(name));
  return compiled;
}

// The members of the read under way, by slot; their room is reused. A deque,
// so that a member a hook holds stays where it is while others are made.
std::deque<std::string>& member_slots(const CompiledReader& reader) {
  static std::deque<std::string> slots;
  slots.resize(static_cast<size_t>(std::max(reader.members.count(), 1)));
  for (std::string& slot : slots) slot.clear();
  return slots;
}

// The cells of the read under way; their room is reused.
std::vector<std::pair<int, CompactText>>& written_cells() {
  static std::vector<std::pair<int, CompactText>> cells;
  cells.clear();
  return cells;
}

template <class NamedTexts>
void load_members(CompiledReader& reader, std::deque<std::string>& slots, const NamedTexts& texts) {
  for (const auto& [name, value] : texts) {
    const auto slot = static_cast<size_t>(reader.members.slot(name));
    if (slot >= slots.size()) slots.resize(slot + 1);
    slots[slot].assign(std::string_view(value));
  }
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

uint64_t CompiledPath::first_names() const {
  uint64_t names = 0;
  size_t begin = 0;
  for (const uint32_t end : ends) {
    if (begin == end || steps[begin].up) return kAnyName;
    names |= steps[begin].mask;
    begin = end;
  }
  return names;
}

uint64_t CompiledPart::first_names() const {
  uint64_t names = 0;
  for (const Alternative& alternative : alternatives) {
    if (!alternative.list) {
      names |= alternative.path.first_names();
      continue;
    }
    // A list empties its member when its emptier is there.
    if (alternative.emptied) names |= alternative.emptier.first_names();
    names |= alternative.path.ends.size() == 1 && alternative.path.ends[0] == 0 ? match_mask(alternative.entry)
                                                                               : alternative.path.first_names();
  }
  return names;
}

CompiledPath compile_path(std::string_view path) {
  CompiledPath compiled;
  for_each_piece(path, '|', [&](std::string_view alternative) {
    if (!alternative.empty())
      for_each_piece(alternative, '/', [&](std::string_view step) { compiled.steps.push_back(compile_step(step)); });
    compiled.ends.push_back(static_cast<uint32_t>(compiled.steps.size()));
  });
  return compiled;
}

CompiledPart compile_part(std::string_view path) {
  CompiledPart part;
  for_each_piece(path, '|', [&](std::string_view alternative) {
    if (alternative.find('*') != std::string_view::npos) {
      part.alternatives.push_back(compile_list(alternative));
    } else {
      CompiledPart::Alternative plain;
      plain.path = compile_path(alternative);
      part.alternatives.push_back(std::move(plain));
    }
  });
  return part;
}

int MemberNames::slot(std::string_view name) {
  for (size_t i = 0; i < names_.size(); ++i)
    if (names_[i] == name) return static_cast<int>(i);
  names_.emplace_back(name);
  return static_cast<int>(names_.size() - 1);
}

CompiledReader& compiled_reader(const RecordReader& reader) {
  static std::map<const RecordReader*, std::unique_ptr<CompiledReader>>* compiled =
      new std::map<const RecordReader*, std::unique_ptr<CompiledReader>>();
  std::unique_ptr<CompiledReader>& entry = (*compiled)[&reader];
  if (!entry) entry = compile_reader(reader);
  return *entry;
}

std::string& ReadContext::member(std::string_view name) {
  const auto slot = static_cast<size_t>(reader.members.slot(name));
  if (slot >= members.size()) members.resize(slot + 1);
  return members[slot];
}

RecordView::Index ReadContext::anchor(const CompiledStep& step) const {
  return step.anchor.find(view, scopes[step.step->scope]);
}

std::string part_member(std::string_view code, int index, int count) {
  if (count == 1) return std::string(code);
  return std::string(code) + "." + std::to_string(index);
}

std::string_view member_name(const ReadStep& step) { return step.member.empty() ? step.code : step.member; }

int part_count(const ReadStep& step) {
  int count = 0;
  for_each_part(step.parts, [&](int, std::string_view) { ++count; });
  return count;
}

bool read_part(const RecordView& view, Index anchor, const CompiledPart& part, std::string_view separator,
               std::string& text) {
  for (const CompiledPart::Alternative& alternative : part.alternatives) {
    if (alternative.list) {
      if (read_list(view, anchor, alternative, separator, text)) return true;
      continue;
    }
    if (const Index element = alternative.path.find(view, anchor); element != kNone) {
      element_text_into(view.node(element), separator, text);
      return true;
    }
  }
  return false;
}

std::string read_appended_parts(ReadContext& context, const CompiledStep& step, Index anchor, bool& present) {
  present = false;
  std::string joined;
  bool first_part = true;
  for (const CompiledPart& part : step.parts) {
    const bool later = !first_part;
    first_part = false;
    std::string& member = context.member(part.member);
    if (!read_part(context.view, anchor, part, context.separator, member)) continue;
    if (later) joined += context.separator;
    joined += member;
    present = true;
  }
  return joined;
}

void read_type1_element(const RecordReader& reader, pugi::xml_node element, ReadSite site, Type1Reading& reading,
                        StringTable& table) {
  CompiledReader& compiled = compiled_reader(reader);
  FillRecordFieldCatalogue(1, table, Encoding::xml);
  site.view.build(element, site.scope);
  std::deque<std::string>& slots = member_slots(compiled);
  load_members(compiled, slots, reading.type1.xml_texts);
  ReadContext context{site.view, table, compiled, slots, nullptr, &reading, state().xml_value_separator,
                      written_cells()};
  run_steps(context);
  table.take_written_values(context.cells);
  reading.type1.xml_texts.clear();
  for (size_t slot = 0; slot < slots.size(); ++slot)
    if (!slots[slot].empty()) reading.type1.xml_texts.emplace_back(compiled.members.name(static_cast<int>(slot)), slots[slot]);
}

namespace {

// Reads the fields, texts and payload of a noted record (whose IDC and
// element the note set) from scratch.
void read_record_object(const RecordReader& reader, pugi::xml_node element, ReadSite site, RecordObject& record) {
  CompiledReader& compiled = compiled_reader(reader);
  if (reader.prepare) reader.prepare();
  site.view.build(element, site.scope);
  std::deque<std::string>& slots = member_slots(compiled);
  for (const auto& [slot, value] : compiled.defaults) slots[static_cast<size_t>(slot)] = value;
  prepare_record_table(record, Encoding::xml);
  ReadContext context{site.view, record.field_table, compiled, slots, &record, nullptr, state().xml_value_separator,
                      written_cells()};
  run_steps(context);
  record.field_table.take_written_values(context.cells);
  size_t kept = 0;
  for (const int slot : compiled.kept_members) kept += !slots[static_cast<size_t>(slot)].empty();
  RecordObject::NamedTexts texts;
  texts.reserve(kept);
  for (const int slot : compiled.kept_members)
    if (const std::string& text = slots[static_cast<size_t>(slot)]; !text.empty())
      texts.emplace_back(compiled.members.name(slot), CompactText(text));
  record.set_named_texts(std::move(texts));
  record.xml_read_pending = false;
}

// The IDC a record without the IDC element reads: its reader's default.
std::string idc_default(const RecordObject& record) {
  const RecordReader* reader = record_reader(record.record_type);
  if (reader == nullptr) return {};
  const CompiledReader& compiled = compiled_reader(*reader);
  for (const auto& [slot, value] : compiled.defaults)
    if (slot == compiled.idc_member) return std::string(value);
  return {};
}

}  // namespace

void note_record_element(RecordObject& record, pugi::xml_node element, NamespaceScope& scope) {
  static const NameId kHolder = table_name(kIdcHolderName);
  static const NameId kIdc = table_name(kIdcName);
  // The IDC element, in the scope of the element's own declarations (made
  // part of `scope` for the look-up).
  const size_t outer = scope.size();
  if (element.first_attribute()) scope.declare(element);
  const pugi::xml_node holder = child_named(element, scope, kHolder);
  if (holder && holder.first_attribute()) scope.declare(holder);
  const pugi::xml_node idc = child_named(holder, scope, kIdc);
  scope.truncate(outer);
  record.IDC = idc ? std::string(trim_xml_space(element_text(idc, state().xml_value_separator))) : idc_default(record);
  record.xml_element = element.internal_object();
  record.xml_element_idc = idc ? parse_int32(trim_xml_space(element_text(idc, "")), -1) : kNoIdcElement;
  record.record_length = 0;
  record.clear_binary_data();
  record.field_table = StringTable();
  record.set_named_texts({});
  record.xml_read_pending = true;
}

void read_pending_xml_record(RecordObject& record) {
  const RecordReader* reader = record_reader(record.record_type);
  if (reader == nullptr || record.xml_element == nullptr) return;
  const pugi::xml_node element(record.xml_element);
  NamespaceScope scope = scope_at(element.parent());
  static RecordView view;
  read_record_object(*reader, element, {scope, view}, record);
}

std::unique_ptr<RecordObject> new_xml_record_object(const RecordReader& reader) {
  return make_record_object(reader.record_type);
}

std::vector<int> rows_read(const RecordReader& reader) {
  std::vector<int> rows;
  collect_rows(reader.steps, rows);
  return rows;
}

const ReadStep* step_for_row(const RecordReader& reader, int row) { return find_row(reader.steps, row); }

}  // namespace plavex
