#include <string>

#include "xml/reader/dom.h"
#include "xml/reader/hooks.h"

namespace plavex {

void read_cross_reference_list(ReadContext& context, const ReadStep& step) {
  const std::string_view name = step.parts;
  const std::string_view separator = context.separator;
  std::string list;
  bool used = false;
  bool first = true;
  for (pugi::xml_node reference = child_named(context.scopes[step.scope], name); reference;
       reference = reference.next_sibling()) {
    if (!is_element_named(reference, name)) continue;
    if (child_named(reference, "nc:IdentificationID")) {
      if (!first) list += separator;
      list += element_text(reference, separator);
      used = true;
    }
    first = false;
  }
  std::string& member = context.member(step.code);
  if (used) member = std::move(list);
  context.write(step.row, member);
}

}  // namespace plavex
