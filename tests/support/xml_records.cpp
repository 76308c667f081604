#include "support/xml_records.h"

#include <memory>
#include <string_view>

#include "support/xml_package.h"

namespace plavex::test {

namespace {

struct Element {
  std::string name;
  std::string text;
  std::vector<std::unique_ptr<Element>> children;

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

}  // namespace

std::string record_element(const std::string& name, const Leaves& leaves) {
  Element record{name, "", {}};
  for (const auto& [path, text] : leaves) {
    Element* node = &record;
    std::string_view rest = path;
    while (!rest.empty()) {
      const size_t slash = rest.find('/');
      node = node->child(rest.substr(0, slash));
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    node->text += text;
  }
  std::string out;
  record.write(out, 1);
  return out;
}

Leaves record_head(int record_type, const std::string& idc) {
  return {{"biom:RecordCategoryCode", std::to_string(record_type)},
          {"biom:ImageReferenceIdentification/nc:IdentificationID", idc}};
}

std::string package_of(const std::vector<std::pair<int, std::string>>& summary,
                       const std::vector<std::string>& records) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& [type, idc] : summary) entries.emplace_back(std::to_string(type), idc);
  std::vector<std::string> elements{type1_element(simple_transaction(entries))};
  elements.insert(elements.end(), records.begin(), records.end());
  return xml_package(elements);
}

std::string record_element(const std::string& name, const std::string& category, const std::string& idc,
                           const std::string& content) {
  std::string element = "  <" + name + ">\n    <biom:RecordCategoryCode>" + category + "</biom:RecordCategoryCode>\n";
  if (idc != "-")
    element +=
        "    <biom:ImageReferenceIdentification>\n"
        "      <nc:IdentificationID>" + idc + "</nc:IdentificationID>\n"
        "    </biom:ImageReferenceIdentification>\n";
  return element + content + "  </" + name + ">\n";
}

std::string record_package(const std::string& name, const std::string& category, const std::string& idc,
                           const std::string& content, const std::vector<std::string>& more) {
  std::vector<std::string> records = {record_element(name, category, idc, content)};
  records.insert(records.end(), more.begin(), more.end());
  return package_of({{std::stoi(category), idc == "-" ? "-1" : idc}}, records);
}

std::string element(const std::string& name, const std::string& content) {
  return "<" + name + ">" + content + "</" + name + ">";
}

}  // namespace plavex::test
