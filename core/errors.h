// The library's one error channel, and the shell every export runs in.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/thread_storage.h"

namespace plavex {

// A failure raised inside the library; its text is what the export reports.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kNoError = "OK. No error";
inline constexpr std::string_view kOutOfMemoryMessage = "Error: out of memory";
inline constexpr std::string_view kNotCreatedMessage =
    "Error: NIST file is not yet created or read.\nPlease create or read NIST file at first.";

// last_error_message: the text of the last reported error. Storing a text
// may need memory; when it cannot be had, the message reads "Error: out of
// memory", a constant that needs none, so reporting never fails.
class LastErrorMessage {
 public:
  // Empty, or "Error: out of memory" when a report was lost before it was
  // made: the library state that keeps it could not be made then.
  LastErrorMessage() noexcept;
  LastErrorMessage& operator=(std::string_view message) noexcept;
  void clear() noexcept { *this = std::string_view(); }
  const char* c_str() const noexcept { return out_of_memory_ ? kOutOfMemoryMessage.data() : text_.c_str(); }
  std::string_view view() const noexcept { return out_of_memory_ ? kOutOfMemoryMessage : std::string_view(text_); }
  bool operator==(std::string_view other) const noexcept { return view() == other; }

 private:
  std::string text_;
  bool out_of_memory_ = false;
};

// Shows the text in the information dialog when error_report_mode is 1, then
// keeps it as last_error_message. Never fails: a text that cannot be shown or
// kept for want of memory gives way to "Error: out of memory".
void ReportError(std::string_view message) noexcept;

// Holds back the reports made while it lives, in order: an edit that may
// yet be refused keeps what its re-parse says until it knows it stands.
class HeldReports {
 public:
  HeldReports() noexcept;
  ~HeldReports();
  HeldReports(const HeldReports&) = delete;
  HeldReports& operator=(const HeldReports&) = delete;

  // Called by ReportError while holding; a report that cannot be kept for
  // want of memory marks the reports lost.
  void hold(std::string_view message) noexcept;
  bool lost() const { return lost_; }
  const std::vector<std::string>& reports() const { return reports_; }
  // Stops holding and reports what was held.
  void release() noexcept;

 private:
  std::vector<std::string> reports_;
  bool lost_ = false;
  bool holding_ = false;
};

// Keeps "Error: out of memory" as last_error_message, without the dialog:
// with memory exhausted, the toolkit would end the process to show it.
void ReportOutOfMemory() noexcept;

// "Error: Record Type-<T> was not found in NIST file.\nUnable to Read Record"
std::string missing_record_type_message(int record_type);
// "Error: Type-<T> record with supplied IDC (Image Designation Character) = <I> was not found ..."
std::string missing_idc_message(int record_type, int idc);

// Runs an export's body: any failure raised inside is reported and answered
// with the export's failure value, so nothing but C values leaves the library.
// The thread's storage is made first, while memory may still be had: raising
// a failure needs it.
template <class Result, class Body>
Result run_export(Result failure_value, Body&& body) noexcept {
  ensure_thread_storage();
  try {
    return body();
  } catch (const std::bad_alloc&) {
    ReportOutOfMemory();
  } catch (const std::exception& e) {
    ReportError(e.what());
  } catch (...) {
    ReportError("Error: unexpected failure");
  }
  return failure_value;
}

}  // namespace plavex
