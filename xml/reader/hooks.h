// The reading steps that are procedures rather than rows; tables name them
// in hook steps.
#pragma once

#include "xml/reader/record_reader.h"

namespace plavex {

// Type-1 CNT: the content summary (the step's anchor) into the Type-1
// content list, the reading's highest IDC and the row, with the check of the
// declared record quantity. The row is written in every read. The numbers
// are read with the white space around them removed.
void read_content_summary(ReadContext& context, const CompiledStep& step);
// The CNT row of a reading of the content summary.
std::string content_summary_cell(const T_T1& type1, std::string_view first_category, std::string_view separator);

// Type-12 cross-references: every element named `step.parts` below the
// scope's element that carries an nc:IdentificationID gives its text; the
// list replaces the member when one did, and the row is written in every
// read. An element before the first one used stands as an empty item.
void read_cross_reference_list(ReadContext& context, const CompiledStep& step);


// Type-2: points the Type-2 template at the INTERPOL list with the XML
// encoding's record header, before a record's table is copied from it.
void refill_type2_template();

// Types 3 to 6: the finger positions, every element of the step's part
// below its anchor into the members FGP1 to FGP6 (a seventh and later one is
// not kept), and all six joined into FGP and the row.
void read_finger_positions(ReadContext& context, const CompiledStep& step);


// Type-9 extended features: the fixed join of the step's parts, written in
// every read, in which a part whose element holds biom:ImageSegmentVertex
// elements (a polygon) reads them as "x,y-x,y-...", the form the editor
// takes; an element without vertices gives its text.
void read_polygon_join(ReadContext& context, const CompiledStep& step);

// Type-10 FPFI: the fixed join of the boundary's parts (shape code, vertex
// quantity) and its vertex list, which holds the separator and the
// horizontal, then the separator and the vertical coordinate of every
// vertex. The list is made again whenever the boundary element is present;
// the row is written in every read.
void read_face_boundary(ReadContext& context, const CompiledStep& step);

// Type-10 CID: when the step's anchor is present, the fixed join of the
// first four parts (the lip print and philtrum dimensions), then every later
// part that is present (lists with all their items), each after the
// separator.
void read_cheiloscopic_data(ReadContext& context, const CompiledStep& step);

// Appends, for every vertex of `polygon` in document order, the separator
// and the text of its horizontal, then of its vertical coordinate, each when
// present. Returns whether any coordinate was.
bool append_polygon_vertices(const ReadContext& context, RecordView::Index polygon, std::string& text);

// A segment polygon (the step's anchor) of Types 19 to 21: the appended
// join of the parts, then each vertex's horizontal and vertical coordinate,
// in document order, as further parts. Written whenever any part is present.
void read_polygon_vertex_parts(ReadContext& context, const CompiledStep& step);

}  // namespace plavex
