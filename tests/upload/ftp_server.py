"""A loopback FTP server for the upload tests.

Usage: ftp_server.py HOME PORT_FILE LOG_FILE USER PASSWORD [STOR_DELAY]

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
"""

import errno
import logging
import os
import sys
import time
import warnings

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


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


def make_handler(log_path, stor_delay):
    class LoggingHandler(FTPHandler):
        abstracted_fs = TestFS

        def pre_process_command(self, line, cmd, arg):
            with open(log_path, "a", encoding="utf-8", errors="surrogateescape") as log:
                log.write(line + "\n")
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
    home, port_file, log_file, user, password = sys.argv[1:6]
    stor_delay = float(sys.argv[6]) if len(sys.argv) > 6 else 0.0
    logging.basicConfig(level=logging.CRITICAL)
    warnings.simplefilter("ignore")  # anonymous write access is what the tests need
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, home, perm="elradfmw")
    authorizer.add_anonymous(home, perm="elradfmw")
    handler = make_handler(log_file, stor_delay)
    handler.authorizer = authorizer
    handler.auth_failed_timeout = 0.1  # answer a wrong password at once
    server = FTPServer(("127.0.0.1", 0), handler)
    port = server.socket.getsockname()[1]
    with open(port_file + ".tmp", "w", encoding="ascii") as out:
        out.write(str(port))
    os.rename(port_file + ".tmp", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
