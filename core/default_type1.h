// The Type-1 record of a new transaction in the traditional encoding.
#pragma once

#include <string>

namespace plavex {

// The default Type-1 record, dated today (UTC): LEN, VER "0300", CNT with
// the Type-1 entry alone, empty TOT, DAI, ORI and TCN, and NSR and NTR
// "19.69"; 97 bytes with three-digit tags, 87 bytes with the two-digit tags
// that type1_record_1_01 or type1_record_1_01_IDC_double_digit choose.
std::string default_type1_record();

}  // namespace plavex
