// The sound driver files of the six cards ("GUS.DAT", "SB1X.DAT", ...): the
// kit's own small format. Each names its card, the sound the card gives
// (sample rate, 8 or 16 bits, mono or stereo), and the ports, IRQs and DMA
// channels it can use with the values that detection finds.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct SoundCardInfo {
  std::string name;
  uint32_t sampleRate = 0;
  uint8_t bits = 8;
  uint8_t channels = 1;
  std::vector<uint16_t> ports;
  std::vector<uint8_t> irqs;
  std::vector<uint8_t> dmaChannels;
  uint16_t detectedPort = 0;
  uint8_t detectedIrq = 0;
  uint8_t detectedDma = 0;
};

// A driver file holds at most this many bytes (from the offset read at).
constexpr uint32_t kMaxDriverFileBytes = 4096;

struct DriverFileImage {
  std::string fileName;
  std::vector<uint8_t> bytes;
};

// The six driver files, as the issue builder writes them into every issue.
std::vector<DriverFileImage> BuildSoundDriverFiles();

// The sample rates the cards have.
constexpr uint32_t kMinCardRate = 4000;
constexpr uint32_t kMaxCardRate = 48000;

// Reads a driver file's bytes: 0 when valid (info filled), 9 when the file is
// too large, 10 when its identification string is wrong, 11 when it is cut
// short or damaged, or gives a sound no card has (a rate outside 4,000 to
// 48,000 Hz, other than 8 or 16 bits, other than mono or stereo).
uint16_t ParseSoundDriverFile(const std::vector<uint8_t>& bytes, SoundCardInfo& info);
