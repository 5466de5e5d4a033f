# SPDX-License-Identifier: MIT
"""Edge watches and bias through the module: each refusal a Refused of the
module's own errno, and no descriptor left behind."""

import errno
import os

import qkgpio
from qkgpio import Direction, Pin, Reason

from board_support import BoardTest

# Its controller gives GPIO4_C0 no interrupt, and GPIO4_D0 no bias.
NO_INTERRUPT = Pin(4, 16)
UNBIASED = Pin(4, 24)


class EdgeRefusals(BoardTest):
    def test_each_refusal_is_the_modules_errno_with_a_reason(self):
        silent = self.device.claim(NO_INTERRUPT, "button")
        silent.set_direction(Direction.INPUT)
        unbiased = self.device.claim(UNBIASED, "button")
        ended = self.device.claim(Pin(4, 1), "ended")
        stale = self.device.claim(Pin(4, 1), "ended")
        ended.cancel()
        cases = [
            (silent.edges, Reason.NO_INTERRUPT, errno.ENXIO),
            (lambda: unbiased.set_bias("pull-up"),
             Reason.BIAS_NOT_SUPPORTED, errno.EOPNOTSUPP),
            (stale.edges, Reason.NO_SUCH_CLAIM, errno.ENOENT),
            (lambda: stale.set_bias("disabled"), Reason.NO_SUCH_CLAIM,
             errno.ENOENT),
        ]
        descriptors = len(os.listdir("/proc/self/fd"))
        for call, reason, error in cases:
            with self.subTest(reason=reason, errno=error):
                with self.assertRaises(qkgpio.Refused) as refused:
                    call()
                self.assertIs(refused.exception.reason, reason)
                self.assertEqual(refused.exception.errno, error)
        self.assertEqual(len(os.listdir("/proc/self/fd")), descriptors)
