/*
 * Checks that CompactText returns exactly the bytes it was given, including embedded NULs and
 * texts on both sides of the inline limit, after copying, moving and assigning, and after being
 * assigned a view of its own bytes. Each test loops over the same kTexts with SCOPED_TRACE, so a
 * failure names the text's size.
 */
#include "platform/compact_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace plavex {
namespace {

// Around the 15 bytes held inline, and bytes a C string would stop at.
const std::vector<std::string> kTexts = {
    "", "7", std::string(15, 'a'), std::string(16, 'b'), std::string("nul\0inside", 10),
    std::string("long nul\0inside the heap block", 31), std::string(100000, 'c')};

TEST(CompactText, HoldsEveryTextExactlyThroughCopiesMovesAndReassignment) {
  for (const std::string& text : kTexts) {
    SCOPED_TRACE(text.size());
    const CompactText original(text);
    EXPECT_EQ(original.view(), text);
    CompactText copy(original);
    EXPECT_EQ(copy.view(), text);
    CompactText moved(std::move(copy));
    EXPECT_EQ(moved.view(), text);
    EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): moved-from is empty
    // Every pair of sizes is tried, so assignment goes from inline to heap, from heap to inline
    // and between texts of the same kind.
    for (const std::string& other : kTexts) {
      CompactText target(other);
      target = original;
      EXPECT_EQ(target.view(), text);
      CompactText source(other);
      target = std::move(source);
      EXPECT_EQ(target.view(), other);
    }
  }
}

TEST(CompactText, TakesAViewOfItself) {
  for (const std::string& text : kTexts) {
    SCOPED_TRACE(text.size());
    CompactText value(text);
    // The view points into value's own bytes, so the expectation holds only if those bytes are
    // read before value's storage changes; for the 100000-byte text the result of 50000 bytes
    // still needs the heap.
    value.assign(value.view().substr(text.size() / 2));
    EXPECT_EQ(value.view(), std::string_view(text).substr(text.size() / 2));
    const CompactText& same = value;
    // Self-assignment through a const reference must leave the text as it was.
    value = same;
    EXPECT_EQ(value.view(), std::string_view(text).substr(text.size() / 2));
  }
  // A default string_view has a null data pointer and size 0, so the constructor must not rely on
  // the pointer.
  CompactText none{std::string_view()};  // a view of nothing: no bytes to copy
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace plavex
