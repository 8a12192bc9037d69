#!/usr/bin/env python3
"""The Linux reader as a download runs it: the reader with the shared
libraries it needs that a desktop does not have beside it in lib/ (found
through RUNPATH $ORIGIN/lib, and $ORIGIN in each library), the licences of
those libraries from their Debian packages' copyright files, Quillmar's
licence, the icon and the README for the download (a template qmpack
publish fills in with the issue).

  make_bundle.py OUT READER ICON LICENSE FONTS-NOTICE README-TEMPLATE

What is bundled and what is left to the system is decided by name (BUNDLED,
SYSTEM below): a library the reader comes to need that is in neither list
stops the build, so that nobody ships a download that silently depends on
it. The oldest glibc (and libstdc++) the download needs, from the symbol
versions the reader and the bundled libraries ask for, is written into the
README's template.
"""
import os
import re
import shutil
import subprocess
import sys

# Libraries of the reader that a desktop need not have: the media libraries.
BUNDLED = {
    "libSDL2-2.0.so.0", "libopenmpt.so.0", "libpng16.so.16", "libmpg123.so.0", "libvorbis.so.0",
    "libvorbisfile.so.3", "libogg.so.0", "libsamplerate.so.0", "libdecor-0.so.0",
}
# What every Linux desktop has, and what must be the desktop's own: the C
# and C++ runtimes (a second libstdc++ would clash with the one the
# graphics drivers load), zlib, the X11 and Wayland client libraries and the
# keyboard map (they speak the desktop's protocols), the graphics stack
# (libdrm and libgbm belong to the drivers), ALSA and the PulseAudio client
# (they speak to the desktop's sound server), D-Bus. What these need in
# turn is theirs.
SYSTEM = re.compile(r"^(ld-linux-x86-64\.so\.2|libc\.so\.6|libm\.so\.6|libpthread\.so\.0|libdl\.so\.2|librt\.so\.1"
                    r"|libstdc\+\+\.so\.6|libgcc_s\.so\.1|libz\.so\.1|libX[A-Za-z0-9-]*\.so\.\d+|libxcb[a-z0-9-]*\.so\.\d+"
                    r"|libwayland-[a-z]+\.so\.\d+|libxkbcommon\.so\.0|libdrm\.so\.2|libgbm\.so\.1|libasound\.so\.2"
                    r"|libpulse\.so\.0|libdbus-1\.so\.3)$")


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def needed(path):
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", run("readelf", "-d", path))


def resolved(reader):
    """soname -> the file the dynamic loader takes for the reader."""
    places = {}
    for line in run("ldd", reader).splitlines():
        m = re.match(r"\s*(\S+) => (/\S+)", line)
        if m:
            places[m.group(1)] = os.path.realpath(m.group(2))
    return places


def package_of(path):
    for candidate in (path, path.replace("/usr/lib/", "/lib/", 1)):
        try:
            return run("dpkg", "-S", candidate).split(":")[0]
        except subprocess.CalledProcessError:
            continue
    sys.exit(f"make_bundle: no Debian package holds {path} (its licence is needed)")


def newest_version(paths, prefix):
    found = []
    for path in paths:
        for v in re.findall(prefix + r"_([0-9.]+)", run("objdump", "-T", path)):
            found.append(tuple(int(x) for x in v.split(".")))
    return ".".join(str(x) for x in max(found)) if found else None


def main(out, reader, icon, license_file, fonts, readme):
    places = resolved(reader)
    bundled, todo = [], list(needed(reader))
    while todo:
        name = todo.pop()
        if name in bundled or SYSTEM.match(name):
            continue
        if name not in BUNDLED:
            sys.exit(f"make_bundle: the reader needs {name}: add it to BUNDLED or SYSTEM in {sys.argv[0]}")
        if name not in places:
            sys.exit(f"make_bundle: {name} is not found for the reader")
        bundled.append(name)
        todo += needed(places[name])

    stage = out + ".new"
    shutil.rmtree(stage, ignore_errors=True)
    os.makedirs(os.path.join(stage, "lib"))
    os.makedirs(os.path.join(stage, "licenses"))
    shutil.copyfile(reader, os.path.join(stage, "quillmar"))
    run("strip", "--strip-all", os.path.join(stage, "quillmar"))
    run("patchelf", "--set-rpath", "$ORIGIN/lib", os.path.join(stage, "quillmar"))
    os.chmod(os.path.join(stage, "quillmar"), 0o755)
    packages = set()
    for name in sorted(bundled):
        target = os.path.join(stage, "lib", name)
        shutil.copyfile(places[name], target)
        run("patchelf", "--set-rpath", "$ORIGIN", target)
        os.chmod(target, 0o644)
        packages.add(package_of(places[name]))
    for package in sorted(packages):
        shutil.copyfile(f"/usr/share/doc/{package}/copyright", os.path.join(stage, "licenses", package + ".txt"))
    shutil.copyfile(fonts, os.path.join(stage, "licenses", "fonts.txt"))
    shutil.copyfile(license_file, os.path.join(stage, "LICENSE.txt"))
    shutil.copyfile(icon, os.path.join(stage, "quillmar.png"))

    objects = [os.path.join(stage, "quillmar")] + [os.path.join(stage, "lib", n) for n in bundled]
    glibc = newest_version(objects, "GLIBC")
    glibcxx = newest_version(objects, "GLIBCXX")
    text = open(readme).read()
    text = text.replace("@GLIBC@", glibc).replace("@GLIBCXX@", glibcxx or "any")
    text = text.replace("@LIBRARIES@", ", ".join(sorted(packages)))
    open(os.path.join(stage, "README.txt"), "w").write(text)

    shutil.rmtree(out, ignore_errors=True)
    os.rename(stage, out)
    print(f"make_bundle: {len(bundled)} libraries beside the reader; it needs glibc {glibc}, GLIBCXX {glibcxx}")


if __name__ == "__main__":
    main(*sys.argv[1:7])
