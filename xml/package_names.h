// Element names of the package that the reader and the editor both use: the
// identification of a record element and the Type-1 content summary.
#pragma once

#include <string_view>

namespace plavex {

inline constexpr std::string_view kType1ElementName = "itl:PackageInformationRecord";
inline constexpr std::string_view kTransactionName = "biom:Transaction";
inline constexpr std::string_view kRecordCategoryName = "biom:RecordCategoryCode";
inline constexpr std::string_view kIdcHolderName = "biom:ImageReferenceIdentification";
inline constexpr std::string_view kIdcName = "nc:IdentificationID";
inline constexpr std::string_view kIdcPath = "biom:ImageReferenceIdentification/nc:IdentificationID";

inline constexpr std::string_view kContentSummaryName = "biom:TransactionContentSummary";
inline constexpr std::string_view kFirstCategoryName = "biom:ContentFirstRecordCategoryCode";
inline constexpr std::string_view kRecordQuantityName = "biom:ContentRecordQuantity";
inline constexpr std::string_view kContentEntryName = "biom:ContentRecordSummary";

}  // namespace plavex
