// One record element as a reader looks at it: the elements that a path can
// reach, each with its name resolved once, so that the many look-ups of a
// read compare numbers. Only the children of elements with a known name are
// taken in; an element of any other name is a leaf of the view (its text is
// still read from the document).
#pragma once

#include <cstdint>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "xml/names.h"
#include "xml/reader/dom.h"

namespace plavex {

class RecordView {
 public:
  using Index = int32_t;
  static constexpr Index kNone = -1;

  // Takes in `record_element` and what lies below it; `scope` holds the
  // declarations above it and comes back as it was.
  void build(pugi::xml_node record_element, NamespaceScope& scope);
  void clear() { nodes_.clear(); }

  Index root() const { return nodes_.empty() ? kNone : 0; }
  pugi::xml_node node(Index element) const { return element == kNone ? pugi::xml_node() : nodes_[element].node; }
  NameId name(Index element) const { return element == kNone ? kUnknownName : nodes_[element].name; }
  Index parent(Index element) const { return element == kNone ? kNone : nodes_[element].parent; }
  Index first_child(Index element) const { return element == kNone ? kNone : nodes_[element].first_child; }
  Index next_sibling(Index element) const { return element == kNone ? kNone : nodes_[element].next_sibling; }
  // name_bit() of every child of the element.
  uint64_t child_names(Index element) const { return element == kNone ? 0 : nodes_[element].child_names; }

  // The `occurrence`-th child (from 1) that answers `step`: among the
  // children named exactly so when there is one, else among its stand-ins
  // when there is one, else among its foreign namesakes.
  Index child(Index parent, NameId step, size_t occurrence = 1) const {
    return child(parent, step, occurrence, match_mask(step));
  }
  // The same, with `mask` the step's match_mask(), for compiled paths.
  Index child(Index parent, NameId step, size_t occurrence, uint64_t mask) const {
    if (parent == kNone || !(nodes_[parent].child_names & mask)) return kNone;
    return child_among(parent, step, occurrence, mask);
  }
  // Whether an element answers `step` at all.
  bool answers(Index element, NameId step) const { return match_name(name(element), step) != NameMatch::none; }

 private:
  Index child_among(Index parent, NameId step, size_t occurrence, uint64_t mask) const;
  Index namesake_among(Index parent, NameId step, size_t occurrence) const;

  struct Node {
    pugi::xml_node node;
    NameId name = kUnknownName;
    Index parent = kNone;
    Index first_child = kNone;
    Index next_sibling = kNone;
    uint64_t child_names = 0;  // name_bit() of every child
  };
  std::vector<Node> nodes_;
};

}  // namespace plavex
