# SPDX-License-Identifier: MIT
"""The edge stream over the module's records (the losses that seqno's gaps
count, the claim's end, the file's end), the watch record that
``Claim.edges()`` sends, what each errno of the new commands means, and
the fake module's refusals of raw records."""

import dataclasses
import errno
import os
import pickle

import pytest

import qkgpio
from qkgpio import Bias, Debounce, EdgeKind, Reason, Refused
from qkgpio import _abi, _edges
from qkgpio.testing import FakeDevice

HANDLE = 0x7


def record(ns, kind, seqno, line_seqno):
    return _abi.EDGE_EVENT_STRUCT.pack(ns, kind, seqno, line_seqno, HANDLE,
                                       0, 0)


@pytest.fixture
def pipe_stream():
    """A stream over a pipe's read end, and a writer of records into it."""
    reader, writer = os.pipe2(os.O_NONBLOCK | os.O_CLOEXEC)
    stream = _edges.EdgeStream(_edges.file_source(reader), HANDLE,
                               Debounce.SOFTWARE)
    yield stream, writer
    stream.close()
    try:
        os.close(writer)
    except OSError:
        pass


def test_the_stream_counts_the_losses_and_ends_with_the_claim(pipe_stream):
    stream, writer = pipe_stream
    # 2 and 3 were dropped from a full queue, 6 to 9 too; a kind of a
    # later module (9) is skipped with its seqno kept.
    for one in (record(1000, 1, 1, 4), record(2000, 2, 4, 7),
                record(3000, 1, 5, 8), record(4000, 9, 10, 13),
                record(5000, 2, 11, 14), record(6000, 3, 12, 14)):
        os.write(writer, one)
    events = list(stream)
    assert [(e.kind, e.timestamp_ns, e.seqno, e.line_seqno, e.lost)
            for e in events] == [
        (EdgeKind.RISING, 1000, 1, 4, 0), (EdgeKind.FALLING, 2000, 4, 7, 2),
        (EdgeKind.RISING, 3000, 5, 8, 0), (EdgeKind.FALLING, 5000, 11, 14, 4),
        (EdgeKind.CLAIM_ENDED, 6000, 12, 14, 0)]
    assert all(e.handle == HANDLE for e in events)
    assert [e.is_edge for e in events] == [True] * 4 + [False]
    assert events[0].timestamp == 1e-6
    assert stream.lost == 6 and stream.ended
    assert stream.debounce is Debounce.SOFTWARE
    os.write(writer, record(7000, 1, 13, 15))
    assert stream.read(0) is None


def test_a_timeout_gives_nothing_and_the_files_end_ends(pipe_stream):
    stream, writer = pipe_stream
    assert stream.read(0.001) is None
    assert stream.read_events() == []
    os.write(writer, record(10, 1, 1, 1))
    os.close(writer)
    assert [e.seqno for e in stream] == [1]
    assert stream.ended
    stream.close()
    with pytest.raises(ValueError, match="closed"):
        stream.fileno()
    with pytest.raises(ValueError, match="closed"):
        stream.read(0)


def test_an_event_is_a_frozen_value():
    event = qkgpio.EdgeEvent(EdgeKind.RISING, 5, 1, 1, HANDLE)
    assert event == qkgpio.EdgeEvent(EdgeKind.RISING, 5, 1, 1, HANDLE, 0)
    with pytest.raises(dataclasses.FrozenInstanceError):
        event.seqno = 2  # type: ignore[misc]


@pytest.mark.parametrize("edge, debounce, queue, flags, debounce_us", [
    ("both", 0.0, 64, _abi.WATCH_BOTH, 0),
    ("rising", 0.01, 1, _abi.WATCH_RISING, 10000),
    (qkgpio.Edge.FALLING, 1.0, 1024, _abi.WATCH_FALLING, 1000000),
    ("both", 0.0000004, 2, _abi.WATCH_BOTH, 0),
])
def test_the_watch_record_of_each_setting(edge, debounce, queue, flags,
                                          debounce_us):
    sent = _edges.watch_record(HANDLE, edge, debounce, queue)
    assert _abi.unpack_watch(sent) == (
        HANDLE, flags | _abi.WATCH_NONBLOCK, debounce_us, queue, 0)


@pytest.mark.parametrize("edge, debounce, queue, message", [
    ("up", 0.0, 64, "an edge is rising, falling or both, not 'up'"),
    ("both", 1.5, 64, "a debounce period is 0 to 1 seconds, not 1.5"),
    ("both", -0.1, 64, "a debounce period is 0 to 1 seconds"),
    ("both", 0.0, 0, "a watch's queue holds 1 to 1024 events, not 0"),
    ("both", 0.0, 1025, "a watch's queue holds 1 to 1024 events, not 1025"),
    ("both", 0.0, True, "a watch's queue holds 1 to 1024 events, not True"),
])
def test_settings_out_of_range_are_refused_before_the_module(edge, debounce,
                                                             queue, message):
    with pytest.raises(ValueError, match=message.replace("(", r"\(")):
        _edges.watch_record(HANDLE, edge, debounce, queue)


@pytest.mark.parametrize("command, error, reason, message", [
    (_abi.WATCH_EDGES, errno.EINVAL, Reason.INVALID_SETTINGS,
     "the module refused the edge watch's settings of handle 0x7 (an edge, "
     "a debounce of at most 1 s, a queue of 1 to 1024 events)"),
    (_abi.BIAS_SET, errno.EINVAL, Reason.INVALID_SETTINGS,
     "the module refused the bias of handle 0x7 (as-is, pull-up, pull-down "
     "or disabled)"),
    (_abi.WATCH_EDGES, errno.ENOENT, Reason.NO_SUCH_CLAIM,
     "no claim has handle 0x7"),
    (_abi.WATCH_EDGES, errno.EBUSY, Reason.LINE_IS_OUTPUT,
     "the line of handle 0x7 is an output: edges are watched on an input "
     "only"),
    (_abi.WATCH_EDGES, errno.EBUSY, Reason.DEBOUNCE_IN_USE,
     "the line of handle 0x7 is watched with another debounce period: the "
     "watches of a line share one"),
    (_abi.WATCH_EDGES, errno.ENXIO, Reason.NO_INTERRUPT,
     "the line of handle 0x7 has no interrupt: its controller gives no edge "
     "events"),
    (_abi.WATCH_EDGES, errno.ENOSPC, Reason.TOO_MANY_WATCHES,
     "the claim of handle 0x7 has 16 edge watches, as many as it may have"),
    (_abi.BIAS_SET, errno.EOPNOTSUPP, Reason.BIAS_NOT_SUPPORTED,
     "the controller of the line of handle 0x7 cannot set that bias"),
    (_abi.BIAS_SET, errno.EFAULT, Reason.MODULE_FAILURE,
     "the module could not copy the record of the bias change of handle "
     "0x7"),
    (_abi.WATCH_EDGES, errno.EPERM, Reason.UNKNOWN_COMMAND,
     "the module does not know the edge watch command: it is older than "
     "this package"),
])
def test_each_errno_of_the_new_commands_is_a_refusal_of_its_own(
        command, error, reason, message):
    refused = _edges.refusal(command, HANDLE, OSError(error, "x"),
                             reason is Reason.DEBOUNCE_IN_USE)
    assert isinstance(refused, Refused)
    assert (refused.reason, refused.errno, refused.strerror) == (
        reason, error, message)
    again = pickle.loads(pickle.dumps(refused))
    assert (again.reason, again.errno) == (reason, error)


def test_no_memory_and_the_systems_errnos_are_no_refusal():
    memory = _edges.refusal(_abi.WATCH_EDGES, HANDLE,
                            OSError(errno.ENOMEM, "x"))
    assert not isinstance(memory, Refused)
    assert (memory.errno, memory.strerror) == (
        errno.ENOMEM, "the module ran out of memory for the edge watch of "
        "handle 0x7")
    for error in (errno.ENOTTY, errno.EIO):
        failure = OSError(error, "x")
        assert _edges.refusal(_abi.BIAS_SET, HANDLE, failure) is failure


def test_a_file_that_is_not_the_device_fails_as_the_system():
    with qkgpio.Device("/dev/null") as device:
        claim = qkgpio.Claim(device, 1, qkgpio.Pin(4, 8), "button")
        for call in (claim.edges, lambda: claim.set_bias("pull-up")):
            with pytest.raises(OSError) as failure:
                call()
            assert not isinstance(failure.value, Refused)
            assert failure.value.errno == errno.ENOTTY


@pytest.mark.parametrize("text, bias", [
    ("as-is", Bias.AS_IS), ("PULL-UP", Bias.PULL_UP),
    ("pull-down", Bias.PULL_DOWN), ("Disabled", Bias.DISABLED)])
def test_a_bias_by_its_name(text, bias):
    assert Bias.parse(text) is bias
    assert str(bias) == text.lower()


def test_a_bias_that_names_nothing():
    with pytest.raises(ValueError, match="BIAS is pull-up"):
        Bias.parse("pullup")
    with pytest.raises(TypeError):
        _edges.as_bias(1)  # type: ignore[arg-type]


@pytest.mark.parametrize("flags, debounce_us, queue, reserved", [
    (_abi.WATCH_BOTH | 1 << 4, 0, 64, 0),
    (_abi.WATCH_NONBLOCK, 0, 64, 0),
    (_abi.WATCH_BOTH, _abi.WATCH_DEBOUNCE_MAX_US + 1, 64, 0),
    (_abi.WATCH_BOTH, 0, 0, 0),
    (_abi.WATCH_BOTH, 0, _abi.WATCH_QUEUE_MAX + 1, 0),
    (_abi.WATCH_BOTH, 0, 64, 1),
])
def test_the_fake_refuses_a_bad_record_and_leaves_nothing(flags, debounce_us,
                                                          queue, reserved):
    device = FakeDevice()
    claim = device.claim("GPIO4_8", "button")
    raw = _abi.pack_watch(claim.handle, flags, debounce_us, queue)
    raw[28:32] = reserved.to_bytes(4, "little")
    with pytest.raises(OSError) as failure:
        device.module.ioctl(_abi.WATCH_EDGES.code, raw)
    assert failure.value.errno == errno.EINVAL
    # Nothing was left: all sixteen watches can still be opened.
    watches = [claim.edges() for _ in range(_abi.WATCHES_PER_CLAIM)]
    for watch in watches:
        watch.close()


def test_the_fakes_watch_refuses_a_read_smaller_than_a_record():
    device = FakeDevice()
    claim = device.claim("GPIO4_8", "button")
    with claim.edges() as stream:
        source = device.module._edges.source(stream.fileno())
        with pytest.raises(OSError) as failure:
            source.read(_abi.EDGE_EVENT.size - 1)
        assert failure.value.errno == errno.EINVAL
    assert device.module.bias("GPIO4_8") is Bias.AS_IS
    claim.set_bias("pull-down")
    assert device.module.bias("GPIO4_8") is Bias.PULL_DOWN
