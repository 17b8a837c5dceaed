# hold_editor.py PID BYTES COMMAND...: holds the thread PID (an editor's main
# thread) by ptrace, runs the command, waits until at least BYTES bytes of
# keys wait on the thread's terminal (its standard input), then lets it go
# on. Its status is the command's, 1 when the keys never came. The thread is
# held without SIGSTOP: the editor drops the keys typed while it was stopped
# when it continues, and a held thread sees nothing of the hold.
# hold_editor.py --asleep READY PID BYTES COMMAND...: the same, but the
# hold waits until the thread sleeps (nanosleep, as between looks for a
# second key); the file READY is created once the script is ready to
# catch that moment.
import ctypes
import fcntl
import os
import struct
import subprocess
import sys
import termios
import time

PTRACE_DETACH, PTRACE_SEIZE, PTRACE_INTERRUPT = 17, 0x4206, 0x4207
WAIT_ALL = 0x40000000

libc = ctypes.CDLL(None, use_errno=True)
libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
libc.ptrace.restype = ctypes.c_long

arguments = sys.argv[1:]
ready = None
if arguments[0] == "--asleep":
    ready, arguments = arguments[1], arguments[2:]
pid, wanted, command = int(arguments[0]), int(arguments[1]), arguments[2:]
terminal = os.open("/proc/%d/fd/0" % pid, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)


def sleeping():
    # clock_nanosleep (230) or nanosleep (35) on x86-64.
    try:
        with open("/proc/%d/syscall" % pid) as call:
            return call.read().split(" ", 1)[0] in ("230", "35")
    except OSError:
        return False


if ready is not None:
    open(ready, "w").close()
    deadline = time.monotonic() + 20
    while not sleeping():
        if time.monotonic() > deadline:
            sys.exit("%d never slept" % pid)
        time.sleep(0.002)
if libc.ptrace(PTRACE_SEIZE, pid, None, None) != 0 or libc.ptrace(PTRACE_INTERRUPT, pid, None, None) != 0:
    sys.exit("cannot hold %d: %s" % (pid, os.strerror(ctypes.get_errno())))
os.waitpid(pid, WAIT_ALL)
status = subprocess.call(command)
deadline = time.monotonic() + 20
while True:
    pending = struct.unpack("i", fcntl.ioctl(terminal, termios.FIONREAD, b"\0\0\0\0"))[0]
    if pending >= wanted:
        break
    if time.monotonic() > deadline:
        status = status or 1
        break
    time.sleep(0.01)
libc.ptrace(PTRACE_DETACH, pid, None, None)
sys.exit(status)
