# SPDX-License-Identifier: MIT
"""The cases of tests/shared/rules.py against the module on the board, the
same cases that the host runs against qkgpio.testing's fake."""

import errno

import qkgpio
import rules
from qkgpio import Direction, Level

from board_support import (BoardTest, GpioTrace, PipeEventLoop, fail_line,
                           kernel_call, kernel_request, line_state, pull,
                           qkdemux_refuse, requested_label)


class BoardRig(rules.Rig):
    def __init__(self, test):
        self.test = test

    def new_device(self):
        device = qkgpio.Device()
        self.test.addCleanup(device.close)
        return device

    def line(self, pin):
        direction, level = line_state(pin.line)
        return (Direction.OUTPUT if direction == "out" else Direction.INPUT,
                Level(level))

    def pull(self, pin, level):
        pull(pin.line, level)

    def requested(self, pin):
        return requested_label(pin.line) != ""

    def levels_set(self, pin, action):
        with GpioTrace() as trace:
            action()
            return trace.levels_set(pin.line)

    def refuse_pin_mux(self, pin):
        qkdemux_refuse(f"pin {pin.bank_name} 5")
        self.test.addCleanup(qkdemux_refuse, "none")

    def kernel_claim(self, pin, owner, kind):
        handle = kernel_request(pin.group, pin.num, owner, kind)
        self.test.addCleanup(kernel_call, f"cancel {handle}")
        return handle

    def fail_queries(self, pin):
        fail_line(pin.line, errno.EIO)
        self.test.addCleanup(fail_line, pin.line, 0)

    def event_loop(self):
        return PipeEventLoop()


class RulesTest(BoardTest):
    def setUp(self):
        super().setUp()
        self.rig = BoardRig(self)


class SharingAndRefusals(rules.SharingAndRefusals, RulesTest):
    pass


class Lines(rules.Lines, RulesTest):
    pass


class StaleHandles(rules.StaleHandles, RulesTest):
    pass


class ScopeRule(rules.ScopeRule, RulesTest):
    pass


class ByPinAndOwner(rules.ByPinAndOwner, RulesTest):
    pass


class Failures(rules.Failures, RulesTest):
    pass


class Edges(rules.Edges, RulesTest):
    pass


class Events(rules.Events, RulesTest):
    pass
