/*
 * Reads a Type-12 cross-reference list. Each reference element under the step's scope that has an
 * nc:IdentificationID child adds its text, and the texts are joined by the separator into the
 * step's member and row.
 */
#include <string>

#include "xml/reader/hooks.h"

namespace plavex {

void read_cross_reference_list(ReadContext& context, const CompiledStep& step) {
  static const NameId kIdentification = table_name("nc:IdentificationID");
  const RecordView& view = context.view;
  std::string list;
  bool used = false;
  bool first = true;
  for (RecordView::Index reference = view.first_child(context.scopes[step.step->scope]);
       reference != RecordView::kNone; reference = view.next_sibling(reference)) {
    if (!view.answers(reference, step.name)) continue;
    if (view.child(reference, kIdentification) != RecordView::kNone) {
      if (!first) list += context.separator;
      list += context.text(reference);
      used = true;
    }
    // A reference without an identification still ends the first position, so the next identified
    // reference is preceded by the separator.
    first = false;
  }
  std::string& member = context.member(step.member);
  // With no identified reference, the member keeps what it held, and that value is written.
  if (used) member = std::move(list);
  context.write(step.step->row, member);
}

}  // namespace plavex
