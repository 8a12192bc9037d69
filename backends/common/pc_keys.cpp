/*
 * Holds one table row for each extended key and reads it both ways: by direct index from key to
 * scan code, and by a search from browser name to key.
 */
#include "backends/common/pc_keys.h"

#include <iterator>

namespace pc {
namespace {

struct KeyCodes {
  PcKey key;
  uint8_t scan;
  std::string_view domName;
};

// In the order of PcKey, so that a key indexes its own row.
constexpr KeyCodes kKeys[] = {
    {PcKey::kUp, 0x48, "ArrowUp"},     {PcKey::kDown, 0x50, "ArrowDown"},
    {PcKey::kLeft, 0x4B, "ArrowLeft"}, {PcKey::kRight, 0x4D, "ArrowRight"},
    {PcKey::kPageUp, 0x49, "PageUp"},  {PcKey::kPageDown, 0x51, "PageDown"},
    {PcKey::kHome, 0x47, "Home"},      {PcKey::kEnd, 0x4F, "End"},
    {PcKey::kInsert, 0x52, "Insert"},  {PcKey::kDelete, 0x53, "Delete"},
    {PcKey::kF1, 0x3B, "F1"},          {PcKey::kF2, 0x3C, "F2"},
    {PcKey::kF3, 0x3D, "F3"},          {PcKey::kF4, 0x3E, "F4"},
    {PcKey::kF5, 0x3F, "F5"},          {PcKey::kF6, 0x40, "F6"},
    {PcKey::kF7, 0x41, "F7"},          {PcKey::kF8, 0x42, "F8"},
    {PcKey::kF9, 0x43, "F9"},          {PcKey::kF10, 0x44, "F10"},
    {PcKey::kF11, 0x85, "F11"},        {PcKey::kF12, 0x86, "F12"},
};

constexpr bool InEnumOrder() {
  for (size_t i = 0; i < std::size(kKeys); i++)
    if (static_cast<size_t>(kKeys[i].key) != i) return false;
  return true;
}
// A missing, extra or misplaced row stops the build. A key added after kF12 needs this bound moved
// as well.
static_assert(InEnumOrder() && std::size(kKeys) == static_cast<size_t>(PcKey::kF12) + 1);

}  // namespace

// The index is not checked, so key must be one of the enumerators.
uint8_t PcKeyScanCode(PcKey key) { return kKeys[static_cast<size_t>(key)].scan; }

// The whole name must match, case included: "F1" does not find F11, and "arrowup" finds nothing.
std::optional<PcKey> PcKeyFromDomName(std::string_view name) {
  for (const KeyCodes& k : kKeys)
    if (k.domName == name) return k.key;
  return std::nullopt;
}

}  // namespace pc
