/*
 * Applies edits of the XML package in place and logs each one: an added node, an added attribute,
 * or a moved node with the parent and previous sibling it left. Removal is a move into a holder
 * element appended beside the root, so undo only moves nodes back, frees what was added and needs
 * no memory. Each change is also traced up to the record element (a child of the root) that holds
 * it. These build the PackageChanges that say which records to read again. edit_package runs one
 * edit: it keeps the changes by reloading the touched records and committing, and otherwise lets
 * the destructor undo everything.
 */
#include "xml/editor/package_edit.h"

#include <algorithm>
#include <new>
#include <string>

#include "core/errors.h"
#include "core/state.h"
#include "xml/package_document.h"
#include "xml/reader/dom.h"
#include "xml/reader/package_walker.h"
#include "xml/xml_memory.h"

namespace plavex {

namespace {

// pugixml answers a node or attribute it cannot allocate with an empty one.
template <class Node>
Node made(Node node) {
  // Throwing bad_alloc on an empty node unwinds the edit, and the PackageEdit destructor then
  // undoes whatever was logged.
  if (!node) throw std::bad_alloc();
  return node;
}

// The child of the root that holds `node`, or a null node when `node` is
// the root or outside it.
pugi::xml_node record_element_of(pugi::xml_node root, pugi::xml_node node) {
  // The root's own parent is the document node, not the root, so the walk goes past it to a null
  // node. A node inside the holder of removed nodes also ends null, because that holder sits
  // beside the root.
  for (; node; node = node.parent())
    if (node.parent() == root) return node;
  return {};
}

}  // namespace

PackageEdit::PackageEdit(pugi::xml_document& document) : document_(document) {}

// This runs when an edit throws or changes nothing, so the document returns to its state before
// the edit.
PackageEdit::~PackageEdit() {
  if (!committed_) undo();
}

// Records one change against the record element holding `node`. An added or removed record element
// keeps its kind, and anything deeper counts as a change to that record. For a record already
// listed: added then removed sets record_type to 0, a later removal overrides an earlier change,
// and added then changed stays added.
void PackageEdit::note_change(pugi::xml_node node, RecordChange::Kind kind) {
  const pugi::xml_node record = record_element_of(root(), node);
  if (!record) return;
  if (record != node) kind = RecordChange::Kind::changed;
  // The Type-1 element is cached when first seen, so later changes to it skip
  // record_type_of_element and only raise the counter that entry_appended compares.
  if (record == type1_element_) {
    changes_.type1_changed = true;
    ++type1_changes_;
    return;
  }
  for (RecordChange& change : changes_.records) {
    if (change.element != record) continue;
    // An element added and then taken out again leaves nothing to read.
    if (change.kind == RecordChange::Kind::added && kind == RecordChange::Kind::removed)
      change.record_type = 0;
    else if (kind == RecordChange::Kind::removed)
      change.kind = kind;
    return;
  }
  const int record_type = record_type_of_element(record);
  if (record_type == 1) {
    if (!type1_element_) type1_element_ = record;
    changes_.type1_changed = true;
    ++type1_changes_;
    return;
  }
  changes_.records.push_back({record, record_type, kind});
}

pugi::xml_node PackageEdit::place_element(pugi::xml_node parent, NameId name, pugi::xml_node after, bool first) {
  // The name as the document spells it: with a prefix bound to its namespace
  // in scope, or with the tables' own, declared on the record element that
  // holds it (on the element itself when that prefix means another
  // namespace there, or the element is a record element).
  const NamespaceScope scope = scope_at(parent);
  const char* bound = scope.prefix_for(namespace_of(name));
  const std::string_view prefix = bound ? std::string_view(bound) : table_prefix(name);
  const std::string qualified =
      prefix.empty() ? std::string(local_name(name)) : std::string(prefix) + ":" + std::string(local_name(name));
  // Reserving before the allocating pugixml call means the push_back after it cannot throw once
  // the node exists. An unlogged node would survive undo.
  log_.reserve(log_.size() + 3);
  pugi::xml_node element = made(after ? parent.insert_child_after(pugi::node_element, after)
                                : first ? parent.prepend_child(pugi::node_element)
                                        : parent.append_child(pugi::node_element));
  log_.push_back({Logged::Kind::node, element});
  // The name is set after the node is logged, so if setting the name fails, undo still takes the
  // nameless node out.
  if (!element.set_name(qualified.c_str())) throw std::bad_alloc();
  note_change(element, RecordChange::Kind::added);
  // The declaration goes on the record element, unless the record's scope already binds this
  // prefix to something. It also goes on the element itself when the parent is the root, because
  // record_element_of then finds no record and the new element is a record element.
  if (!bound) {
    const pugi::xml_node record = record_element_of(root(), parent);
    const bool on_record = record && !scope_at(record).binds(prefix);
    declare(on_record ? record : element, prefix, standard_namespaces()[namespace_of(name)].uri);
  }
  return element;
}

void PackageEdit::declare(pugi::xml_node element, std::string_view prefix, std::string_view uri) {
  const std::string name = "xmlns:" + std::string(prefix);
  log_.reserve(log_.size() + 1);
  // The attribute is logged before its value is set, so a failed set_value still leaves it for
  // undo to remove.
  pugi::xml_attribute attribute = made(element.append_attribute(name.c_str()));
  log_.push_back({Logged::Kind::attribute, element, attribute});
  note_change(element, RecordChange::Kind::changed);
  if (!attribute.set_value(std::string(uri).c_str())) throw std::bad_alloc();
}

pugi::xml_node PackageEdit::add_element(pugi::xml_node parent, NameId name) {
  const Place place = place_of(parent, name);
  return place_element(parent, name, place.after, place.first);
}

PackageEdit::Place PackageEdit::place_of(pugi::xml_node parent, NameId name) const {
  // position is the new child's rank in the parent's content model, and negative means the model
  // does not list the name, which yields the default Place (append last). Example: a name listed
  // twice, with one such child already present, takes the rank of its second occurrence.
  const NameId parent_name = name_of(parent);
  // A name the content model lists more than once (the two points of a
  // line) takes the place of its occurrence.
  const bool repeated = child_position(parent_name, name, 1) != child_position(parent_name, name, 2);
  const int position = child_position(parent_name, name, repeated ? count_children_named(parent, name) + 1 : 1);
  if (position < 0) return {};
  // After the last child whose place is not after the new one's; else
  // before the first child that has a place at all.
  NamespaceScope scope = scope_at(parent);
  // Resolves a child's name with its own namespace declarations in scope, then truncates the scope
  // back so its declarations do not leak to the siblings checked next.
  auto name_in_scope = [&](pugi::xml_node child) {
    const size_t outer = scope.size();
    if (child.first_attribute()) scope.declare(child);
    const NameId child_name = scope.resolve(child.name());
    scope.truncate(outer);
    return child_name;
  };
  pugi::xml_node first_placed;
  // The scan runs from the last child backwards. The first element whose rank is not above the new
  // one's becomes the place to insert after, and elements the model does not rank are skipped.
  // Example: with children ranked 1 and 3 and a new child ranked 2, the scan passes the 3 and
  // stops at the 1. Ranks seen above the new one remember the earliest such child.
  for (pugi::xml_node child = parent.last_child(); child; child = child.previous_sibling()) {
    if (child.type() != pugi::node_element) continue;
    const NameId child_name = name_in_scope(child);
    size_t occurrence = 1;
    // For a repeated name, the child's occurrence is counted among earlier siblings, so the second
    // of the pair gets the second rank.
    if (child_position(parent_name, child_name, 1) != child_position(parent_name, child_name, 2))
      for (pugi::xml_node earlier = child.previous_sibling(); earlier; earlier = earlier.previous_sibling())
        occurrence += earlier.type() == pugi::node_element && name_in_scope(earlier) == child_name;
    const int child_place = child_position(parent_name, child_name, occurrence);
    if (child_place < 0) continue;
    if (child_place <= position) return {child, false};
    first_placed = child;
  }
  // When every ranked child comes after the new one, the new one goes right before the earliest of
  // them. That means after whatever node precedes it, or first when nothing does.
  if (first_placed) {
    const pugi::xml_node before = first_placed.previous_sibling();
    return before ? Place{before, false} : Place{{}, true};
  }
  // No child has a rank, so the new child is appended.
  return {};
}

// Records of the type are appended after the element of the last record object in the list. The
// content model is only consulted when that list is empty or its last object has no element.
pugi::xml_node PackageEdit::add_record_element(int record_type) {
  const NameId name = table_name(record_element_name(record_type));
  const auto& list = state().of_type(record_type).record_object_list;
  // Records of a type keep the order in which they were added.
  if (!list.empty() && list.back()->xml_element)
    return place_element(root(), name, pugi::xml_node(list.back()->xml_element), false);
  return add_element(root(), name);
}

// Each existing child, including child elements, goes through remove so that undo restores it. An
// empty `text` leaves the element with no content.
void PackageEdit::set_text(pugi::xml_node element, std::string_view text) {
  while (pugi::xml_node child = element.first_child()) remove(child);
  if (text.empty()) return;
  log_.reserve(log_.size() + 1);
  pugi::xml_node value = made(element.append_child(pugi::node_pcdata));
  log_.push_back({Logged::Kind::node, value});
  note_change(element, RecordChange::Kind::changed);
  if (!value.set_value(text.data(), text.size())) throw std::bad_alloc();
}

// The holder for removed nodes is created once, beside the root, and is not logged: undo and
// commit delete it. note_change runs before the move because, once the node is in the holder, it
// no longer traces up to a record.
void PackageEdit::remove(pugi::xml_node node) {
  if (!aside_) aside_ = made(document_.append_child(pugi::node_element));
  note_change(node, RecordChange::Kind::removed);
  log_.reserve(log_.size() + 1);
  log_.push_back({Logged::Kind::moved, node, {}, node.parent(), node.previous_sibling()});
  if (!aside_.append_move(node)) throw std::bad_alloc();
}

void PackageEdit::move(pugi::xml_node node, pugi::xml_node parent) {
  // Both the old record and the new parent's record are marked changed, because the node leaves
  // one and joins the other.
  note_change(node, RecordChange::Kind::changed);
  note_change(parent, RecordChange::Kind::changed);
  // Only an element is placed by the content model. Text and other nodes are appended after the
  // children already there.
  const Place place = node.type() == pugi::node_element ? place_of(parent, name_of(node)) : Place{};
  log_.reserve(log_.size() + 1);
  log_.push_back({Logged::Kind::moved, node, {}, node.parent(), node.previous_sibling()});
  const pugi::xml_node moved = place.after ? parent.insert_move_after(node, place.after)
                               : place.first ? parent.prepend_move(node)
                                             : parent.append_move(node);
  if (!moved) throw std::bad_alloc();
}

void PackageEdit::copy_attribute(pugi::xml_node element, pugi::xml_attribute attribute) {
  log_.reserve(log_.size() + 1);
  pugi::xml_attribute copy = made(element.append_attribute(attribute.name()));
  log_.push_back({Logged::Kind::attribute, element, copy, {}, {}});
  note_change(element, RecordChange::Kind::changed);
  if (!copy.set_value(attribute.value())) throw std::bad_alloc();
}

void PackageEdit::entry_appended(int mark, int32_t record_type, int32_t idc) {
  // The flag survives only for the first call in an edit, with a mark of 0 (no Type-1 change
  // before it). A second call, or an earlier Type-1 change, clears it. The current count is stored
  // so that changes() can tell whether Type-1 changed again afterwards.
  if (mark != 0 || changes_.entry_appended) {
    changes_.entry_appended = false;
    return;
  }
  changes_.entry_appended = true;
  changes_.appended_type = record_type;
  changes_.appended_idc = idc;
  appended_mark_ = type1_changes_;
}

const PackageChanges& PackageEdit::changes() {
  // A record element's type is read in the finished document: a declaration
  // made after the element was placed may change what its name means.
  for (RecordChange& change : changes_.records) {
    if (change.kind == RecordChange::Kind::removed) continue;
    // A record element no longer directly below the root gets type 0. An element that now reads as
    // Type-1 is counted as a Type-1 change instead of a record change.
    change.record_type = change.element.parent() == root() ? record_type_of_element(change.element) : 0;
    if (change.record_type == 1) {
      change.record_type = 0;
      changes_.type1_changed = true;
      ++type1_changes_;
    }
  }
  // The entry stands for the Type-1 change only when nothing else changed it.
  if (changes_.entry_appended && appended_mark_ == type1_changes_) changes_.type1_changed = false;
  else changes_.entry_appended = false;
  return changes_;
}

void PackageEdit::undo() noexcept {
  // Entries are undone newest first. That way the parent and previous sibling logged for a move
  // are back in place when the move is reversed, and a node added under another added node is
  // removed before its parent.
  for (auto entry = log_.rbegin(); entry != log_.rend(); ++entry) {
    switch (entry->kind) {
      case Logged::Kind::node:
        entry->node.parent().remove_child(entry->node);
        break;
      case Logged::Kind::attribute:
        entry->node.remove_attribute(entry->attribute);
        break;
      case Logged::Kind::moved:
        if (entry->previous)
          entry->parent.insert_move_after(entry->node, entry->previous);
        else
          entry->parent.prepend_move(entry->node);
        break;
    }
  }
  log_.clear();
  // By now every removed node has been moved back out of the holder, so deleting the holder drops
  // nothing.
  if (aside_) document_.remove_child(aside_);
}

void PackageEdit::commit() noexcept {
  // The log is kept, but the destructor no longer undoes it. The holder, with the nodes taken out,
  // is deleted for good.
  committed_ = true;
  if (aside_) document_.remove_child(aside_);
}

bool package_document_ready() {
  const auto& document = state().xml_package_document;
  if (document && document->document_element()) return true;
  ReportError(kNotCreatedMessage);
  return false;
}

// highest_idc is saved first and restored whenever the edit is not kept, whether it changed
// nothing or threw. Only a kept edit leaves the value the edit set.
int32_t edit_package(const std::function<PackageEditOutcome(PackageEdit& edit)>& edit) {
  auto& s = state();
  const int32_t highest_idc = s.highest_idc;
  const XmlAllocationWatch watch;
  PackageEdit package_edit(*s.xml_package_document);
  PackageEditOutcome outcome;
  try {
    outcome = edit(package_edit);
    // A change that lost a node or a text to memory is no edit.
    watch.raise_if_failed();
    // An edit is kept only when it both reports a change and logged one. Otherwise the destructor
    // undoes anything logged.
    if (outcome.changed && package_edit.changed()) {
      PackageChanges changes = package_edit.changes();
      changes.highest_idc_changed = s.highest_idc != highest_idc;
      const int32_t highest_before_reload = s.highest_idc;
      // Records are reloaded before commit, so a throw from ReloadChangedRecords still undoes the
      // document change through the destructor. The check after commit compares against the
      // highest IDC seen before the reload.
      ReloadChangedRecords(changes);
      package_edit.commit();
      check_reload_against_walk(highest_before_reload);
      return outcome.result;
    }
  } catch (...) {
    s.highest_idc = highest_idc;
    throw;
  }
  s.highest_idc = highest_idc;
  return outcome.result;
}

bool accept_xml_value(std::string_view value) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(value.data());
  // offset is a zero-based byte index into `value`, and it equals the size when every byte is
  // acceptable. A value whose fourth byte is refused reports "at byte 3".
  size_t offset = first_character_outside_xml(bytes, value.size());
  if (offset == value.size()) return true;
  ReportError("Error: the value holds a character that an XML document cannot hold, at byte " +
              std::to_string(offset) + ".\nUnable to Insert Field");
  return false;
}

}  // namespace plavex
