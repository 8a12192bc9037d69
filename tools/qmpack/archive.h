// The archives qmpack publish writes: a zip (what Windows opens with no
// program installed) and a gzipped tar (what keeps a Linux program's mode),
// made the same way every time: the entries in the order given, one fixed
// time, no owner. zlib does the compression.
#pragma once
#include <string>
#include <vector>

#include "tools/qmpack/qmpack.h"

namespace qmpack {

// One file of an archive: its path inside it ("folder/issue/quillmar.dt0",
// '/' between the parts) and whether it is a program to run.
struct ArchiveEntry {
  std::string name;
  Bytes data;
  bool program = false;
};

// A zip of the entries (deflated), with the folders their names pass
// through. InputError past the format's 4 GB.
Bytes ZipArchive(const std::vector<ArchiveEntry>& entries);
// A ustar archive of the entries and their folders, gzipped. InputError on a
// name the format cannot hold.
Bytes TarGzArchive(const std::vector<ArchiveEntry>& entries);
// Bytes gzipped at the highest level (no name, no time in the header).
Bytes Gzip(const Bytes& data);
// The SHA-256 of bytes in lower-case hex, as sha256sum prints it (the
// system's: OpenSSL's libcrypto on Linux, CNG on Windows).
std::string Sha256Hex(const Bytes& data);

}  // namespace qmpack
