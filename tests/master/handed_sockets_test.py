#!/usr/bin/env python3
"""tov-master with listening sockets handed over the way systemd does it
(LISTEN_PID, LISTEN_FDS, descriptors from 3 on): it serves the list and the
chat room on them, tells them apart by port or name, opens a port it was not
given itself, ignores sockets meant for another process and refuses ones
that cannot serve. Loopback only; every port is picked by the kernel.
    handed_sockets_test.py PATH/TO/tov-master
"""
import fcntl
import os
import signal
import socket
import sys
import tempfile
import time

MASTER = sys.argv[1]
LIST_BYTES = 1608
failed = 0


def check(what, ok, log=""):
    global failed
    print(("ok      " if ok else "FAILED  ") + what)
    if not ok:
        failed = 1
        if log:
            print("---- tov-master's output\n" + log)


def listener(kind=socket.SOCK_STREAM):
    s = socket.socket(socket.AF_INET, kind)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", 0))
    if kind == socket.SOCK_STREAM:
        s.listen(16)
    return s


def listener6():
    s = socket.socket(socket.AF_INET6, socket.SOCK_STREAM)
    s.bind(("::1", 0))
    s.listen(16)
    return s


def free_port():
    s = listener()
    port = s.getsockname()[1]
    s.close()
    return port


def start(handed, args, env_extra, pid_is_ours=True):
    """Starts tov-master with the sockets in handed as descriptors 3, 4, ..."""
    log = tempfile.TemporaryFile()
    pid = os.fork()
    if pid == 0:
        try:
            # The log first: its descriptor may be one of 3, 4, ...
            os.dup2(log.fileno(), 1)
            os.dup2(log.fileno(), 2)
            high = [fcntl.fcntl(s.fileno(), fcntl.F_DUPFD, 100 + i) for i, s in enumerate(handed)]
            for i, fd in enumerate(high):
                os.dup2(fd, 3 + i)  # inheritable
            for fd in high:
                os.close(fd)
            env = dict(os.environ)
            for k in ("LISTEN_PID", "LISTEN_FDS", "LISTEN_FDNAMES"):
                env.pop(k, None)
            if handed or env_extra:
                env["LISTEN_PID"] = str(os.getpid() if pid_is_ours else 1)
                env["LISTEN_FDS"] = str(len(handed))
            env.update(env_extra)
            os.execve(MASTER, [MASTER] + args, env)
        finally:
            os._exit(127)
    for s in handed:
        s.close()  # only the server holds them now
    return pid, log


exit_status = {}


def stop(pid, log):
    if pid not in exit_status:
        os.kill(pid, signal.SIGTERM)
    status = wait(pid, 5)
    if status is None:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        exit_status[pid] = -9
    log.seek(0)
    return log.read().decode(errors="replace")


def wait(pid, seconds):
    end = time.time() + seconds
    while pid not in exit_status and time.time() < end:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            exit_status[pid] = os.waitstatus_to_exitcode(status)
        else:
            time.sleep(0.05)
    return exit_status.get(pid)


def connect(port, seconds=5):
    end = time.time() + seconds
    while True:
        try:
            return socket.create_connection(("127.0.0.1", port), timeout=3)
        except OSError:
            if time.time() > end:
                raise
            time.sleep(0.05)


def fetch_list(port):
    try:
        with connect(port) as c:
            c.sendall(b"GetMyList")
            data = b""
            while len(data) < LIST_BYTES:
                chunk = c.recv(4096)
                if not chunk:
                    break
                data += chunk
            return len(data)
    except OSError:
        return -1


def players_answer(port):
    """Enters the chat room as Kira and asks who is there: True once a ">" line names Kira."""
    try:
        with connect(port) as c:
            c.sendall(b"Kira")
            time.sleep(0.2)
            c.sendall(b"/players")
            data = b""
            end = time.time() + 3
            while time.time() < end:
                if any(line.startswith(b">") and b"Kira" in line for line in data.split(b"\n")):
                    return True
                chunk = c.recv(4096)
                if not chunk:
                    return False
                data += chunk
            return False
    except OSError:
        return False


# Both sockets handed over, the list socket first: no port option needed.
a, b = listener(), listener()
list_port, chat_port = a.getsockname()[1], b.getsockname()[1]
pid, log = start([a, b], [], {})
n = fetch_list(list_port)
chat = players_answer(chat_port)
out = stop(pid, log)
check("both handed over: the list is answered (%d bytes)" % n, n == LIST_BYTES, out)
check("both handed over: the chat room answers /players", chat, out)
check("both handed over: it says so in its log", "sockets handed over (list and chat)" in out, out)

# The chat socket first: the ports given on the command line sort them out.
a, b = listener(), listener()
list_port, chat_port = a.getsockname()[1], b.getsockname()[1]
pid, log = start([b, a], ["--list-port", str(list_port), "--chat-port", str(chat_port)], {})
n = fetch_list(list_port)
chat = players_answer(chat_port)
out = stop(pid, log)
check("handed over in the other order: the list on the list port", n == LIST_BYTES, out)
check("handed over in the other order: the chat room on the chat port", chat, out)

# Named by the socket unit (FileDescriptorName=): the names win over the order.
a, b = listener(), listener()
list_port, chat_port = a.getsockname()[1], b.getsockname()[1]
pid, log = start([b, a], [], {"LISTEN_FDNAMES": "chat:list"})
n = fetch_list(list_port)
out = stop(pid, log)
check("named sockets: the one named list serves the list", n == LIST_BYTES, out)

# Only the list socket: the chat port is opened by the server itself.
a = listener()
list_port, chat_port = a.getsockname()[1], free_port()
pid, log = start([a], ["--bind", "127.0.0.1", "--chat-port", str(chat_port)], {})
n = fetch_list(list_port)
chat = players_answer(chat_port)
out = stop(pid, log)
check("list handed over, chat port opened itself: list answered", n == LIST_BYTES, out)
check("list handed over, chat port opened itself: chat answers", chat, out)

# Sockets meant for another process (a parent's LISTEN_PID) are not taken.
a = listener()
own_list, own_chat = free_port(), free_port()
pid, log = start([a], ["--bind", "127.0.0.1", "--list-port", str(own_list), "--chat-port", str(own_chat)],
                 {}, pid_is_ours=False)
n = fetch_list(own_list)
out = stop(pid, log)
check("LISTEN_PID of another process: its own ports, list answered", n == LIST_BYTES, out)
check("LISTEN_PID of another process: nothing taken", "handed over" not in out, out)

# Sockets that cannot serve end the start with status 1 and the reason.
for what, handed, extra, reason in [
    ("a UDP socket", [listener(socket.SOCK_DGRAM)], {}, "not a listening IPv4 TCP socket"),
    ("an IPv6 socket (games are listed by IPv4 address)", [listener6()], {}, "not a listening IPv4 TCP socket"),
    ("a socket that does not listen", [socket.socket(socket.AF_INET, socket.SOCK_STREAM)], {},
     "not a listening IPv4 TCP socket"),
    ("three sockets", [listener(), listener(), listener()], {}, "at most 2"),
    ("a count that is no number", [], {"LISTEN_FDS": "two"}, "not a count"),
]:
    pid, log = start(handed, [], extra)
    status = wait(pid, 5)
    out = stop(pid, log)
    check("%s: refused with status 1 (got %s)" % (what, status), status == 1 and reason in out, out)

sys.exit(failed)
