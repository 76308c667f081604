// The package of the XML encoding as the editor writes it: the namespaces it
// declares and the skeleton of a new, empty transaction.
#pragma once

#include <ctime>
#include <memory>
#include <pugixml.hpp>
#include <string_view>

namespace plavex {

inline constexpr std::string_view kPackageRootName = "itl:NISTBiometricInformationExchangePackage";

// The namespace a prefix of the package stands for: the eleven the root of
// a new package declares, and int-i (the INTERPOL implementation domain of
// Type-2), which is declared on the record element that first uses it.
// "" for a prefix the package does not use.
std::string_view namespace_uri(std::string_view prefix);

// A new package created at `now`: the root with its namespace declarations
// and schema location, and a Type-1 element with version 5.00, an empty
// content summary, the UTC date and date-time of `now` and the default
// resolutions.
std::unique_ptr<pugi::xml_document> new_package_document(std::time_t now);

}  // namespace plavex
