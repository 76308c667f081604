// The package of the XML encoding as the editor writes it: the namespaces it
// declares and the skeleton of a new, empty transaction.
#pragma once

#include <ctime>
#include <memory>
#include <pugixml.hpp>
#include <string_view>

namespace plavex {

inline constexpr std::string_view kPackageRootName = "itl:NISTBiometricInformationExchangePackage";

// A new package created at `now`: the root with its namespace declarations
// (those of standard_namespaces() it declares on the root) and schema
// location, and a Type-1 element with the UTC date and date-time of `now`,
// the default resolutions, version 5.00 and an empty content summary, in
// the order of the transaction's content model.
std::unique_ptr<pugi::xml_document> new_package_document(std::time_t now);

}  // namespace plavex
