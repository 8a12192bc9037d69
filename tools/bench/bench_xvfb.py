"""The benchmarks' own Xvfb: on exactly the display asked for, never on one
another program has (the lock and socket a killed server left are cleared
first, as they name no server)."""
import os
import subprocess
import time

DISPLAY_VARIABLE = "QUILLMAR_BENCH_DISPLAY"


def stale(lock):
    """Whether an X server's lock file names a process that is gone."""
    try:
        with open(lock) as f:
            pid = int(f.read().strip())
    except (OSError, ValueError):
        return False
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return True
    except PermissionError:
        pass
    return False


def start_xvfb(display):
    """Xvfb on exactly this display; an error when another server has it."""
    number = display.lstrip(":")
    lock, socket = f"/tmp/.X{number}-lock", f"/tmp/.X11-unix/X{number}"
    if stale(lock):
        # A server that was killed leaves its lock and socket; its display is free.
        for path in (lock, socket):
            try:
                os.unlink(path)
            except FileNotFoundError:
                pass
    if os.path.exists(lock) or os.path.exists(socket):
        raise RuntimeError(f"display {display} is in use (choose another with --display or {DISPLAY_VARIABLE})")
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    end = time.time() + 10
    while not os.path.exists(f"/tmp/.X11-unix/X{number}"):
        if xvfb.poll() is not None or time.time() > end:
            if xvfb.poll() is None:
                xvfb.kill()
            xvfb.wait()
            raise RuntimeError(f"Xvfb did not start on display {display}")
        time.sleep(0.02)
    return xvfb
