// The reading tables of the record types, and the registry the walker asks.
#include "xml/reader/hooks.h"
#include "xml/reader/record_reader.h"

namespace plavex {

namespace {

#include "xml/reader/tables/groups.inc"
#include "xml/reader/tables/groups_types3_to_10.inc"
#include "xml/reader/tables/type1.inc"
#include "xml/reader/tables/type2.inc"
#include "xml/reader/tables/type3_to_6.inc"
#include "xml/reader/tables/type7.inc"
#include "xml/reader/tables/type8.inc"
#include "xml/reader/tables/type9.inc"
#include "xml/reader/tables/type10.inc"
#include "xml/reader/tables/type11.inc"
#include "xml/reader/tables/type12.inc"
#include "xml/reader/tables/type13.inc"
#include "xml/reader/tables/type14.inc"
#include "xml/reader/tables/type15.inc"
#include "xml/reader/tables/type16.inc"
#include "xml/reader/tables/type17.inc"
#include "xml/reader/tables/type18.inc"
#include "xml/reader/tables/type19.inc"
#include "xml/reader/tables/type20.inc"
#include "xml/reader/tables/type21.inc"
#include "xml/reader/tables/type22.inc"
#include "xml/reader/tables/type98.inc"
#include "xml/reader/tables/type99.inc"

// The registry the walker consults. record_reader scans it in this order, so the first reader
// whose record_type matches is the one used.
constexpr const RecordReader* kRecordReaders[] = {
    &kType1Reader,
    &kType2Reader,
    &kType3Reader,
    &kType4Reader,
    &kType5Reader,
    &kType6Reader,
    &kType7Reader,
    &kType8Reader,
    &kType9Reader,
    &kType10Reader,
    &kType11Reader,
    &kType12Reader,
    &kType13Reader,
    &kType14Reader,
    &kType15Reader,
    &kType16Reader,
    &kType17Reader,
    &kType18Reader,
    &kType19Reader,
    &kType20Reader,
    &kType21Reader,
    &kType22Reader,
    &kType98Reader,
    &kType99Reader,
};

}  // namespace

// A linear scan over the registry. A type that no reader claims gives nullptr, and
// LoadRecordsFromXML then passes the element over like an unknown one.
const RecordReader* record_reader(int record_type) {
  for (const RecordReader* reader : kRecordReaders)
    if (reader->record_type == record_type) return reader;
  return nullptr;
}

// Every reader, in registry order, as a view of the static array, so the span stays valid for the
// life of the program.
std::span<const RecordReader* const> record_readers() { return kRecordReaders; }

}  // namespace plavex
