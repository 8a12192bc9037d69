#include <gtest/gtest.h>

#include "content/line_record.h"

TEST(LineRecords, ScrambleIsItsOwnInverse) {
  CountedString s = MakeString("Hello, world");
  CountedString original = s;
  ScrambleString(s);
  EXPECT_FALSE(SameString(s, original));
  ScrambleString(s);
  EXPECT_TRUE(SameString(s, original));
}
