"""A loopback relay in front of an FTP server that breaks uploads.

Usage: ftp_relay.py PORT_FILE UPSTREAM_PORT CUT_AFTER CUTS

Listens on 127.0.0.1 (the port goes into PORT_FILE once it listens) and
passes every control connection on to the server at UPSTREAM_PORT. The
server's passive replies (227 and 229) are rewritten to point at a data relay
of its own. The first CUTS data connections that carry an upload are cut
once CUT_AFTER bytes went through: the server's side is closed normally (so
the server keeps what it got, as after a dropped link) and the client's side
is reset. Later uploads pass whole.
"""

import re
import socket
import struct
import sys
import threading

lock = threading.Lock()
cuts_left = 0
cut_after = 0


def reset(sock):
    try:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        sock.close()
    except OSError:
        pass


def close(sock):
    try:
        sock.shutdown(socket.SHUT_RDWR)
    except OSError:
        pass
    try:
        sock.close()
    except OSError:
        pass


def pump(source, sink, done):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            sink.sendall(data)
    except OSError:
        pass
    done()


def relay_data(listener, upstream_port):
    global cuts_left
    try:
        client, _ = listener.accept()
    except OSError:
        return
    finally:
        listener.close()
    server = socket.create_connection(("127.0.0.1", upstream_port))
    with lock:
        cutting = cuts_left > 0
        if cutting:
            cuts_left -= 1
    closed = threading.Event()

    def finish():
        if not closed.is_set():
            closed.set()
            close(client)
            close(server)

    threading.Thread(target=pump, args=(server, client, finish), daemon=True).start()
    passed = 0
    try:
        while True:
            data = client.recv(65536)
            if not data:
                break
            if cutting and passed + len(data) >= cut_after:
                server.sendall(data[: cut_after - passed])
                closed.set()
                close(server)
                reset(client)
                return
            passed += len(data)
            server.sendall(data)
    except OSError:
        pass
    finish()


def data_listener(upstream_port):
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    threading.Thread(target=relay_data, args=(listener, upstream_port), daemon=True).start()
    return listener.getsockname()[1]


def rewrite(line):
    text = line.decode("latin-1")
    m = re.match(r"229 (.*)\(\|\|\|(\d+)\|\)", text)
    if m:
        port = data_listener(int(m.group(2)))
        return ("229 %s(|||%d|)\r\n" % (m.group(1), port)).encode("latin-1")
    m = re.match(r"227 .*?(\d+),(\d+),(\d+),(\d+),(\d+),(\d+)", text)
    if m:
        port = data_listener(int(m.group(5)) * 256 + int(m.group(6)))
        return ("227 Entering Passive Mode (127,0,0,1,%d,%d).\r\n"
                % (port // 256, port % 256)).encode("latin-1")
    return line


def relay_control(client, upstream_port):
    server = socket.create_connection(("127.0.0.1", upstream_port))
    done = threading.Event()

    def finish():
        if not done.is_set():
            done.set()
            close(client)
            close(server)

    threading.Thread(target=pump, args=(client, server, finish), daemon=True).start()
    reader = server.makefile("rb")
    try:
        for line in reader:
            client.sendall(rewrite(line))
    except OSError:
        pass
    finish()


def main():
    global cuts_left, cut_after
    port_file, upstream_port = sys.argv[1], int(sys.argv[2])
    cut_after, cuts_left = int(sys.argv[3]), int(sys.argv[4])
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    with open(port_file + ".tmp", "w", encoding="ascii") as out:
        out.write(str(listener.getsockname()[1]))
    import os
    os.rename(port_file + ".tmp", port_file)
    while True:
        client, _ = listener.accept()
        threading.Thread(target=relay_control, args=(client, upstream_port), daemon=True).start()


if __name__ == "__main__":
    main()
