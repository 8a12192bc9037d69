/*
 * Asks for the sound card and its settings at the text console, loads the matching driver and
 * keeps the answers in Sound. The prompts run in a fixed order, and an empty driver name ends them
 * after the first. The driver's exit step and ExpandedMemoryFlag are set only after a successful
 * load, and PlaySong hands the flag to the module loader. A failed load ends the program through
 * SoundFailure.
 */
#include "program/sound/sound_setup.h"

#include "program/content/console_line.h"
#include "pc/dos.h"
#include "pc/sound_kit.h"

SoundConfig Sound;
uint16_t ExpandedMemoryFlag = 0;

void ResetSoundSetupState() {
  Sound = SoundConfig{};
  ExpandedMemoryFlag = 0;
}

namespace {

// Only writes the prompt; the caller reads the key and decides what an unlisted one means.
void Ask(const char* title, const char* const* options, int optionCount, bool autoDetectLine) {
  WriteLine("");
  WriteLine(title);
  for (int i = 0; i < optionCount; i++) WriteLine(options[i]);
  if (autoDetectLine) WriteLine("   Any other key for auto-detect.");
}

const char* const kCardLines[] = {
    "   0. No Sound",          "   1. Gravis Ultrasound", "   2. Sound Blaster 1.0",  "   3. Sound Blaster 2.0",
    "   4. Sound Blaster Pro", "   5. Sound Blaster 16",  "   6. Pro Audio Spectrum",
};
// The two settings handed to the driver loader, always the same (the kit
// takes the first as its highest mixing rate in kHz, the second as its
// mixing buffer's size in bytes).
constexpr uint16_t kDriverFirstSetting = 45;
constexpr uint16_t kDriverSecondSetting = 4096;

// Indexed by the digit pressed, so the order must match kCardLines: key 5 gives SB16.DAT.
const char* const kDriverFiles[] = {"", "GUS.DAT", "SB1X.DAT", "SB2X.DAT", "SBPRO.DAT", "SB16.DAT", "PAS.DAT"};

CountedString AskSoundCard() {
  Ask(" Select Sound Card: ", kCardLines, 7, false);
  // Only the listed keys answer this prompt; any other key is ignored.
  for (;;) {
    uint8_t key = ConsoleReadKey();
    if (key >= '0' && key <= '6') return MakeString(kDriverFiles[key - '0']);
  }
}

uint16_t AskBasePort() {
  static const char* const lines[] = {"   1. 210h", "   2. 220h", "   3. 230h",
                                      "   4. 240h", "   5. 250h", "   6. 260h"};
  Ask(" Select Base I/O Address: ", lines, 6, true);
  uint8_t key = ConsoleReadKey();
  // Key 2 gives 0x200 + 0x20 = 0x220, the port on its menu line.
  if (key >= '1' && key <= '6') return static_cast<uint16_t>(0x200 + 0x10 * (key - '0'));
  // Stands for auto-detect, as the prompt offers for any other key; the IRQ and DMA questions use
  // 255 in the same way.
  return 0xFFFF;
}

uint8_t AskIrq() {
  static const char* const lines[] = {"   1. IRQ 2", "   2. IRQ 3",  "   3. IRQ 5",
                                      "   4. IRQ 7", "   5. IRQ 11", "   6. IRQ 12"};
  // The numbers have gaps, so a table in the order of the menu lines maps the keys: key 5 gives
  // IRQ 11.
  static const uint8_t irqs[] = {2, 3, 5, 7, 11, 12};
  Ask(" Select IRQ: ", lines, 6, true);
  uint8_t key = ConsoleReadKey();
  if (key >= '1' && key <= '6') return irqs[key - '1'];
  return 255;
}

uint8_t AskDmaChannel() {
  static const char* const lines[] = {"   1. DMA Channel 1", "   2. DMA Channel 2", "   3. DMA Channel 3",
                                      "   4. DMA Channel 5"};
  // Same order as the lines above: key 4 gives channel 5, not 4.
  static const uint8_t channels[] = {1, 2, 3, 5};
  Ask(" Select DMA Channel: ", lines, 4, true);
  uint8_t key = ConsoleReadKey();
  if (key >= '1' && key <= '4') return channels[key - '1'];
  return 255;
}

// Null means there is nothing to report, and SelectSoundDevice goes on only then.
const char* DriverMessage(uint16_t code) {
  switch (code) {
    case 1: return "Base I/O address autodetection failure";
    case 2: return "IRQ level autodetection failure";
    case 3: return "DMA channel autodetection failure";
    case 4: return "DMA channel not supported";
    case 6: return "Sound device does not respond";
    case 7: return "Memory control blocks destroyed";
    case 8: return "Insufficient memory for mixing buffers";
    case 9: return "Insufficient memory for MSE file";
    case 10: return "MSE has invalid identification string";
    case 11: return "MSE disk read failure";
    case 12: return "MVSOUND.SYS not loaded";
    default: return nullptr;
  }
}

}  // namespace

void SoundFailure(const CountedString& message) {
  // The machine is put back (screen, mouse, memory, the sound device) before
  // the message, so that it is seen on the text screen.
  DosRunExitSteps();
  ConsoleWriteLine(nullptr, 0);
  ConsoleWriteLine(message.chars, message.length);
  DosHalt(0);
}

CountedString SelectSoundDevice() {
  Sound.driverFile = AskSoundCard();
  // No card was chosen: the driver is not loaded, and the caller sets SoundOn to false from the
  // empty name.
  if (Sound.driverFile.length == 0) return Sound.driverFile;
  Sound.basePort = AskBasePort();
  Sound.irq = AskIrq();
  Sound.dmaChannel = AskDmaChannel();
  Sound.firstSetting = kDriverFirstSetting;
  Sound.secondSetting = kDriverSecondSetting;
  uint16_t code = SoundKitLoadDriver(ToCText(Sound.driverFile).chars, 0, Sound.firstSetting, Sound.secondSetting,
                                     Sound.basePort, Sound.irq, Sound.dmaChannel);
  const char* message = DriverMessage(code);
  if (message != nullptr) SoundFailure(MakeString(message));
  // Added only after the load has succeeded, so the exit steps run by SoundFailure above do not
  // free a driver that was not loaded.
  DosAddExitStep(SoundKitFreeDriver);
  ExpandedMemoryFlag = SoundKitHasExpandedMemory() ? 1 : 0;
  return Sound.driverFile;
}
