// Element names of the XML encoding. The reader's and the editor's tables
// write a name with the prefix a new package declares for its namespace
// ("biom:FingerPositionCode"); a document may bind any prefix to that
// namespace, on any ancestor, or make it the default namespace. Names are
// compared by namespace and local name, and a step of a path also takes the
// elements that the schemas let stand in for the one it names, or failing
// them, where a profile may put an element of its own, its namesake of
// another namespace (foreign_namesake()).
#pragma once

#include <cstdint>
#include <pugixml.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plavex {

// A namespace of the package and the prefix the tables write for it.
struct StandardNamespace {
  std::string_view prefix;
  std::string_view uri;
  bool declared_on_root;  // a new package declares it on its root
};
// Every standard namespace, those of a new package's root first, in the
// order it declares them.
std::span<const StandardNamespace> standard_namespaces();
// The namespace a table prefix stands for; "" for a prefix that is none.
std::string_view namespace_uri(std::string_view prefix);

// A name known to the tables or to the schemas' substitution groups, or the
// foreign namesake of one of the latter. A name of a document that is none
// of them is kUnknownName, and matches nothing.
using NameId = uint16_t;
inline constexpr NameId kUnknownName = 0;

// The id of a name as the tables write it, made on first use; kUnknownName
// when its prefix is no standard one.
NameId table_name(std::string_view qualified);
// The name as the tables write it ("" for kUnknownName).
std::string_view qualified_name(NameId name);
// The prefix of a table name ("biom").
std::string_view table_prefix(NameId name);

// How an element's name answers a path step.
enum class NameMatch : uint8_t {
  none,
  exact,     // the step's own name
  stand_in,  // a member of the step's substitution group (transitively), or an
             // element of another namespace with the same local name that
             // stands in for the same head
};
NameMatch match_name(NameId element, NameId step);
// A filter over names: bit (n % 64) of every name that answers the step.
uint64_t match_mask(NameId step);
inline uint64_t name_bit(NameId name) { return uint64_t{1} << (name & 63); }
// The name that every element of a namespace none of the standard ones
// resolves to when its local name is that of `step`, for a step that names
// a head or a member of a substitution group; kUnknownName for any other
// step. Such an element answers the step only where the parent holds no
// element that match_name() lets answer it; it matches no name itself.
NameId foreign_namesake(NameId step);

// The place of the `occurrence`-th element named `child` among the children
// of an element named `parent` in the schemas' content model (a stand-in
// takes the place of the element it stands in for; the members of a choice
// share one; a name the model lists fewer times keeps its last place); -1
// when the schemas give it none there.
int child_position(NameId parent, NameId child, size_t occurrence = 1);

// Whether the schemas declare the element abstract (only a stand-in may
// appear in a document).
bool is_abstract_name(NameId name);

// The namespace bindings in scope at an element: its ancestors' declarations
// and its own, innermost last.
class NamespaceScope {
 public:
  // Adds the declarations `element` carries (xmlns="..." and xmlns:p="...");
  // false when it carries none.
  bool declare(pugi::xml_node element);
  // Forgets the declarations added since the scope had `size()` of them.
  void truncate(size_t size) { bindings_.resize(size); }
  size_t size() const { return bindings_.size(); }

  // The name of an element named `qualified` here. A prefix that nothing
  // binds is taken literally, as the standard prefix it spells.
  NameId resolve(const char* qualified) const;
  // The prefix bound to a standard namespace here (the innermost one), or
  // nullptr when none is.
  const char* prefix_for(uint8_t namespace_index) const;
  // Whether `prefix` ("" for the default namespace) is bound here.
  bool binds(std::string_view prefix) const;

 private:
  struct Binding {
    std::string_view prefix;  // "" for the default namespace
    uint64_t key;             // prefix_key(prefix)
    uint8_t namespace_index;  // kOtherNamespace for a namespace not among the standard ones, kNoNamespace for none
  };
  std::vector<Binding> bindings_;
};

// The scope of every declaration on `element` and its ancestors.
NamespaceScope scope_at(pugi::xml_node element);
// The name of a document element, resolved against its own and its
// ancestors' declarations. For look-ups outside a read (the editor's).
NameId name_of(pugi::xml_node element);

// The namespace index of a table name (an index into standard_namespaces()).
uint8_t namespace_of(NameId name);
// The local name of a table name ("FingerPositionCode").
std::string_view local_name(NameId name);

}  // namespace plavex
