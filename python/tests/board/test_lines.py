# SPDX-License-Identifier: MIT
"""Claims and line operations through the package, checked on the board's
GPIO controller, its trace events and QkDemux's log."""

import errno
import gc

import qkgpio
from qkgpio import Direction, Level, Pin

from board_support import (BoardTest, line_state, pull, qkdemux_log,
                           requested_label)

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

    def test_a_query_of_an_ended_claim_is_refused_as_a_write_is(self):
        claim = self.device.claim("GPIO3_B5", "audio")
        claim.set_direction(Direction.OUTPUT, Level.LOW)
        self.device.claim("GPIO3_B5", "audio").cancel()
        for call in (claim.read, claim.direction,
                     lambda: claim.write(Level.HIGH)):
            with self.subTest(call=call):
                with self.assertRaises(qkgpio.Refused) as refusal:
                    call()
                self.assertEqual(refusal.exception.errno, errno.EPERM)
                self.assertIs(refusal.exception.reason,
                              qkgpio.Reason.NO_SUCH_CLAIM)
