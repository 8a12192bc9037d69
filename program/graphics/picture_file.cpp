/*
 * XORs bytes with the counter's low byte; the caller's counter advances, so consecutive blocks
 * continue one key sequence.
 */
#include "program/graphics/picture_file.h"

void ScramblePictureBytes(uint32_t& counter, uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; i++) {
    bytes[i] ^= static_cast<uint8_t>(counter);
    counter++;
  }
}
