"""A loopback FTP server for the upload tests.

Usage: ftp_server.py HOME PORT_FILE LOG_FILE USER PASSWORD [STOR_DELAY]
                     [--behaviour NAME] [--cut-after BYTES] [--read-rate BYTES]
                     [--tls explicit|implicit --cert PEM]

Serves HOME to USER/PASSWORD and to anonymous logins, on 127.0.0.1 and a
port the system picks; the port number is written to PORT_FILE once the
server listens. Every command line received is appended to LOG_FILE, so the
tests can check what the client sent. Two kinds of file name misbehave on
purpose:
  refused*   the STOR command itself is refused with 553;
  diskfull*  the store starts, part of the data is written, then the disk
             "fills up" and the transfer is aborted with 426.
With STOR_DELAY (seconds), every STOR waits that long before it is answered,
so that a test can act while a transfer is under way.

--behaviour makes every store misbehave the way servers were seen to:
  cut        reads the first --cut-after bytes (default 64 KiB), closes the
             data connection and answers 226 all the same;
  keep-part  reads everything, keeps only the first --cut-after bytes and
             answers 226 (only asking for the size shows it);
  late-error answers 226 as soon as the data connection is open and 451 once
             the data has arrived; commands sent meanwhile wait their turn,
             as on a server that handles its control connection in order;
  stall      reads the first --cut-after bytes, then stops reading and keeps
             the connection open;
  slow       reads --read-rate bytes a second (default 2 KiB);
  no-size    does not know the SIZE command.
For stall and slow the data connection gets a small receive buffer, so the
bytes the server has not read yet wait in the client's socket.

--tls serves FTPS with the certificate and key of PEM (python3-openssl):
  explicit   AUTH TLS on the FTP port; nothing else is taken before it, and
             the data connection must be protected (PROT P);
  implicit   TLS from the first byte, the greeting comes through it.
"""

import argparse
import errno
import logging
import os
import socket
import time
import warnings

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import DTPHandler, FTPHandler, PassiveDTP
from pyftpdlib.servers import FTPServer

SMALL_RECEIVE_BUFFER = 4096
SLOW_TICK = 0.25  # seconds between two reads of a slow server


class DiskFullFile:
    """Writes half of the first chunk, then fails like a full disk."""

    def __init__(self, file):
        self._file = file
        self.name = file.name
        self.closed = False

    def write(self, data):
        self._file.write(data[: len(data) // 2])
        self._file.flush()
        raise OSError(errno.ENOSPC, os.strerror(errno.ENOSPC))

    def close(self):
        self.closed = True
        self._file.close()


class TestFS(AbstractedFS):
    def open(self, filename, mode):
        file = super().open(filename, mode)
        if "w" in mode and os.path.basename(filename).startswith("diskfull"):
            return DiskFullFile(file)
        return file


def make_handler(log_path, stor_delay, behaviour, cut_after, read_rate, tls=""):
    base = FTPHandler
    if tls:
        from pyftpdlib.handlers import TLS_FTPHandler  # needs python3-openssl
        base = TLS_FTPHandler

    class SmallBufferPassiveDTP(PassiveDTP):
        def listen(self, num):
            # Set before listening, so that accepted connections start with
            # it and announce a window to match.
            self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, SMALL_RECEIVE_BUFFER)
            return super().listen(num)

    class MisbehavingDTP(DTPHandler):
        def __init__(self, sock, cmd_channel):
            super().__init__(sock, cmd_channel)
            self._kept = 0
            self._paused = None

        def enable_receiving(self, type, cmd):
            super().enable_receiving(type, cmd)
            if behaviour == "late-error":
                self.cmd_channel.respond("226 Transfer complete.")

        def _keep(self, chunk):
            part = chunk[: max(0, cut_after - self._kept)]
            self._kept += len(part)
            if part:
                self.file_obj.write(part)

        def _pause(self, seconds):
            def resume():
                self._paused = None
                if not self._closed:
                    self.add_channel(events=self.ioloop.READ)

            self.del_channel()
            if seconds is not None:
                self._paused = self.ioloop.call_later(seconds, resume,
                                                      _errback=self.handle_error)

        def handle_read(self):
            if not self.receive or behaviour not in ("cut", "keep-part", "stall", "slow"):
                return super().handle_read()
            size = self.ac_in_buffer_size
            if behaviour == "slow":
                size = max(1, int(read_rate * SLOW_TICK))
            elif behaviour in ("cut", "stall"):
                size = max(1, min(size, cut_after - self.tot_bytes_received))
            try:
                chunk = self.recv(size)
            except socket.error:
                return self.handle_error()
            self.tot_bytes_received += len(chunk)
            if not chunk:
                self.transfer_finished = True
                return
            if behaviour == "slow":
                self.file_obj.write(chunk)
                self._pause(SLOW_TICK)
                return
            self._keep(chunk)
            if self.tot_bytes_received < cut_after or behaviour == "keep-part":
                return
            if behaviour == "stall":
                self._pause(None)
                return
            # "cut": the rest is never read; the close resets the connection.
            self.transfer_finished = True
            self._resp = ("226 Transfer complete.", logging.debug)
            self.close()

        handle_read_event = handle_read  # the base class binds its own handle_read here

        def close(self):
            if self._paused is not None and not self._paused.cancelled:
                self._paused.cancel()
            if behaviour == "late-error" and self.receive and not self._closed:
                self._resp = ("451 Requested action aborted: local error in processing.",
                              logging.debug)
            super().close()

    if tls:
        from pyftpdlib.handlers import TLS_DTPHandler

        class SecureDTP(TLS_DTPHandler, MisbehavingDTP):
            def readable(self):
                # libcurl starts the data connection's handshake before it
                # sends STOR; pyftpdlib would take those bytes, arriving on a
                # channel not yet receiving, for a hang-up and close it.
                if self._ssl_accepting or self._ssl_want_read:
                    return True
                if not self.receive and not self._initialized:
                    return False
                return super().readable()

    class LoggingHandler(base):
        abstracted_fs = TestFS
        dtp_handler = SecureDTP if tls else MisbehavingDTP
        if tls:
            tls_control_required = True
            tls_data_required = True
        if behaviour in ("stall", "slow"):
            passive_dtp = SmallBufferPassiveDTP
        if behaviour == "no-size":
            proto_cmds = {k: v for k, v in base.proto_cmds.items() if k != "SIZE"}

        def __init__(self, *args, **kwargs):
            super().__init__(*args, **kwargs)
            self._waiting = []

        def handle(self):
            # Implicit TLS: the handshake comes first, the greeting through it.
            if tls == "implicit":
                self.secure_connection(self.ssl_context)
            super().handle()

        def pre_process_command(self, line, cmd, arg):
            with open(log_path, "a", encoding="utf-8", errors="surrogateescape") as log:
                log.write(line + "\n")
            if (behaviour == "late-error" and self.data_channel is not None
                    and self.data_channel.receive):
                self._waiting.append((line, cmd, arg))
                return
            super().pre_process_command(line, cmd, arg)

        def _on_dtp_close(self):
            super()._on_dtp_close()
            waiting, self._waiting = self._waiting, []
            for line, cmd, arg in waiting:
                super().pre_process_command(line, cmd, arg)

        def ftp_STOR(self, file, mode="w"):
            if stor_delay > 0:
                time.sleep(stor_delay)
            if os.path.basename(file).startswith("refused"):
                self.respond("553 Store refused.")
                return
            return super().ftp_STOR(file, mode)

    return LoggingHandler


def main():
    parser = argparse.ArgumentParser()
    for name in ("home", "port_file", "log_file", "user", "password"):
        parser.add_argument(name)
    parser.add_argument("stor_delay", nargs="?", type=float, default=0.0)
    parser.add_argument("--behaviour", default="")
    parser.add_argument("--cut-after", type=int, default=64 * 1024)
    parser.add_argument("--read-rate", type=int, default=2 * 1024)
    parser.add_argument("--tls", default="", choices=["", "explicit", "implicit"])
    parser.add_argument("--cert", default="")
    args = parser.parse_args()
    logging.basicConfig(level=logging.CRITICAL)
    warnings.simplefilter("ignore")  # anonymous write access is what the tests need
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.home, perm="elradfmw")
    authorizer.add_anonymous(args.home, perm="elradfmw")
    handler = make_handler(args.log_file, args.stor_delay, args.behaviour, args.cut_after,
                           args.read_rate, args.tls)
    if args.tls:
        handler.certfile = args.cert
    handler.authorizer = authorizer
    handler.auth_failed_timeout = 0.1  # answer a wrong password at once
    server = FTPServer(("127.0.0.1", 0), handler)
    port = server.socket.getsockname()[1]
    with open(args.port_file + ".tmp", "w", encoding="ascii") as out:
        out.write(str(port))
    os.rename(args.port_file + ".tmp", args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
