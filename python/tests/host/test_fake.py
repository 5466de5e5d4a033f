# SPDX-License-Identifier: MIT
"""qkgpio.testing's fake device against the cases that the board runs on the
module (tests/shared/rules.py), and what only the fake has."""

import errno
import unittest

import pytest

import qkgpio
import rules
from qkgpio import Direction, Level, Pin, Reason
from qkgpio.testing import FakeDevice, FakeModule


class FakeRig(rules.Rig):
    def __init__(self, module):
        self.module = module
        module.refuse_bias(self.UNBIASED)
        module.no_interrupt(self.NO_INTERRUPT)

    def new_device(self):
        return FakeDevice(self.module)

    def line(self, pin):
        return self.module.line(pin)

    def pull(self, pin, level):
        self.module.pull(pin, level)

    def requested(self, pin):
        return self.module.requested(pin)

    def levels_set(self, pin, action):
        self.module.record_levels(pin)
        action()
        return self.module.levels_set(pin)

    def refuse_pin_mux(self, pin):
        self.module.refuse_pin_mux(pin)

    def kernel_claim(self, pin, owner, kind):
        return self.module.kernel_claim(pin, owner, kind)


class FakeTest(unittest.TestCase):
    def setUp(self):
        module = FakeModule()
        self.rig = FakeRig(module)
        self.device = FakeDevice(module)


class TestSharingAndRefusals(rules.SharingAndRefusals, FakeTest):
    pass


class TestLines(rules.Lines, FakeTest):
    pass


class TestStaleHandles(rules.StaleHandles, FakeTest):
    pass


class TestScopeRule(rules.ScopeRule, FakeTest):
    pass


class TestEdges(rules.Edges, FakeTest):
    pass


class TestEvents(rules.Events, FakeTest):
    pass


def test_every_shared_case_runs_against_the_fake():
    ran = {TestSharingAndRefusals, TestLines, TestStaleHandles,
           TestScopeRule, TestEvents}
    assert {next(base for base in case.__mro__ if base in rules.CASES)
            for case in ran} == set(rules.CASES)


class FlakyDevice(FakeDevice):
    """A fake device whose next command fails with failures[0], and so on."""

    def __init__(self, module, failures):
        super().__init__(module)
        self.failures = list(failures)

    def _ioctl(self, command, record):
        if self.failures:
            raise self.failures.pop(0)
        return super()._ioctl(command, record)


def test_a_cancel_that_fails_raises_and_the_claim_can_try_again():
    module = FakeModule()
    claim = FakeDevice(module).claim(Pin(3, 13), "audio")
    claim._device = FlakyDevice(module, [OSError(errno.EIO, "I/O error")] * 2)
    for cancel in (claim.cancel, lambda: claim.__exit__(None, None, None)):
        with pytest.raises(OSError) as failure:
            cancel()
        assert failure.value.errno == errno.EIO
        assert not claim.cancelled and module.requested(Pin(3, 13))
    claim.cancel()
    assert claim.cancelled and not module.requested(Pin(3, 13))


def test_a_claim_joined_when_the_listing_cannot_be_read_stays():
    class Unlisted(FakeDevice):
        def _read_listing(self):
            raise PermissionError(errno.EACCES, "Permission denied")

    module = FakeModule()
    with Unlisted(module).claim(Pin(3, 13), "audio") as claim:
        assert claim.joined
    assert module.requested(Pin(3, 13))


def test_the_fake_records_its_claims_as_the_module_lists_them():
    device = FakeDevice()
    kernel = device.module.kernel_claim("GPIO1_B0", "kdriver", kind=1,
                                        mask=0x5)
    made = device.claim(Pin(2, 7), "my amp\\", mask=0x3)
    listed = device.claims()
    assert [(c.handle, c.pin, c.owner, c.kind, c.mask, c.ended)
            for c in listed] == [
        (made.handle, Pin(2, 7), "my amp\\", 0, 0x3, False),
        (kernel, Pin(1, 8), "kdriver", 1, 0x5, False)]
    assert (made.handle, kernel) == (0x2, 0x1)
    assert device.module.listing().splitlines()[0].startswith(
        "handle=0x2 pin=GPIO2_7 bank_pin=GPIO2_A7 owner=my\\x20amp\\x5c kind=0 ")
    device.print()
    assert device.module.log[1].startswith(
        "@GpioRequestMgr_destroy()->GpioRequestNode_print, GPIO1_8, ")


def test_the_fake_cuts_an_owner_to_fifteen_bytes_as_the_module_does():
    module = FakeModule()
    handle = module.kernel_claim(Pin(3, 13), "sixteen-letters!")
    assert FakeDevice(module).claims()[0].owner == "sixteen-letters"
    assert FakeDevice(module).claim(109, "SIXTEEN-LETTERS").handle == handle


def test_a_closed_fake_refuses_every_call_as_a_device_does():
    device = FakeDevice()
    device.close()
    for call in (lambda: device.claim(109, "audio"), device.claims,
                 device.watch, device.print, device.clear):
        with pytest.raises(ValueError, match="'/dev/qk_gpio' is closed"):
            call()


def test_the_fake_answers_an_unknown_command_as_the_module_does():
    device = FakeDevice()
    with pytest.raises(PermissionError):
        device.module.ioctl(0xC0204701, qkgpio._abi.pack_request(3, 13,
                                                                 b"a", 0))
    claim = device.claim(Pin(3, 13), "audio")
    with pytest.raises(qkgpio.Refused) as refusal:
        claim.write(1)
    assert refusal.value.reason is Reason.LINE_IS_INPUT
    assert device.module.line(Pin(3, 13)) == (Direction.INPUT, Level.LOW)
