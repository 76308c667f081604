// The whole transaction written to a folder: one text file per record (its
// fields as "Code,Value" lines) and, for image and data records, one file
// with the record's binary data as stored.
#pragma once

#include <string>

namespace plavex {

// Writes into `folder` (made with its parents when missing). Records are
// visited by position, so records that share an IDC, or whose IDC is not a
// number, each get files of their own. Failures are reported through
// ReportError; a file that cannot be written does not stop the others.
void ExportNISTToFolder(const std::string& folder);

}  // namespace plavex
