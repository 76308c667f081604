/*
 * Refills the shared Type-2 field template for the XML encoding.
 */
#include "core/catalogue.h"
#include "core/state.h"
#include "xml/reader/hooks.h"

namespace plavex {

void refill_type2_template() { FillType2FieldTemplate(state().type2_field_template, 1, Encoding::xml); }

}  // namespace plavex
