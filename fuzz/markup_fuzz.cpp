// Article markup: a record's bytes decoded to a source line encode back to
// the same bytes (trailing spaces dropped), and a source line that encodes
// decodes to a line that encodes the same.
#include <cstdlib>
#include <string>

#include "tools/qmpack/qmpack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qmpack::Bytes bytes(data, data + size);
  std::string line = qmpack::DecodeLine(bytes);
  qmpack::Bytes back;
  try {
    back = qmpack::EncodeLine(line, "decoded");
  } catch (const qmpack::InputError&) {
    std::abort();  // what DecodeLine writes is always valid source
  }
  size_t end = bytes.size();
  while (end > 0 && bytes[end - 1] == ' ') end--;
  if (back != qmpack::Bytes(bytes.begin(), bytes.begin() + static_cast<long>(end))) std::abort();

  std::string source(reinterpret_cast<const char*>(data), size);
  qmpack::Bytes encoded;
  try {
    encoded = qmpack::EncodeLine(source, "input");
  } catch (const qmpack::InputError&) {
    return 0;
  }
  qmpack::Bytes again = qmpack::EncodeLine(qmpack::DecodeLine(encoded), "again");
  end = encoded.size();
  while (end > 0 && encoded[end - 1] == ' ') end--;
  if (again != qmpack::Bytes(encoded.begin(), encoded.begin() + static_cast<long>(end))) std::abort();
  return 0;
}
