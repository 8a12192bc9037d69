#!/usr/bin/env bash
# The libraries of the Windows edition (SDL2, libopenmpt, libpng, zlib,
# libimagequant, toml++, GoogleTest), cross-built with Debian's mingw-w64
# from Debian's own source packages, of the versions the Linux build uses.
#
#   tools/windows/build-deps.sh [JOBS]
#
# Prints the prefix that holds them (include/, lib/, lib/pkgconfig/,
# licenses/) on its last line. The prefix lives in a cache outside the work
# tree (QM_WIN_DEPS_CACHE, by default ~/.cache/quillmar/win64-deps), in a
# folder named for the versions, the compiler and this script, so a machine
# builds them once and every later build (and CI run) reuses them. As root
# the script installs what it needs with apt-get, and adds a deb-src line for
# each Debian archive the machine uses when it has none.
set -euo pipefail

JOBS=${1:-$(nproc)}
HERE=$(cd "$(dirname "$0")" && pwd)
CACHE=${QM_WIN_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quillmar/win64-deps}
HOST=x86_64-w64-mingw32
PACKAGES=(g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev dpkg-dev cmake make pkg-config)
# The Linux build's -dev packages whose sources are built here, and googletest
# (whose sources Debian installs in /usr/src).
DEV_PACKAGES=(libsdl2-dev libopenmpt-dev libpng-dev libimagequant-dev libtomlplusplus-dev)

log() { echo "build-deps: $*" >&2; }
as_root() {
  if [ "$(id -u)" != 0 ]; then
    log "needs root for: $*"
    exit 1
  fi
}

# --- Packages -------------------------------------------------------------
missing=()
for p in "${PACKAGES[@]}" "${DEV_PACKAGES[@]}" googletest; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  as_root "apt-get install ${missing[*]}"
  log "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get -o DPkg::Lock::Timeout=900 update -q >&2
  apt-get -o DPkg::Lock::Timeout=900 install -y -q "${missing[@]}" >&2
fi

# The source package and version behind each -dev package.
declare -A SRC_VERSION
for p in "${DEV_PACKAGES[@]}"; do
  read -r src version < <(dpkg-query -W -f='${source:Package} ${source:Version}\n' "$p")
  SRC_VERSION[$src]=$version
done
GTEST_VERSION=$(dpkg-query -W -f='${Version}' googletest)
CC_VERSION=$($HOST-gcc-posix -dumpfullversion)
KEY_TEXT="$(for s in "${!SRC_VERSION[@]}"; do echo "$s=${SRC_VERSION[$s]}"; done | sort)
googletest=$GTEST_VERSION zlib=$(dpkg-query -W -f='${Version}' libz-mingw-w64-dev) gcc=$CC_VERSION
$(sha256sum "$0" "$HERE/mingw-w64.cmake" | cut -c1-64)"
KEY=$(echo "$KEY_TEXT" | sha256sum | cut -c1-16)
PREFIX=$CACHE/$KEY
if [ -f "$PREFIX/.complete" ]; then
  echo "$PREFIX"
  exit 0
fi

mkdir -p "$CACHE"
exec 9>"$CACHE/.lock"
flock 9
if [ -f "$PREFIX/.complete" ]; then
  echo "$PREFIX"
  exit 0
fi
start=$(date +%s)
log "building into $PREFIX (JOBS=$JOBS)"

# --- Debian's sources -----------------------------------------------------
# A deb-src entry beside each deb entry of a Debian archive that has none.
have_sources() { apt-cache showsrc libsdl2 2>/dev/null | grep -q '^Package:'; }
if ! have_sources; then
  as_root "a deb-src line in /etc/apt/sources.list.d"
  python3 - <<'EOF'
import glob, re
out = []
def stanzas(text):
    return [s for s in re.split(r"\n\s*\n", text) if s.strip()]
for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
    if path.endswith("quillmar-deb-src.sources"):
        continue
    for s in stanzas(open(path).read()):
        fields = {}
        for line in s.splitlines():
            m = re.match(r"([A-Za-z-]+):\s*(.*)", line)
            if m:
                fields[m.group(1).lower()] = m.group(2)
        types = fields.get("types", "").split()
        if "deb" in types and "deb-src" not in types and "debian" in fields.get("uris", ""):
            out.append("\n".join(
                line if not line.lower().startswith("types:") else "Types: deb-src"
                for line in s.splitlines() if not line.startswith("#")))
lines = []
for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
    try:
        text = open(path).read()
    except OSError:
        continue
    for line in text.splitlines():
        if re.match(r"deb\s", line) and "debian" in line:
            lines.append("deb-src" + line[3:])
if out:
    open("/etc/apt/sources.list.d/quillmar-deb-src.sources", "w").write("\n\n".join(out) + "\n")
if lines:
    open("/etc/apt/sources.list.d/quillmar-deb-src.list", "w").write("\n".join(lines) + "\n")
EOF
  log "added deb-src entries; apt-get update"
  apt-get -o DPkg::Lock::Timeout=900 update -q >&2
fi

WORK=$(mktemp -d "$CACHE/.work.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
STAGE=$WORK/prefix
mkdir -p "$STAGE/include" "$STAGE/lib/pkgconfig" "$STAGE/licenses"

fetch() { # source package -> its unpacked folder
  # The Linux build's version; when the archive no longer has it (a newer
  # point release replaced it), the newest of the archive's that downloads.
  local src=$1 version=${SRC_VERSION[$1]} v
  for v in "$version" $(apt-cache showsrc "$src" | awk '/^Version:/ {print $2}' | sort -Vru); do
    rm -rf "${WORK:?}/$src"
    mkdir -p "$WORK/$src"
    if (cd "$WORK/$src" && apt-get source -q --only-source "$src=$v" >&2); then
      [ "$v" = "$version" ] || log "$src: $version is not in the archive, built $v"
      echo "$src=$v" >>"$WORK/sources.txt"
      find "$WORK/$src" -mindepth 1 -maxdepth 1 -type d | head -1
      return
    fi
  done
  log "no source package of $src could be fetched"
  exit 1
}

export PKG_CONFIG_LIBDIR=$STAGE/lib/pkgconfig:/usr/$HOST/lib/pkgconfig
export PKG_CONFIG_PATH=
FLAGS="-O2 -g0"
TOOLCHAIN=(-DCMAKE_TOOLCHAIN_FILE="$HERE/mingw-w64.cmake" -DQM_WIN_DEPS="$STAGE" -DCMAKE_BUILD_TYPE=Release
           -DCMAKE_INSTALL_PREFIX="$STAGE" -DCMAKE_C_FLAGS_RELEASE="$FLAGS -DNDEBUG"
           -DCMAKE_CXX_FLAGS_RELEASE="$FLAGS -DNDEBUG" -DBUILD_SHARED_LIBS=OFF)

# zlib: Debian's mingw build (libz-mingw-w64-dev), its licence beside the rest.
cp /usr/share/doc/libz-mingw-w64-dev/copyright "$STAGE/licenses/zlib.txt"

# SDL2, static.
dir=$(fetch libsdl2)
cmake -S "$dir" -B "$WORK/sdl2-build" "${TOOLCHAIN[@]}" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
  -DSDL_STATIC_PIC=OFF >&2
cmake --build "$WORK/sdl2-build" -j "$JOBS" >&2
cmake --install "$WORK/sdl2-build" >&2
cp "$dir/LICENSE.txt" "$STAGE/licenses/SDL2.txt"

# libpng, static, over Debian's mingw zlib.
dir=$(fetch libpng1.6)
cmake -S "$dir" -B "$WORK/png-build" "${TOOLCHAIN[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
  -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON -DZLIB_ROOT=/usr/$HOST >&2
cmake --build "$WORK/png-build" -j "$JOBS" >&2
cmake --install "$WORK/png-build" >&2
cp "$dir/LICENSE" "$STAGE/licenses/libpng.txt"

# libopenmpt: the library only (no player, no examples, no tests), with zlib
# and none of its optional decoders (the issue's songs are tracker modules).
dir=$(fetch libopenmpt)
mkdir -p "$WORK/openmpt-build"
(cd "$WORK/openmpt-build" && "$dir/configure" --host=$HOST --prefix="$STAGE" --enable-static --disable-shared \
  --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc \
  --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile --without-portaudio \
  --without-portaudiocpp --without-sndfile --without-flac --without-pulseaudio --without-sdl2 \
  CC=$HOST-gcc-posix CXX=$HOST-g++-posix CFLAGS="$FLAGS" CXXFLAGS="$FLAGS" \
  PKG_CONFIG=pkg-config >&2 && make -j "$JOBS" >&2 && make install >&2)
cp "$dir/LICENSE" "$STAGE/licenses/libopenmpt.txt"

# libimagequant (qmpack): its C sources into one static library.
dir=$(fetch libimagequant)
mkdir -p "$WORK/liq-build"
liq_objects=()
liq_jobs=()
for name in pam mediancut blur mempool kmeans nearest libimagequant; do
  $HOST-gcc-posix -std=c99 $FLAGS -DNDEBUG -c "$dir/$name.c" -o "$WORK/liq-build/$name.o" &
  liq_jobs+=($!)
  liq_objects+=("$WORK/liq-build/$name.o")
done
for job in "${liq_jobs[@]}"; do wait "$job"; done
$HOST-ar rcs "$STAGE/lib/libimagequant.a" "${liq_objects[@]}"
cp "$dir/libimagequant.h" "$STAGE/include/"
cat >"$STAGE/lib/pkgconfig/imagequant.pc" <<EOF
prefix=$PREFIX
Name: imagequant
Description: palette quantization library
Version: ${SRC_VERSION[libimagequant]%-*}
Libs: -L\${prefix}/lib -limagequant
Cflags: -I\${prefix}/include
EOF
cp "$dir/COPYRIGHT" "$STAGE/licenses/libimagequant.txt"

# toml++: a header library; Debian's -dev package holds the whole of it
# (its implementation files too), used header-only here.
cp -r /usr/include/toml++ "$STAGE/include/"
cat >"$STAGE/lib/pkgconfig/tomlplusplus.pc" <<EOF
prefix=$PREFIX
Name: tomlplusplus
Description: TOML config parser and serializer for C++
Version: ${SRC_VERSION[tomlplusplus]%-*}
Cflags: -I\${prefix}/include -DTOML_HEADER_ONLY=1
EOF
cp /usr/share/doc/libtomlplusplus-dev/copyright "$STAGE/licenses/tomlplusplus.txt"

# GoogleTest for the unit tests, from the sources Debian installs.
cmake -S /usr/src/googletest -B "$WORK/gtest-build" "${TOOLCHAIN[@]}" -Dgtest_disable_pthreads=OFF >&2
cmake --build "$WORK/gtest-build" -j "$JOBS" >&2
cmake --install "$WORK/gtest-build" >&2

# The .pc files name the stage; they are to name the cache folder.
grep -rl "$STAGE" "$STAGE/lib" "$STAGE/bin" 2>/dev/null | while read -r f; do
  case $f in *.pc|*.cmake|*-config) sed -i "s|$STAGE|$PREFIX|g" "$f" ;; esac
done
{ echo "$KEY_TEXT"; echo "built from:"; cat "$WORK/sources.txt"; } >"$STAGE/versions.txt"
touch "$STAGE/.complete"
rm -rf "$PREFIX"
mv "$STAGE" "$PREFIX"
log "built in $(($(date +%s) - start)) s"
echo "$PREFIX"
