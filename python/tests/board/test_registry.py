# SPDX-License-Identifier: MIT
"""The registry as the package shows it: the claims listing, refusals that
name what stands in the way, adopting a claim, the registry-wide commands
and the events of every change, a kernel caller's included."""

import errno
import os
import threading
import time
from pathlib import Path

import qkgpio
from qkgpio import Direction, Level, Pin, Reason

from board_support import BoardTest, KernelLog, kernel_call, kernel_request

# The task name that the module records for this process's claims.
PROCESS = Path("/proc/self/comm").read_text().strip()


def listed(claim, kind=0, mask=0, pid=None, ended=False):
    """The listing's line that a claim of this process should have."""
    return qkgpio.ClaimInfo(claim.handle, claim.pin, claim.pin.bank_name,
                            claim.owner, kind, PROCESS, os.getpid(),
                            pid or threading.get_native_id(), mask, ended)


class RegistryTest(BoardTest):
    def kernel_claim(self, group, num, owner, kind):
        """A kernel caller's claim, cancelled after the test."""
        handle = kernel_request(group, num, owner, kind)
        self.addCleanup(kernel_call, f"cancel {handle}")
        return handle


class Refusals(RegistryTest):
    def test_a_request_of_a_held_pin_names_its_holder(self):
        audio = self.device.claim("GPIO3_B5", "audio")
        with self.assertRaises(qkgpio.Refused) as refusal:
            self.device.claim("3:13", "radio")
        # A refusal, not a missing permission (EACCES).
        self.assertIsInstance(refusal.exception, OSError)
        self.assertNotIsInstance(refusal.exception, PermissionError)
        self.assertEqual(refusal.exception.errno, errno.EPERM)
        self.assertIs(refusal.exception.reason, Reason.PIN_HELD)
        self.assertEqual(refusal.exception.holder, listed(audio))
        self.assertEqual(str(refusal.exception),
                         f"[Errno 1] GPIO3_B5 is held by 'audio' (handle "
                         f"0x{audio.handle:X})")


class Listing(RegistryTest):
    def test_the_listing_shows_every_claim_newest_first(self):
        amp = self.device.claim("GPIO3_B5", "my amp", mask=0x5)
        led = self.device.claim(Pin(2, 7), "led")
        kernel = self.kernel_claim(1, 8, "kdriver", 5)
        self.assertEqual(self.device.claims(), [
            qkgpio.ClaimInfo(kernel, Pin(1, 8), "GPIO1_B0", "kdriver", 5,
                             PROCESS, os.getpid(),
                             threading.get_native_id(), 0, False),
            listed(led),
            listed(amp, mask=0x5),
        ])

    def test_adopt_takes_over_a_claim_by_its_handle(self):
        kernel = self.kernel_claim(3, 13, "kdriver", 5)
        adopted = self.device.adopt(kernel)
        self.assertEqual((adopted.handle, adopted.pin, adopted.owner),
                         (kernel, Pin(3, 13), "kdriver"))
        adopted.set_direction(Direction.OUTPUT, Level.HIGH)
        self.assertIs(adopted.read(), Level.HIGH)
        with self.assertRaises(qkgpio.Refused) as refusal:
            self.device.adopt(0x3E7)
        self.assertIs(refusal.exception.reason, Reason.NO_SUCH_CLAIM)
        self.assertEqual(refusal.exception.strerror,
                         "no claim has handle 0x3E7")

    def test_clear_drops_the_devices_claims_and_print_logs_them(self):
        audio = self.device.claim("GPIO3_B5", "audio", mask=0x1)
        kernel = self.kernel_claim(2, 7, "kdriver", 5)
        log = KernelLog()
        self.addCleanup(log.close)
        self.device.print()
        self.assertTrue(any(
            "GpioRequestNode_print, GPIO3_13," in message
            and "aOwnerName:audio" in message
            and f"handle: 0x{audio.handle:X}." in message
            for message in log.messages()))
        self.device.clear()
        self.assertEqual([claim.handle for claim in self.device.claims()],
                         [kernel])


class Watching(RegistryTest):
    def test_a_watch_shows_the_standing_claims_then_each_change(self):
        audio = self.device.claim("GPIO3_B5", "audio")
        with self.device.watch(timeout=1.0) as events:
            present, synced = next(events), next(events)
            kernel = kernel_request(2, 7, "kdriver", 5)
            claimed = next(events)
            kernel_call(f"cancel {kernel}")
            cancelled = next(events)
            with self.device.claim("GPIO1_B0", "led") as led:
                pass
            led_events = [next(events), next(events)]
            rest = list(events)

        self.assertEqual((present.event, present.claim, present.held),
                         ("present", listed(audio), False))
        self.assertEqual((synced.event, synced.claim, synced.seq),
                         ("synced", None, present.seq))
        self.assertEqual(
            (claimed.seq, claimed.event, claimed.claim),
            (synced.seq + 1, "claimed",
             qkgpio.ClaimInfo(kernel, Pin(2, 7), "GPIO2_A7", "kdriver", 5,
                              PROCESS, os.getpid(),
                              threading.get_native_id(), 0, False)))
        self.assertLess(abs(claimed.time_ns - time.time_ns()), 10 ** 10)
        self.assertEqual(
            (cancelled.seq, cancelled.event, cancelled.claim.handle,
             cancelled.held), (synced.seq + 2, "cancelled", kernel, False))
        self.assertEqual(
            [(event.seq, event.event, event.claim) for event in led_events],
            [(synced.seq + 3, "claimed", listed(led)),
             (synced.seq + 4, "cancelled", listed(led))])
        self.assertEqual(rest, [])

    def test_a_reader_far_behind_gets_one_lost_record_for_what_is_gone(self):
        kept = 512
        pairs = 300
        with self.device.watch(timeout=0.5) as events:
            for _ in range(pairs):
                self.device.claim("GPIO3_B5", "audio").cancel()
            records = list(events)
        synced, lost, rest = records[0], records[1], records[2:]
        self.assertEqual((synced.event, lost.event), ("synced", "lost"))
        # The oldest changes not read are gone; the last ones kept follow.
        self.assertEqual((lost.seq, lost.count),
                         (synced.seq + 1, 2 * pairs - kept))
        self.assertEqual([event.seq for event in rest],
                         list(range(lost.seq + lost.count,
                                    synced.seq + 2 * pairs + 1)))

    def test_a_watch_with_a_timeout_ends_after_a_quiet_stretch(self):
        started = time.monotonic()
        records = [event.event for event in self.device.watch(timeout=0.5)]
        self.assertEqual(records, ["synced"])
        self.assertGreaterEqual(time.monotonic() - started, 0.5)
