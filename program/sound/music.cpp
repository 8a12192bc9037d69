/*
 * Loads one song at a time through the sound kit, starts the mixer for it and sets its volume.
 * MusicLevel outlives a song change, so a new song takes the level the reader last set. The key
 * handlers, the start and the fade do nothing while SoundOn is false; PlaySong and StopSong do not
 * look at it. A song has to be stopped before the next one is loaded.
 */
#include "program/sound/music.h"

#include "program/content/file_io.h"
#include "program/content/issue_files.h"
#include "program/input/pointer.h"
#include "pc/dos.h"
#include "program/sound/sound_setup.h"

bool SoundOn = false;
uint8_t MusicLevel = 0;
ModuleHeader SongHeader;

void ResetSoundState() {
  SoundOn = false;
  MusicLevel = 0;
  SongHeader = ModuleHeader{};
  ResetSoundSetupState();
}

namespace {

const char* ModuleMessage(uint16_t code) {
  switch (code) {
    case 1: return "Module is corrupt";
    case 2: return "Could not autodetect module type (N/A)";
    case 3: return "Bad file format ID string";
    case 4: return "Insufficient memory to load module";
    case 5: return "Can not unpack samples";
    case 6: return "AdLib instruments not supported";
    default: return nullptr;
  }
}

}  // namespace

void PlaySong(uint8_t song) {
  static FileVar file;
  // Songs count from 1: song 2 opens kSongFileNames[1], and 0 would index before the table.
  FileOpenRead(file, MakeString(kSongFileNames[song - 1]));
  uint16_t code = SoundKitLoadModule(file.handle, 0, ExpandedMemoryFlag, SongHeader);
  const char* message = ModuleMessage(code);
  if (message != nullptr) SoundFailure(MakeString(message));
  FileClose(file);
  uint8_t channels = 0;
  // Once loaded, the header holds 32 channel bytes, 82 to 113; those other than 0xFF are counted
  // for the mixer.
  for (int i = 82; i <= 113; i++)
    if (SongHeader.bytes[i] != 0xFF) channels++;
  SoundKitStartMixer(channels, 0);
  SoundKitStartPlaying();
}

void StopSong() {
  SoundKitStopPlaying();
  SoundKitStopMixer();
  SoundKitFreeModule();
}

void ReleaseSoundDevice() { SoundKitFreeDriver(); }

void SetVolume(uint8_t volume) { SoundKitSetVolume(volume); }

void HandleVolumeKey() {
  if (!SoundOn) return;
  if (LastInput == '+' && MusicLevel < 64) MusicLevel++;
  if (LastInput == '-' && MusicLevel > 0) MusicLevel--;
  SetVolume(MusicLevel);
}

void HandleSongKey() {
  if (!SoundOn) return;
  StopSong();
  PlaySong(static_cast<uint8_t>(LastInput - '0'));
  SetVolume(MusicLevel);
}

void HandleMusicKeys() {
  if (LastInput >= '1' && LastInput <= '3') HandleSongKey();
  if (LastInput == '+' || LastInput == '-') HandleVolumeKey();
}

void StartBackgroundMusic() {
  if (!SoundOn) return;
  PlaySong(2);
  MusicLevel = 64;
  SetVolume(64);
}

void FadeOutMusic() {
  if (!SoundOn) return;
  // The int counter can reach -1 and end the loop; from 64 it makes 65 steps.
  for (int v = MusicLevel; v >= 0; v--) {
    SetVolume(static_cast<uint8_t>(v));
    ConsoleDelay(40);
  }
  StopSong();
  ReleaseSoundDevice();
}
