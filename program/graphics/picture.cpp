/*
 * Streams the picture file through one scramble counter into the palette and then five video
 * banks, handing the first four to the caller's cache steps. The reads must keep file order,
 * because each block's key continues from the previous one.
 */
#include "program/graphics/picture.h"

#include "program/content/file_io.h"
#include "program/content/issue_files.h"
#include "program/graphics/palette.h"
#include "program/graphics/video_surface.h"
#include "pc/video_bios.h"

void LoadPicture(uint8_t setDac, void (*cacheBank)(uint8_t bank), void (*cacheBottomStrip)()) {
  static FileVar file;
  uint32_t scrambleCounter = kPictureScrambleStart;
  FileOpenRead(file, MakeString(kPictureFileName));
  FileRead(file, StoredPalette, kPicturePaletteBytes);
  ScramblePictureBytes(scrambleCounter, StoredPalette, kPicturePaletteBytes);
  // Entry 255 keeps its colour from the file.
  for (int i = 3 * 128; i <= 3 * 254 + 2; i++) StoredPalette[i] = 63;  // entries 128 to 254 white
  // Black entries hide the picture while its banks are filled.
  for (int i = 0; i < 256; i++) SetDacEntry(static_cast<uint8_t>(i), 0, 0, 0);
  for (int bank = 0; bank < 4; bank++) {
    SetWindow(static_cast<uint16_t>(bank * Video.bankStep));
    // The read goes straight into video memory, so the window must be set first, and the bytes are
    // unscrambled in place before they are cached.
    FileRead(file, VideoWindow(), kPictureBankBytes);
    ScramblePictureBytes(scrambleCounter, VideoWindow(), kPictureBankBytes);
    cacheBank(static_cast<uint8_t>(bank));
    if (bank == 3) cacheBottomStrip();
  }
  SetWindow(static_cast<uint16_t>(4 * Video.bankStep));
  FileRead(file, VideoWindow(), kPictureLastBankBytes);
  ScramblePictureBytes(scrambleCounter, VideoWindow(), kPictureLastBankBytes);
  // The loading moved the window, so the recorded one is selected again.
  SetWindow(Video.lastPutWindow);
  FileClose(file);
  if (setDac != 0)
    for (int i = 0; i < 256; i++)
      SetDacEntry(static_cast<uint8_t>(i), StoredPalette[3 * i], StoredPalette[3 * i + 1], StoredPalette[3 * i + 2]);
}
