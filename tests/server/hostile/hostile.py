#!/usr/bin/python3
"""Clients that are not ours against a real pelmora-server process (Debian's python3-websockets).

    hostile.py SERVER_BINARY CASE

Each case starts its own server on 127.0.0.1 (port 0), seats two well-behaved players in a room,
attacks, and then checks that the attacker got the right error or disconnect, that the two
players still relay calls to each other, that /health answers, and that SIGTERM ends the server
with exit code 0 and a close frame (1001) for every client. Exit code 0: all held.
"""
import asyncio
import json
import os
import select
import signal
import socket
import struct
import subprocess
import sys
import time
import urllib.request

import websockets

WAIT = 20.0  # seconds; generous, the machine may be loaded


class Failure(Exception):
    pass


def eventually(condition, within=WAIT):
    """Whether the condition held within the time (the server gets there on its own thread)."""
    until = time.monotonic() + within
    while not condition():
        if time.monotonic() > until:
            return False
        time.sleep(0.01)
    return True


def check(condition, what):
    if not condition:
        raise Failure(what)


class Server:
    def __init__(self, binary, *extra, environment=None):
        # A sanitizer build keeps freed memory aside for a while; without that the memory the server
        # holds is what it measures. (A build without the sanitizer ignores the variable.)
        env = dict(os.environ)
        env.update(environment or {})
        asan = env.get("ASAN_OPTIONS")
        env["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "quarantine_size_mb=0"
        self.proc = subprocess.Popen([binary, "--listen", "127.0.0.1:0", *extra], stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, env=env)
        ready, _, _ = select.select([self.proc.stdout], [], [], WAIT)
        check(ready, "the server did not say where it listens")
        line = self.proc.stdout.readline().decode()
        check(line.startswith("listening on 127.0.0.1:"), "unexpected first line %r" % line)
        self.port = int(line.strip().rsplit(":", 1)[1])
        self.url = "ws://127.0.0.1:%d/rooms" % self.port

    def rss_kib(self):
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        raise Failure("no VmRSS")

    def http(self, path):
        with urllib.request.urlopen("http://127.0.0.1:%d%s" % (self.port, path), timeout=WAIT) as r:
            return r.status, r.read().decode()

    def metric(self, name):
        _, body = self.http("/metrics")
        for line in body.splitlines():
            if line.startswith(name + " "):
                return int(line.split()[1])
        raise Failure("no metric " + name)

    def stop(self):
        """SIGTERM (again: it is harmless once the server stops) and the exit code 0."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        try:
            code = self.proc.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise Failure("the server did not stop on SIGTERM")
        check(code == 0, "the server exited %s on SIGTERM: %s" % (code, self.proc.stderr.read().decode()))

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


async def connect(server, **kw):
    return await websockets.connect(server.url, ping_interval=None, max_size=1 << 20, open_timeout=WAIT, **kw)


async def send(ws, **msg):
    await ws.send(json.dumps(msg))


async def recv(ws):
    return json.loads(await asyncio.wait_for(ws.recv(), WAIT))


async def await_op(ws, op):
    """The next message of this op; the ones before it are returned too."""
    before = []
    while True:
        m = await recv(ws)
        if m["op"] == op:
            return m, before
        before.append(m)


async def hello(server, nickname, version="30"):
    ws = await connect(server)
    await send(ws, op="hello", protocol=1, version=version, nickname=nickname)
    welcome = await recv(ws)
    check(welcome["op"] == "welcome", "no welcome: %r" % welcome)
    return ws


async def closed_code(ws):
    """Reads until the connection ends; the close code the server sent."""
    try:
        while True:
            await asyncio.wait_for(ws.recv(), WAIT)
    except websockets.exceptions.ConnectionClosed as e:
        return e.code
    except asyncio.TimeoutError:
        raise Failure("the connection stayed open")


class Pair:
    """Two well-behaved players in a room of their own (level 9: nobody else matches it)."""

    async def seat(self, server):
        self.a = await hello(server, "Hana")
        await send(self.a, op="createRoom", maxPlayers=2, props={"level": 9}, lobby=["level"])
        await await_op(self.a, "joined")
        self.b = await hello(server, "Joon")
        await send(self.b, op="joinRandom", expected={"level": 9}, maxPlayers=2)
        joined, _ = await await_op(self.b, "joined")
        check(joined["actor"] == 2, "the joiner is not actor 2")
        await await_op(self.a, "playerEntered")
        return self

    async def still_relay(self):
        await send(self.a, op="rpc", view=1, method="Ping", target="others", args=[7])
        m, before = await await_op(self.b, "rpc")
        check(m["sender"] == 1 and m["args"] == [7], "bad relay %r" % m)
        check(all(x["op"] != "playerLeft" for x in before), "a player of the pair left")
        await send(self.b, op="event", code=3, target="others", data=["x"])
        m, _ = await await_op(self.a, "event")
        check(m["sender"] == 2, "bad relay %r" % m)


async def expect_error(ws, wanted, msg):
    await send(ws, **msg)
    m, _ = await await_op(ws, "error")
    check(m["code"] == wanted, "%r: got %r, wanted %s" % (msg, m, wanted))
    check(len(m.get("message", "")) <= 200, "an error message past 200 bytes")


# ---- the cases

async def forged_sender(server, pair):
    victim = await hello(server, "Victim")
    await send(victim, op="createRoom", maxPlayers=2, props={"level": 5}, lobby=[])
    await await_op(victim, "joined")
    forger = await hello(server, "Forger")
    await send(forger, op="joinRandom", expected={"level": 5}, maxPlayers=2)
    await await_op(forger, "joined")
    await send(forger, op="rpc", view=1, method="PutXyRPC", target="others", args=[1], sender=1)
    m, _ = await await_op(victim, "rpc")
    check(m["sender"] == 2, "a forged sender was relayed: %r" % m)
    await send(forger, op="event", code=1, target="others", data=[1], sender=1, actor=1)
    m, _ = await await_op(victim, "event")
    check(m["sender"] == 2, "a forged sender was relayed: %r" % m)
    await send(forger, op="setPlayerProps", props={"team": 3}, actor=1)
    m, _ = await await_op(victim, "playerProps")
    check(m["actor"] == 2, "properties were set for another player: %r" % m)


async def not_in_room(server, pair):
    outsider = await hello(server, "Outsider")
    for msg in [dict(op="rpc", view=1, method="PutXyRPC", target="others", args=[1], room="r1"),
                dict(op="event", code=1, target="all", data=[]),
                dict(op="setRoomProps", props={"level": 0}),
                dict(op="instantiate", template="Player1", position=[0, 0, 0], rotation=[0, 0, 0]),
                dict(op="leaveRoom")]:
        await expect_error(outsider, "not-in-room", msg)
    await send(outsider, op="counts")
    m, _ = await await_op(outsider, "counts")
    check(m["players"] == 3, "counts %r" % m)


async def over_full(server, pair):
    # Ten joiners at once for the pair's full room: none gets in.
    joiners = [await hello(server, "J%d" % i) for i in range(10)]
    await asyncio.gather(*[send(j, op="joinRandom", expected={"level": 9}, maxPlayers=2) for j in joiners])
    for j in joiners:
        m = await recv(j)
        check(m["op"] == "joinRandomFailed" and m["code"] == 32760, "a joiner of a full room got %r" % m)
    for bad in (0, 17, -1):
        await expect_error(joiners[0], "bad-field", dict(op="createRoom", maxPlayers=bad))
    # A room of three, five joiners at once: two get in, and the room is never over-full.
    host = await hello(server, "Host")
    await send(host, op="createRoom", maxPlayers=3, props={"level": 4}, lobby=[])
    await await_op(host, "joined")
    more = [await hello(server, "M%d" % i) for i in range(5)]
    await asyncio.gather(*[send(j, op="joinRandom", expected={"level": 4}) for j in more])
    answers = [(await recv(j))["op"] for j in more]
    check(sorted(answers) == ["joinRandomFailed"] * 3 + ["joined"] * 2, "answers %r" % answers)


async def big_frames(server, pair):
    # A frame over 4 KiB through a real client: close 1009.
    ws = await hello(server, "Big")
    await ws.send("{" + " " * 5000 + "}")
    check(await closed_code(ws) == 1009, "a frame over 4 KiB was not refused with 1009")
    # Frames that say they are huge, by hand: refused from their header, before the payload is
    # buffered, so the server's memory stays flat however much is sent behind them.
    baseline = server.rss_kib()
    for _ in range(20):
        s = socket.create_connection(("127.0.0.1", server.port), timeout=WAIT)
        s.sendall(b"GET /rooms HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")
        response = b""
        while b"\r\n\r\n" not in response:
            chunk = s.recv(4096)
            check(chunk, "no handshake answer")
            response += chunk
        check(b" 101 " in response.split(b"\r\n")[0], "handshake refused: %r" % response[:80])
        rest = response.split(b"\r\n\r\n", 1)[1]
        header = bytes([0x81, 0x80 | 127]) + struct.pack(">Q", 64 << 20) + b"\x01\x02\x03\x04"
        try:
            s.sendall(header)
            for _ in range(256):  # up to 4 MiB of payload; the server stops reading long before
                s.sendall(b"x" * 16384)
        except (BrokenPipeError, ConnectionResetError, socket.timeout):
            pass
        try:
            while len(rest) < 4:
                chunk = s.recv(64)
                if not chunk:
                    break
                rest += chunk
        except (ConnectionResetError, socket.timeout):
            pass
        s.close()
        if len(rest) >= 4:
            check(rest[0] == 0x88 and struct.unpack(">H", rest[2:4])[0] == 1009, "no close 1009: %r" % rest[:8])
    grown = server.rss_kib() - baseline
    print("server memory after 20 huge frames: %+d KiB" % grown)
    check(grown < 16 * 1024, "the server's memory grew by %d KiB" % grown)
    check(eventually(lambda: server.metric("pelmora_connections") == 2), "connections left behind")


async def malformed_json(server, pair):
    ws = await hello(server, "Bad")
    for text in ["{", "[]", "nul", "\"op\"", "{\"op\":\"counts\",}", "{\"op\":\"counts\"}}", "\u00e9\u00e8"]:
        await ws.send(text)
        m, _ = await await_op(ws, "error")
        check(m["code"] == "bad-json", "%r: %r" % (text, m))
    await send(ws, op="counts", rid=5)
    m, _ = await await_op(ws, "counts")
    check(m.get("rid") == 5, "the session did not go on")
    # Ten in a row end the session.
    for _ in range(10):
        await ws.send("{{{")
    check(await closed_code(ws) == 1008, "ten errors in a row did not close with 1008")


async def unknown_ops(server, pair):
    ws = await hello(server, "Odd")
    for msg in [{"op": "launch"}, {"op": 5}, {"op": None}, {"rid": 1}, {"op": "HELLO"}, {"op": "rpc " * 50}]:
        await ws.send(json.dumps(msg))
        m, _ = await await_op(ws, "error")
        check(m["code"] == "unknown-op", "%r: %r" % (msg, m))
        check(all(32 <= ord(c) < 127 for c in m["message"]), "an unsafe error message %r" % m["message"])
    # Before hello, anything but hello ends the connection.
    early = await connect(server)
    await send(early, op="counts")
    m = await recv(early)
    check(m["op"] == "error" and m["code"] == "no-hello", "before hello: %r" % m)
    check(await closed_code(early) == 1008, "no close after no-hello")
    wrong = await connect(server)
    await send(wrong, op="hello", protocol=9, version="30")
    m = await recv(wrong)
    check(m["code"] == "protocol", "protocol 9: %r" % m)
    check(await closed_code(wrong) == 1002, "no close 1002 for another protocol")


async def wrong_types(server, pair):
    ws = await hello(server, "Types")
    await send(ws, op="createRoom", maxPlayers=2, props={}, lobby=[])
    await await_op(ws, "joined")
    for msg in [dict(op="createRoom", maxPlayers="2"),
                dict(op="rpc", view="1", method="M", target="all"),
                dict(op="rpc", view=1, method="M", target="all", args=[1.5]),
                dict(op="rpc", view=1, method="M", target="all", args=[2 ** 40]),
                dict(op="rpc", view=1, method="M;drop", target="all"),
                dict(op="rpc", view=1, method="M", target=["all"]),
                dict(op="event", code=300, target="all"),
                dict(op="setPlayerProps", props={"a": [1]}),
                dict(op="setPlayerProps", props=[1]),
                dict(op="setRoomProps", props={"k" * 65: 1}),
                dict(op="instantiate", template="P", position=[0, 0], rotation=[0, 0, 0]),
                dict(op="ack", seq="1"),
                dict(op="hello", protocol=1, version="30")]:
        await expect_error(ws, "bad-field", msg)
        # A good request between the errors, so they are never ten in a row.
        await send(ws, op="counts")
        await await_op(ws, "counts")


async def binary_frames(server, pair):
    ws = await hello(server, "Bin")
    await ws.send(b"\x00\x01{\"op\":\"counts\"}")
    check(await closed_code(ws) == 1003, "a binary frame was not refused with 1003")


async def flood(server, pair):
    ws = await hello(server, "Flood")
    for i in range(1000):
        try:
            await send(ws, op="counts", rid=i)
        except websockets.exceptions.ConnectionClosed:
            break
    saw_limit = False
    try:
        while True:
            m = json.loads(await asyncio.wait_for(ws.recv(), WAIT))
            saw_limit |= m["op"] == "error" and m["code"] == "rate-limit"
    except websockets.exceptions.ConnectionClosed as e:
        check(e.code == 1008, "a flood was closed with %s" % e.code)
    check(saw_limit, "no rate-limit error before the close")
    check(server.metric("pelmora_refused_frames_total") >= 3, "refusals not counted")


async def slow_reader(server, pair):
    # Joins a room by hand, with a tiny receive buffer, and then never reads.
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    s.connect(("127.0.0.1", server.port))
    s.sendall(b"GET /rooms HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")

    def frame(text):
        data = text.encode()
        mask = b"\x01\x02\x03\x04"
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(data))
        length = bytes([0x80 | len(data)]) if len(data) < 126 else bytes([0x80 | 126]) + struct.pack(">H", len(data))
        return bytes([0x81]) + length + mask + masked

    host = await hello(server, "Host")
    await send(host, op="createRoom", maxPlayers=2, props={"level": 6}, lobby=[])
    await await_op(host, "joined")
    s.sendall(frame(json.dumps(dict(op="hello", protocol=1, version="30", nickname="Slow"))))
    s.sendall(frame(json.dumps(dict(op="joinRandom", expected={"level": 6}))))
    await await_op(host, "playerEntered")
    baseline = server.rss_kib()
    text = "t" * 1000
    left = None
    for i in range(20000):
        await send(host, op="rpc", view=1, method="Fill", target="others", args=[i, text])
        if i % 100 == 0:
            try:
                m = json.loads(await asyncio.wait_for(host.recv(), 0.001))
                if m["op"] == "playerLeft":
                    left = m
                    break
            except asyncio.TimeoutError:
                pass
    if left is None:
        left, _ = await await_op(host, "playerLeft")
    check(left["actor"] == 2, "%r" % left)
    grown = server.rss_kib() - baseline
    print("server memory while a reader would not read: %+d KiB" % grown)
    check(grown < 32 * 1024, "the server kept %d KiB for a slow reader" % grown)
    check(server.metric("pelmora_closed_by_server_total") >= 1, "not counted")
    s.close()


CASES = {
    "forged-sender": (forged_sender, []),
    "not-in-room": (not_in_room, []),
    "over-full": (over_full, []),
    "big-frames": (big_frames, []),
    "malformed-json": (malformed_json, []),
    "unknown-ops": (unknown_ops, []),
    "wrong-types": (wrong_types, []),
    "binary-frames": (binary_frames, []),
    "flood": (flood, []),
    "slow-reader": (slow_reader, ["--rate", "0", "--queue", "64"]),
}


async def run(binary, case):
    attack, extra = CASES[case]
    server = Server(binary, *extra)
    try:
        pair = await Pair().seat(server)
        await attack(server, pair)
        await pair.still_relay()
        check(server.http("/health") == (200, "ok\n"), "no health")
        # SIGTERM: the pair gets a close frame (1001) and the server exits 0.
        server.proc.send_signal(signal.SIGTERM)
        codes = await asyncio.gather(closed_code(pair.a), closed_code(pair.b))
        check(codes == [1001, 1001], "the clients were closed with %r on SIGTERM" % codes)
        await asyncio.to_thread(server.stop)
    finally:
        server.kill()


def command_line(binary):
    """The process itself: options, an address in use, SIGINT."""
    def run_once(*args):
        r = subprocess.run([binary, *args], capture_output=True, timeout=WAIT)
        return r.returncode, r.stdout.decode(), r.stderr.decode()

    for args in (["--bogus"], ["--listen", "localhost:1"], ["--listen", "127.0.0.1:70000"], ["--grace", "0"],
                 ["--rate", "-1"], ["--listen"], ["--redis", "nope"], ["--redis", "127.0.0.1:0"],
                 ["--redis", "127.0.0.1:6379", "--node-id", "a/b"], ["--redis", "127.0.0.1:6379", "--node-id", "x" * 25],
                 ["--node-id", "a"], ["--advertise", "127.0.0.1:7350"], ["--redis", "127.0.0.1:6379", "--heartbeat", "0"],
                 ["--share-seats", "on"], ["--redis", "127.0.0.1:6379", "--share-seats", "maybe"],
                 ["--redis", "127.0.0.1:6379", "--share-seats"]):
        code, out, err = run_once(*args)
        check(code == 2, "%r exited %d" % (args, code))
        check(err.count("\n") == 1 and err.startswith("pelmora-server: "), "%r said %r" % (args, err))
    code, out, _ = run_once("--version")
    check(code == 0 and out.startswith("pelmora-server "), "--version: %d %r" % (code, out))
    code, out, _ = run_once("--help")
    check(code == 0 and "--listen" in out and "--redis" in out, "--help: %d" % code)

    first = Server(binary)
    try:
        code, out, err = run_once("--listen", "127.0.0.1:%d" % first.port)
        check(code == 1, "a port in use exited %d" % code)
        check(err.count("\n") == 1 and err.startswith("pelmora-server: "), "a port in use said %r" % err)

        async def interrupted():
            ws = await hello(first, "Hana")
            first.proc.send_signal(signal.SIGINT)
            check(await closed_code(ws) == 1001, "SIGINT did not close the client with 1001")
        asyncio.run(interrupted())
        check(first.proc.wait(timeout=WAIT) == 0, "SIGINT did not end the server with 0")
    finally:
        first.kill()

    # As a systemd notify service: READY=1 once it listens, STOPPING=1 when it begins to stop.
    import tempfile
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "notify")
        manager = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        manager.bind(path)
        manager.settimeout(WAIT)
        served = Server(binary, environment={"NOTIFY_SOCKET": path})
        try:
            check(manager.recv(256) == b"READY=1", "no READY=1")
            served.proc.send_signal(signal.SIGTERM)
            check(manager.recv(256) == b"STOPPING=1", "no STOPPING=1")
            check(served.proc.wait(timeout=WAIT) == 0, "the service did not exit 0")
        finally:
            served.kill()
            manager.close()


def main():
    if len(sys.argv) == 3 and sys.argv[2] == "command-line":
        try:
            command_line(sys.argv[1])
        except Failure as f:
            print("FAILED: %s" % f, file=sys.stderr)
            return 1
        print("ok: command-line")
        return 0
    if len(sys.argv) != 3 or sys.argv[2] not in CASES:
        print("usage: hostile.py SERVER_BINARY {%s}" % ",".join(CASES), file=sys.stderr)
        return 2
    try:
        asyncio.run(run(sys.argv[1], sys.argv[2]))
    except Failure as f:
        print("FAILED: %s" % f, file=sys.stderr)
        return 1
    print("ok: %s" % sys.argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main())
