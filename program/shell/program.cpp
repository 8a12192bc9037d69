#include "program/shell/program.h"

#include "program/cache/screen_cache.h"
#include "program/cache/xms.h"
#include "program/content/article_index.h"
#include "program/content/console_line.h"
#include "program/content/file_io.h"
#include "program/content/issue_layout.h"
#include "program/graphics/palette.h"
#include "program/graphics/picture.h"
#include "program/graphics/text.h"
#include "program/graphics/video_surface.h"
#include "program/input/pointer.h"
#include "pc/dos.h"
#include "pc/mouse_driver.h"
#include "pc/program_end.h"
#include "pc/video_bios.h"
#include "program/reader/pager.h"
#include "program/reader/section_menu.h"
#include "program/content/fatal.h"
#include "program/shell/main_menu.h"
#include "program/sound/music.h"
#include "program/sound/sound_setup.h"

namespace {

// On a stop while the graphics screen is up (a run-time error, a sound
// failure, Ctrl-Break), the machine is put back as the orderly shutdown
// leaves it: blocks freed, the mouse handler removed, text mode.
void LeaveGraphics() {
  if (!GraphicsScreenUp) return;
  ReleaseScreenCache();
  ReleaseMouse();
  BiosSetVideoMode(0x0003);
  GraphicsScreenUp = false;
}

// The console colour is black while the menu file is deleted; a failure is
// reported in white, as the closing screen is written, so that it can be read.
void DeleteMenuFile(const CountedString& name) {
  uint16_t code = DosDelete(ToCText(name).chars);
  if (code == 0) return;
  ConsoleTextColor(15);
  RunTimeError(code, "delete", name);
}

}  // namespace

void ResetProgramState() {
  DosResetExitSteps();
  ResetContentState();
  ResetGraphicsState();
  ResetInputState();
  ResetCacheState();
  ResetSoundState();
  ResetReaderState();
}

int QuillmarMain() {
  try {
    // 1. The console is ready; the extended-memory interface.
    XmsInitialise();
    // 2, 3. Mouse and extended-memory checks.
    if (MouseReset() == 0) FatalError(MakeString("Mouse Not Found!"), 6);
    if (!XmsPresent()) FatalError(MakeString("XMS Memory Not Present, please load HIMEM.SYS at CONFIG.SYS"), 1);
    // 4 to 7.
    PreparePointerBitmap();
    LoadIssueLayout();
    LoadArticleIndex();
    SoundOn = SelectSoundDevice().length != 0;
    StartBackgroundMusic();
    // 8. Graphics; the pointer parked just outside the screen.
    SetupVideo();
    GraphicsScreenUp = true;
    DosAddExitStep(LeaveGraphics);
    Pointer.x = Video.width;
    Pointer.y = Video.height;
    // 9 to 14.
    AllocateScreenCache();
    currentFont = kStartFont;
    LoadPicture(0, CacheBank, CacheBottomStrip);
    SeedPointerSaveUnder();
    InitMouse();
    // One pixel row lower than the pager's area (384, not 383), as the
    // design has it.
    ConfinePointer(0, RowTop(kFirstLineRow), kDriverScreenRight, RowTop(kLastLineRow + 1));
    // 15.
    RunMainMenu();

    // Shutdown: the machine put back as on any other way out.
    LeaveGraphics();
    ConsoleTextColor(0);
    ConsoleClearScreen();
    CountedString menuFile = MakeString(kMenuFileName);
    if (FileCanOpen(menuFile)) DeleteMenuFile(menuFile);
    FadeOutMusic();
    ConsoleTextColor(15);
    ConsoleClearScreen();
    for (int i = 0; i < Layout.closingCount; i++) ConsoleWriteLine(Layout.closing[i].chars, Layout.closing[i].length);
    DosHalt(0);
  } catch (const ProgramEnd& end) {
    return end.exitCode;
  }
}
