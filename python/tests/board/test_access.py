# SPDX-License-Identifier: MIT
"""What a user outside group gpio can do: list the claims and watch them,
without the control device, which only root and group gpio may open."""

import errno
import os
import pickle

import qkgpio
from qkgpio import Pin

from board_support import BoardTest

NOBODY = 65534


def as_nobody(report, started):
    """In a child: drops to an unprivileged user and group, then reports
    what it could do through the pipe report; writes one byte to started
    once it watches."""
    os.setgroups([])
    os.setgid(NOBODY)
    os.setuid(NOBODY)
    seen = {}
    try:
        qkgpio.Device()
        seen["device"] = "opened"
    except OSError as failure:
        seen["device"] = (failure.errno, isinstance(failure, PermissionError),
                          isinstance(failure, qkgpio.Refused))
    seen["listed"] = [(claim.handle, claim.owner)
                      for claim in qkgpio.claims()]
    with qkgpio.watch(timeout=10) as events:
        seen["first"] = [(event.kind.value, event.claim and event.claim.handle)
                         for event in (next(events), next(events))]
        os.write(started, b"w")
        change = next(events)
        seen["change"] = (change.kind.value, change.claim.handle)
    os.write(report, pickle.dumps(seen))


class OutsideTheGroup(BoardTest):
    def test_a_user_outside_the_group_lists_and_watches(self):
        audio = self.device.claim("GPIO3_B5", "audio")
        report_read, report_write = os.pipe()
        started_read, started_write = os.pipe()
        child = os.fork()
        if child == 0:
            status = 1
            try:
                os.close(report_read)
                os.close(started_read)
                as_nobody(report_write, started_write)
                status = 0
            finally:
                os._exit(status)
        os.close(report_write)
        os.close(started_write)
        try:
            self.assertEqual(os.read(started_read, 1), b"w")
            led = self.device.claim(Pin(2, 7), "led")
            report = b""
            while True:
                chunk = os.read(report_read, 65536)
                if not chunk:
                    break
                report += chunk
        finally:
            os.close(report_read)
            os.close(started_read)
            _, status = os.waitpid(child, 0)
        self.assertEqual(os.waitstatus_to_exitcode(status), 0)
        self.assertEqual(pickle.loads(report), {
            "device": (errno.EACCES, True, False),
            "listed": [(audio.handle, "audio")],
            "first": [("present", audio.handle), ("synced", None)],
            "change": ("claimed", led.handle),
        })
