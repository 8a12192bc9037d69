// qmpack's index lines: a length byte counts at most 255 bytes of label and
// text together.
#include <gtest/gtest.h>

#include <string>

#include "program/content/counted_string.h"
#include "program/content/line_record.h"
#include "tools/qmpack/qmpack.h"

namespace {

TEST(IndexLine, LabelAndTextFillAtMost255Bytes) {
  struct Case {
    const char* label;
    size_t textBytes;
    bool fits;
  };
  // "Title: " is 7 bytes and "Author: " is 8, so 7 + 248 and 8 + 247 both reach exactly 255; one
  // byte more makes 256, which a single length byte cannot count.
  const Case cases[] = {
      {"Title: ", 248, true},   {"Title: ", 249, false}, {"Author: ", 247, true},
      {"Author: ", 248, false}, {"Title: ", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + std::to_string(c.textBytes));
    qmpack::Bytes text(c.textBytes, 'q');
    qmpack::Bytes index;
    if (!c.fits) {
      EXPECT_THROW(qmpack::AppendIndexLine(index, c.label, text, "entry 1"), qmpack::InputError);
      continue;
    }
    qmpack::AppendIndexLine(index, c.label, text, "entry 1");
    size_t length = std::string(c.label).size() + c.textBytes;
    // The length byte counts neither itself nor the line end, so the CR and LF stand at length + 1
    // and length + 2.
    ASSERT_EQ(index.size(), 1 + length + 2);
    EXPECT_EQ(index[0], length);
    EXPECT_EQ(index[length + 1], 13);
    EXPECT_EQ(index[length + 2], 10);
    CountedString s{};
    s.length = static_cast<uint8_t>(length);
    std::copy(index.begin() + 1, index.begin() + 1 + static_cast<long>(length), s.chars);
    // Run over the stored bytes, this has to give back the plain label and text, so the comparison
    // comes after it.
    ScrambleString(s);
    EXPECT_EQ(std::string(s.chars, s.chars + s.length), c.label + std::string(c.textBytes, 'q'));
  }
}

}  // namespace
