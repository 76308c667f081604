// InsertRecordBinaryFieldFromMemory and InsertRecordBinaryFieldFromFile in
// the XML encoding: the data in base64, with the image size and the
// compression, in the element where its record type keeps them. A new
// record is registered in the content summary; in an existing record only
// these elements change, so every field set before stays.
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/errors.h"
#include "core/query.h"
#include "imaging/binary_request.h"
#include "platform/base64.h"
#include "xml/editor/entry_points.h"
#include "xml/editor/package_edit.h"
#include "xml/editor/path_setter.h"
#include "xml/editor/record_elements.h"
#include "xml/reader/dom.h"

namespace plavex {

namespace {

constexpr std::string_view kPayloadName = "nc:BinaryBase64Object";
// A signature given as vectors: the XML encoding holds them as elements, not
// as binary data.
constexpr int32_t kVectorSignature = 2;

// What a child of a record's data element holds.
enum class Holds : uint8_t {
  payload,           // the data in base64; an insert without data removes it
  width,             // in pixels, in decimal
  height,
  compression_code,  // Types 3 to 7: the code; Type-8: the signature representation type
  compression_name,  // as the caller named it (or as the code names it)
  placeholder,       // "0", the value a new record starts with; kept when present
};

struct DataChild {
  std::string_view path;  // below the data element
  Holds holds;
};

constexpr std::string_view kWidthName = "biom:ImageHorizontalLineLengthPixelQuantity";
constexpr std::string_view kHeightName = "biom:ImageVerticalLineLengthPixelQuantity";

constexpr DataChild kFingerprintImage[] = {
    {kPayloadName, Holds::payload},
    {"biom:FingerprintImageImpressionCaptureCategoryCode", Holds::placeholder},
    {"biom:FingerprintImagePosition/biom:FingerPositionCode", Holds::placeholder},
    {"biom:ImageCaptureDetail/biom:CaptureResolutionCode", Holds::placeholder},
    {kWidthName, Holds::width},
    {kHeightName, Holds::height},
    {"biom:ImageCompressionAlgorithmCode", Holds::compression_code},
};
constexpr DataChild kUserDefinedImage[] = {
    {kPayloadName, Holds::payload},
    {kWidthName, Holds::width},
    {kHeightName, Holds::height},
    {"biom:ImageCompressionAlgorithmCode", Holds::compression_code},
};
constexpr DataChild kSignatureImage[] = {
    {kPayloadName, Holds::payload},
    {kWidthName, Holds::width},
    {kHeightName, Holds::height},
    {"biom:SignatureRepresentationCode", Holds::compression_code},
};
constexpr DataChild kTaggedImage[] = {
    {kPayloadName, Holds::payload},
    {kWidthName, Holds::width},
    {kHeightName, Holds::height},
    {"biom:ImageCompressionAlgorithmText", Holds::compression_name},
};
constexpr DataChild kPayloadOnly[] = {{kPayloadName, Holds::payload}};

// "a|b" as data element: a, or b when the record has b and not a.
struct BinaryRecordLayout {
  int record_type;
  std::string_view data_element;        // "": the children go into the record element itself
  std::span<const DataChild> children;  // in the order a new record has them; none: no binary data
  // Where earlier versions wrote the payload ("" for where it is written): a
  // payload there goes when one is written or removed.
  std::string_view former_data_element = {};
};

constexpr BinaryRecordLayout kBinaryRecordLayouts[] = {
    {3, "biom:FingerprintImage", kFingerprintImage},
    {4, "biom:FingerprintImage", kFingerprintImage},
    {5, "biom:FingerprintImage", kFingerprintImage},
    {6, "biom:FingerprintImage", kFingerprintImage},
    // The image element of the Type-7 field paths.
    {7, "biom:TestImage|biom:BiometricImage", kUserDefinedImage},
    {8, "biom:SignatureImage", kSignatureImage},
    {9, "", {}},
    // The image element the reader reads: a face, or else a physical feature.
    {10, "biom:FaceImage|biom:PhysicalFeatureImage", kTaggedImage},
    // The record element holds the payload, not the source representation.
    {11, "", kPayloadOnly, "biom:SourceRepresentation"},
    {12, "", kPayloadOnly},
    {13, "biom:FrictionRidgeImage", kTaggedImage},
    {14, "biom:FingerImpressionImage", kTaggedImage},
    {15, "biom:PalmprintImage", kTaggedImage},
    {16, "biom:TestImage", kTaggedImage},
    {17, "biom:IrisImage", kTaggedImage},
    {19, "biom:PlantarImage", kTaggedImage},
    {20, "biom:SourceImage", kTaggedImage},
    {21, "biom:ContextImage", kPayloadOnly},
    // The record element holds the payload, not the imagery detail.
    {22, "", kPayloadOnly, "biom:NonPhotographicImageryDetail"},
    {99, "biom:CBEFFImage", kPayloadOnly},
};

const BinaryRecordLayout* binary_record_layout(int record_type) {
  for (const BinaryRecordLayout& layout : kBinaryRecordLayouts)
    if (layout.record_type == record_type) return &layout;
  return nullptr;
}

std::string child_text(Holds holds, const BinaryRecordRequest& request) {
  switch (holds) {
    case Holds::payload: {
      const auto* bytes = reinterpret_cast<const uint8_t*>(request.data->data());
      return encode_base64({bytes, request.data->size()});
    }
    case Holds::width: return std::to_string(request.width);
    case Holds::height: return std::to_string(request.height);
    case Holds::compression_code: return std::to_string(request.compression_code);
    case Holds::compression_name: return request.compression_name;
    case Holds::placeholder: return "0";
  }
  return {};
}

// Removes the record's payload; false when it has none. A data element left
// empty goes too when `drop_emptied` (a type whose data element holds only
// the payload).
bool remove_payload(PackageEdit& edit, pugi::xml_node record, std::string_view data_element, bool drop_emptied) {
  pugi::xml_node holder = data_element.empty() ? record : find_path(record, data_element);
  const pugi::xml_node payload = child_named(holder, kPayloadName);
  if (!payload) return false;
  edit.remove(payload);
  if (drop_emptied && holder != record && !holder.first_child()) edit.remove(holder);
  return true;
}

// Writes the request's payload, size and compression into the record's data
// element, creating what is missing. Other children stay. Returns whether
// the record changed.
bool write_binary_data(PackageEdit& edit, pugi::xml_node record, const BinaryRecordLayout& layout,
                       const BinaryRecordRequest& request) {
  // A type that holds only a payload gets no data element without data.
  const bool payload_only = layout.children.size() == 1;
  bool changed = !layout.former_data_element.empty() && remove_payload(edit, record, layout.former_data_element, true);
  if (!request.data && payload_only) return remove_payload(edit, record, layout.data_element, true) || changed;
  const std::string base = layout.data_element.empty() ? "" : std::string(layout.data_element) + "/";
  for (const DataChild& child : layout.children) {
    const std::string path = base + std::string(child.path);
    if (child.holds == Holds::payload && !request.data) {
      changed |= remove_payload(edit, record, layout.data_element, false);
      continue;
    }
    if (child.holds == Holds::placeholder && find_path(record, path)) continue;
    SetXMLPathValue(edit, record, path, child_text(child.holds, request));
    changed = true;
  }
  return changed;
}

// The writer of every record type: a new record for IDC -1, or the data
// written into the record of the type that carries the IDC.
PackageEditOutcome write_binary_record(PackageEdit& edit, int record_type, const BinaryRecordRequest& request) {
  const BinaryRecordLayout& layout = *binary_record_layout(record_type);
  if (request.idc == -1) {
    int32_t idc = -1;
    const pugi::xml_node record = AppendNewRecordElement(edit, record_type, idc);
    write_binary_data(edit, record, layout, request);
    AddContentSummaryEntry(edit, record_type, idc);
    return {idc, true};
  }
  const pugi::xml_node record = FindRecordElementByIDC(record_type, request.idc);
  if (!record) return {-1, false};
  return {request.idc, write_binary_data(edit, record, layout, request)};
}

std::string vector_signature_message() {
  return "Error: Type-8 signature vectors (SRT " + std::to_string(kVectorSignature) +
         ") cannot be written from binary data in the XML encoding.\nUnable to Insert Binary Field";
}

// Everything after the guard and the copy of the data.
int32_t insert_binary_record(int record_type, BinaryRecordRequest request) {
  // A signature's code is its representation type, not a compression.
  const int32_t signature_representation = request.compression_code;
  const bool compression_known = settle_compression_and_size(record_type, request);
  if (!accepts_binary_data(record_type)) return 0;
  // Data whose compression is unknown is not written at all (reported by the probe).
  if (!compression_known) return 0;
  if (record_type == 9 && request.data) {
    ReportError("Error: Type-9 cannot contain binary data field");
    return 0;
  }
  if (record_type == 8 && request.data) {
    request.compression_code = signature_representation == -1 ? 0 : signature_representation;
    if (request.compression_code == kVectorSignature) {
      ReportError(vector_signature_message());
      return 0;
    }
  }
  // Below -1 an IDC names no record and asks for none.
  if (request.idc < -1) return request.idc;
  return edit_package([&](PackageEdit& edit) { return write_binary_record(edit, record_type, request); });
}

bool xml_transaction_guard() { return transaction_guard() && package_document_ready(); }

// From the last full stop of the whole name on, folders included: "/dir/.jpg"
// has the extension ".jpg"; "" without a full stop.
std::string_view extension_from_last_full_stop(std::string_view file_name) {
  const size_t full_stop = file_name.rfind('.');
  return full_stop == std::string_view::npos ? std::string_view() : file_name.substr(full_stop);
}

}  // namespace

int32_t InsertRecordBinaryFieldFromMemoryXML(int32_t record_type, int32_t idc, const uint8_t* data, int32_t size,
                                             const char* compression_name, int32_t compression_code, int32_t width,
                                             int32_t height) {
  if (!xml_transaction_guard()) return 0;
  BinaryRecordRequest request;
  request.idc = idc;
  // Copied first: `data` may point into the record objects the edit
  // rebuilds. A size of 0 or less holds no data, whatever the pointer.
  if (data != nullptr && size > 0) request.data.emplace(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
  request.compression_name = compression_name ? compression_name : "";
  request.compression_code = compression_code;
  request.width = width;
  request.height = height;
  return insert_binary_record(record_type, std::move(request));
}

int32_t InsertRecordBinaryFieldFromFileXML(int32_t record_type, int32_t idc, const char* file_name) {
  if (!xml_transaction_guard()) return 0;
  // Records of Types 7 and up may be made without data when no file name is
  // given at all; an empty name names a file that is not there.
  if (record_type > 6 && file_name == nullptr) {
    BinaryRecordRequest request;
    request.idc = idc;
    return insert_binary_record(record_type, std::move(request));
  }
  const std::string name = file_name ? file_name : "";
  std::optional<BinaryRecordRequest> request = binary_request_from_file(name, extension_from_last_full_stop(name), idc);
  if (!request) return 0;
  return insert_binary_record(record_type, std::move(*request));
}

}  // namespace plavex
