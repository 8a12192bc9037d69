// The background music: three songs, the volume keys, the fade at the end.
#pragma once
#include <cstdint>
#include "pc/sound_kit.h"

extern bool SoundOn;
extern uint8_t MusicLevel;
extern ModuleHeader SongHeader;

// Puts this folder's program-wide state (SoundOn, MusicLevel, the song's
// header, the sound configuration) back to its load-time value, for another
// run in the same process.
void ResetSoundState();

void PlaySong(uint8_t song);
void StopSong();
void ReleaseSoundDevice();
void SetVolume(uint8_t volume);
void HandleVolumeKey();
void HandleSongKey();
// The music keys of LastInput, as the main menu and the pager take them
// after every poll: "1" to "3" HandleSongKey, "+" and "-" HandleVolumeKey.
void HandleMusicKeys();
void StartBackgroundMusic();
void FadeOutMusic();
