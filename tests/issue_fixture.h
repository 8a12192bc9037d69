// A small issue made from scratch for the tests: 66 short articles, a
// generated picture and a tiny module, as sources that qmpack builds.
#pragma once
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fixture {

namespace fs = std::filesystem;

// A four-channel ProTracker module: one short square-wave sample and one
// pattern of notes, about two kilobytes.
inline std::vector<unsigned char> TinyModule() {
  std::vector<unsigned char> m(20, 0);
  const char title[] = "fixture";
  std::copy(title, title + 7, m.begin());
  const int sampleWords = 32;
  for (int s = 0; s < 31; s++) {
    unsigned char header[30] = {};
    if (s == 0) {
      std::snprintf(reinterpret_cast<char*>(header), 22, "square");
      header[22] = 0;
      header[23] = sampleWords;  // length in words, big-endian
      header[25] = 64;           // volume
      header[27] = 0;            // loop start
      header[29] = sampleWords;  // loop length
    }
    m.insert(m.end(), header, header + 30);
  }
  m.push_back(1);    // song length
  m.push_back(127);  // restart
  m.push_back(0);    // order 0: pattern 0
  m.insert(m.end(), 127, 0);
  m.insert(m.end(), {'M', '.', 'K', '.'});
  for (int row = 0; row < 64; row++)
    for (int channel = 0; channel < 4; channel++) {
      unsigned period = (row % 4 == channel) ? 428 : 0;  // C-2 on one channel a row
      unsigned sample = period ? 1 : 0;
      m.push_back(static_cast<unsigned char>((sample & 0xF0) | (period >> 8)));
      m.push_back(static_cast<unsigned char>(period & 0xFF));
      m.push_back(static_cast<unsigned char>((sample & 0x0F) << 4));
      m.push_back(0);
    }
  for (int i = 0; i < sampleWords * 2; i++) m.push_back(i < sampleWords ? 0x40 : 0xC0);
  return m;
}

// A 640 x 480 RGB picture: dark in the text area, brighter bands elsewhere.
inline void WritePicture(const fs::path& path, unsigned seed = 1) {
  FILE* f = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, 640, 480, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<unsigned char> row(640 * 3);
  for (int y = 0; y < 480; y++) {
    for (int x = 0; x < 640; x++) {
      bool text = y >= 96 && y < 400;
      unsigned v = (x * 3 + y * 5 + seed * 11) % 64;
      row[3 * x + 0] = static_cast<unsigned char>(text ? v / 4 : 100 + v);
      row[3 * x + 1] = static_cast<unsigned char>(text ? v / 6 : 60 + v);
      row[3 * x + 2] = static_cast<unsigned char>(text ? 20 + v / 3 : 150 + v);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

inline void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Article n has lines(n) lines; the article's text and the manifest can be
// changed by the caller afterwards.
inline void WriteIssueSources(
    const fs::path& dir, const std::function<int(int)>& lines = [](int n) { return 1 + n % 5; }) {
  fs::create_directories(dir / "articles");
  fs::create_directories(dir / "music");
  std::string manifest =
      "[issue]\npicture = \"picture.png\"\nsongs = [\"music/a.mod\", \"music/b.mod\", \"music/c.mod\"]\n";
  for (int n = 1; n <= 66; n++) {
    char name[32];
    std::snprintf(name, sizeof name, "articles/%02d.txt", n);
    manifest += "\n[[article]]\nnumber = " + std::to_string(n) + "\ntitle = \"Article number " + std::to_string(n) +
                "\"\nauthor = \"Writer " + std::to_string(n) + "\"\nfile = \"" + name + "\"\n";
    std::string text = "{5}Article " + std::to_string(n) + "{7} -- caf\u00e9 \u2550\u2550 {{braces}\n";
    for (int i = 1; i < lines(n); i++) text += "Line " + std::to_string(i) + " of article " + std::to_string(n) + "\n";
    WriteText(dir / name, text);
  }
  WriteText(dir / "manifest.toml", manifest);
  WritePicture(dir / "picture.png");
  std::vector<unsigned char> module = TinyModule();
  for (const char* song : {"music/a.mod", "music/b.mod", "music/c.mod"})
    std::ofstream(dir / song, std::ios::binary)
        .write(reinterpret_cast<const char*>(module.data()), static_cast<std::streamsize>(module.size()));
}

// A black picture with a palette of 256 entries, which qmpack takes as it is
// (no quantising: a build stays quick).
inline void WriteBlackPicture(const fs::path& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, 640, 480, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[256] = {};
  png_set_PLTE(png, info, palette, 256);
  png_write_info(png, info);
  std::vector<unsigned char> row(640, 0);
  for (int y = 0; y < 480; y++) png_write_row(png, row.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

// A small issue that builds quickly: the black picture, the tiny module as
// its three songs, the articles' texts given (articles/01.txt on), and a
// manifest of [issue] (with the keys given) and then the rest given; with
// tables, an [[article]] table for each article, titled "Title n" by
// "Author n".
inline void WriteSmallIssue(const fs::path& dir, const std::vector<std::string>& texts, const std::string& issueKeys,
                            const std::string& rest, bool tables = true) {
  fs::create_directories(dir / "music");
  fs::create_directories(dir / "articles");
  WriteBlackPicture(dir / "picture.png");
  std::vector<unsigned char> module = TinyModule();
  std::ofstream(dir / "music/tune.mod", std::ios::binary)
      .write(reinterpret_cast<const char*>(module.data()), static_cast<std::streamsize>(module.size()));
  std::string manifest =
      "[issue]\npicture = \"picture.png\"\nsongs = [\"music/tune.mod\", \"music/tune.mod\", "
      "\"music/tune.mod\"]\n" +
      issueKeys + "\n" + rest;
  for (size_t i = 0; i < texts.size(); i++) {
    std::string name = std::string("articles/") + (i < 9 ? "0" : "") + std::to_string(i + 1) + ".txt";
    WriteText(dir / name, texts[i]);
    if (tables)
      manifest += "\n[[article]]\nnumber = " + std::to_string(i + 1) + "\ntitle = \"Title " + std::to_string(i + 1) +
                  "\"\nauthor = \"Author " + std::to_string(i + 1) + "\"\nfile = \"" + name + "\"\n";
  }
  WriteText(dir / "manifest.toml", manifest);
}

}  // namespace fixture
