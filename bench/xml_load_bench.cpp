// Loading XML transactions, each beside a plain pugixml parse of the same
// bytes: 14 fingerprint records with 600 KB payloads (and the base64
// decoding of their payloads alone), and 5,000 descriptive text records of
// short elements, where the cost of reading markup shows (and our parse with
// its checks alone). Throughput in MB/s of document text. Last, the refusal
// of a duplicate attribute among many, with its growth in their number.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "core/errors.h"
#include "plavex.h"
#include "platform/base64.h"
#include "xml/package_document.h"

namespace {

// The load check below compares against this count; the ContentRecordQuantity text in the document
// is a literal 14 and must match it.
constexpr int kRecords = 14;
constexpr size_t kPayloadBytes = 600 * 1024;

// The payload texts are kept apart from the document so the base64 benchmark decodes exactly the
// text the loader meets.
struct Transaction {
  std::string document;
  std::vector<std::string> payload_texts;  // as the document carries them: 76-character lines
};

const Transaction& transaction() {
  // Built once on first use; the fixed seed 42 gives the same payload bytes, and so the same
  // document, on every run.
  static const Transaction built = [] {
    Transaction t;
    std::mt19937 random(42);
    std::string records, summary;
    for (int idc = 1; idc <= kRecords; ++idc) {
      std::vector<uint8_t> payload(kPayloadBytes);
      for (auto& byte : payload) byte = static_cast<uint8_t>(random());
      // Lines of 76 characters, the same text embedded between the BinaryBase64Object tags.
      t.payload_texts.push_back(plavex::encode_base64(payload, 76));
      const std::string id = std::to_string(idc);
      // One summary entry per record, with IDCs 1 to 14 matching the image records.
      summary += "<biom:ContentRecordSummary><biom:ImageReferenceIdentification><nc:IdentificationID>" + id +
                 "</nc:IdentificationID></biom:ImageReferenceIdentification>"
                 "<biom:RecordCategoryCode>14</biom:RecordCategoryCode></biom:ContentRecordSummary>\n";
      records += "  <itl:PackageFingerprintImageRecord>\n"
                 "    <biom:RecordCategoryCode>14</biom:RecordCategoryCode>\n"
                 "    <biom:ImageReferenceIdentification><nc:IdentificationID>" + id +
                 "</nc:IdentificationID></biom:ImageReferenceIdentification>\n"
                 "    <biom:FingerImpressionImage>\n      <nc:BinaryBase64Object>\n" + t.payload_texts.back() +
                 "\n      </nc:BinaryBase64Object>\n"
                 "      <biom:ImageCompressionAlgorithmText>WSQ20</biom:ImageCompressionAlgorithmText>\n"
                 "      <biom:FingerPositionCode>" + id + "</biom:FingerPositionCode>\n"
                 "    </biom:FingerImpressionImage>\n  </itl:PackageFingerprintImageRecord>\n";
    }
    // The document is assembled from the header, the summaries and then the records, in that
    // order.
    t.document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<itl:NISTBiometricInformationExchangePackage "
        "xmlns:itl=\"http://biometrics.nist.gov/standard/2011\" xmlns:biom=\"http://niem.gov/niem/biometrics/1.0\" "
        "xmlns:nc=\"http://niem.gov/niem/niem-core/2.0\">\n"
        "  <itl:PackageInformationRecord><biom:RecordCategoryCode>1</biom:RecordCategoryCode><biom:Transaction>"
        "<biom:TransactionContentSummary><biom:ContentFirstRecordCategoryCode>1</biom:ContentFirstRecordCategoryCode>"
        "<biom:ContentRecordQuantity>14</biom:ContentRecordQuantity>\n" +
        summary + "</biom:TransactionContentSummary></biom:Transaction></itl:PackageInformationRecord>\n" + records +
        "</itl:NISTBiometricInformationExchangePackage>\n";
    return t;
  }();
  return built;
}

// Each iteration loads the whole document from memory; a failed load aborts, so a fast time can
// never come from a refused document.
void BM_XmlLoad(benchmark::State& state) {
  SetPlavexErrorReportMode(0);
  const std::string& document = transaction().document;
  for (auto _ : state) {
    if (ReadNISTFromMemory(reinterpret_cast<const uint8_t*>(document.data()), static_cast<int32_t>(document.size())) != 1)
      std::abort();
  }
  // Checked once after the timed loop: the last load must hold 14 records with a binary field of
  // 600 KB, proving the payloads were really decoded.
  if (ReadNumberOfRecords(14) != kRecords || ReadSizeOfRecordBinaryField(14, 1) != static_cast<int32_t>(kPayloadBytes))
    std::abort();
  // Throughput is iterations times document bytes, so MB/s is of document text, comparable with
  // the pugixml runs.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document.size()));
}
BENCHMARK(BM_XmlLoad)->Unit(benchmark::kMillisecond);

// What the loads are measured against: pugixml reading the same bytes into a
// document and nothing more.
void plain_parse(benchmark::State& state, const std::string& document) {
  for (auto _ : state) {
    // A new document per iteration, so building and freeing the tree are both timed.
    pugi::xml_document parsed;
    if (!parsed.load_buffer(document.data(), document.size())) std::abort();
    benchmark::DoNotOptimize(parsed.first_child());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document.size()));
}

// The same bytes as BM_XmlLoad, as its baseline.
void BM_PugixmlParse(benchmark::State& state) { plain_parse(state, transaction().document); }
BENCHMARK(BM_PugixmlParse)->Unit(benchmark::kMillisecond);

void BM_Base64DecodePayloads(benchmark::State& state) {
  const auto& texts = transaction().payload_texts;
  // All payloads have kPayloadBytes, so every base64 text has the front text's length and one
  // buffer of its capacity fits each.
  std::vector<uint8_t> out(plavex::base64_decode_capacity(texts.front().size()));
  size_t text_bytes = 0;
  for (const auto& text : texts) text_bytes += text.size();
  for (auto _ : state) {
    for (const auto& text : texts) benchmark::DoNotOptimize(plavex::decode_base64(text, out.data()));
  }
  // Counted in bytes of base64 text, not decoded bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text_bytes));
}
BENCHMARK(BM_Base64DecodePayloads)->Unit(benchmark::kMillisecond);

constexpr int kTextRecords = 5000;

std::string element(const std::string& name, const std::string& content) {
  // Content is inserted as is, with no escaping; callers pass well-formed markup.
  return "<" + name + ">" + content + "</" + name + ">";
}

// A Type-2 record of about 20 short elements (2 KB), with references and an attribute.
std::string text_record(int idc) {
  const std::string id = std::to_string(idc);
  // Each value carries an &amp; entity, so the parser must resolve one in every text element.
  auto value = [&](const char* what) { return std::string(what) + " of record " + id + " &amp; its holder"; };
  std::string address;
  for (const char* part : {"nc:LocationCityName", "nc:LocationCountyName", "nc:LocationStateName",
                           "nc:LocationCountryISO3166Alpha3Code", "nc:LocationPostalCode"})
    address += "\n          " + element(part, value(part));
  std::string name;
  for (const char* part : {"nc:PersonNamePrefixText", "nc:PersonGivenName", "nc:PersonMiddleName", "nc:PersonSurName",
                           "nc:PersonNameSuffixText", "nc:PersonMaidenName", "int-i:PersonExtendedName"})
    name += "\n          " + element(part, value(part));
  // The s:id attribute gives each record an attribute beside its elements, as the comment above
  // the function says.
  return "  <itl:PackageDescriptiveTextRecord>\n"
         "    <biom:RecordCategoryCode>2</biom:RecordCategoryCode>\n"
         "    <biom:ImageReferenceIdentification><nc:IdentificationID>" + id +
         "</nc:IdentificationID></biom:ImageReferenceIdentification>\n"
         "    <itl:UserDefinedDescriptiveDetail>\n      <itl:DomainDefinedDescriptiveDetail>\n"
         "        <int-i:RecordSubject s:id=\"subject-" + id + "\">" +
         element("int-i:PersonName", name + "\n        ") + "\n        " +
         element("nc:PersonBirthDate", element("nc:Date", "1970-01-01")) + "\n        " +
         element("nc:PersonBirthLocation", element("nc:LocationAddress", address + "\n        ")) + "\n        " +
         element("int-i:PersonSexCode", "M") + "\n        " + element("int-i:PersonFather", value("father")) +
         "\n        " + element("int-i:PersonMother", value("mother")) +
         "\n        </int-i:RecordSubject>\n"
         "      </itl:DomainDefinedDescriptiveDetail>\n    </itl:UserDefinedDescriptiveDetail>\n"
         "  </itl:PackageDescriptiveTextRecord>\n";
}

// Built once; it declares the s and int-i prefixes that text_record uses and adds a comment node
// before the records.
const std::string& text_records_document() {
  static const std::string built = [] {
    std::string summary, records;
    for (int idc = 1; idc <= kTextRecords; ++idc) {
      summary += "<biom:ContentRecordSummary><biom:ImageReferenceIdentification><nc:IdentificationID>" +
                 std::to_string(idc) +
                 "</nc:IdentificationID></biom:ImageReferenceIdentification>"
                 "<biom:RecordCategoryCode>2</biom:RecordCategoryCode></biom:ContentRecordSummary>\n";
      records += text_record(idc);
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<itl:NISTBiometricInformationExchangePackage "
           "xmlns:itl=\"http://biometrics.nist.gov/standard/2011\" xmlns:biom=\"http://niem.gov/niem/biometrics/1.0\" "
           "xmlns:nc=\"http://niem.gov/niem/niem-core/2.0\" xmlns:s=\"http://niem.gov/niem/structures/2.0\" "
           "xmlns:int-i=\"http://interpol.gov/int-i/1.0\">\n"
           "  <!-- descriptive text records -->\n"
           "  <itl:PackageInformationRecord><biom:RecordCategoryCode>1</biom:RecordCategoryCode><biom:Transaction>"
           "<biom:TransactionContentSummary><biom:ContentFirstRecordCategoryCode>1</biom:ContentFirstRecordCategoryCode>"
           "<biom:ContentRecordQuantity>" + std::to_string(kTextRecords) + "</biom:ContentRecordQuantity>\n" +
           summary + "</biom:TransactionContentSummary></biom:Transaction></itl:PackageInformationRecord>\n" +
           records + "</itl:NISTBiometricInformationExchangePackage>\n";
  }();
  return built;
}

void BM_XmlLoadTextRecords(benchmark::State& state) {
  SetPlavexErrorReportMode(0);
  const std::string& document = text_records_document();
  for (auto _ : state) {
    if (ReadNISTFromMemory(reinterpret_cast<const uint8_t*>(document.data()), static_cast<int32_t>(document.size())) != 1)
      std::abort();
  }
  // After timing, the last load must have produced all 5,000 descriptive records.
  if (ReadNumberOfRecords(2) != kTextRecords) std::abort();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document.size()));
}
BENCHMARK(BM_XmlLoadTextRecords)->Unit(benchmark::kMillisecond);

// The same text-records document as BM_XmlLoadTextRecords, as its baseline.
void BM_PugixmlParseTextRecords(benchmark::State& state) { plain_parse(state, text_records_document()); }
BENCHMARK(BM_PugixmlParseTextRecords)->Unit(benchmark::kMillisecond);

// The parse alone, without the walk into records: where the checks of markup weigh most.
void BM_ParseTextRecordsDocument(benchmark::State& state) {
  const std::string& document = text_records_document();
  // The parsed document is only kept alive by DoNotOptimize and dropped each iteration.
  for (auto _ : state)
    benchmark::DoNotOptimize(
        plavex::parse_package_document(reinterpret_cast<const uint8_t*>(document.data()), document.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document.size()));
}
BENCHMARK(BM_ParseTextRecordsDocument)->Unit(benchmark::kMillisecond);

// A document refused for a duplicate attribute at the end of N attributes of
// one element: the check must stay linear in N.
void BM_RefuseDuplicateAmongAttributes(benchmark::State& state) {
  // For N = 2 the document is <x a0="v" a1="v" a0="again"/>: the duplicate of the first name comes
  // last, after all N attributes.
  std::string document = "<x";
  for (int64_t i = 0; i < state.range(0); ++i) document += " a" + std::to_string(i) + "=\"v\"";
  document += " a0=\"again\"/>";
  for (auto _ : state) {
    // The parse must throw plavex::Failure; returning normally means the duplicate slipped
    // through, and the run aborts.
    try {
      plavex::parse_package_document(reinterpret_cast<const uint8_t*>(document.data()), document.size());
      std::abort();
    } catch (const plavex::Failure&) {
    }
  }
  // Passing N lets Complexity() fit the measured times against the attribute count.
  state.SetComplexityN(state.range(0));
}
// With multiplier 4 the library runs N = 6250, the powers of 4 in between (16384 and 65536), and
// 100000.
BENCHMARK(BM_RefuseDuplicateAmongAttributes)->RangeMultiplier(4)->Range(6250, 100000)->Complexity()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
