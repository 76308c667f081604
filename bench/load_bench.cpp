// Loading traditional transactions:
// - from a file, beside two yardsticks: reading the file alone (also timed in
//   turns with each load, for the ratio of the two), and a plain C reader
//   that reads the file and builds a tree of fields, subfields and items (a
//   copy of every value), as C readers of the format commonly do;
// - from memory, reading every field back: throughput per reference file,
//   cost per Type-2 and per Type-14 record;
// - the look-up by IDC: one field of each of many records;
// - memory: the peak that a load adds, per byte of input, for generated
//   transactions (small records, and hostile ones with one high field number
//   per record), and for the largest reference file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "plavex.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr char kFS = 0x1C, kGS = 0x1D, kRS = 0x1E, kUS = 0x1F;

Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads what a client reads: every record's whole field list and its binary data.
void read_everything() {
  static constexpr int kTypes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 98, 99};
  for (int type : kTypes) {
    if (CheckIfRecordTypeExists(type) != 1) continue;
    const int32_t count = ReadNumberOfRecords(type);
    for (int32_t i = 1; i <= count; ++i) {
      const int32_t idc = type == 1 ? -1 : ReadIDCofRecord(type, i);
      benchmark::DoNotOptimize(ReadRecordExportedTxtFields(type, idc));
      if (type > 2) {
        benchmark::DoNotOptimize(ReadRecordBinaryField(type, idc));
        benchmark::DoNotOptimize(ReadSizeOfRecordBinaryField(type, idc));
      }
    }
  }
}

void load(const Bytes& bytes) {
  if (ReadNISTFromMemory(bytes.data(), static_cast<int32_t>(bytes.size())) != 1) std::abort();
}

void BM_LoadReferenceFile(benchmark::State& state, const Bytes* bytes) {
  for (auto _ : state) {
    load(*bytes);
    read_everything();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes->size()));
}

// ---- Loading from a file, and the two yardsticks -----------------------------

// The least any reader does: the whole file into a block of its own.
// Returns the bytes read.
int64_t read_plainly(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0) std::abort();
  auto* block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(info.st_size) + 1));
  int64_t size = 0;
  for (ssize_t n; size < info.st_size && (n = read(fd, block + size, info.st_size - size)) > 0;) size += n;
  close(fd);
  benchmark::DoNotOptimize(block);
  std::free(block);
  return size;
}

void BM_ReadFile(benchmark::State& state, std::string path) {
  int64_t size = 0;
  for (auto _ : state) size = read_plainly(path);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}

double median(std::vector<double>& values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// A load from the file, its time as the benchmark's, next to a plain read of
// the same file in turns with it, so that both see the same machine. The
// counters are medians (a busy machine's preemptions stay out of them):
// read_us, load_us and load_per_read, the ratio of the two.
void BM_LoadFile(benchmark::State& state, std::string path) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> read_us, load_us;
  for (auto _ : state) {
    const auto start = Clock::now();
    read_plainly(path);
    const auto read = Clock::now();
    if (ReadNISTFromFile(path.c_str()) != 1) std::abort();
    const auto loaded = Clock::now();
    read_us.push_back(std::chrono::duration<double, std::micro>(read - start).count());
    load_us.push_back(std::chrono::duration<double, std::micro>(loaded - read).count());
    state.SetIterationTime(load_us.back() / 1e6);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(path)));
  if (read_us.empty()) return;
  const double read = median(read_us), load = median(load_us);
  state.counters["read_us"] = read;
  state.counters["load_us"] = load;
  state.counters["load_per_read"] = load / read;
}

// A plain C reader: the file in one block, then one record after another
// (CNT gives their types) into a tree of fields, subfields and items, each
// value copied into a block of its own.
namespace c_reader {

struct Item {
  unsigned char* value;
  int length;
};
struct Subfield {
  Item* items;
  int count;
};
struct Field {
  int record_type, field_number;
  Subfield* subfields;
  int count;
};
struct Record {
  int type;
  Field* fields;
  int count, capacity;
};
struct Transaction {
  Record* records;
  int count, capacity;
};

Item copy_item(const unsigned char* p, int length) {
  Item item{static_cast<unsigned char*>(std::malloc(static_cast<size_t>(length) + 1)), length};
  std::memcpy(item.value, p, static_cast<size_t>(length));
  item.value[length] = 0;
  return item;
}

// A value split on RS into subfields and on US into items.
void split_value(Field* field, const unsigned char* p, int length) {
  int subfields = 1;
  for (int i = 0; i < length; ++i) subfields += p[i] == kRS;
  field->subfields = static_cast<Subfield*>(std::calloc(static_cast<size_t>(subfields), sizeof(Subfield)));
  field->count = subfields;
  int start = 0, s = 0;
  for (int i = 0; i <= length; ++i) {
    if (i < length && p[i] != kRS) continue;
    Subfield* sub = &field->subfields[s++];
    int items = 1;
    for (int j = start; j < i; ++j) items += p[j] == kUS;
    sub->items = static_cast<Item*>(std::malloc(static_cast<size_t>(items) * sizeof(Item)));
    sub->count = items;
    int item_start = start, k = 0;
    for (int j = start; j <= i; ++j)
      if (j == i || p[j] == kUS) {
        sub->items[k++] = copy_item(p + item_start, j - item_start);
        item_start = j + 1;
      }
    start = i + 1;
  }
}

Field* add_field(Record* record, int record_type, int field_number) {
  if (record->count == record->capacity) {
    record->capacity = record->capacity ? record->capacity * 2 : 16;
    record->fields = static_cast<Field*>(std::realloc(record->fields, static_cast<size_t>(record->capacity) * sizeof(Field)));
  }
  Field* field = &record->fields[record->count++];
  field->record_type = record_type;
  field->field_number = field_number;
  field->subfields = nullptr;
  field->count = 0;
  return field;
}

Record* add_record(Transaction* t, int type) {
  if (t->count == t->capacity) {
    t->capacity = t->capacity ? t->capacity * 2 : 8;
    t->records = static_cast<Record*>(std::realloc(t->records, static_cast<size_t>(t->capacity) * sizeof(Record)));
  }
  Record* record = &t->records[t->count++];
  *record = Record{type, nullptr, 0, 0};
  return record;
}

// One tagged record at p; returns its length (from LEN), 0 when unreadable.
long read_tagged(Transaction* t, int type, const unsigned char* p, long available) {
  Record* record = add_record(t, type);
  long at = 0, length = 0;
  while (at < available) {
    char* end = nullptr;
    const long tag_type = std::strtol(reinterpret_cast<const char*>(p + at), &end, 10);
    if (*end != '.') return 0;
    const long number = std::strtol(end + 1, &end, 10);
    if (*end != ':') return 0;
    at = reinterpret_cast<const unsigned char*>(end + 1) - p;
    if (number == 999 && length > 0) {
      Field* field = add_field(record, static_cast<int>(tag_type), 999);
      field->subfields = static_cast<Subfield*>(std::malloc(sizeof(Subfield)));
      field->count = 1;
      field->subfields[0].items = static_cast<Item*>(std::malloc(sizeof(Item)));
      field->subfields[0].count = 1;
      field->subfields[0].items[0] = copy_item(p + at, static_cast<int>(length - at - 1));
      return length;
    }
    long stop = at;
    while (stop < available && p[stop] != kGS && p[stop] != kFS) ++stop;
    split_value(add_field(record, static_cast<int>(tag_type), static_cast<int>(number)), p + at, static_cast<int>(stop - at));
    if (number == 1) length = std::strtol(reinterpret_cast<const char*>(p + at), nullptr, 10);
    if (stop >= available || p[stop] == kFS) return length > 0 ? length : stop + 1;
    at = stop + 1;
  }
  return 0;
}

// A binary record of Types 3 to 8: its header bytes and its data as items.
long read_binary(Transaction* t, int type, const unsigned char* p, long available) {
  if (available < 4) return 0;
  const long length = (long{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
  if (length <= 0 || length > available) return 0;
  Record* record = add_record(t, type);
  const int header = type == 7 ? 33 : type == 8 ? 12 : 18;
  for (int i = 4; i < header && i < length; ++i) {
    Field* field = add_field(record, type, i);
    field->subfields = static_cast<Subfield*>(std::malloc(sizeof(Subfield)));
    field->count = 1;
    field->subfields[0].items = static_cast<Item*>(std::malloc(sizeof(Item)));
    field->subfields[0].count = 1;
    field->subfields[0].items[0] = copy_item(p + i, 1);
  }
  Field* data = add_field(record, type, 999);
  data->subfields = static_cast<Subfield*>(std::malloc(sizeof(Subfield)));
  data->count = 1;
  data->subfields[0].items = static_cast<Item*>(std::malloc(sizeof(Item)));
  data->subfields[0].count = 1;
  data->subfields[0].items[0] = copy_item(p + header, static_cast<int>(length - header));
  return length;
}

void free_transaction(Transaction* t) {
  for (int r = 0; r < t->count; ++r) {
    Record* record = &t->records[r];
    for (int f = 0; f < record->count; ++f) {
      Field* field = &record->fields[f];
      for (int s = 0; s < field->count; ++s) {
        for (int i = 0; i < field->subfields[s].count; ++i) std::free(field->subfields[s].items[i].value);
        std::free(field->subfields[s].items);
      }
      std::free(field->subfields);
    }
    std::free(record->fields);
  }
  std::free(t->records);
  *t = Transaction{};
}

// Reads the file into a tree; false when it is not a transaction it can read.
bool read_transaction(const char* path, Transaction* t) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::rewind(file);
  auto* data = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size) + 1));
  const long got = static_cast<long>(std::fread(data, 1, static_cast<size_t>(size), file));
  std::fclose(file);
  data[got] = 0;
  long at = read_tagged(t, 1, data, got);
  bool ok = at > 0;
  // CNT (field 1.003): "1<US>n" then "<RS>type<US>idc" per record.
  const Field* cnt = nullptr;
  for (int f = 0; ok && f < t->records[0].count; ++f)
    if (t->records[0].fields[f].field_number == 3) cnt = &t->records[0].fields[f];
  for (int s = 1; ok && cnt && s < cnt->count; ++s) {
    const int type = std::atoi(reinterpret_cast<const char*>(cnt->subfields[s].items[0].value));
    const long used = type >= 3 && type <= 8 ? read_binary(t, type, data + at, got - at)
                                              : read_tagged(t, type, data + at, got - at);
    ok = used > 0;
    at += used;
  }
  std::free(data);
  return ok;
}

}  // namespace c_reader

void BM_PlainCReader(benchmark::State& state, std::string path) {
  for (auto _ : state) {
    c_reader::Transaction t{};
    if (!c_reader::read_transaction(path.c_str(), &t)) std::abort();
    benchmark::DoNotOptimize(t.records);
    c_reader::free_transaction(&t);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(path)));
}

// ---- Generated transactions ---------------------------------------------

std::string tagged_record(int type, const std::vector<std::pair<int, std::string>>& fields) {
  std::string body;
  for (size_t i = 0; i < fields.size(); ++i) {
    body += std::to_string(type) + "." + (fields[i].first < 10 ? "00" : fields[i].first < 100 ? "0" : "") +
            std::to_string(fields[i].first) + ":" + fields[i].second;
    body += i + 1 == fields.size() ? kFS : kGS;
  }
  const std::string len_tag = std::to_string(type) + ".001:";
  // LEN counts its own digits.
  size_t length = len_tag.size() + 1 + body.size();
  while (len_tag.size() + std::to_string(length).size() + 1 + body.size() != length)
    length = len_tag.size() + std::to_string(length).size() + 1 + body.size();
  return len_tag + std::to_string(length) + kGS + body;
}

using RecordMaker = std::function<std::string(int idc)>;

Bytes transaction_of(int type, int count, const RecordMaker& record_of) {
  std::string cnt = "1" + std::string(1, kUS) + std::to_string(count);
  std::string records;
  for (int i = 1; i <= count; ++i) {
    cnt += kRS + std::to_string(type) + kUS + std::to_string(i);
    records += record_of(i);
  }
  const std::string type1 =
      tagged_record(1, {{2, "0500"}, {3, cnt}, {4, "CAR"}, {5, "20260101"}, {7, "DAI000000"}, {8, "ORI000000"},
                        {9, "TCN-0001"}, {11, "19.69"}, {12, "19.69"}});
  const std::string all = type1 + records;
  return Bytes(all.begin(), all.end());
}

// A Type-2 record of the usual descriptive fields.
std::string type2_record(int idc) {
  return tagged_record(2, {{2, std::to_string(idc)},
                           {18, "DOE,JOHN"},
                           {20, "ANYTOWN"},
                           {22, "19700101"},
                           {24, "M"},
                           {25, "W"},
                           {27, "180"},
                           {29, "075"},
                           {31, "BRO"},
                           {32, "BLK"},
                           {41, "1 MAIN STREET" + std::string(1, kRS) + "ANYTOWN"},
                           {73, "ORI000000"}});
}

// A Type-2 record of its LEN and IDC alone.
std::string tiny_type2_record(int idc) { return tagged_record(2, {{2, std::to_string(idc)}}); }

// A Type-14 fingerprint record with 40 kB of image data.
std::string type14_record(int idc) {
  static const std::string image = [] {
    std::string bytes(40000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131) & 0xFF);
    return bytes;
  }();
  return tagged_record(14, {{2, std::to_string(idc)},
                            {3, "0"},
                            {4, "ORI000000"},
                            {5, "20260101"},
                            {6, "500"},
                            {7, "600"},
                            {8, "1"},
                            {9, "500"},
                            {10, "500"},
                            {11, "WSQ20"},
                            {12, "8"},
                            {13, "1"},
                            {999, image}});
}

// Arguments: the number of records, and 1 to read every field back after the load.
void BM_GeneratedRecords(benchmark::State& state, int type) {
  const int count = static_cast<int>(state.range(0));
  const bool read_back = state.range(1) == 1;
  const Bytes bytes = transaction_of(type, count, type == 2 ? RecordMaker(type2_record) : RecordMaker(type14_record));
  for (auto _ : state) {
    load(bytes);
    if (read_back) read_everything();
  }
  state.counters["per_record"] = benchmark::Counter(static_cast<double>(state.iterations()) * count,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

// One field of each record, each record found by its IDC. Argument: the number of records.
void BM_ReadOneFieldOfEachRecord(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const Bytes bytes = transaction_of(14, count, [](int idc) { return tagged_record(14, {{2, std::to_string(idc)}, {3, "0"}}); });
  load(bytes);
  for (auto _ : state)
    for (int idc = 1; idc <= count; ++idc) benchmark::DoNotOptimize(ReadRecordTxtField(14, idc, 3, nullptr));
  state.counters["per_record"] = benchmark::Counter(static_cast<double>(state.iterations()) * count,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// ---- Memory --------------------------------------------------------------

long status_kib(const char* name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(name) + ":";
  while (std::getline(status, line))
    if (line.rfind(prefix, 0) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
  return -1;
}

// The peak memory a load of `bytes` adds, per byte of input, measured in a
// child whose high-water mark starts at its current size.
std::string peak_memory_per_input_byte(const Bytes& bytes) {
  int fds[2];
  if (pipe(fds) != 0) return "?";
  const pid_t child = fork();
  if (child == 0) {
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = status_kib("VmRSS");
    load(bytes);
    const long grown = status_kib("VmHWM") - before;
    char text[64];
    const int n = std::snprintf(text, sizeof text, "%.1f (%ld KiB for %zu bytes)",
                                grown * 1024.0 / static_cast<double>(bytes.size()), grown, bytes.size());
    if (write(fds[1], text, static_cast<size_t>(n)) != n) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  char text[64] = {};
  const ssize_t n = read(fds[0], text, sizeof text - 1);
  close(fds[0]);
  waitpid(child, nullptr, 0);
  return n > 0 ? std::string(text, static_cast<size_t>(n)) : "?";
}

void report_memory(const std::vector<std::pair<std::string, Bytes>>& files) {
  struct Generated {
    const char* name;
    int type;
    int count;
    RecordMaker record_of;
  };
  const Generated generated[] = {
      {"memory_per_byte_tiny_type2_records", 2, 100000, tiny_type2_record},
      {"memory_per_byte_usual_type2_records", 2, 20000, type2_record},
      {"memory_per_byte_type2_16383_records", 2, 20000,
       [](int idc) { return tagged_record(2, {{2, std::to_string(idc)}, {16383, "x"}}); }},
      {"memory_per_byte_type14_998_records", 14, 20000,
       [](int idc) { return tagged_record(14, {{2, std::to_string(idc)}, {998, "x"}}); }},
  };
  for (const Generated& g : generated)
    benchmark::AddCustomContext(g.name, peak_memory_per_input_byte(transaction_of(g.type, g.count, g.record_of)));
  if (files.empty()) return;
  const auto largest = std::max_element(files.begin(), files.end(),
                                        [](const auto& a, const auto& b) { return a.second.size() < b.second.size(); });
  benchmark::AddCustomContext("memory_per_byte_" + largest->first, peak_memory_per_input_byte(largest->second));
}

}  // namespace

int main(int argc, char** argv) {
  SetPlavexErrorReportMode(0);
  const std::filesystem::path folder = std::filesystem::path(PLAVEX_TESTDATA) / "ansi";
  std::vector<std::pair<std::string, Bytes>> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file()) files.emplace_back(entry.path().filename().string(), read_file(entry.path()));
  std::sort(files.begin(), files.end());

  // Memory first, in children of a process that has loaded nothing yet.
  report_memory(files);

  for (const auto& [name, bytes] : files) {
    const std::string path = (folder / name).string();
    benchmark::RegisterBenchmark(("ReadFile/" + name).c_str(), BM_ReadFile, path)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("LoadFile/" + name).c_str(), BM_LoadFile, path)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("PlainCReader/" + name).c_str(), BM_PlainCReader, path)->Unit(benchmark::kMicrosecond);
  }
  for (const auto& [name, bytes] : files)
    benchmark::RegisterBenchmark(("Load/" + name).c_str(), BM_LoadReferenceFile, &bytes)->Unit(benchmark::kMicrosecond);
  for (int type : {2, 14})
    benchmark::RegisterBenchmark(("Type" + std::to_string(type) + "Records").c_str(), BM_GeneratedRecords, type)
        ->ArgNames({"records", "read_back"})
        ->ArgsProduct({{1, 100}, {0, 1}})
        ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("ReadOneFieldOfEachRecord", BM_ReadOneFieldOfEachRecord)
      ->ArgName("records")
      ->Arg(1000)
      ->Arg(50000)
      ->Unit(benchmark::kMillisecond);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
