// The library's one error channel, and the shell every export runs in.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace plavex {

// A failure raised inside the library; its text is what the export reports.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kNoError = "OK. No error";
inline constexpr std::string_view kNotCreatedMessage =
    "Error: NIST file is not yet created or read.\nPlease create or read NIST file at first.";

// Shows the text in the information dialog when error_report_mode is 1, then
// keeps it as last_error_message.
void ReportError(std::string_view message);

// "Error: Record Type-<T> was not found in NIST file.\nUnable to Read Record"
std::string missing_record_type_message(int record_type);
// "Error: Type-<T> record with supplied IDC (Image Designation Character) = <I> was not found ..."
std::string missing_idc_message(int record_type, int idc);

// Runs an export's body: any failure raised inside is reported and answered
// with the export's failure value, so nothing but C values leaves the library.
template <class Result, class Body>
Result run_export(Result failure_value, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    ReportError("Error: out of memory");
  } catch (const std::exception& e) {
    ReportError(e.what());
  } catch (...) {
    ReportError("Error: unexpected failure");
  }
  return failure_value;
}

}  // namespace plavex
