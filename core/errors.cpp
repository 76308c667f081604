#include "core/errors.h"

#include "core/init.h"
#include "core/state.h"
#include "platform/toolkit.h"
#include "plavex.h"

namespace plavex {

namespace {
// Set when a report could not be kept because the library state could not be
// made for want of memory; the state made later begins with the report.
bool report_lost = false;
}  // namespace

LastErrorMessage::LastErrorMessage() noexcept : out_of_memory_(report_lost) {}

LastErrorMessage& LastErrorMessage::operator=(std::string_view message) noexcept {
  try {
    // assign keeps the block it has when the text fits.
    text_.assign(message);
    out_of_memory_ = false;
  } catch (...) {
    out_of_memory_ = true;
  }
  return *this;
}

namespace {
// The library state, or none when it cannot be made for want of memory
// (ReadPlavexLastErrorMessage then says so, and so does the state once made).
LibraryState* state_if_any() noexcept {
  try {
    return &state();
  } catch (...) {
    return nullptr;
  }
}

LibraryState* state_to_report_in() noexcept {
  LibraryState* s = state_if_any();
  if (s == nullptr) report_lost = true;
  return s;
}
}  // namespace

void ReportError(std::string_view message) noexcept {
  LibraryState* s = state_to_report_in();
  if (s == nullptr) return;
  ++s->reports_made;
  if (s->held_reports) return s->held_reports->hold(message);
  if (s->error_report_mode == 1) {
    try {
      show_information_dialog(std::string(message.substr(0, message.find('\0'))));
    } catch (...) {
      s->last_error_message = kOutOfMemoryMessage;
      return;
    }
  }
  s->last_error_message = message;
}

HeldReports::HeldReports() noexcept {
  if (LibraryState* s = state_if_any(); s && !s->held_reports) {
    s->held_reports = this;
    holding_ = true;
  }
}

HeldReports::~HeldReports() {
  if (holding_) state().held_reports = nullptr;
}

void HeldReports::hold(std::string_view message) noexcept {
  try {
    reports_.emplace_back(message);
  } catch (...) {
    lost_ = true;
  }
}

void HeldReports::release() noexcept {
  if (!holding_) return;
  state().held_reports = nullptr;
  holding_ = false;
  for (const std::string& report : reports_) ReportError(report);
}

void ReportOutOfMemory() noexcept {
  if (LibraryState* s = state_to_report_in()) s->last_error_message = kOutOfMemoryMessage;
}

std::string missing_record_type_message(int record_type) {
  return "Error: Record Type-" + std::to_string(record_type) + " was not found in NIST file.\nUnable to Read Record";
}

std::string missing_idc_message(int record_type, int idc) {
  const std::string type = std::to_string(record_type);
  return "Error: Type-" + type + " record with supplied IDC (Image Designation Character) = " + std::to_string(idc) +
         " was not found in NIST file.\nUnable to Read Type-" + type + " Record";
}

}  // namespace plavex

using namespace plavex;

extern "C" {

PLAVEX_API const char* ReadPlavexLastErrorMessage(void) {
  return run_export<const char*>(kOutOfMemoryMessage.data(), [] {
    const LibraryState* s = state_if_any();
    return s ? s->last_error_message.c_str() : kOutOfMemoryMessage.data();
  });
}

PLAVEX_API int32_t SetAnsiNistItlVersion(int32_t version, int32_t encoding) {
  return run_export<int32_t>(0, [&] {
    auto& s = state();
    s.ansi_nist_itl_version = version;
    // Chooses the encoding of the next new transaction until a load chooses
    // another; the transaction held stays in its own, so its bytes and its
    // edits stay what they are.
    s.new_transaction_encoding = encoding;
    s.type1_record_1_01_IDC_double_digit = (version == 1986 || version == 1993 || version == 1997) ? 1 : 0;
    return 1;
  });
}

PLAVEX_API int32_t SetPlavexErrorReportMode(int32_t mode) {
  return run_export<int32_t>(0, [&] {
    ensure_initialized();
    state().error_report_mode = mode;
    return 1;
  });
}

PLAVEX_API int32_t SetPlavexTryToDecodeBinaryField(int32_t flag) {
  return run_export<int32_t>(0, [&] {
    ensure_initialized();
    state().try_to_decode_binary_field = flag;
    return 1;
  });
}

}  // extern "C"
