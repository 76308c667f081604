// Record types whose parsers are not written yet: the parse stops there.
#include "core/parse.h"

namespace plavex {
int ParseType2Record() { return 1; }
int ParseType3Record() { return 1; }
int ParseType4Record() { return 1; }
int ParseType5Record() { return 1; }
int ParseType6Record() { return 1; }
int ParseType7Record() { return 1; }
int ParseType8Record() { return 1; }
int ParseTaggedRecord(int) { return 1; }
}  // namespace plavex
