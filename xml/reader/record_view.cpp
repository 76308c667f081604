/*
 * Flattens a record element into a vector of nodes in document order, each linked to its parent,
 * first child and next sibling and holding a bitmask of its children's names, so that look-ups
 * walk links instead of the document. The build uses an explicit stack of levels and keeps the
 * namespace scope in step with the depth.
 */
#include "xml/reader/record_view.h"

namespace plavex {

namespace {

pugi::xml_node next_element(pugi::xml_node node) {
  while (node && node.type() != pugi::node_element) node = node.next_sibling();
  return node;
}

}  // namespace

void RecordView::build(pugi::xml_node record_element, NamespaceScope& scope) {
  nodes_.clear();
  // The root level restores the scope to this size when it pops, which undoes the record element's
  // own declarations too.
  const size_t outer = scope.size();
  scope.declare(record_element);
  nodes_.push_back({record_element, scope.resolve(record_element.name())});
  // One level per element being taken in: its next child to look at, its
  // last child taken, and the declarations in scope before it.
  struct Level {
    Index element;
    pugi::xml_node next;
    Index last_child;
    size_t scope_size;
  };
  std::vector<Level> levels{{0, next_element(record_element.first_child()), kNone, outer}};
  while (!levels.empty()) {
    Level& level = levels.back();
    // Every child of this element has been taken: drop the declarations it brought and go back to
    // its parent.
    if (!level.next) {
      scope.truncate(level.scope_size);
      levels.pop_back();
      continue;
    }
    const pugi::xml_node child = level.next;
    level.next = next_element(child.next_sibling());
    const size_t before = scope.size();
    // An element without attributes carries no namespace declarations, so the call is skipped.
    if (child.first_attribute()) scope.declare(child);
    const auto index = static_cast<Index>(nodes_.size());
    const NameId name = scope.resolve(child.name());
    nodes_.push_back({child, name, level.element});
    // The parent's reference is taken only after the push_back, which may reallocate nodes_.
    Node& parent = nodes_[level.element];
    parent.child_names |= name_bit(name);
    if (level.last_child == kNone)
      parent.first_child = index;
    else
      nodes_[level.last_child].next_sibling = index;
    level.last_child = index;
    // Only an element of a known name with an element child gets a level of its own; any other
    // element stays a leaf, and its declarations are dropped at once.
    const pugi::xml_node first = name != kUnknownName ? next_element(child.first_child()) : pugi::xml_node();
    if (first)
      levels.push_back({index, first, kNone, before});  // `level` is not used past this point
    else
      scope.truncate(before);
  }
}

RecordView::Index RecordView::child_among(Index parent, NameId step, size_t occurrence, uint64_t mask) const {
  if (occurrence == 0) return kNone;
  size_t exact = 0;
  size_t stand_ins = 0;
  Index stand_in = kNone;
  for (Index child = nodes_[parent].first_child; child != kNone; child = nodes_[child].next_sibling) {
    const NameId name = nodes_[child].name;
    if (name == step) {
      if (++exact == occurrence) return child;
    } else if ((name_bit(name) & mask) && match_name(name, step) == NameMatch::stand_in) {
      if (++stand_ins == occurrence) stand_in = child;
    }
  }
  if (exact > 0 || stand_ins > 0) return exact == 0 ? stand_in : kNone;
  return namesake_among(parent, step, occurrence);
}

// A second walk, taken only when nothing else answers the step and the
// parent holds its foreign namesake.
RecordView::Index RecordView::namesake_among(Index parent, NameId step, size_t occurrence) const {
  const NameId namesake = foreign_namesake(step);
  // The parent's name bits rule out the second walk when no child carries the namesake.
  if (namesake == kUnknownName || !(nodes_[parent].child_names & name_bit(namesake))) return kNone;
  size_t seen = 0;
  for (Index child = nodes_[parent].first_child; child != kNone; child = nodes_[child].next_sibling)
    if (nodes_[child].name == namesake && ++seen == occurrence) return child;
  return kNone;
}

}  // namespace plavex
