/*
 * Keeps the buttons really down apart from the releases held back, and reports the union of both
 * to the mouse driver.
 */
#include "backends/common/held_buttons.h"

#include "backends/common/pc.h"

namespace pc {
namespace {

uint16_t buttons = 0;
uint16_t unseenPresses = 0;
uint32_t readsAtPress = 0;
uint16_t heldReleases = 0;

void ReportButtons() { MouseSetButtonState(static_cast<uint16_t>(buttons | heldReleases)); }

}  // namespace

void HostButtonPressed(uint16_t bit) {
  buttons = static_cast<uint16_t>(buttons | bit);
  unseenPresses = static_cast<uint16_t>(unseenPresses | bit);
  // One count serves every waiting bit, so a second press before a read restarts the wait for all
  // of them.
  readsAtPress = mouse.buttonReads;
  ReportButtons();
}

void HostButtonReleased(uint16_t bit) {
  buttons = static_cast<uint16_t>(buttons & ~bit);
  if (unseenPresses & bit) heldReleases = static_cast<uint16_t>(heldReleases | bit);
  ReportButtons();
}

void ReleaseSeenPresses() {
  // Tested for inequality, so a count that wraps still shows a read.
  if (unseenPresses && mouse.buttonReads != readsAtPress) {
    unseenPresses = 0;
    if (heldReleases) {
      heldReleases = 0;
      ReportButtons();
    }
  }
}

bool HostPressUnseen() { return unseenPresses != 0; }

void ResetHostButtons() { buttons = unseenPresses = heldReleases = 0; }

}  // namespace pc
