// The background picture: PNG in, palette and indices out, and back.
#include <libimagequant.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "program/graphics/picture_file.h"
#include "tools/qmpack/qmpack.h"

namespace qmpack {

namespace {

// Converts the 640x480 background between PNG and the reader's form: a palette of 768 bytes (256
// colours, 6 bits a component) and one index byte a pixel. On the way in, ReadPng decodes to
// either indices or RGBA; a PNG that already fits exactly is taken unchanged, and any other is
// reduced by libimagequant to 127 colours, leaving entry 0 black. On the way out, all 256 entries
// are written, so that reading the result again takes the unchanged route if entry 0 is black.
// Failures of either library come out as InputError.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Only one of indices and rgba is filled, as paletted says. Palette components are 8-bit here, and
// entries from paletteSize on stay zero.
struct PngData {
  int width = 0, height = 0;
  bool paletted = false;
  int paletteSize = 0;
  uint8_t palette[256][3] = {};
  Bytes indices;  // paletted: one byte a pixel
  Bytes rgba;     // otherwise: four bytes a pixel
};

// The PNG's bytes as libpng reads them; a read past their end is a damaged
// file.
struct PngBytes {
  const uint8_t* at;
  size_t left;
};

void ReadPngBytes(png_structp png, png_bytep out, size_t count) {
  auto* source = static_cast<PngBytes*>(png_get_io_ptr(png));
  // png_error does not return: it jumps to the setjmp in ReadPng, so the copy below runs only when
  // enough bytes are left. The caller sees the general message about a damaged file.
  if (count > source->left) png_error(png, "the file ends early");
  std::memcpy(out, source->at, count);
  source->at += count;
  source->left -= count;
}

PngData ReadPng(const Bytes& bytes, const std::string& path) {
  // The size is tested first because png_sig_cmp reads eight bytes.
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) throw InputError(path + ": not a PNG file");
  PngBytes source{bytes.data() + 8, bytes.size() - 8};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  PngData data;
  std::vector<png_bytep> rows;
  // libpng reports an error by jumping back here, so this must stand before the calls that read.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    throw InputError(path + ": damaged PNG file");
  }
  png_set_read_fn(png, &source, ReadPngBytes);
  // The source starts after the signature checked above; without this call libpng would look for
  // it again and reject the file.
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  data.width = static_cast<int>(png_get_image_width(png, info));
  data.height = static_cast<int>(png_get_image_height(png, info));
  // Checked before the pixel buffers are sized, which rely on these fixed dimensions. This throw
  // does not pass through the setjmp branch, so it frees libpng's structures itself.
  if (data.width != kWidth || data.height != kHeight) {
    png_destroy_read_struct(&png, &info, nullptr);
    throw InputError(path + ": the picture is " + std::to_string(data.width) + "x" + std::to_string(data.height) +
                     ", not 640x480");
  }
  int colorType = png_get_color_type(png, info);
  int depth = png_get_bit_depth(png, info);
  // Indices are kept only at one byte a pixel and without transparency. Palettes of 1, 2 or 4 bits
  // go the RGBA way with grey and true colour.
  data.paletted = colorType == PNG_COLOR_TYPE_PALETTE && depth == 8 && !png_get_valid(png, info, PNG_INFO_tRNS);
  if (data.paletted) {
    png_colorp plte = nullptr;
    png_get_PLTE(png, info, &plte, &data.paletteSize);
    for (int i = 0; i < data.paletteSize; i++) {
      data.palette[i][0] = plte[i].red;
      data.palette[i][1] = plte[i].green;
      data.palette[i][2] = plte[i].blue;
    }
    data.indices.resize(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; y++) rows.push_back(&data.indices[static_cast<size_t>(y) * kWidth]);
  } else {
    // Together these bring every remaining kind of PNG to 8-bit RGBA, with an opaque alpha added
    // where there is none. The rows then take four bytes a pixel, as the buffer below assumes.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    data.rgba.resize(static_cast<size_t>(kWidth) * kHeight * 4);
    // The row pointers lead into one buffer, so it must not be resized after this.
    for (int y = 0; y < kHeight; y++) rows.push_back(&data.rgba[static_cast<size_t>(y) * kWidth * 4]);
  }
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return data;
}

// Widens 6 bits to 8 by repeating the top two bits at the bottom: 0 gives 0, 32 gives 130, 63
// gives 255.
uint8_t Expand(uint8_t v6) { return static_cast<uint8_t>((v6 << 2) | (v6 >> 4)); }

// A paletted PNG of 256 exact 6-bit colours with black at 0 is taken as it
// stands: that is what extract writes, so a round trip changes nothing.
bool TakeVerbatim(const PngData& data, Bytes& palette, Bytes& indices) {
  if (!data.paletted || data.paletteSize != 256) return false;
  for (int c = 0; c < 3; c++)
    if (data.palette[0][c] != 0) return false;
  palette.assign(768, 0);
  for (int i = 0; i < 256; i++)
    for (int c = 0; c < 3; c++) {
      uint8_t v = data.palette[i][c];
      // Only values that Expand can produce pass: 130 becomes 32 and returns to 130, but 128 also
      // becomes 32 and fails. By then palette may be partly filled; the caller's other route
      // assigns it anew.
      if (Expand(static_cast<uint8_t>(v >> 2)) != v) return false;
      palette[3 * i + c] = static_cast<uint8_t>(v >> 2);
    }
  indices = data.indices;
  return true;
}

}  // namespace

void PictureFromPng(const fs::path& png, Bytes& palette, Bytes& indices) {
  PictureFromPngBytes(ReadLimited(png, kPictureLimit), png.string(), palette, indices);
}

void PictureFromPngBytes(const Bytes& png, const std::string& name, Bytes& palette, Bytes& indices) {
  PngData data = ReadPng(png, name);
  if (TakeVerbatim(data, palette, indices)) return;
  Bytes rgba = data.rgba;
  if (data.paletted) {
    rgba.resize(static_cast<size_t>(kWidth) * kHeight * 4);
    for (size_t i = 0; i < data.indices.size(); i++) {
      uint8_t index = data.indices[i];
      // A pixel whose index lies beyond the file's palette becomes black.
      for (int c = 0; c < 3; c++) rgba[4 * i + c] = index < data.paletteSize ? data.palette[index][c] : 0;
      rgba[4 * i + 3] = 0xFF;
    }
  }
  // Indices 1 to 127 for the picture: 0 stays black for the text shadow.
  liq_attr* attr = liq_attr_create();
  liq_set_max_colors(attr, 127);
  liq_set_speed(attr, 3);
  // The image refers to rgba without copying it, so rgba must live until liq_image_destroy.
  liq_image* image = liq_image_create_rgba(attr, rgba.data(), kWidth, kHeight, 0);
  liq_result* result = nullptr;
  if (!image || liq_image_quantize(image, attr, &result) != LIQ_OK) {
    if (image) liq_image_destroy(image);
    liq_attr_destroy(attr);
    throw InputError(name + ": the picture could not be reduced to 127 colours");
  }
  liq_set_dithering_level(result, 0.5f);
  indices.assign(static_cast<size_t>(kWidth) * kHeight, 0);
  liq_write_remapped_image(result, image, indices.data(), indices.size());
  // Fetched after the remapping, which may still refine the colours. The palette belongs to result
  // and must be read before that is destroyed.
  const liq_palette* colours = liq_get_palette(result);
  palette.assign(768, 0);
  for (unsigned i = 0; i < colours->count; i++) {
    // Scales 0 to 255 down to 0 to 63, rounded to the nearest: 255 gives 63, 128 gives 32, 2 gives
    // 0. Colour i goes to entry i + 1.
    palette[3 * (i + 1) + 0] = static_cast<uint8_t>((colours->entries[i].r * 63 + 127) / 255);
    palette[3 * (i + 1) + 1] = static_cast<uint8_t>((colours->entries[i].g * 63 + 127) / 255);
    palette[3 * (i + 1) + 2] = static_cast<uint8_t>((colours->entries[i].b * 63 + 127) / 255);
  }
  // Matches the shift of the palette: indices 0 to 126 become 1 to 127.
  for (uint8_t& index : indices) index = static_cast<uint8_t>(index + 1);
  liq_result_destroy(result);
  liq_image_destroy(image);
  liq_attr_destroy(attr);
}

// Expects 768 palette bytes and 640 * 480 indices; neither length is checked here.
Bytes PictureToPngBytes(const Bytes& palette, const Bytes& indices) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw InputError("cannot encode the picture");
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t length) {
        Bytes* bytes = static_cast<Bytes*>(png_get_io_ptr(p));
        bytes->insert(bytes->end(), data, data + length);
      },
      nullptr);
  png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color plte[256];
  for (int i = 0; i < 256; i++) {
    // The mask keeps six bits, and Expand yields just the values TakeVerbatim accepts.
    plte[i].red = Expand(palette[3 * i] & 63);
    plte[i].green = Expand(palette[3 * i + 1] & 63);
    plte[i].blue = Expand(palette[3 * i + 2] & 63);
  }
  png_set_PLTE(png, info, plte, 256);
  png_write_info(png, info);
  for (int y = 0; y < kHeight; y++)
    png_write_row(png, const_cast<png_bytep>(&indices[static_cast<size_t>(y) * kWidth]));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

void PictureToPng(const fs::path& pngPath, const Bytes& palette, const Bytes& indices) {
  WriteFile(pngPath, PictureToPngBytes(palette, indices));
}

}  // namespace qmpack
