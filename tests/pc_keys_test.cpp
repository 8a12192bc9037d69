// The shared table of the PC's extended keys: a browser's key names to the
// PC's keys and their scan codes.
#include <gtest/gtest.h>

#include <optional>

#include "backends/common/pc_keys.h"

namespace {

using pc::PcKey;

TEST(PcKeys, DomNamesGiveThePcScanCodes) {
  struct Case {
    const char* domName;
    std::optional<PcKey> key;
    uint8_t scan;
  };
  const Case cases[] = {
      {"ArrowUp", PcKey::kUp, 0x48}, {"ArrowLeft", PcKey::kLeft, 0x4B}, {"PageDown", PcKey::kPageDown, 0x51},
      {"End", PcKey::kEnd, 0x4F},    {"Delete", PcKey::kDelete, 0x53},  {"F1", PcKey::kF1, 0x3B},
      {"F10", PcKey::kF10, 0x44},    {"F11", PcKey::kF11, 0x85},        {"F12", PcKey::kF12, 0x86},
      {"arrowup", std::nullopt, 0},  {"Up", std::nullopt, 0},           {"F13", std::nullopt, 0},
      {"", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.domName);
    std::optional<PcKey> key = pc::PcKeyFromDomName(c.domName);
    EXPECT_EQ(key, c.key);
    if (key) {
      EXPECT_EQ(pc::PcKeyScanCode(*key), c.scan);
    }
  }
}

}  // namespace
