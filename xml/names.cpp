#include "xml/names.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <memory>
#include <unordered_map>

namespace plavex {

namespace {

// The namespaces of the 2011 XML encoding (NIEM 2.0) and of the INTERPOL
// profile's Type-2 elements, in the order a new package's root declares them.
constexpr StandardNamespace kStandardNamespaces[] = {
    {"s", "http://niem.gov/niem/structures/2.0", true},
    {"i", "http://niem.gov/niem/appinfo/2.0", true},
    {"itl", "http://biometrics.nist.gov/standard/2011", true},
    {"biom", "http://niem.gov/niem/biometrics/1.0", true},
    {"nc", "http://niem.gov/niem/niem-core/2.0", true},
    {"niem-xsd", "http://niem.gov/niem/proxy/xsd/2.0", true},
    {"iso_3166", "http://niem.gov/niem/iso_3166/2.0", true},
    {"iso_639-3", "http://niem.gov/niem/iso_639-3/2.0", true},
    {"genc", "http://niem.gov/niem/codes/nga_genc/3.0", true},
    {"fbi", "http://niem.gov/niem/fbi/2.0", true},
    {"xsi", "http://www.w3.org/2001/XMLSchema-instance", true},
    {"int-i", "http://interpol.gov/int-i/1.0", false},
};
constexpr uint8_t kStandardCount = std::size(kStandardNamespaces);
constexpr uint8_t kOtherNamespace = 0xFF;  // a namespace, none of the standard ones
constexpr uint8_t kNoNamespace = 0xFE;     // xmlns="": no namespace at all

// Names that packages written by earlier versions of the library gave two
// of the namespaces; they read as the namespaces they meant.
struct NamespaceAlias {
  std::string_view uri;
  std::string_view prefix;
};
constexpr NamespaceAlias kNamespaceAliases[] = {
    {"http://biometrics.nist.gov/standard/2011/int-i", "int-i"},
    {"http://niem.gov/niem/genc/3.0", "genc"},
};

struct SubstitutionRow {
  std::string_view member;
  std::string_view head;
};
struct TypeChildren {
  std::string_view type;
  std::string_view children;
};
struct ElementType {
  std::string_view element;
  std::string_view type;
};
#include "xml/schema/abstract_elements.inc"
#include "xml/schema/element_orders.inc"
#include "xml/schema/substitution_groups.inc"

// The package's records of Types 3, 5 and 6, which the 2011 schema no longer
// declares, stand where its data records stand.
constexpr SubstitutionRow kRecordsBeyondTheSchemas[] = {
    {"itl:PackageLowResolutionGrayscaleImageRecord", "itl:PackageDataRecord"},
    {"itl:PackageLowResolutionBinaryImageRecord", "itl:PackageDataRecord"},
    {"itl:PackageHighResolutionBinaryImageRecord", "itl:PackageDataRecord"},
};

uint8_t prefix_index(std::string_view prefix) {
  for (uint8_t i = 0; i < kStandardCount; ++i)
    if (kStandardNamespaces[i].prefix == prefix) return i;
  return kOtherNamespace;
}

uint8_t uri_index(std::string_view uri) {
  for (uint8_t i = 0; i < kStandardCount; ++i)
    if (kStandardNamespaces[i].uri == uri) return i;
  for (const NamespaceAlias& alias : kNamespaceAliases)
    if (alias.uri == uri) return prefix_index(alias.prefix);
  return uri.empty() ? kNoNamespace : kOtherNamespace;
}

// Eight bytes at a time: every element of a document read is looked up.
uint64_t hash_name(uint8_t namespace_index, std::string_view local) {
  uint64_t hash = (namespace_index + 1) * 0x9E3779B97F4A7C15ull ^ local.size();
  size_t i = 0;
  for (; i + 8 <= local.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, local.data() + i, 8);
    hash = (hash ^ word) * 0xff51afd7ed558ccdull;
    hash ^= hash >> 32;
  }
  // The last bytes: a last whole word that may overlap the one before, or
  // bytes one by one for a short name (copies of a fixed size stay inline).
  uint64_t tail = 0;
  if (local.size() >= 8) {
    std::memcpy(&tail, local.data() + local.size() - 8, 8);
  } else {
    for (size_t k = 0; k < local.size(); ++k) tail |= uint64_t{static_cast<unsigned char>(local[k])} << (8 * k);
  }
  hash = (hash ^ tail) * 0xc4ceb9fe1a85ec53ull;
  return hash ^ (hash >> 29);
}

struct NameEntry {
  uint8_t namespace_index = kOtherNamespace;
  std::string qualified;  // as the tables write it
  std::string_view local;  // within `qualified`
  NameId head = kUnknownName;  // the element it stands in for directly
  bool abstract = false;
  std::vector<NameId> stand_ins;  // the names that answer a step naming it, but itself
  uint64_t mask = 0;
  int children = -1;  // an element with child elements: its type's entry in the child orders
};

// Every known name, by id. Names come from the tables and the schemas only,
// never from a document, so the table stays small whatever is loaded.
class NameTable {
 public:
  NameTable() {
    entries_.emplace_back();  // kUnknownName
    slots_.assign(4096, Slot{});
    for (const SubstitutionRow& row : kSubstitutionGroups) entries_[intern(row.member)].head = intern(row.head);
    for (const SubstitutionRow& row : kRecordsBeyondTheSchemas) entries_[intern(row.member)].head = intern(row.head);
    for (const std::string_view name : kAbstractElements) entries_[intern(name)].abstract = true;
    collect_stand_ins();
    collect_foreign_namesakes();
    read_child_orders();
  }

  // The position of the `occurrence`-th `child` in the order of the
  // children of `parent` (a name the order lists fewer times takes its last
  // place).
  int position(NameId parent, NameId child, size_t occurrence) const {
    const int children = (*this)[parent].children;
    if (children < 0) return -1;
    const auto& order = child_orders_[static_cast<size_t>(children)];
    for (NameId name = child, depth = 0; name != kUnknownName && depth < 16; name = (*this)[name].head, ++depth) {
      int found = -1;
      size_t seen = 0;
      for (const auto& [listed, place] : order) {
        if (listed != name) continue;
        found = place;
        if (++seen >= occurrence) break;
      }
      if (found >= 0) return found;
    }
    return -1;
  }

  NameId intern(std::string_view qualified) {
    const size_t colon = qualified.find(':');
    if (colon == std::string_view::npos) return kUnknownName;
    const uint8_t index = prefix_index(qualified.substr(0, colon));
    if (index == kOtherNamespace) return kUnknownName;
    return intern(index, qualified.substr(colon + 1));
  }

  NameId find(uint8_t namespace_index, std::string_view local) const {
    const uint64_t hash = hash_name(namespace_index, local);
    const auto check = static_cast<uint32_t>(hash >> 32);
    const size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
      const Slot& slot = slots_[at];
      if (slot.id == kUnknownName) return kUnknownName;
      if (slot.check == check && slot.namespace_index == namespace_index && slot.length == local.size() &&
          std::memcmp(slot.local, local.data(), local.size()) == 0)
        return slot.id;
    }
  }

  const NameEntry& operator[](NameId id) const { return entries_[id < entries_.size() ? id : 0]; }

  NameId foreign_namesake(NameId id) const {
    return id < foreign_namesakes_.size() ? foreign_namesakes_[id] : kUnknownName;
  }

 private:
  // A name's place in the look-up table: enough of it to compare without
  // reaching its entry.
  struct Slot {
    uint32_t check = 0;  // the hash's high half
    NameId id = kUnknownName;
    uint8_t namespace_index = 0;
    size_t length = 0;
    const char* local = nullptr;
  };

  void place(NameId id) {
    const NameEntry& entry = entries_[id];
    const uint64_t hash = hash_name(entry.namespace_index, entry.local);
    const size_t mask = slots_.size() - 1;
    size_t at = hash & mask;
    while (slots_[at].id != kUnknownName) at = (at + 1) & mask;
    slots_[at] = {static_cast<uint32_t>(hash >> 32), id, entry.namespace_index, entry.local.size(), entry.local.data()};
  }
  void rehash(size_t size) {
    slots_.assign(size, Slot{});
    for (NameId id = 1; id < entries_.size(); ++id) place(id);
  }

  // Every name answers a step naming each head it stands in for, up its
  // chain; a name also answers its namesakes of another namespace that
  // stand in for the same head. Chains come from the schemas; the bound only
  // guards a cycle.
  void collect_stand_ins() {
    std::unordered_map<std::string_view, std::vector<NameId>> namesakes;
    for (NameId member = 1; member < entries_.size(); ++member) {
      if (entries_[member].head == kUnknownName) continue;
      namesakes[entries_[member].local].push_back(member);
      NameId head = entries_[member].head;
      for (int depth = 0; depth < 16 && head != kUnknownName && head != member; ++depth) {
        add_stand_in(head, member);
        head = entries_[head].head;
      }
    }
    for (const auto& [local, members] : namesakes)
      for (const NameId a : members)
        for (const NameId b : members)
          if (a != b && entries_[a].namespace_index != entries_[b].namespace_index && entries_[a].head == entries_[b].head)
            add_stand_in(a, b);
  }

  // Where the schemas let elements stand in for one another (a name that
  // heads a substitution group or is a member of one), a profile may put an
  // element of its own namespace. So a step naming such a name also takes,
  // when the parent holds neither it nor a known stand-in, an element of a
  // namespace none of the standard ones with the same local name. A step
  // naming any other element never does: only the standard's element can
  // stand there. Such elements resolve to one name per local name, in
  // kOtherNamespace, that match_name() matches to nothing.
  void collect_foreign_namesakes() {
    const size_t known = entries_.size();
    foreign_namesakes_.assign(known, kUnknownName);
    for (NameId name = 1; name < known; ++name) {
      const NameEntry& entry = entries_[name];
      if (entry.head == kUnknownName && entry.stand_ins.empty() && !entry.abstract) continue;
      const NameId namesake = intern(kOtherNamespace, entry.local);
      if (namesake == kUnknownName) continue;
      foreign_namesakes_[name] = namesake;
      entries_[name].mask |= name_bit(namesake);
    }
  }

  // A name of a standard namespace, or of kOtherNamespace (written without
  // a prefix: none stands for it).
  NameId intern(uint8_t index, std::string_view local) {
    if (const NameId found = find(index, local)) return found;
    if (entries_.size() >= 0xFFFF) return kUnknownName;
    const auto id = static_cast<NameId>(entries_.size());
    NameEntry& entry = entries_.emplace_back();
    entry.namespace_index = index;
    const std::string_view prefix = index < kStandardCount ? kStandardNamespaces[index].prefix : std::string_view();
    entry.qualified = prefix.empty() ? std::string(local) : std::string(prefix) + ":" + std::string(local);
    entry.local = std::string_view(entry.qualified).substr(entry.qualified.size() - local.size());
    entry.mask = name_bit(id);
    if (entries_.size() * 2 > slots_.size()) rehash(slots_.size() * 2);
    else place(id);
    return id;
  }

  void add_stand_in(NameId step, NameId name) {
    NameEntry& entry = entries_[step];
    if (std::find(entry.stand_ins.begin(), entry.stand_ins.end(), name) != entry.stand_ins.end()) return;
    entry.stand_ins.push_back(name);
    entry.mask |= name_bit(name);
  }

  void read_child_orders() {
    for (const TypeChildren& type : kTypeChildren) {
      auto& order = child_orders_.emplace_back();
      int position = 0;
      std::string_view children = type.children;
      while (!children.empty()) {
        const size_t space = children.find(' ');
        std::string_view choice = children.substr(0, space);
        while (!choice.empty()) {
          const size_t bar = choice.find('|');
          order.emplace_back(intern(choice.substr(0, bar)), position);
          choice = bar == std::string_view::npos ? std::string_view() : choice.substr(bar + 1);
        }
        ++position;
        children = space == std::string_view::npos ? std::string_view() : children.substr(space + 1);
      }
    }
    for (const ElementType& element : kElementTypes) {
      const auto type = std::find_if(std::begin(kTypeChildren), std::end(kTypeChildren),
                                     [&](const TypeChildren& entry) { return entry.type == element.type; });
      if (type != std::end(kTypeChildren)) entries_[intern(element.element)].children = static_cast<int>(type - kTypeChildren);
    }
  }

  // A deque: entries never move, so the views of their local names stay.
  std::deque<NameEntry> entries_;
  std::vector<std::vector<std::pair<NameId, int>>> child_orders_;  // by type, as kTypeChildren lists them
  std::vector<Slot> slots_;
  // By name id, looked up on every miss of a step: only names of the
  // schemas' groups, all made before it, have one.
  std::vector<NameId> foreign_namesakes_;
};

NameTable& names() {
  static NameTable* table = new NameTable();  // never destroyed, like the library's state
  return *table;
}

}  // namespace

std::span<const StandardNamespace> standard_namespaces() { return kStandardNamespaces; }

std::string_view namespace_uri(std::string_view prefix) {
  const uint8_t index = prefix_index(prefix);
  return index == kOtherNamespace ? std::string_view() : kStandardNamespaces[index].uri;
}

NameId table_name(std::string_view qualified) { return names().intern(qualified); }

std::string_view qualified_name(NameId name) { return names()[name].qualified; }

std::string_view table_prefix(NameId name) {
  const uint8_t index = names()[name].namespace_index;
  return index < kStandardCount ? kStandardNamespaces[index].prefix : std::string_view();
}

uint8_t namespace_of(NameId name) { return names()[name].namespace_index; }

std::string_view local_name(NameId name) { return names()[name].local; }

NameMatch match_name(NameId element, NameId step) {
  if (element == kUnknownName || step == kUnknownName) return NameMatch::none;
  if (element == step) return NameMatch::exact;
  const NameEntry& entry = names()[step];
  if (!(entry.mask & name_bit(element))) return NameMatch::none;
  return std::find(entry.stand_ins.begin(), entry.stand_ins.end(), element) != entry.stand_ins.end()
             ? NameMatch::stand_in
             : NameMatch::none;
}

uint64_t match_mask(NameId step) { return step == kUnknownName ? 0 : names()[step].mask; }

NameId foreign_namesake(NameId step) { return names().foreign_namesake(step); }

bool is_abstract_name(NameId name) { return names()[name].abstract; }

int child_position(NameId parent, NameId child, size_t occurrence) {
  return names().position(parent, child, occurrence == 0 ? 1 : occurrence);
}

namespace {

// A prefix of up to seven bytes and its length in one number, so that a
// binding is found by comparing numbers; a longer one is compared as text
// as well.
uint64_t prefix_key(std::string_view prefix) {
  uint64_t key = 0;
  const size_t bytes = std::min<size_t>(prefix.size(), 7);
  for (size_t k = 0; k < bytes; ++k) key |= uint64_t{static_cast<unsigned char>(prefix[k])} << (8 * k);
  return key | static_cast<uint64_t>(std::min<size_t>(prefix.size(), 255)) << 56;
}

}  // namespace

bool NamespaceScope::declare(pugi::xml_node element) {
  bool any = false;
  for (pugi::xml_attribute attribute = element.first_attribute(); attribute; attribute = attribute.next_attribute()) {
    const char* name = attribute.name();
    if (std::strncmp(name, "xmlns", 5) != 0) continue;
    std::string_view prefix;
    if (name[5] == ':')
      prefix = name + 6;
    else if (name[5] != '\0')
      continue;
    // "xmlns:" and "xmlns:a:b" declare no prefix: a name cannot use them.
    if (name[5] == ':' && (prefix.empty() || prefix.find(':') != std::string_view::npos)) continue;
    bindings_.push_back({prefix, prefix_key(prefix), uri_index(attribute.value())});
    any = true;
  }
  return any;
}

NameId NamespaceScope::resolve(const char* qualified) const {
  const size_t length = std::strlen(qualified);
  const auto* colon = static_cast<const char*>(std::memchr(qualified, ':', length));
  const std::string_view prefix = colon ? std::string_view(qualified, colon - qualified) : std::string_view();
  const std::string_view local =
      colon ? std::string_view(colon + 1, qualified + length - colon - 1) : std::string_view(qualified, length);
  uint8_t index = kOtherNamespace;
  bool bound = false;
  const uint64_t key = prefix_key(prefix);
  for (auto binding = bindings_.rbegin(); binding != bindings_.rend(); ++binding) {
    if (binding->key != key || (prefix.size() > 7 && binding->prefix != prefix)) continue;
    index = binding->namespace_index;
    bound = true;
    break;
  }
  if (!bound) {
    // No namespace for an unprefixed name; an undeclared prefix is taken as
    // written, and one that spells no standard prefix names no namespace.
    if (!colon) return kUnknownName;
    index = prefix_index(prefix);
    if (index == kOtherNamespace) return kUnknownName;
  }
  // A name of another namespace is found only among the foreign namesakes.
  return index == kNoNamespace ? kUnknownName : names().find(index, local);
}

const char* NamespaceScope::prefix_for(uint8_t namespace_index) const {
  for (auto binding = bindings_.rbegin(); binding != bindings_.rend(); ++binding) {
    if (binding->namespace_index != namespace_index) continue;
    // A prefix bound again further in, to another namespace, no longer names it.
    bool shadowed = false;
    for (auto inner = bindings_.rbegin(); inner != binding; ++inner) shadowed |= inner->prefix == binding->prefix;
    if (!shadowed) return binding->prefix.empty() ? "" : binding->prefix.data();
  }
  return nullptr;
}

bool NamespaceScope::binds(std::string_view prefix) const {
  return std::any_of(bindings_.begin(), bindings_.end(), [&](const Binding& b) { return b.prefix == prefix; });
}

NamespaceScope scope_at(pugi::xml_node element) {
  std::vector<pugi::xml_node> chain;
  for (pugi::xml_node node = element; node && node.type() == pugi::node_element; node = node.parent())
    chain.push_back(node);
  NamespaceScope scope;
  for (auto node = chain.rbegin(); node != chain.rend(); ++node) scope.declare(*node);
  return scope;
}

NameId name_of(pugi::xml_node element) {
  if (element.type() != pugi::node_element) return kUnknownName;
  return scope_at(element).resolve(element.name());
}

}  // namespace plavex
