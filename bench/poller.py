#!/usr/bin/env python3
"""Times one step of a benchmark without starting a process per look.

Every side of a comparison is timed by this one loop, so that the timing
itself costs each side the same: it wakes when the watched thing may have
changed (the pane printed something, the command ended) and at least every
10 ms, and each pass reads only what it already holds open or /proc.

The editor's side: one tmux control-mode client, attached for the whole
step, sends the action and reads the screen (a capture is asked only after
the pane printed something, and at least every 100 ms); the editor's state
and CPU time come from /proc.

    poller.py --socket S [--pid PID] [--send TMUX_COMMAND] [--mark TEXT]...
              [--regex] [--or-new-inode FILE] [--idle] [--cpu]
              [--timeout SECONDS]

  --send      a tmux command (e.g. 'send-keys Enter', 'paste-buffer') sent
              through the control client; the time runs from just before it
  --mark      text the screen must show, in order: one time is printed for
              each, from the start to the first look that saw it
  --regex     the marks are regular expressions
  --or-new-inode FILE
              the last mark also counts as reached once FILE names another
              file than at the start (or none)
  --idle      the last mark also needs the editor (PID) waiting for keys on
              three looks 20 ms apart; its time is that of the first look
  --cpu       also print the CPU seconds the editor's main thread used
              from the start until the last mark

Prints the seconds to each mark ("timeout" for those not reached within
--timeout) and, with --cpu, the CPU seconds, on one line. Without a mark it
waits for --idle only and prints its time.

The other side: a command run and timed by the same loop.

    poller.py --command [--timeout SECONDS] -- PROGRAM ARGS...

Prints the seconds from just before the command starts until it has ended
("timeout" when it did not end in time; it is then killed).
"""

import argparse
import glob
import os
import re
import select
import signal
import subprocess
import sys
import time

PASS_SECONDS = 0.01
CAPTURE_AT_LEAST_SECONDS = 0.1
TICKS = os.sysconf("SC_CLK_TCK")


class ControlClient:
    """One tmux control-mode client; commands go in, their output comes back."""

    def __init__(self, socket):
        self.process = subprocess.Popen(
            ["tmux", "-L", socket, "-C", "attach-session"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
        self.fd = self.process.stdout.fileno()
        self.pending = b""
        self.owed = 0          # commands sent whose answer has not ended
        self.inside = False    # within the answer to one of our commands
        self.answer = []
        self.printed = True    # nothing captured yet
        self.command("display-message -p ready")

    def send(self, command):
        """Sends a command without waiting for its answer."""
        self.process.stdin.write(command.encode() + b"\n")
        self.owed += 1

    def _read(self, timeout):
        """Handles what arrives within timeout (None: until something does)."""
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return
        chunk = os.read(self.fd, 1 << 16)
        if not chunk:
            raise RuntimeError("the tmux control client ended")
        self.pending += chunk
        *lines, self.pending = self.pending.split(b"\n")
        for line in lines:
            if self.inside:
                if line.startswith(b"%end ") or line.startswith(b"%error "):
                    self.inside = False
                    self.owed -= 1
                    if line.startswith(b"%error "):
                        raise RuntimeError(f"tmux refused a command: {self.answer!r}")
                else:
                    self.answer.append(line)
            elif line.startswith(b"%begin ") and line.endswith(b" 1"):
                self.inside = True
                self.answer = []
            elif line.startswith(b"%output") or line.startswith(b"%extended-output"):
                self.printed = True

    def command(self, command):
        """Runs a command and returns its output lines."""
        self.send(command)
        while self.owed:
            self._read(None)
        return self.answer

    def wait(self, timeout):
        """Waits until the pane prints or timeout passes."""
        self._read(timeout)

    def screen(self):
        self.printed = False
        return b"\n".join(self.command("capture-pane -p")).decode("utf-8", "replace")

    def close(self):
        self.process.stdin.close()
        self.process.wait()


def reading_keys(pid):
    """The editor's main thread blocks waiting for the terminal: a read of
    it, or ppoll (271) of its descriptors without a time-out."""
    try:
        with open(f"/proc/{pid}/syscall") as f:
            call = f.read().split()
    except OSError:
        return False
    return len(call) > 3 and ((call[0] == "0" and call[1] == "0x0")
                              or (call[0] == "271" and call[3] == "0x0"))


def idle(pid):
    for look in range(3):
        if look:
            time.sleep(0.02)
        if not reading_keys(pid):
            return False
    return True


def all_threads_cpu_ns(pid):
    """Every thread's time on the processor, in nanoseconds."""
    total = 0
    for stat in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            with open(stat) as f:
                total += int(f.read().split()[0])
        except OSError:
            pass
    return total


def main_thread_cpu(pid):
    with open(f"/proc/{pid}/task/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def inode(path):
    try:
        st = os.stat(path)
        return (st.st_dev, st.st_ino)
    except OSError:
        return None


def time_editor(args):
    client = ControlClient(args.socket)
    try:
        marks = [re.compile(m if args.regex else re.escape(m), re.MULTILINE) for m in args.mark]
        inode_before = inode(args.or_new_inode) if args.or_new_inode else None
        cpu_before = main_thread_cpu(args.pid) if args.cpu else None
        times = []
        start = time.monotonic()
        deadline = start + args.timeout
        last_capture = 0.0
        wanted = max(len(marks), 1)
        text = None
        if args.send:
            client.send(args.send)
        while True:
            look = time.monotonic()
            if marks and (client.printed or look - last_capture >= CAPTURE_AT_LEAST_SECONDS):
                last_capture = look
                text = client.screen()
            while len(times) < wanted:
                last = len(times) == wanted - 1
                if marks:
                    reached = text is not None and marks[len(times)].search(text) is not None
                else:
                    reached = True
                if not reached and last and args.or_new_inode:
                    reached = inode(args.or_new_inode) != inode_before
                if reached and last and args.idle:
                    reached = idle(args.pid)
                if not reached:
                    break
                times.append(look - start)
            if len(times) == wanted or look >= deadline:
                break
            client.wait(PASS_SECONDS)
        cpu = main_thread_cpu(args.pid) - cpu_before if args.cpu else None
    finally:
        client.close()
    fields = [f"{t:.3f}" for t in times]
    fields += ["timeout"] * (wanted - len(times))
    if cpu is not None:
        fields.append(f"{cpu:.3f}")
    print(" ".join(fields))


def time_command(args):
    start = time.monotonic()
    child = subprocess.Popen(args.program, stdout=subprocess.DEVNULL)
    ended = os.pidfd_open(child.pid)
    deadline = start + args.timeout
    while True:
        look = time.monotonic()
        if child.poll() is not None:
            print(f"{look - start:.3f}")
            return
        if look >= deadline:
            child.send_signal(signal.SIGKILL)
            child.wait()
            print("timeout")
            return
        select.select([ended], [], [], PASS_SECONDS)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--socket")
    parser.add_argument("--pid", type=int)
    parser.add_argument("--send")
    parser.add_argument("--mark", action="append", default=[])
    parser.add_argument("--regex", action="store_true")
    parser.add_argument("--or-new-inode")
    parser.add_argument("--idle", action="store_true")
    parser.add_argument("--cpu", action="store_true")
    parser.add_argument("--timeout", type=float, default=600)
    parser.add_argument("--command", action="store_true")
    parser.add_argument("program", nargs="*")
    args = parser.parse_args()
    if args.command:
        if not args.program:
            parser.error("--command needs a program")
        time_command(args)
        return
    if not args.socket:
        parser.error("--socket is needed")
    if (args.idle or args.cpu) and not args.pid:
        parser.error("--idle and --cpu need --pid")
    if not args.mark and not args.idle:
        parser.error("give a --mark or --idle")
    time_editor(args)


if __name__ == "__main__":
    sys.exit(main())
