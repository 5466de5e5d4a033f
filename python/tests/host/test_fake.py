# SPDX-License-Identifier: MIT
"""qkgpio.testing's fake device against the cases that the board runs on the
module (tests/shared/rules.py), and what only the fake has."""

import errno
import unittest

import pytest

import qkgpio
import rules
from qkgpio import Direction, Level, Pin, Reason
from qkgpio.testing import FakeDevice, FakeModule, _FakeChannel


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

    def fail_queries(self, pin):
        self.module.fail_queries(pin)

    def module_files(self):
        return self.module.installed()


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


class TestByPinAndOwner(rules.ByPinAndOwner, FakeTest):
    pass


class TestFailures(rules.Failures, FakeTest):
    pass


class TestEdges(rules.Edges, FakeTest):
    pass


class TestEvents(rules.Events, FakeTest):
    pass


def test_every_shared_case_runs_against_the_fake():
    ran = {TestSharingAndRefusals, TestLines, TestStaleHandles,
           TestScopeRule, TestByPinAndOwner, TestFailures, TestEvents}
    assert {next(base for base in case.__mro__ if base in rules.CASES)
            for case in ran} == set(rules.CASES)


class FlakyChannel(_FakeChannel):
    """A fake device's file whose next command fails with failures[0], and
    so on."""

    def __init__(self, module):
        super().__init__("/dev/qk_gpio", module)
        self.failures = []

    def _call(self, command, record):
        if self.failures:
            raise self.failures.pop(0)
        return super()._call(command, record)


def test_a_cancel_that_fails_raises_and_the_claim_can_try_again():
    module = FakeModule()
    device = FakeDevice(module)
    device._channel = FlakyChannel(module)
    claim = device.claim(Pin(3, 13), "audio")
    device._channel.failures = [OSError(errno.EIO, "I/O error")] * 2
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


def test_levels_set_before_record_levels_is_a_clear_error():
    module = FakeModule()
    with pytest.raises(ValueError, match=r"^the levels of GPIO3_B5 are not "
                       r"recorded: call record_levels\(\) first$"):
        module.levels_set("3:13")
    module.record_levels("3:13")
    assert module.levels_set("GPIO3_13") == []


def test_a_claim_cancelled_while_held_ends_at_once_and_is_released_later():
    device = FakeDevice()
    claim = device.claim(Pin(3, 13), "audio")
    with device.watch(timeout=1.0) as events:
        events.read_events()
        with device.module.hold("GPIO3_B5") as handle:
            claim.cancel()
            assert handle == claim.handle
            assert [(c.handle, c.ended) for c in device.claims()] == [
                (handle, True)]
            assert device.module.requested(Pin(3, 13))
            with pytest.raises(qkgpio.Refused) as refusal:
                device.claim(Pin(3, 13), "audio")
            assert refusal.value.reason is Reason.PIN_HELD
            device.clear()
            with device.watch(timeout=1.0) as late:
                present = next(late)
            assert not device.wait_free(Pin(3, 13), timeout=0)
        released = events.read_events()
    assert (present.kind, present.held, present.claim.ended) == (
        "present", True, True)
    assert [(e.kind, e.held, e.frees_line) for e in released] == [
        ("cancelled", True, False), ("released", False, True)]
    assert device.claims() == [] and not device.module.requested(Pin(3, 13))
    assert device.wait_free(Pin(3, 13), timeout=0)


def test_a_hold_needs_a_claim_of_the_pin():
    with pytest.raises(LookupError, match="no claim holds GPIO3_B5"):
        with FakeModule().hold(109):
            pass


def test_a_watch_that_loses_changes_gets_one_lost_record_for_them():
    device = FakeDevice()
    with device.watch(timeout=1.0) as events:
        synced = events.read_events()[-1]
        device.module.lose_events(2)
        claim = device.claim(Pin(3, 13), "audio")
        claim.cancel()
        device.claim(Pin(2, 7), "led")
        after = events.read_events()
    assert [(e.seq, e.kind, e.count) for e in after] == [
        (synced.seq + 1, "lost", 2), (synced.seq + 3, "claimed", 0)]


def test_wait_free_watches_anew_after_lost_changes():
    module = FakeModule()
    device = FakeDevice(module)
    claim = device.claim(Pin(3, 13), "audio")
    opened = []

    def watch_losing_the_cancel():
        stream = device.watch()
        if not opened:
            module.lose_events(1)
            claim.cancel()
        opened.append(stream)
        return stream

    assert qkgpio._wait.wait_until_free(Pin(3, 13), 5,
                                        watch_losing_the_cancel)
    assert len(opened) == 2


def test_installed_points_the_package_functions_at_the_fake_until_the_end():
    module = FakeModule()
    handle = module.kernel_claim(Pin(3, 13), "kdriver")
    with module.installed():
        assert [c.handle for c in qkgpio.claims(pin="GPIO3_B5")] == [handle]
        with qkgpio.watch(timeout=1.0) as events:
            assert [e.kind for e in events.read_events()] == [
                "present", "synced"]
        assert not qkgpio.wait_free(109, timeout=0)
    assert isinstance(qkgpio._board.current(), qkgpio._board.BoardFiles)
