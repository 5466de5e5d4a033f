# SPDX-License-Identifier: MIT
"""Refusals told apart and explained from the claims listing, as the tool
explains them; the errors of bad arguments and of other failures."""

import errno
import os
import pickle

import pytest

import qkgpio
from qkgpio import Pin, Reason, Refused
from qkgpio import _abi
from qkgpio._errors import handle_failure, request_refusal


def listed(handle=0x1, pin=Pin(3, 13), owner="audio", ended=False):
    return qkgpio.ClaimInfo(handle, pin, pin.bank_name, owner, 0, "qkgpio",
                            71, 71, 0, ended)


AUDIO = listed()
ENDED = listed(ended=True)
LED = listed(0x2, Pin(2, 7), "led")


def unreadable():
    raise FileNotFoundError(errno.ENOENT, "No such file or directory")


@pytest.mark.parametrize("listing, reason, message, holder", [
    ([LED, AUDIO], Reason.PIN_HELD,
     "GPIO3_B5 is held by 'audio' (handle 0x1)", AUDIO),
    ([listed(0x2A, owner="my amp")], Reason.PIN_HELD,
     "GPIO3_B5 is held by 'my\\x20amp' (handle 0x2A)",
     listed(0x2A, owner="my amp")),
    ([ENDED], Reason.PIN_HELD, "GPIO3_B5 is held by the cancelled claim 0x1 "
     "of 'audio' until its operation ends", ENDED),
    ([LED], Reason.PIN_MUX_REFUSED, "no claim holds GPIO3_B5: the pin-mux "
     "module refused it, or its line is held outside QkGpio", None),
    (unreadable, Reason.REFUSED,
     "cannot claim GPIO3_B5 ([Errno 2] No such file or directory)", None),
])
def test_a_refused_request_says_what_holds_the_pin(listing, reason, message,
                                                   holder):
    read = listing if callable(listing) else lambda: listing
    refusal = request_refusal(Pin(3, 13), read)
    # A refusal is not a missing permission (EACCES).
    assert isinstance(refusal, OSError)
    assert not isinstance(refusal, PermissionError)
    assert (refusal.errno, refusal.reason, refusal.strerror,
            refusal.holder) == (errno.EPERM, reason, message, holder)
    assert str(refusal) == f"[Errno 1] {message}"


def test_a_refusal_passes_between_processes_whole():
    refusal = request_refusal(Pin(3, 13), lambda: [AUDIO])
    copy = pickle.loads(pickle.dumps(refusal))
    assert type(copy) is Refused
    assert (copy.errno, copy.strerror, copy.reason, copy.holder) == (
        errno.EPERM, "GPIO3_B5 is held by 'audio' (handle 0x1)",
        Reason.PIN_HELD, AUDIO)


@pytest.mark.parametrize("command, handle, error, listing, is_input, reason, "
                         "message, holder", [
    (_abi.WRITE, 0x3E7, errno.EPERM, [AUDIO], False, Reason.NO_SUCH_CLAIM,
     "no claim has handle 0x3E7", None),
    (_abi.WRITE, 0x1, errno.EPERM, [AUDIO], True, Reason.LINE_IS_INPUT,
     "GPIO3_B5 is an input", AUDIO),
    (_abi.WRITE_AUDIO_AMPLIFIER, 0x1, errno.EPERM, [AUDIO], True,
     Reason.LINE_IS_INPUT, "GPIO3_B5 is an input", AUDIO),
    (_abi.WRITE, 0x1, errno.EPERM, [AUDIO], False, Reason.MODULE_FAILURE,
     "the module could not serve the write of GPIO3_B5 (handle 0x1)", AUDIO),
    (_abi.DIRECTION_SET, 0x1, errno.EPERM, [AUDIO], True,
     Reason.MODULE_FAILURE, "the module could not serve the direction "
     "change of GPIO3_B5 (handle 0x1)", AUDIO),
    (_abi.CANCEL_REQUEST, 0x1, errno.EPERM, [ENDED], False,
     Reason.NO_SUCH_CLAIM, "the claim 0x1 of GPIO3_B5 was cancelled", ENDED),
    (_abi.GROUP_READ, 0x1, errno.EPERM, [AUDIO], False,
     Reason.GROUP_ACCESS_REFUSED,
     "group reads and writes are refused in gpiolib mode", None),
    (_abi.WRITE, 0x1, errno.EPERM, unreadable, False, Reason.REFUSED,
     "write of handle 0x1 refused ([Errno 2] No such file or directory)",
     None),
])
def test_a_refused_command_says_why(command, handle, error, listing, is_input,
                                    reason, message, holder):
    read = listing if callable(listing) else lambda: listing
    refusal = handle_failure(command, handle, error, read, lambda: is_input)
    assert isinstance(refusal, Refused)
    assert (refusal.errno, refusal.reason, refusal.strerror,
            refusal.holder) == (errno.EPERM, reason, message, holder)


@pytest.mark.parametrize("command, listing, message", [
    (_abi.READ, [AUDIO], "no claim has handle 0x3E7"),
    (_abi.DIRECTION_GET, [listed(0x3E7, ended=True)],
     "the claim 0x3E7 of GPIO3_B5 was cancelled"),
])
def test_a_failed_query_of_a_stale_handle_is_refused_as_no_such_claim(
        command, listing, message):
    failure = handle_failure(command, 0x3E7, errno.EIO, lambda: listing,
                             lambda: False)
    assert type(failure) is Refused
    assert (failure.errno, failure.reason, failure.strerror) == (
        errno.EPERM, Reason.NO_SUCH_CLAIM, message)


@pytest.mark.parametrize("command, listing, message", [
    (_abi.READ, [listed(0x3E7)], "the module could not serve the read of "
     "GPIO3_B5 (handle 0x3E7)"),
    (_abi.DIRECTION_GET, [listed(0x3E7)], "the module could not serve the "
     "direction query of GPIO3_B5 (handle 0x3E7)"),
    (_abi.READ, unreadable,
     "read of handle 0x3E7 failed ([Errno 2] No such file or directory)"),
])
def test_a_failed_query_of_a_standing_claim_is_an_io_error_not_a_level(
        command, listing, message):
    read = listing if callable(listing) else lambda: listing
    failure = handle_failure(command, 0x3E7, errno.EIO, read, lambda: False)
    assert type(failure) is OSError
    assert (failure.errno, failure.strerror) == (errno.EIO, message)


@pytest.fixture
def device():
    """A Device on a file that is not the module's: every argument check
    comes before the first command."""
    with qkgpio.Device("/dev/null") as opened:
        yield opened


@pytest.mark.parametrize("pin, owner, mask, error, message", [
    ("GPIO3_B5", "sixteen-letters!", 0, ValueError,
     "owner name longer than 15 bytes: 'sixteen-letters!'"),
    ("GPIO3_B5", "\u00e9" * 8, 0, ValueError,
     "owner name longer than 15 bytes: '\\xc3\\xa9" + "\\xc3\\xa9" * 7 + "'"),
    ("GPIO3_B5", "a\0b", 0, ValueError,
     "owner name holds a NUL byte: 'a\\x00b'"),
    ("GPIO3_B5", "audio", 1 << 32, ValueError,
     "mask is a 32-bit unsigned number, not 4294967296"),
    ("GPIO3_B5", "audio", -1, ValueError,
     "mask is a 32-bit unsigned number, not -1"),
    ("GPIO9_B5", "audio", 0, ValueError,
     "not a pin (GROUP:NUM, GPIOg_n, GPIOg_Bn or 0-159): 'GPIO9_B5'"),
    (160, "audio", 0, ValueError, "not a line: 160 (0-159)"),
    (True, "audio", 0, TypeError,
     "a pin is a Pin, text or a line number (0-159), not True"),
    (3.0, "audio", 0, TypeError,
     "a pin is a Pin, text or a line number (0-159), not 3.0"),
    ("GPIO3_B5", b"audio", 0, TypeError,
     "an owner name is text, not b'audio'"),
])
def test_bad_arguments_are_refused_before_any_command(device, pin, owner,
                                                      mask, error, message):
    with pytest.raises(error) as refusal:
        device.claim(pin, owner, mask)
    assert str(refusal.value) == message


@pytest.mark.parametrize("call", [
    lambda device: device.claim(Pin(3, 13), "fifteen-letters"),
    lambda device: device.claim(109, "audio"),
    lambda device: qkgpio.Claim(device, 0x1, Pin(3, 13), "audio").read(),
    lambda device: qkgpio.Claim(device, 0x1, Pin(3, 13), "audio").cancel(),
    lambda device: device.print(),
    lambda device: device.clear(),
])
def test_a_file_that_is_not_the_device_is_a_system_failure_not_a_refusal(
        device, call):
    with pytest.raises(OSError) as failure:
        call(device)
    assert failure.type is OSError
    assert (failure.value.errno, failure.value.strerror) == (
        errno.ENOTTY, "/dev/null is not QkGpio's control device "
        "(Inappropriate ioctl for device)")


def test_a_closed_device_refuses_every_call():
    device = qkgpio.Device("/dev/null")
    device.close()
    device.close()
    for call in (lambda: device.claim("3:13", "audio"), device.claims,
                 device.watch, device.print, device.clear):
        with pytest.raises(ValueError, match="'/dev/null' is closed"):
            call()


LEVEL = "a level is 0, 1, low or high, not "


@pytest.mark.parametrize("call, error, message", [
    (lambda d: d.adopt(0), ValueError, "0 is never a handle"),
    (lambda d: d.adopt(True), TypeError,
     "a handle is a 32-bit unsigned number, not True"),
    (lambda d: d.adopt("1"), TypeError,
     "a handle is a 32-bit unsigned number, not '1'"),
    (lambda d: d.adopt(1 << 32), ValueError,
     "a handle is a 32-bit unsigned number, not 4294967296"),
    (lambda d: d.claim(109, "audio", True), TypeError,
     "mask is a 32-bit unsigned number, not True"),
    (lambda d: d.claim(109, "audio", None), TypeError,
     "mask is a 32-bit unsigned number, not None"),
    (lambda d: d.claim(109, "audio", 1.0), TypeError,
     "mask is a 32-bit unsigned number, not 1.0"),
    (lambda d: d.claim("", "audio"), ValueError,
     "not a pin (GROUP:NUM, GPIOg_n, GPIOg_Bn or 0-159): ''"),
    (lambda d: d.set_level(109, 2, owner="audio"), ValueError,
     LEVEL + "'2'"),
    (lambda d: d.set_level(109, "maybe", owner="audio"), ValueError,
     LEVEL + "'maybe'"),
    (lambda d: d.set_level(109, None, owner="audio"), TypeError,
     LEVEL + "'None'"),
    (lambda d: d.set_level(109, 1, owner=None), TypeError,
     "an owner name is text, not None"),
    (lambda d: d.get_level("GPIO3_B9", owner="audio"), ValueError,
     "not a pin (GROUP:NUM, GPIOg_n, GPIOg_Bn or 0-159): 'GPIO3_B9'"),
    (lambda d: d.send_amplifier_pulses(109, True, owner="audio"), TypeError,
     "count is a 32-bit unsigned number, not True"),
    (lambda d: d.send_amplifier_pulses(109, -1, owner="audio"), ValueError,
     "count is a 32-bit unsigned number, not -1"),
    (lambda d: d.wait_free(109, timeout=-1), ValueError,
     "a timeout is 0 or more seconds, not -1"),
    (lambda d: d.wait_free(109, timeout="1"), TypeError,
     "a timeout is a number of seconds, not '1'"),
    (lambda d: d.claims(owner=b"audio"), TypeError,
     "an owner name is text, not b'audio'"),
    (lambda d: d.claims(pin=True), TypeError,
     "a pin is a Pin, text or a line number (0-159), not True"),
    (lambda d: qkgpio.Claim(d, 0x1, Pin(3, 13), "audio")
     .send_amplifier_pulses(True), TypeError,
     "count is a 32-bit unsigned number, not True"),
    (lambda d: qkgpio.Claim(d, 0x1, Pin(3, 13), "audio").write(2),
     ValueError, LEVEL + "'2'"),
    (lambda d: qkgpio.Claim(d, 0x1, Pin(3, 13), "audio").write_group(False),
     TypeError, "value is a 32-bit unsigned number, not False"),
])
def test_each_call_checks_its_input_before_any_command(device, call, error,
                                                       message):
    # The device is /dev/null: a command sent would fail with ENOTTY.
    with pytest.raises(error) as refusal:
        call(device)
    assert type(refusal.value) is error
    assert str(refusal.value) == message


@pytest.mark.parametrize("call", [
    lambda path: qkgpio.Device(path),
    lambda path: qkgpio.claims(path),
    lambda path: qkgpio.watch(path=path),
])
def test_a_missing_file_of_the_module_hints_that_it_is_not_loaded(tmp_path,
                                                                 call):
    missing = tmp_path / "qk_gpio"
    with pytest.raises(FileNotFoundError) as failure:
        call(missing)
    assert (failure.value.errno, failure.value.strerror) == (
        errno.ENOENT, f"cannot open {missing}: is the QkGpio module loaded?")


def open_fd(fd):
    try:
        os.fstat(fd)
    except OSError as failure:
        assert failure.errno == errno.EBADF
        return False
    return True


@pytest.mark.parametrize("last_claim_goes", [
    lambda claims: claims[-1].detach(),
    # A Claim that goes away lets go of the file too, and cancels nothing.
    lambda claims: claims.pop(),
])
def test_the_file_closes_once_the_device_and_its_claims_let_go(
        tmp_path, last_claim_goes):
    path = tmp_path / "device"
    path.write_bytes(b"")
    device = qkgpio.Device(path)
    fd = device._channel._fd
    claims = [qkgpio.Claim(device, handle, Pin(3, 13), "audio")
              for handle in (0x1, 0x2)]
    device.close()
    assert device.closed and open_fd(fd)
    with pytest.raises(ValueError, match="is closed"):
        qkgpio.Claim(device, 0x3, Pin(3, 13), "audio")
    claims[0].detach()
    assert open_fd(fd)
    last_claim_goes(claims)
    assert not open_fd(fd)
