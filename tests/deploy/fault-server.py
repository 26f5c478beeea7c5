"""An FTP server on the loopback address that injects the faults a console's FTP server or its
disk can show, for the deployment tests. It serves ROOT to one user, whose password
comes in FAULT_SERVER_PASSWORD (a command line is for everyone to see), writes the port it listens on
to PORT_FILE, and ends by itself after --time-limit seconds whatever happens.

faults (comma-separated):
  cut-half        closes the data connection of an upload at --half bytes, replying 426
  disk-full-452   refuses an upload at once: 452 insufficient storage
  disk-full-552   stops an upload at --half bytes, keeping what came: 552 storage exceeded
  truncate        keeps only --half bytes of an upload, yet replies 226
  corrupt         changes one byte of an upload, yet replies 226
  refuse-size     knows no SIZE command (502)
  refuse-rnto     refuses every rename (553)
  refuse-rnto-2   refuses the second rename only (553)
  no-rename-onto  refuses a rename onto a name that exists (550), as some consoles' servers do
  read-only       the user may list and read, not write
  silent          takes the connection and never greets: a server that does not answer
  stall           takes an upload's data connection and then reads and answers nothing, for ever;
                  writes ROOT/../stalled when it starts stalling
"""
import argparse
import logging
import os
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer

arguments = argparse.ArgumentParser()
arguments.add_argument("--root", required=True)
arguments.add_argument("--port-file", required=True)
arguments.add_argument("--user", required=True)
arguments.add_argument("--faults", default="")
arguments.add_argument("--half", type=int, default=0)
arguments.add_argument("--time-limit", type=float, default=120)
options = arguments.parse_args()
faults = set(f for f in options.faults.split(",") if f)

# The server's own end, whatever the test does: it never outlives its time.
ender = threading.Timer(options.time_limit, lambda: os._exit(3))
ender.daemon = True
ender.start()


class FaultyData(DTPHandler):
    def enable_receiving(self, type, cmd):
        if "stall" not in faults:
            return DTPHandler.enable_receiving(self, type, cmd)
        # The data connection stays open and is never read again: the upload stalls for ever.
        self._initialized = True
        self.receive = True
        self.cmd = cmd
        self.del_channel()
        with open(os.path.join(os.path.dirname(os.path.abspath(options.root)), "stalled"), "w") as marker:
            marker.write("stalled\n")
        return None

    def handle_read(self):
        DTPHandler.handle_read(self)
        if not self.receive or self.tot_bytes_received < options.half or self._closed:
            return
        if "cut-half" in faults or "disk-full-552" in faults:
            self.file_obj.flush()
            self.file_obj.truncate(options.half)
            self._resp = ("426 Connection cut at half the file." if "cut-half" in faults
                          else "552 Requested file action aborted: exceeded storage allocation.", logging.info)
            self.close()

    handle_read_event = handle_read

    def close(self):
        if self.receive and self.file_obj is not None and not self.file_obj.closed and self.transfer_finished:
            self.file_obj.flush()
            if "truncate" in faults:
                self.file_obj.truncate(options.half)
            if "corrupt" in faults:
                with open(self.file_obj.name, "r+b") as stored:
                    stored.seek(options.half)
                    byte = stored.read(1)
                    stored.seek(options.half)
                    stored.write(bytes([byte[0] ^ 0xFF]) if byte else b"\xff")
        DTPHandler.close(self)


class FaultyControl(FTPHandler):
    dtp_handler = FaultyData
    renames = 0

    def handle(self):
        if "silent" in faults:
            return None  # No greeting, and no command is ever read.
        return FTPHandler.handle(self)

    def ftp_STOR(self, file, mode="w"):
        if "disk-full-452" in faults:
            self.respond("452 Insufficient storage space in system.")
            return None
        return FTPHandler.ftp_STOR(self, file, mode)

    def ftp_SIZE(self, path):
        if "refuse-size" in faults:
            self.respond("502 Command not implemented.")
            return None
        return FTPHandler.ftp_SIZE(self, path)

    def ftp_RNTO(self, path):
        FaultyControl.renames += 1
        refused = "refuse-rnto" in faults or ("refuse-rnto-2" in faults and FaultyControl.renames == 2)
        if refused or ("no-rename-onto" in faults and os.path.exists(path)):
            self._rnfr = None
            self.respond("553 Rename refused." if refused else "550 The name exists.")
            return None
        return FTPHandler.ftp_RNTO(self, path)


authorizer = DummyAuthorizer()
authorizer.add_user(options.user, os.environ["FAULT_SERVER_PASSWORD"], options.root, perm="elr" if "read-only" in faults else "elradfmw")
FaultyControl.authorizer = authorizer
FaultyControl.passive_ports = None
server = FTPServer(("127.0.0.1", 0), FaultyControl)
written = options.port_file + ".part"
with open(written, "w") as port_file:
    port_file.write("%d\n" % server.socket.getsockname()[1])
os.rename(written, options.port_file)
server.serve_forever()
