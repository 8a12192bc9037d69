/*
 * Reads driver files and songs through one chunked DOS reader, then hands the bytes to the parser
 * or the weighing. The reader reports an oversized file as a success with one byte too many, so
 * each caller has to judge the size afterwards.
 */
#include "backends/common/sound_files.h"

#include <algorithm>

#include "backends/common/module_cost.h"
#include "pc/dos.h"

namespace soundkit {

namespace {

template <typename T>
bool Contains(const std::vector<T>& list, T v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

}  // namespace

uint16_t ReadThroughDos(uint16_t handle, uint32_t offset, uint32_t limit, std::vector<uint8_t>& bytes) {
  bytes.clear();
  uint16_t code = DosSeek(handle, offset);
  if (code != 0) return code;
  constexpr uint32_t kChunk = 64 * 1024;
  for (;;) {
    size_t at = bytes.size();
    // With a limit of 4096 the first request is 4097 bytes, and a 5000-byte file stops there.
    uint32_t want = static_cast<uint32_t>(std::min<size_t>(kChunk, limit + 1 - at));
    bytes.resize(at + want);
    uint32_t got = 0;
    code = DosRead(handle, bytes.data() + at, want, got);
    bytes.resize(at + got);
    if (code != 0) return code;
    // Without the size test, want would fall to 0 at limit + 1 bytes and the loop would never end.
    if (got < want || bytes.size() > limit) return 0;
  }
}

uint16_t ReadDriverFile(const char* name, int32_t fileOffset, uint16_t basePort, uint8_t irq, uint8_t dmaChannel,
                        DriverChoice& choice) {
  std::vector<uint8_t> bytes;
  uint16_t handle = 0;
  // The offset is tested first, so a negative one leaves no handle open.
  if (fileOffset < 0 || DosOpen(name, kDosRead, handle) != 0) return 11;
  uint16_t readCode = ReadThroughDos(handle, static_cast<uint32_t>(fileOffset), kMaxDriverFileBytes, bytes);
  DosClose(handle);
  if (readCode != 0) return 11;
  SoundCardInfo& info = choice.info;
  uint16_t code = ParseSoundDriverFile(bytes, info);
  if (code != 0) return code;
  choice.port = basePort == 0xFFFF ? info.detectedPort : basePort;
  choice.irq = irq == 255 ? info.detectedIrq : irq;
  choice.dmaChannel = dmaChannel == 255 ? info.detectedDma : dmaChannel;
  // Detected values are checked too, and the first mismatch decides the code: port 230h on a Sound
  // Blaster 2.0 answers 1.
  if (!Contains(info.ports, choice.port)) return 1;
  if (!Contains(info.irqs, choice.irq)) return 2;
  if (!Contains(info.dmaChannels, choice.dmaChannel)) return 4;
  return 0;
}

uint16_t ReadModuleFile(uint16_t fileHandle, int32_t fileOffset, std::vector<uint8_t>& bytes) {
  bytes.clear();
  if (fileOffset < 0) return 1;
  if (ReadThroughDos(fileHandle, static_cast<uint32_t>(fileOffset), kMaxModuleBytes, bytes) != 0) return 1;
  if (bytes.size() > kMaxModuleBytes) return 4;
  ModuleCost cost;
  return CheckModuleCost(bytes.data(), bytes.size(), cost);
}

}  // namespace soundkit
