#!/bin/sh
# The host reader holds nothing of the simulated PC: no symbol of its
# namespace and none of its machine options or its WAV output.
#   tools/check_host_symbols.sh NM PROGRAM
nm_tool=${1:?nm} program=${2:?program}
found=$("$nm_tool" -C "$program" | grep -E 'sim::|forcedDriverCode|forcedModuleCode|readOnlyDirectory|soundDeviceResponds|WavWriter|SoundSetWavOutput|SoundVirtualTimePassed|SoundCloseOutput')
if [ -n "$found" ]; then
  echo "$program holds the simulated PC's code:"
  echo "$found"
  exit 1
fi
