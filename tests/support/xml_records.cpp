/*
 * Builds record elements for the XML tests from (path, text) leaves, wraps them in packages led by
 * a Type-1 summary, and checks a refresh walk of loaded records against a create walk.
 * record_element splits each path on '/' and walks Element::child, which continues in the last
 * child of a name unless the step starts with '+', then writes the tree indented two spaces per
 * level. group_leaves takes one group's rows from kGroupParts and numbers their texts in table
 * order, and with_groups and group_row build on it. refresh_differences works on the global state,
 * so a package must already be loaded.
 */
#include "support/xml_records.h"

#include <memory>
#include <string_view>

#include "core/parse.h"
#include "core/state.h"
#include "support/xml_package.h"
#include "xml/reader/package_walker.h"

namespace plavex::test {

namespace {

// A node of the tree record_element builds: its text is every leaf text that ends here, and its
// children keep insertion order.
struct Element {
  std::string name;
  std::string text;
  std::vector<std::unique_ptr<Element>> children;

  // Searching from the back makes a step continue in the most recent sibling of that name. A step
  // written "+name" skips the search and always appends, so leaves "+a/b" and "+a/b" give two a
  // elements, while "a/b" twice puts both texts into one b.
  Element* child(std::string_view step) {
    const bool fresh = !step.empty() && step.front() == '+';
    if (fresh) step.remove_prefix(1);
    if (!fresh)
      for (auto it = children.rbegin(); it != children.rend(); ++it)
        if ((*it)->name == step) return it->get();
    children.push_back(std::make_unique<Element>());
    children.back()->name = std::string(step);
    return children.back().get();
  }

  // A childless element stays on one line. An element with children writes its own text right
  // after the opening tag, then each child one level deeper. Names and texts are written as given,
  // without escaping.
  void write(std::string& out, int depth) const {
    const std::string indent(2 * depth, ' ');
    out += indent + "<" + name + ">";
    if (children.empty()) {
      out += text + "</" + name + ">\n";
      return;
    }
    out += text + "\n";
    for (const auto& c : children) c->write(out, depth + 1);
    out += indent + "</" + name + ">\n";
  }
};

// The parts of each group in the order of its row.
struct GroupPart {
  // Matched against the group name group_leaves is asked for.
  const char* group;
  // Path below the prefix group_leaves is given.
  const char* path;
};

// Row order matters: group_leaves numbers each group's texts by position, so the third ORG row
// gets "ORG3", and group_row's expected row follows the same order.
constexpr GroupPart kGroupParts[] = {
    {"ANN", "biom:ProcessAnnotation/biom:ProcessUTCDate/nc:DateTime"},
    {"ANN", "biom:ProcessAnnotation/biom:ProcessName"},
    {"ANN", "biom:ProcessAnnotation/biom:ProcessOwnerText"},
    {"ANN", "biom:ProcessAnnotation/biom:ProcessDescriptionText"},
    {"ASC", "biom:AssociatedContext/biom:ContextIdentification/nc:IdentificationID"},
    {"ASC", "biom:AssociatedContext/biom:ImageSegmentIdentification/nc:IdentificationID"},
    {"SOR", "biom:SourceRepresentation/biom:SourceIdentification/nc:IdentificationID"},
    {"SOR", "biom:SourceRepresentation/biom:ImageSegmentIdentification/nc:IdentificationID"},
    {"ORG", "biom:CaptureOrganization/nc:OrganizationIdentification/nc:IdentificationID"},
    {"ORG", "biom:CaptureOrganization/nc:OrganizationUnitName"},
    {"ORG", "biom:CaptureOrganization/nc:OrganizationName"},
    {"IMG", "biom:ImageHorizontalLineLengthPixelQuantity"},
    {"IMG", "biom:ImageVerticalLineLengthPixelQuantity"},
    {"IMG", "biom:ImageScaleUnitsCode"},
    {"IMG", "biom:ImageHorizontalPixelDensityValue"},
    {"IMG", "biom:ImageVerticalPixelDensityValue"},
    {"IMG", "biom:ImageCompressionAlgorithmText"},
    {"IMG", "biom:ImageBitsPerPixelQuantity"},
    {"MMS", "biom:CaptureDeviceMakeText"},
    {"MMS", "biom:CaptureDeviceModelText"},
    {"MMS", "biom:CaptureDeviceSerialNumberText"},
    {"GEO", "biom:CaptureUTCDateTime/nc:DateTime"},
    {"GEO", "biom:CaptureLocation/biom:LocationTwoDimensionalGeographicCoordinate/nc:GeographicCoordinateLatitude/nc:LatitudeDegreeValue"},
    {"GEO", "biom:CaptureLocation/biom:LocationTwoDimensionalGeographicCoordinate/nc:GeographicCoordinateLatitude/nc:LatitudeMinuteValue"},
    {"GEO", "biom:CaptureLocation/biom:LocationTwoDimensionalGeographicCoordinate/nc:GeographicCoordinateLatitude/nc:LatitudeSecondValue"},
    {"GEO", "biom:CaptureLocation/biom:LocationTwoDimensionalGeographicCoordinate/nc:GeographicCoordinateLongitude/nc:LongitudeDegreeValue"},
    {"GEO", "biom:CaptureLocation/biom:LocationTwoDimensionalGeographicCoordinate/nc:GeographicCoordinateLongitude/nc:LongitudeMinuteValue"},
    {"GEO", "biom:CaptureLocation/biom:LocationTwoDimensionalGeographicCoordinate/nc:GeographicCoordinateLongitude/nc:LongitudeSecondValue"},
    {"GEO", "biom:CaptureLocation/nc:LocationGeographicElevation/nc:MeasurePointValue"},
    {"GEO", "biom:CaptureLocation/biom:LocationTwoDimensionalGeographicCoordinate/biom:GeodeticDatumCoordinateSystemCode"},
    {"GEO", "biom:CaptureLocation/nc:LocationUTMCoordinate/nc:UTMGridZoneID"},
    {"GEO", "biom:CaptureLocation/nc:LocationUTMCoordinate/nc:UTMEastingValue"},
    {"GEO", "biom:CaptureLocation/nc:LocationUTMCoordinate/nc:UTMNorthingValue"},
    {"GEO", "biom:CaptureLocation/nc:LocationDescriptionText"},
    {"GEO", "biom:CaptureLocation/biom:LocationAlternateGeographicSystemValue/biom:GeographicLocationSystemName"},
    {"GEO", "biom:CaptureLocation/biom:LocationAlternateGeographicSystemValue/biom:GeographicLocationText"},
};

}  // namespace

std::string record_element(const std::string& name, const Leaves& leaves) {
  Element record{name, "", {}};
  // Every leaf starts again from the record element, so paths are always relative to it. An empty
  // path leaves node at the record itself.
  for (const auto& [path, text] : leaves) {
    Element* node = &record;
    std::string_view rest = path;
    while (!rest.empty()) {
      const size_t slash = rest.find('/');
      node = node->child(rest.substr(0, slash));
      // For the last step, substr(0, npos) takes the whole remainder and rest becomes empty, which
      // ends the loop.
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    // Appended, not assigned, so two leaves that reach the same element concatenate their texts.
    node->text += text;
  }
  std::string out;
  // Depth 1 indents the record two spaces, one level inside the package root.
  record.write(out, 1);
  return out;
}

Leaves record_head(int record_type, const std::string& idc) {
  // Category code first, then the IDC below biom:ImageReferenceIdentification. An empty idc still
  // gives the IDC element, with empty text.
  return {{"biom:RecordCategoryCode", std::to_string(record_type)},
          {"biom:ImageReferenceIdentification/nc:IdentificationID", idc}};
}

Leaves group_leaves(const std::string& group, const std::string& prefix) {
  Leaves leaves;
  for (const GroupPart& part : kGroupParts)
    if (group == part.group) leaves.emplace_back(prefix + part.path, group + std::to_string(leaves.size() + 1));
  return leaves;
}

Leaves with_groups(Leaves leaves, std::initializer_list<const char*> groups, const std::string& prefix) {
  for (const char* group : groups) {
    const Leaves more = group_leaves(group, prefix);
    // Groups are appended in argument order, after the leaves passed in.
    leaves.insert(leaves.end(), more.begin(), more.end());
  }
  return leaves;
}

std::string group_row(const std::string& group) {
  std::string row;
  // The prefix does not matter here, since only texts are used; "MMS" gives "MMS1, MMS2, MMS3".
  for (const auto& [path, value] : group_leaves(group)) row += (row.empty() ? "" : ", ") + value;
  return row;
}

std::string package_of(const std::vector<std::pair<int, std::string>>& summary,
                       const std::vector<std::string>& records) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& [type, idc] : summary) entries.emplace_back(std::to_string(type), idc);
  // The Type-1 element always comes first, then the records as given.
  std::vector<std::string> elements{type1_element(simple_transaction(entries))};
  elements.insert(elements.end(), records.begin(), records.end());
  return xml_package(elements);
}

std::string record_package(const std::string& name, const std::string& category, const std::string& idc,
                           const std::string& content, const std::vector<std::string>& more) {
  // The empty mark leaves the record element without a leading comment.
  std::vector<std::string> records = {record_with_content(name, category, idc, content, "")};
  records.insert(records.end(), more.begin(), more.end());
  // std::stoi throws unless category starts with a number. Only this first record is listed in the
  // summary, and `more` records are not.
  return package_of({{std::stoi(category), idc == "-" ? "-1" : idc}}, records);
}

namespace {

// Every written cell, named text and payload size of the type's records.
std::string describe(int record_type) {
  std::string text;
  for (const auto& record : state().of_type(record_type).record_object_list) {
    // Reads any record still pending first, so the description shows read values.
    read_pending_record(*record);
    // One block per record: IDC, each written row as "row=value", each named text, then the binary
    // size, so two walks compare as plain text.
    text += "record " + std::string(record->IDC.view()) + "\n";
    for (const auto& [row, value] : record->field_table.written_values())
      text += std::to_string(row) + "=" + std::string(value) + "\n";
    for (const auto& [name, value] : record->named_texts()) text += std::string(name) + ":" + std::string(value.view()) + "\n";
    text += "data " + std::to_string(record->binary().size()) + "\n";
  }
  return text;
}

}  // namespace

std::string refresh_differences(int record_type) {
  std::vector<const RecordObject*> before;
  // Pointers are kept only to compare identities after the reload.
  for (const auto& record : state().of_type(record_type).record_object_list) before.push_back(record.get());
  LoadRecordsFromXML();
  std::string differences;
  const auto& list = state().of_type(record_type).record_object_list;
  // Only the shorter list's length is compared by identity; a change in record count shows only
  // through the descriptions.
  for (size_t i = 0; i < before.size() && i < list.size(); ++i)
    if (list[i].get() != before[i]) differences += "record " + std::to_string(i) + " is a new object\n";
  const std::string refreshed = describe(record_type);
  // Create mode makes the next walk build fresh objects, whose description is the reference.
  SetCreateRecordObjects(1);
  LoadRecordsFromXML();
  const std::string created = describe(record_type);
  // Both descriptions are added whole only when they differ, so an empty result means the refresh
  // read exactly what a fresh walk reads.
  if (refreshed != created) differences += "refreshed:\n" + refreshed + "created:\n" + created;
  return differences;
}

}  // namespace plavex::test
