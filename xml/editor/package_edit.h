// How every edit of an XML transaction changes it: in place, each change
// logged so that it can be undone, and the records an edit touched read
// again at its end. A refused or failed edit is undone whole, and the
// document, the record objects and the transaction's bytes stay as they
// were; undoing never needs memory (a node taken out waits aside until the
// edit is done), so an edit that runs out of memory is undone too.
#pragma once

#include <cstdint>
#include <functional>
#include <pugixml.hpp>
#include <string_view>
#include <vector>

#include "xml/names.h"
#include "xml/reader/reload.h"

namespace plavex {

class PackageEdit {
 public:
  explicit PackageEdit(pugi::xml_document& document);
  PackageEdit(const PackageEdit&) = delete;
  PackageEdit& operator=(const PackageEdit&) = delete;
  // Undoes every change unless the edit was committed.
  ~PackageEdit();

  pugi::xml_node root() const { return document_.document_element(); }

  // A new, empty element `name` (a table name) below `parent`, where the
  // schemas' content model puts it among the children present: after the
  // last one it may follow (a stand-in takes its head's place). Its
  // namespace gets a prefix in scope, or one declared for it.
  pugi::xml_node add_element(pugi::xml_node parent, NameId name);
  // A new record element of the type below the root: after the last record
  // of its type, or where the package's content model puts it.
  pugi::xml_node add_record_element(int record_type);
  // Gives `element` exactly `text` as its content (none for "").
  void set_text(pugi::xml_node element, std::string_view text);
  // Takes `node` out of the document.
  void remove(pugi::xml_node node);
  // Moves `node` below `parent`, an element where the content model puts it
  // among the children there (as add_element places a new one).
  void move(pugi::xml_node node, pugi::xml_node parent);
  // Gives `element` a copy of `attribute`.
  void copy_attribute(pugi::xml_node element, pugi::xml_attribute attribute);

  // Marks that the one change to the Type-1 element since `mark` (a value
  // of type1_changes()) was appending an entry to the content summary.
  int type1_changes() const { return type1_changes_; }
  void entry_appended(int mark, int32_t record_type, int32_t idc);

  bool changed() const { return !log_.empty(); }
  const PackageChanges& changes();

  // Keeps every change.
  void commit() noexcept;

 private:
  struct Logged {
    enum class Kind : uint8_t { node, attribute, moved } kind;
    pugi::xml_node node;
    pugi::xml_attribute attribute;
    pugi::xml_node parent;    // moved: where it stood
    pugi::xml_node previous;  // moved: the sibling before it, or none
  };
  // Where a child named `name` goes among `parent`'s children: after
  // `after`, or first, or else last.
  struct Place {
    pugi::xml_node after;
    bool first = false;
  };
  Place place_of(pugi::xml_node parent, NameId name) const;
  void note_change(pugi::xml_node node, RecordChange::Kind kind);
  void undo() noexcept;
  pugi::xml_node place_element(pugi::xml_node parent, NameId name, pugi::xml_node after, bool first);
  void declare(pugi::xml_node element, std::string_view prefix, std::string_view uri);

  pugi::xml_document& document_;
  pugi::xml_node aside_;  // a holder of the nodes taken out, beside the root
  pugi::xml_node type1_element_;  // a Type-1 element found changed
  std::vector<Logged> log_;
  PackageChanges changes_;
  int type1_changes_ = 0;
  int appended_mark_ = -1;
  bool committed_ = false;
};

struct PackageEditOutcome {
  int32_t result = 0;    // what the export returns
  bool changed = false;  // whether the document was changed
};

// False, after reporting, when there is no package document to edit (none
// was created or loaded, or it has no root element).
bool package_document_ready();

// Runs `edit` on xml_package_document (which must exist). When it changed
// the document, the records it touched are read again and the change is
// kept; when it changed nothing or raised, or memory ran out anywhere, every
// change is undone and everything stays as it was (a failure travels on to
// the export). Returns the outcome's result.
int32_t edit_package(const std::function<PackageEditOutcome(PackageEdit& edit)>& edit);

// Refuses a value that an XML 1.0 document cannot hold: control characters
// other than tab, line feed and carriage return, U+FFFE, U+FFFF and bytes
// that are not UTF-8. Reports why and returns false.
bool accept_xml_value(std::string_view value);

}  // namespace plavex
