/*
 * Turns sound card descriptions into small binary images and turns such bytes back into a
 * description. The built-in table is encoded one card at a time, and the parser walks the same
 * field order with a single moving offset, so a change to the encoder's order or widths needs the
 * same change in the parser. Every read in the parser relies on a length check made before it.
 */
#include "pc/byte_order.h"
#include "backends/common/sound_driver_file.h"

#include <cstring>

namespace {

// Layout (little-endian): the 8-byte identification "QMSNDDRV", a version
// byte (1), the card's name (32 bytes, zero-filled), the sample rate (4), bits
// (1), channels (1), then three lists, each a count byte and its entries
// (ports 2 bytes each, IRQs and DMA channels 1 byte each), then the detected
// port (2), IRQ (1) and DMA channel (1).
constexpr char kIdentification[8] = {'Q', 'M', 'S', 'N', 'D', 'D', 'R', 'V'};

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  uint8_t bytes[2];
  PutLe16(bytes, v);
  out.insert(out.end(), bytes, bytes + 2);
}

// The Gravis Ultrasound entry, for instance, takes 47 bytes up to its channels, 13 for six ports,
// 7 for six IRQs, 4 for three DMA channels and 4 detected bytes: 75 in all.
std::vector<uint8_t> Encode(const SoundCardInfo& card) {
  std::vector<uint8_t> out(kIdentification, kIdentification + 8);
  out.push_back(1);
  char name[32] = {};
  // Copying at most 31 characters into the zeroed array keeps the last byte zero, so a longer name
  // is cut.
  std::strncpy(name, card.name.c_str(), sizeof name - 1);
  out.insert(out.end(), name, name + 32);
  // Low word first makes the four bytes little-endian: 44100 (AC44h) becomes 44 AC 00 00.
  Put16(out, static_cast<uint16_t>(card.sampleRate));
  Put16(out, static_cast<uint16_t>(card.sampleRate >> 16));
  out.push_back(card.bits);
  out.push_back(card.channels);
  out.push_back(static_cast<uint8_t>(card.ports.size()));
  for (uint16_t p : card.ports) Put16(out, p);
  out.push_back(static_cast<uint8_t>(card.irqs.size()));
  out.insert(out.end(), card.irqs.begin(), card.irqs.end());
  out.push_back(static_cast<uint8_t>(card.dmaChannels.size()));
  out.insert(out.end(), card.dmaChannels.begin(), card.dmaChannels.end());
  Put16(out, card.detectedPort);
  out.push_back(card.detectedIrq);
  out.push_back(card.detectedDma);
  return out;
}

}  // namespace

std::vector<DriverFileImage> BuildSoundDriverFiles() {
  const std::vector<uint16_t> allPorts = {0x210, 0x220, 0x230, 0x240, 0x250, 0x260};
  struct Card {
    const char* file;
    SoundCardInfo info;
  };
  std::vector<Card> cards = {
      {"GUS.DAT", {"Gravis Ultrasound", 44100, 16, 2, allPorts, {2, 3, 5, 7, 11, 12}, {1, 3, 5}, 0x220, 11, 1}},
      {"SB1X.DAT", {"Sound Blaster 1.0", 22050, 8, 1, allPorts, {2, 3, 5, 7}, {1, 3}, 0x220, 7, 1}},
      {"SB2X.DAT", {"Sound Blaster 2.0", 44100, 8, 1, {0x220, 0x240}, {2, 3, 5, 7}, {1, 3}, 0x220, 5, 1}},
      {"SBPRO.DAT", {"Sound Blaster Pro", 22050, 8, 2, {0x220, 0x240}, {2, 5, 7}, {1, 3}, 0x220, 5, 1}},
      {"SB16.DAT", {"Sound Blaster 16", 44100, 16, 2, {0x220, 0x240, 0x260}, {2, 5, 7}, {1, 3, 5}, 0x220, 5, 5}},
      {"PAS.DAT", {"Pro Audio Spectrum", 44100, 16, 2, allPorts, {2, 3, 5, 7, 11, 12}, {1, 2, 3, 5}, 0x240, 7, 3}},
  };
  std::vector<DriverFileImage> images;
  for (const Card& card : cards) images.push_back({card.file, Encode(card.info)});
  return images;
}

uint16_t ParseSoundDriverFile(const std::vector<uint8_t>& bytes, SoundCardInfo& info) {
  if (bytes.size() > kMaxDriverFileBytes) return 9;
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kIdentification, 8) != 0) return 10;
  size_t at = 8;
  auto need = [&](size_t n) { return at + n <= bytes.size(); };
  // Checks no bounds itself, so need() must have covered both bytes beforehand.
  auto get16 = [&]() {
    uint16_t v = GetLe16(&bytes[at]);
    at += 2;
    return v;
  };
  // Covers the version through the count of ports, 40 bytes, so the reads down to that count need
  // no further check.
  if (!need(1 + 32 + 4 + 2 + 1)) return 11;
  if (bytes[at++] != 1) return 10;
  info.name.assign(reinterpret_cast<const char*>(&bytes[at]), strnlen(reinterpret_cast<const char*>(&bytes[at]), 32));
  at += 32;
  info.sampleRate = get16();
  info.sampleRate |= static_cast<uint32_t>(get16()) << 16;
  info.bits = bytes[at++];
  info.channels = bytes[at++];
  uint8_t n = bytes[at++];
  // The extra byte is the next list's count: six ports need 13 bytes.
  if (!need(2u * n + 1)) return 11;
  info.ports.clear();
  for (int i = 0; i < n; i++) info.ports.push_back(get16());
  n = bytes[at++];
  if (!need(n + 1u)) return 11;
  info.irqs.assign(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + n));
  at += n;
  n = bytes[at++];
  // The four bytes beyond the list are the detected port, IRQ and DMA channel; whatever follows
  // them is ignored.
  if (!need(n + 4u)) return 11;
  info.dmaChannels.assign(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + n));
  at += n;
  info.detectedPort = get16();
  info.detectedIrq = bytes[at++];
  info.detectedDma = bytes[at++];
  // By now info is already overwritten, as it partly is after a cut list, so callers may rely on
  // it only when the answer is 0.
  if ((info.bits != 8 && info.bits != 16) || (info.channels != 1 && info.channels != 2) ||
      info.sampleRate < kMinCardRate || info.sampleRate > kMaxCardRate)
    return 11;
  return 0;
}
