// Zip and tar.gz archives over zlib (archive.h).
#include "tools/qmpack/archive.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <set>

namespace qmpack {

namespace {

// Every entry's time: 2026-01-01 00:00 (in a zip, MS-DOS's local time).
constexpr uint16_t kDosDate = ((2026 - 1980) << 9) | (1 << 5) | 1;
constexpr uint16_t kDosTime = 0;
// The same moment in Unix seconds, UTC: 20454 days of 86400 seconds.
constexpr uint64_t kUnixTime = 1767225600;

void Put16(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
// Low half first, so 0x04034b50 goes out as 50 4B 03 04 whatever the byte order of the machine.
void Put32(Bytes& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void PutText(Bytes& out, const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }

// zlib's deflate of all of data: raw for a zip (windowBits -15), with a gzip
// header and trailer for 15 + 16.
Bytes Deflate(const Bytes& data, int windowBits) {
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY) != Z_OK) throw InputError("cannot pack");
  // deflateBound is asked after deflateInit2, so it reckons with these settings; with that much
  // room one deflate call with Z_FINISH can take in everything.
  Bytes out(deflateBound(&z, static_cast<uLong>(data.size())) + 32);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  int result = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  // Tested after deflateEnd, so that zlib's state is freed when this throws too.
  if (result != Z_STREAM_END) throw InputError("cannot pack the files");
  return out;
}

// The folders the entries' names pass through, each once, before its first
// entry: "a/", "a/b/".
std::vector<std::string> Folders(const std::vector<ArchiveEntry>& entries, std::vector<size_t>& before) {
  std::set<std::string> seen;
  std::vector<std::string> folders;
  for (const ArchiveEntry& e : entries) {
    for (size_t slash = e.name.find('/'); slash != std::string::npos; slash = e.name.find('/', slash + 1)) {
      std::string folder = e.name.substr(0, slash + 1);
      if (seen.insert(folder).second) folders.push_back(folder);
    }
    // before[i] is how many folders must be written by the time entry i is: the names a/x, a/b/y,
    // a/z give the folders a/, a/b/ and before = 1, 2, 2.
    before.push_back(folders.size());
  }
  return folders;
}

// 0xFFFFFFFF itself is refused too: in a zip's 32-bit fields that value is the zip64 marker.
void CheckSize(size_t size, const std::string& name) {
  if (size >= 0xFFFFFFFFu) throw InputError(name + ": larger than a zip holds (4 GB)");
}

}  // namespace

Bytes Gzip(const Bytes& data) { return Deflate(data, 15 + 16); }

// Local records grow in out while their directory lines grow in a buffer of their own, because the
// directory must follow the last record and holds each record's offset.
Bytes ZipArchive(const std::vector<ArchiveEntry>& entries) {
  Bytes out, directory;
  uint16_t count = 0;
  // One record: the local header and data into out, its line into the
  // central directory.
  auto add = [&](const std::string& name, const Bytes& data, uint32_t mode) {
    bool folder = name.back() == '/';
    Bytes packed = folder ? Bytes{} : Deflate(data, -15);
    uint16_t method = folder ? 0 : 8;
    uint32_t crc = static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
    // 30 is the fixed part of a local header. Checked before the record is written, so the offset
    // taken next and the sizes fit their 32-bit fields.
    CheckSize(out.size() + packed.size() + name.size() + 30, name);
    uint32_t offset = static_cast<uint32_t>(out.size());
    // The 26 bytes that the local header and the directory line have in common; written by one
    // function, the two cannot disagree.
    auto common = [&](Bytes& b) {
      Put16(b, 20);      // version needed: 2.0 (deflate, folders)
      Put16(b, 0x0800);  // the name is UTF-8
      Put16(b, method);
      Put16(b, kDosTime);
      Put16(b, kDosDate);
      Put32(b, crc);
      Put32(b, static_cast<uint32_t>(packed.size()));
      Put32(b, static_cast<uint32_t>(data.size()));
      Put16(b, static_cast<uint32_t>(name.size()));
      Put16(b, 0);  // no extra field
    };
    Put32(out, 0x04034b50);
    common(out);
    PutText(out, name);
    out.insert(out.end(), packed.begin(), packed.end());
    Put32(directory, 0x02014b50);
    Put16(directory, (3 << 8) | 20);  // made on Unix, so the mode below counts
    common(directory);
    Put16(directory, 0);  // no comment
    Put16(directory, 0);  // disk 0
    Put16(directory, 0);  // binary
    // The Unix mode fills the high half, the MS-DOS attributes the low one: a program is
    // 0x81ED0000, a folder 0x41ED0010.
    Put32(directory, (mode << 16) | (folder ? 0x10 : 0));
    Put32(directory, offset);
    PutText(directory, name);
    // Folders count as records too. 65535 is the zip64 marker of the 16-bit count, so 65534
    // records are the most that pass.
    if (++count == 0xFFFF) throw InputError(name + ": more files than a zip holds");
  };
  std::vector<size_t> before;
  std::vector<std::string> folders = Folders(entries, before);
  size_t nextFolder = 0;
  for (size_t i = 0; i < entries.size(); i++) {
    for (; nextFolder < before[i]; nextFolder++) add(folders[nextFolder], {}, 040755);
    CheckSize(entries[i].data.size(), entries[i].name);
    add(entries[i].name, entries[i].data, entries[i].program ? 0100755 : 0100644);
  }
  CheckSize(out.size() + directory.size(), "the zip");
  // The directory's offset, taken before the directory itself makes out longer.
  uint32_t start = static_cast<uint32_t>(out.size());
  out.insert(out.end(), directory.begin(), directory.end());
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, count);
  Put16(out, count);
  Put32(out, static_cast<uint32_t>(directory.size()));
  Put32(out, start);
  Put16(out, 0);
  return out;
}

Bytes TarGzArchive(const std::vector<ArchiveEntry>& entries) {
  Bytes tar;
  auto header = [&](const std::string& name, size_t size, uint32_t mode, char type) {
    char h[512] = {};
    // A name of more than 100 bytes is split at a slash into prefix (155) and name (100).
    std::string prefix, rest = name;
    if (rest.size() > 100) {
      // The search starts before the last byte, so a folder's closing slash is never the split. It
      // then moves left until the prefix fits: a 120-byte name with its last inner slash at 60
      // gives a prefix of 60 and a name of 59.
      size_t slash = name.rfind('/', name.size() - 2);
      while (slash != std::string::npos && slash > 155) slash = name.rfind('/', slash - 1);
      if (slash == std::string::npos || name.size() - slash - 1 > 100)
        throw InputError(name + ": a name longer than a tar archive holds");
      prefix = name.substr(0, slash);
      rest = name.substr(slash + 1);
    }
    std::memcpy(h, rest.data(), rest.size());
    std::snprintf(h + 100, 8, "%07o", static_cast<unsigned>(mode));
    std::snprintf(h + 108, 8, "%07o", 0u);
    std::snprintf(h + 116, 8, "%07o", 0u);
    std::snprintf(h + 124, 12, "%011llo", static_cast<unsigned long long>(size));
    std::snprintf(h + 136, 12, "%011llo", static_cast<unsigned long long>(kUnixTime));
    // The checksum is summed with its own field as blanks, so this must precede the sum, and the
    // other fields must be filled in by then.
    std::memset(h + 148, ' ', 8);
    h[156] = type;
    std::memcpy(h + 257, "ustar", 6);
    std::memcpy(h + 263, "00", 2);
    std::memcpy(h + 265, "root", 4);
    std::memcpy(h + 297, "root", 4);
    std::memcpy(h + 345, prefix.data(), prefix.size());
    unsigned sum = 0;
    // Unsigned, so that bytes of a UTF-8 name above 0x7F add as positive values.
    for (unsigned char c : h) sum += c;
    std::snprintf(h + 148, 8, "%06o", sum);
    tar.insert(tar.end(), h, h + 512);
  };
  std::vector<size_t> before;
  std::vector<std::string> folders = Folders(entries, before);
  size_t nextFolder = 0;
  for (size_t i = 0; i < entries.size(); i++) {
    for (; nextFolder < before[i]; nextFolder++) header(folders[nextFolder], 0, 0755, '5');
    const ArchiveEntry& e = entries[i];
    header(e.name, e.data.size(), e.program ? 0755 : 0644, '0');
    tar.insert(tar.end(), e.data.begin(), e.data.end());
    // Data is filled up to whole 512-byte blocks: a first file of 700 bytes ends at 1212 with its
    // header and is padded to 1536. An empty file adds nothing.
    tar.resize((tar.size() + 511) / 512 * 512, 0);
  }
  // Two blocks of zeros mark the end of a tar.
  tar.resize(tar.size() + 1024, 0);
  return Gzip(tar);
}

}  // namespace qmpack
