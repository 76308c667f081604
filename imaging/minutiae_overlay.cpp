// Type-9 images: the fingerprint image of the same IDC, with the record's
// minutiae, cores and deltas drawn on it when it uses the standard format.
#include "imaging/minutiae_overlay.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string_view>
#include <unordered_map>

#include "core/records.h"
#include "core/state.h"
#include "core/tokenizer.h"
#include "imaging/decoders.h"
#include "imaging/image_budget.h"
#include "platform/image_limits.h"

namespace plavex {

namespace {

// A feature field or table cell read as a decimal number; 0 when it is
// empty or not a number.
double number_of(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return 0;
  return value;
}

// Nearest integer, ties to even. Hostile densities can put a mark anywhere;
// far-off values are pulled in well beyond any image, where the canvas
// clips them.
int64_t to_pixel(double value) {
  constexpr double kFar = 1e12;
  if (!(value > -kFar)) return static_cast<int64_t>(-kFar);
  if (!(value < kFar)) return static_cast<int64_t>(kFar);
  return static_cast<int64_t>(std::nearbyint(value));
}

struct Scale {
  double fx = 0, fy = 0;  // pixels per 0.01 mm
  double sx = 1, sy = 1;  // size factor of the marks
  int64_t height = 0;     // overlay height: rows count down from the top
};

struct Point {
  int64_t x, y;
};

// A feature position in 0.01 mm from the lower left corner, as a pixel.
Point pixel_of(const Scale& scale, double x, double y) {
  return {to_pixel(x * scale.fx), scale.height - to_pixel(y * scale.fy)};
}

void draw_minutia(Bitmap& canvas, const Scale& scale, double x, double y, double theta) {
  const Point p = pixel_of(scale, x, y);
  const int64_t radius = to_pixel(4 * scale.sx);
  // The tail points away from the ridge: theta + 180 degrees, y up.
  const double a = std::numbers::pi - theta * std::numbers::pi / 180;
  const int64_t dx = to_pixel(12 * scale.sx * std::cos(a));
  const int64_t dy = to_pixel(12 * scale.sy * std::sin(a));
  canvas.set_brush(kMinutiaFill);
  canvas.ellipse(p.x - radius, p.y - radius, p.x + radius, p.y + radius);
  canvas.move_to(p.x, p.y);
  canvas.line_to(p.x + dx, p.y + dy);
}

void draw_minutiae(Bitmap& canvas, const Scale& scale, const MinutiaeTable* table, int32_t count) {
  if (table == nullptr) return;
  const int rows = std::min(count, table->row_count());
  // Rows past the last one the record filled all read (0, 0, 0) and draw the
  // same mark, so it is drawn once however large the table claims to be.
  const int filled = std::min(rows, table->filled_row_count());
  for (int k = 1; k < filled; ++k)
    draw_minutia(canvas, scale, number_of(table->cell(1, k)), number_of(table->cell(2, k)),
                 number_of(table->cell(3, k)));
  if (rows > std::max(filled, 1)) draw_minutia(canvas, scale, 0, 0, 0);
}

// Core and delta fields hold 8-digit entries (4 digits X, 4 digits Y) nine
// characters apart; the last entry may be cut short.
template <class DrawMark>
void for_each_feature(std::string_view field, const Scale& scale, DrawMark&& draw_mark) {
  if (field.empty()) return;
  const size_t entries = field.size() / 9 + 1;
  for (size_t k = 0; k < entries; ++k) {
    const size_t start = 9 * k;
    const std::string_view x = start < field.size() ? field.substr(start, 4) : std::string_view();
    const std::string_view y = start + 4 < field.size() ? field.substr(start + 4, 4) : std::string_view();
    draw_mark(pixel_of(scale, number_of(x), number_of(y)));
  }
}

void draw_cores(Bitmap& canvas, const Scale& scale, std::string_view crp) {
  // A circle in a square of the same size.
  const int64_t radius = to_pixel(4 * scale.sx);
  for_each_feature(crp, scale, [&](Point p) {
    canvas.set_pen_color(kMinutiaOutline);
    canvas.ellipse(p.x - radius, p.y - radius, p.x + radius, p.y + radius);
    canvas.rectangle(p.x - radius, p.y - radius, p.x + radius, p.y + radius);
  });
}

void draw_deltas(Bitmap& canvas, const Scale& scale, std::string_view dlt) {
  const int64_t radius = to_pixel(4 * scale.sx);
  // The corner angles are kept in single precision.
  constexpr double kPi = std::numbers::pi;
  const double angles[3] = {kPi * double(1.0f / 6.0f), kPi * double(5.0f / 6.0f), -kPi / 2};
  for_each_feature(dlt, scale, [&](Point p) {
    canvas.set_pen_color(kDeltaColour);
    canvas.ellipse(p.x - radius, p.y - radius, p.x + radius, p.y + radius);
    Point corner[3];
    for (int i = 0; i < 3; ++i)
      corner[i] = {p.x + to_pixel(6 * scale.sx * std::cos(angles[i])),
                   p.y + to_pixel(6 * scale.sy * std::sin(angles[i]))};
    for (int i = 0; i < 3; ++i) {
      canvas.move_to(corner[i].x, corner[i].y);
      canvas.line_to(corner[(i + 1) % 3].x, corner[(i + 1) % 3].y);
    }
  });
}

double pixels_per_hundredth_mm(int32_t units, int32_t density) {
  // The factors are held in extended precision, the result as a double.
  if (units == 1) return static_cast<double>(density * 0.00039L);
  if (units == 2) return static_cast<double>(density * 0.001L);
  return density;
}

// ---- Composing the Type-9 images -----------------------------------------

struct ImageSource {
  int record_type;
  void (*decode)();
};

// Searched in this order; the last match wins.
constexpr ImageSource kImageSources[] = {
    {4, DecodeType4Images},   {13, DecodeType13Images}, {14, DecodeType14Images},
    {15, DecodeType15Images}, {19, DecodeType19Images},
};

constexpr int32_t kPixelsPerInch = 1;
constexpr int32_t kMinimumScanningPpi = 500;

// Type-4 has no density of its own: ISR 0 is the minimum scanning
// resolution, ISR 1 the native one that Type-1 NSR gives in pixels per mm.
int32_t type4_ppi(const RecordObject& record) {
  if (record.text("ISR") != "1") return kMinimumScanningPpi;
  constexpr int kNsrField = 11;
  const StringTable& type1 = state().type1_field_table;
  if (type1.row_count() <= kNsrField) return kMinimumScanningPpi;
  const double ppmm = number_of(type1.cell(1, kNsrField));
  if (!(ppmm > 0 && ppmm < 10000)) return kMinimumScanningPpi;
  return static_cast<int32_t>(std::lround(ppmm * 25.4));
}

struct Densities {
  int32_t units, hps, vps;
};

Densities densities_of(const RecordObject& image_record) {
  if (image_record.record_type == 4) {
    const int32_t ppi = type4_ppi(image_record);
    return {kPixelsPerInch, ppi, ppi};
  }
  return {parse_int32(image_record.text("SLC"), 0), parse_int32(image_record.text("THPS"), 0),
          parse_int32(image_record.text("TVPS"), 0)};
}

// For each IDC, the last image record over the five types in search order
// that carries it: the record a Type-9 record of that IDC is drawn on. An
// image IDC that is not a number reads as 1 (a Type-9 IDC as 0). One pass,
// so composing every Type-9 record costs one look-up each.
std::unordered_map<int32_t, const RecordObject*> image_records_by_idc() {
  std::unordered_map<int32_t, const RecordObject*> last;
  for (const ImageSource& source : kImageSources) {
    const RecordTypeTables& tables = state().of_type(source.record_type);
    if (tables.record_type_present != 1) continue;
    for (const auto& record : tables.record_object_list) {
      read_pending_record(*record);
      last[parse_int32(record->IDC, 1)] = record.get();
    }
  }
  return last;
}

// What composing the Type-9 image takes: a copy of the image record's
// image, or an overlay of its size in colour.
uint64_t type9_image_bytes(const RecordObject& type9_record, const RecordObject& image_record) {
  const Bitmap& source = image_record.bitmap();
  if (type9_record.text("FMT") != "S") return source.byte_size();
  return 3 * static_cast<uint64_t>(source.width()) * static_cast<uint64_t>(source.height());
}

void compose_type9_image(int position, RecordObject& type9_record, const RecordObject& image_record) {
  if (type9_record.text("FMT") != "S") {
    type9_record.set_bitmap(image_record.bitmap());
    return;
  }
  const auto* minutiae = dynamic_cast<const T_T9*>(&type9_record);
  // Without a minutiae table only the cores and deltas are drawn.
  const int32_t count = minutiae && minutiae->minutiae_table ? minutiae->minutiae_table->row_count() : 1;
  const Densities d = densities_of(image_record);
  type9_record.set_bitmap(DrawMinutiaeOverlay(position, image_record.bitmap(), d.units, d.hps, d.vps, 1.0, count));
}

}  // namespace

Bitmap DrawMinutiaeOverlay(int type9_position, const Bitmap& source, int32_t units, int32_t hps, int32_t vps,
                           double zoom, int32_t count) {
  const RecordObject& record = record_at(9, type9_position);
  Scale scale;
  scale.fx = pixels_per_hundredth_mm(units, hps);
  scale.fy = pixels_per_hundredth_mm(units, vps);
  scale.sx = scale.sy = zoom != 0 ? zoom : 1;

  double width = source.width(), height = source.height();
  if (zoom != 0) width = std::nearbyint(width * zoom), height = std::nearbyint(height * zoom);
  // An overlay above the limit of decoded images is not drawn.
  if (!(width > 0 && height > 0 && width * height <= double(kMaxImagePixels))) return Bitmap();
  Bitmap overlay(static_cast<int>(width), static_cast<int>(height));
  overlay.stretch_draw(source, 0, 0, overlay.width(), overlay.height());
  scale.height = overlay.height();

  overlay.set_pen(kMinutiaOutline, static_cast<int>(to_pixel(1.5 * scale.sx)));
  overlay.set_brush_clear();
  const auto* minutiae = dynamic_cast<const T_T9*>(&record);
  draw_minutiae(overlay, scale, minutiae ? minutiae->minutiae_table.get() : nullptr, count);

  // The brush stays as the minutiae left it: the core marks are filled when
  // at least one minutia was drawn.
  overlay.set_pen_width(2);
  draw_cores(overlay, scale, record.text("CRP"));
  draw_deltas(overlay, scale, record.text("DLT"));
  return overlay;
}

void BuildType9MinutiaeImages() {
  auto& type9 = state().of_type(9);
  // The image types are decoded for the first Type-9 record; without one,
  // nothing is decoded.
  if (!type9.record_object_list.empty())
    for (const ImageSource& source : kImageSources) {
      const RecordTypeTables& tables = state().of_type(source.record_type);
      if (tables.record_type_present == 1 && (tables.images_decoded == 0 || tables.images_due)) source.decode();
    }
  // Every Type-9 record keeps an image of its own: one that does not fit
  // beside the others within the budget is refused.
  DecodedImageBudget budget;
  const auto image_records = image_records_by_idc();
  for (size_t i = 0; i < type9.record_object_list.size(); ++i) {
    RecordObject& record = *type9.record_object_list[i];
    read_pending_record(record);
    // Only the last match is drawn on: earlier matches would be replaced.
    const auto found = image_records.find(parse_int32(record.IDC, 0));
    if (found == image_records.end()) continue;
    const RecordObject& image_record = *found->second;
    make_image_within(budget, record, type9_image_bytes(record, image_record),
                      [&] { compose_type9_image(static_cast<int>(i), record, image_record); });
  }
  type9.images_decoded = 1;
}

}  // namespace plavex
