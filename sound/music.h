// The background music: three songs, the volume keys, the fade at the end.
#pragma once
#include <cstdint>
#include "platform/sound_kit.h"

extern bool SoundOn;
extern uint8_t MusicLevel;
extern ModuleHeader SongHeader;

void PlaySong(uint8_t song);
void StopSong();
void ReleaseSoundDevice();
void SetVolume(uint8_t volume);
void HandleVolumeKey();
void HandleSongKey();
void StartBackgroundMusic();
void FadeOutMusic();
