# SPDX-License-Identifier: MIT
"""Claims and line operations through the package, checked on the board's
GPIO controller, its trace events and QkDemux's log."""

import errno
import gc

import qkgpio
from qkgpio import Direction, Level, Pin

from board_support import (BoardTest, GpioTrace, line_state, pull,
                           qkdemux_log, requested_label)

AUDIO_LINE = 109  # GPIO3_B5


class LineOperations(BoardTest):
    def test_a_claim_drives_and_reads_its_line(self):
        claim = self.device.claim("GPIO3_B5", "audio", mask=0x3)
        self.assertEqual((claim.pin, claim.owner), (Pin(3, 13), "audio"))
        self.assertEqual(requested_label(AUDIO_LINE), "QkGpioApi_request")
        self.assertIn("request pin=GPIO3_B5 owner=audio mask=0x00000003 "
                      "kernel=0 result=0", qkdemux_log()[-1])

        claim.set_direction(Direction.OUTPUT, Level.HIGH)
        self.assertEqual(line_state(AUDIO_LINE), ("out", 1))
        self.assertIs(claim.direction(), Direction.OUTPUT)
        self.assertIs(claim.read(), Level.HIGH)
        claim.write(0)
        self.assertEqual(line_state(AUDIO_LINE), ("out", 0))
        self.assertEqual(claim.read(), 0)
        claim.write("on")
        self.assertEqual(line_state(AUDIO_LINE), ("out", 1))

        claim.set_direction("in")
        self.assertEqual(line_state(AUDIO_LINE)[0], "in")
        self.assertIs(claim.direction(), Direction.INPUT)
        for level in (Level.HIGH, Level.LOW):
            pull(AUDIO_LINE, level)
            self.assertIs(claim.read(), level)

    def test_the_amplifier_train_drives_low_then_sends_its_pulses(self):
        claim = self.device.claim(Pin(3, 13), "audio")
        for count, levels in ((0, [0]), (3, [0, 1, 0, 1, 0, 1]),
                              (7, [0, 1, 0, 1, 0, 1, 0, 1])):
            with self.subTest(count=count):
                claim.set_direction(Direction.OUTPUT, Level.HIGH)
                with GpioTrace() as trace:
                    claim.send_amplifier_pulses(count)
                    self.assertEqual(trace.levels_set(AUDIO_LINE), levels)
                self.assertEqual(claim.read(), levels[-1])

    def test_a_request_of_the_same_pin_and_owner_shares_the_claim(self):
        claim = self.device.claim("3:13", "audio")
        self.assertEqual(self.device.claim("109", "AUDIO").handle,
                         claim.handle)


class Cancelling(BoardTest):
    def test_a_with_block_cancels_its_claim_and_gives_the_line_back(self):
        with self.device.claim("GPIO3_B5", "audio") as claim:
            claim.set_direction(Direction.OUTPUT, Level.HIGH)
            self.assertEqual(requested_label(AUDIO_LINE), "QkGpioApi_request")
        self.assertEqual(requested_label(AUDIO_LINE), "")
        self.assertIn("cancel pin=GPIO3_B5 owner=audio mask=0x00000000",
                      qkdemux_log()[-1])
        with self.assertRaises(ValueError):
            claim.read()
        self.device.claim("GPIO3_B5", "radio").cancel()

    def test_a_with_block_left_by_an_exception_cancels_too(self):
        with self.assertRaises(KeyError):
            with self.device.claim("GPIO3_B5", "audio"):
                raise KeyError("out of the block")
        self.assertEqual(requested_label(AUDIO_LINE), "")

    def test_a_with_block_whose_claim_another_holder_ended_ends_quietly(self):
        with self.device.claim("GPIO3_B5", "audio"):
            self.device.claim("GPIO3_B5", "audio").cancel()
        self.assertEqual(requested_label(AUDIO_LINE), "")

    def test_a_claim_outlives_its_object(self):
        handle = self.device.claim("GPIO3_B5", "audio").handle
        gc.collect()
        self.assertEqual(requested_label(AUDIO_LINE), "QkGpioApi_request")
        self.assertEqual(self.device.claim("GPIO3_B5", "audio").handle,
                         handle)
        self.assertEqual(
            [line for line in qkdemux_log() if line.startswith("cancel")],
            [])

    def test_a_query_of_an_ended_claim_fails_with_eio_a_write_is_refused(self):
        claim = self.device.claim("GPIO3_B5", "audio")
        claim.set_direction(Direction.OUTPUT, Level.LOW)
        self.device.claim("GPIO3_B5", "audio").cancel()
        for query in (claim.read, claim.direction):
            with self.subTest(query=query.__name__):
                with self.assertRaises(OSError) as failure:
                    query()
                self.assertNotIsInstance(failure.exception, qkgpio.Refused)
                self.assertEqual(failure.exception.errno, errno.EIO)
        with self.assertRaises(qkgpio.Refused) as refusal:
            claim.write(Level.HIGH)
        self.assertEqual(refusal.exception.errno, errno.EPERM)
