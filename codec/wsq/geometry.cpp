// The fixed WSQ decomposition: 20 transform nodes and 64 subbands, laid out
// by halving rectangles; where a step is inverted, its smaller highpass half
// comes first.
#include "codec/wsq/wsq_internal.h"

namespace plavex::wsq {
namespace {

// Chooses which half gets the extra sample of an odd length. With ceil_first the left or top half
// gets (len + 1) / 2; with floor_first it gets len / 2.
enum class half { ceil_first, floor_first };

struct quadrants {
  rect tl, tr, bl, br;
  const rect& operator[](int i) const { return i == 0 ? tl : i == 1 ? tr : i == 2 ? bl : br; }
};

// Example: a width of 7 splits 4 + 3 with ceil_first and 3 + 4 with floor_first. The remainders
// are computed by subtraction, so the halves always sum to the original size.
quadrants split(const rect& r, half fx, half fy) {
  const int wl = fx == half::floor_first ? r.w / 2 : (r.w + 1) / 2;
  const int ht = fy == half::floor_first ? r.h / 2 : (r.h + 1) / 2;
  const int wr = r.w - wl;
  const int hb = r.h - ht;
  return {{r.x, r.y, wl, ht}, {r.x + wl, r.y, wr, ht}, {r.x, r.y + ht, wl, hb}, {r.x + wl, r.y + ht, wr, hb}};
}

// The 16 rectangles of two nested splits; the inner split of each quadrant
// follows the inversion of the step that produced that quadrant.
std::array<rect, 16> split16(const rect& r, half fx, half fy) {
  const quadrants q = split(r, fx, fy);
  // Quadrants that came from the inverted side of a step split that axis floor-first: top-right in
  // x, bottom-left in y, and bottom-right in both.
  constexpr half inner[4][2] = {{half::ceil_first, half::ceil_first},
                                {half::floor_first, half::ceil_first},
                                {half::ceil_first, half::floor_first},
                                {half::floor_first, half::floor_first}};
  std::array<rect, 16> out{};
  for (int i = 0; i < 4; ++i) {
    const quadrants s = split(q[i], inner[i][0], inner[i][1]);
    for (int j = 0; j < 4; ++j) out[std::size_t(4 * i + j)] = s[j];
  }
  return out;
}

}  // namespace

// Node 0 is the whole image. Each later node takes a quadrant of an earlier one, so the
// assignments must follow this order. Node 14 is the top-left of node 1 and node 19 lies two
// levels below it.
decomposition build_decomposition(int width, int height) {
  constexpr half c = half::ceil_first;
  constexpr half f = half::floor_first;
  decomposition d;
  auto& n = d.nodes;
  n[0].r = {0, 0, width, height};
  {
    const quadrants q = split(n[0].r, c, c);
    n[1].r = q.tl, n[2].r = q.tr, n[3].r = q.bl;
  }
  {
    const quadrants q = split(n[1].r, c, c);
    n[14].r = q.tl, n[4].r = q.tr, n[5].r = q.bl;
  }
  {
    const quadrants q = split(n[4].r, f, c);
    n[6].r = q.tl, n[7].r = q.tr, n[8].r = q.bl, n[9].r = q.br;
  }
  {
    const quadrants q = split(n[5].r, c, f);
    n[10].r = q.tl, n[11].r = q.tr, n[12].r = q.bl, n[13].r = q.br;
  }
  {
    const quadrants q = split(n[14].r, c, c);
    n[15].r = q.tl, n[16].r = q.tr, n[17].r = q.bl, n[18].r = q.br;
  }
  n[19].r = split(n[15].r, c, c).tl;
  // The flagged nodes are right or bottom quadrants of their parent split, and the geometry's
  // splits use these same flags to put the floor half first.
  for (int i : {2, 4, 7, 9, 11, 13, 16, 18}) n[std::size_t(i)].invert_rows = true;
  for (int i : {3, 5, 8, 9, 12, 13, 17, 18}) n[std::size_t(i)].invert_cols = true;

  auto& s = d.subbands;
  {
    const quadrants q = split(n[19].r, c, c);
    for (int j = 0; j < 4; ++j) s[std::size_t(j)] = q[j];
  }
  // a[0] is node 19's region, already split into subbands 0 to 3, so it is skipped.
  const auto a = split16(n[14].r, c, c);
  for (int j = 1; j < 16; ++j) s[std::size_t(3 + j)] = a[std::size_t(j)];
  const auto b = split16(n[4].r, f, c);
  for (int j = 0; j < 16; ++j) s[std::size_t(19 + j)] = b[std::size_t(j)];
  const auto e = split16(n[5].r, c, f);
  for (int j = 0; j < 16; ++j) s[std::size_t(35 + j)] = e[std::size_t(j)];
  // g[0] to g[2] are the regions of nodes 14, 4 and 5, already subdivided above. The remaining 13
  // rectangles become subbands 51 to 63, giving 64 in all.
  const auto g = split16(n[0].r, c, c);
  for (int j = 3; j < 16; ++j) s[std::size_t(48 + j)] = g[std::size_t(j)];
  return d;
}

}  // namespace plavex::wsq
