// The reading steps that are procedures rather than rows; tables name them
// in hook steps.
#pragma once

#include "xml/reader/record_reader.h"

namespace plavex {

// Type-1 CNT: the content summary (the step's anchor) into the Type-1
// content list, highest_idc and the row, with the check of the declared
// record quantity. The row is written in every read.
void read_content_summary(ReadContext& context, const ReadStep& step);

// A position polygon (the step's anchor): the appended join of the parts,
// then every vertex's horizontal coordinates and every vertical one as two
// lists. The row is written whenever the polygon element is present.
void read_polygon_vertices(ReadContext& context, const ReadStep& step);

}  // namespace plavex
