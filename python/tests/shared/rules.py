# SPDX-License-Identifier: MIT
"""The module's rules as the package shows them, written once and run twice:
against qkgpio.testing's fake on the host (tests/host/test_fake.py) and
against the module on the board (tests/board/test_rules.py), so that the
fake stays true to the module.

A test class mixes these cases with a unittest.TestCase whose setUp sets
``self.device`` (a Device with no claim of kind 0 standing) and
``self.rig``, which does to the lines and the pin-mux what the board's
debugfs files do (the Rig methods below).
"""

import asyncio
import contextlib
import errno
import select
import selectors
import threading
import time

import qkgpio
from qkgpio import Bias, Direction, EdgeKind, EventKind, Level, Pin, Reason

AUDIO = Pin(3, 13)


class Rig:
    """What a case needs of its board, real or fake."""

    def new_device(self):
        """Another open device, as another process has it."""
        raise NotImplementedError

    def line(self, pin):
        """(Direction, Level) of the line, as its controller has it."""
        raise NotImplementedError

    def pull(self, pin, level):
        """What the line reads while it is an input."""
        raise NotImplementedError

    def requested(self, pin):
        """Whether the GPIO library has the line requested."""
        raise NotImplementedError

    def levels_set(self, pin, action):
        """The levels that action() drives on the line, in order."""
        raise NotImplementedError

    def refuse_pin_mux(self, pin):
        """Has the pin-mux module refuse pin until the case ends."""
        raise NotImplementedError

    def kernel_claim(self, pin, owner, kind):
        """A kernel caller's claim, cancelled when the case ends; its
        handle."""
        raise NotImplementedError

    def fail_queries(self, pin):
        """Has the GPIO library fail the reads and direction queries of the
        line of pin until the case ends."""
        raise NotImplementedError

    def module_files(self):
        """A context in which qkgpio.claims(), qkgpio.watch() and
        qkgpio.wait_free() read this module."""
        return contextlib.nullcontext()

    def event_loop(self):
        """A new asyncio event loop."""
        return asyncio.new_event_loop()

    # The input lines of the edge cases: one with an interrupt and bias,
    # one whose controller sets no bias, one without an interrupt.
    BUTTON = Pin(4, 8)
    UNBIASED = Pin(4, 24)
    NO_INTERRUPT = Pin(4, 16)


class SharingAndRefusals:
    def test_a_request_of_the_same_pin_and_owner_joins_the_standing_claim(self):
        made = self.device.claim(AUDIO, "audio")
        joined = self.rig.new_device().claim("GPIO3_13", "AUDIO")
        self.assertEqual((made.handle, made.joined), (joined.handle, False))
        self.assertTrue(joined.joined)
        self.assertEqual([claim.handle for claim in self.device.claims()],
                         [made.handle])

    def test_a_request_of_a_held_pin_is_refused_naming_the_holder(self):
        made = self.device.claim(109, "my amp")
        with self.assertRaises(qkgpio.Refused) as refusal:
            self.device.claim("3:13", "radio")
        self.assertEqual(refusal.exception.errno, errno.EPERM)
        self.assertIs(refusal.exception.reason, Reason.PIN_HELD)
        self.assertEqual(refusal.exception.holder.handle, made.handle)
        self.assertEqual(refusal.exception.strerror,
                         f"GPIO3_B5 is held by 'my\\x20amp' (handle "
                         f"0x{made.handle:X})")

    def test_a_pin_the_pin_mux_module_refuses_is_told_apart(self):
        self.rig.refuse_pin_mux(Pin(2, 7))
        with self.assertRaises(qkgpio.Refused) as refusal:
            self.device.claim("GPIO2_A7", "led")
        self.assertIs(refusal.exception.reason, Reason.PIN_MUX_REFUSED)
        self.assertEqual(refusal.exception.strerror,
                         "no claim holds GPIO2_A7: the pin-mux module "
                         "refused it, or its line is held outside QkGpio")
        self.assertIsNone(refusal.exception.holder)
        self.assertFalse(self.rig.requested(Pin(2, 7)))

    def test_a_pin_out_of_range_is_refused_by_the_module(self):
        for group, num in ((5, 0), (0, 32)):
            record = qkgpio._abi.pack_request(group, num, b"range", 0)
            with self.assertRaises(PermissionError):
                self.device._ioctl(qkgpio._abi.REQUEST, record)
        self.assertEqual(self.device.claims(), [])

    def test_group_access_is_refused(self):
        claim = self.device.claim(AUDIO, "audio")
        for call in (claim.read_group, lambda: claim.write_group(1)):
            with self.assertRaises(qkgpio.Refused) as refusal:
                call()
            self.assertIs(refusal.exception.reason,
                          Reason.GROUP_ACCESS_REFUSED)


class Lines:
    def test_an_output_drives_its_level_and_an_input_reads_the_line(self):
        claim = self.device.claim(AUDIO, "audio")
        claim.set_direction("out", "high")
        self.assertEqual(self.rig.line(AUDIO), (Direction.OUTPUT, Level.HIGH))
        self.assertEqual((claim.direction(), claim.read()),
                         (Direction.OUTPUT, Level.HIGH))
        claim.write(0)
        self.assertEqual(self.rig.line(AUDIO), (Direction.OUTPUT, Level.LOW))
        claim.set_direction(Direction.INPUT)
        self.assertIs(claim.direction(), Direction.INPUT)
        for level in (Level.HIGH, Level.LOW):
            self.rig.pull(AUDIO, level)
            self.assertIs(claim.read(), level)

    def test_driving_an_input_is_refused_as_such(self):
        claim = self.device.claim(AUDIO, "audio")
        claim.set_direction("in")
        for drive in (lambda: claim.write(Level.HIGH),
                      lambda: claim.send_amplifier_pulses(1)):
            with self.assertRaises(qkgpio.Refused) as refusal:
                drive()
            self.assertIs(refusal.exception.reason, Reason.LINE_IS_INPUT)
            self.assertEqual(refusal.exception.strerror,
                             "GPIO3_B5 is an input")
            self.assertEqual(refusal.exception.holder,
                             self.device.claims()[0])

    def test_the_amplifier_train_drives_low_then_sends_its_pulses(self):
        claim = self.device.claim(AUDIO, "audio")
        for count, levels in ((0, [0]), (3, [0, 1, 0, 1, 0, 1]),
                              (7, [0, 1, 0, 1, 0, 1, 0, 1])):
            with self.subTest(count=count):
                claim.set_direction(Direction.OUTPUT, Level.HIGH)
                self.assertEqual(self.rig.levels_set(
                    AUDIO, lambda: claim.send_amplifier_pulses(count)),
                    levels)
                self.assertEqual(claim.read(), levels[-1])


class StaleHandles:
    def test_every_operation_on_a_handle_no_claim_has_is_no_such_claim(self):
        claim = self.device.claim(AUDIO, "audio")
        claim.set_direction(Direction.OUTPUT, Level.LOW)
        self.rig.new_device().claim(AUDIO, "audio").cancel()
        for name, call in (
                ("read", claim.read), ("direction", claim.direction),
                ("write", lambda: claim.write(1)),
                ("set_direction", lambda: claim.set_direction("out")),
                ("amplifier", lambda: claim.send_amplifier_pulses(1)),
                ("cancel", claim.cancel)):
            with self.subTest(operation=name):
                with self.assertRaises(qkgpio.Refused) as refusal:
                    call()
                self.assertIs(refusal.exception.reason,
                              Reason.NO_SUCH_CLAIM)
                self.assertEqual(refusal.exception.strerror,
                                 f"no claim has handle 0x{claim.handle:X}")
        # The failed cancel left the object able to try again.
        self.assertFalse(claim.cancelled)
        with self.assertRaises(qkgpio.Refused):
            claim.cancel()


class ScopeRule:
    def test_a_with_block_cancels_the_claim_its_request_made(self):
        with self.device.claim(AUDIO, "audio") as claim:
            self.assertFalse(claim.joined)
            self.assertTrue(self.rig.requested(AUDIO))
        self.assertTrue(claim.cancelled)
        self.assertFalse(self.rig.requested(AUDIO))
        self.assertEqual(self.device.claims(), [])
        with self.assertRaises(ValueError):
            claim.read()

    def test_a_with_block_leaves_standing_a_claim_that_stood_before(self):
        standing = self.rig.new_device().claim(AUDIO, "daemon")
        with self.device.claim(109, "DAEMON") as claim:
            self.assertTrue(claim.joined)
            claim.set_direction("out", 1)
        self.assertFalse(claim.cancelled)
        with self.assertRaises(ValueError):
            claim.read()
        # The claim's first holder goes on with it.
        self.assertIs(standing.read(), Level.HIGH)
        self.assertEqual([info.handle for info in self.device.claims()],
                         [standing.handle])

    def test_a_with_block_leaves_a_kernel_callers_claim_it_joined(self):
        handle = self.rig.kernel_claim(AUDIO, "kdriver", 5)
        with self.device.claim(AUDIO, "kdriver") as joined:
            self.assertEqual(joined.handle, handle)
        self.assertEqual([info.handle for info in self.device.claims()],
                         [handle])

    def test_a_with_block_cancels_an_adopted_claim_as_its_own(self):
        handle = self.rig.new_device().claim(AUDIO, "crashed").detach()
        with self.device.adopt(handle) as adopted:
            self.assertEqual((adopted.pin, adopted.owner, adopted.joined),
                             (AUDIO, "crashed", False))
        self.assertTrue(adopted.cancelled)
        self.assertFalse(self.rig.requested(AUDIO))
        self.assertEqual(self.device.claims(), [])

    def test_cancel_ends_a_joined_claim_for_every_holder(self):
        standing = self.device.claim(AUDIO, "audio")
        joined = self.rig.new_device().claim(AUDIO, "audio")
        joined.cancel()
        self.assertTrue(joined.cancelled)
        self.assertFalse(self.rig.requested(AUDIO))
        with self.assertRaises(qkgpio.Refused) as refusal:
            standing.read()
        self.assertIs(refusal.exception.reason, Reason.NO_SUCH_CLAIM)

    def test_a_with_block_whose_claim_another_holder_ended_ends_quietly(self):
        with self.device.claim(AUDIO, "audio") as claim:
            self.rig.new_device().claim(AUDIO, "audio").cancel()
        self.assertTrue(claim.cancelled)

    def test_detach_lets_go_without_cancelling(self):
        claim = self.device.claim(AUDIO, "audio")
        with claim:
            self.assertEqual(claim.detach(), claim.handle)
        self.assertFalse(claim.cancelled)
        self.assertTrue(self.rig.requested(AUDIO))
        with self.assertRaises(ValueError):
            claim.write(1)
        self.device.adopt(claim.handle).cancel()
        self.assertFalse(self.rig.requested(AUDIO))

    def test_a_claim_acts_and_ends_after_its_device_closed(self):
        device = self.rig.new_device()
        with device.claim(AUDIO, "audio") as claim:
            device.close()
            with self.assertRaises(ValueError):
                device.claims()
            claim.set_direction("out", "high")
            self.assertEqual(self.rig.line(AUDIO),
                             (Direction.OUTPUT, Level.HIGH))
        self.assertTrue(claim.cancelled)
        self.assertFalse(self.rig.requested(AUDIO))


class ByPinAndOwner:
    def test_a_one_shot_call_on_a_free_pin_acts_and_cancels(self):
        handle = self.device.set_level("GPIO3_B5", "high", owner="audio")
        self.assertEqual(self.rig.line(AUDIO), (Direction.OUTPUT, Level.HIGH))
        self.assertIs(self.device.get_level(AUDIO, owner="audio"), Level.HIGH)
        self.assertEqual(self.rig.levels_set(
            AUDIO, lambda: self.device.send_amplifier_pulses(
                109, 2, owner="audio")), [0, 1, 0, 1])
        self.assertNotEqual(handle, 0)
        self.assertEqual(self.device.claims(), [])
        self.assertFalse(self.rig.requested(AUDIO))

    def test_a_one_shot_call_joins_a_standing_claim_and_leaves_it(self):
        standing = self.rig.new_device().claim(AUDIO, "audio")
        self.assertEqual(
            self.device.set_level("3:13", Level.HIGH, owner="AUDIO"),
            standing.handle)
        self.assertIs(standing.read(), Level.HIGH)
        self.assertIs(self.device.get_level(AUDIO, owner="audio"),
                      Level.HIGH)
        self.assertEqual([info.handle for info in self.device.claims()],
                         [standing.handle])

    def test_keep_leaves_the_claim_a_one_shot_call_made(self):
        with self.device.claim(AUDIO, "amp") as claim:
            claim.set_direction(Direction.INPUT)
        self.assertEqual(self.rig.levels_set(
            AUDIO, lambda: self.device.send_amplifier_pulses(
                AUDIO, 1, owner="amp", keep=True)), [0, 0, 1])
        kept = self.device.claims()
        self.assertEqual([(info.pin, info.owner) for info in kept],
                         [(AUDIO, "amp")])
        self.assertIs(self.device.get_level(AUDIO, owner="amp", keep=True),
                      Level.HIGH)
        self.assertEqual(self.device.claims(), kept)

    def test_a_one_shot_call_on_a_pin_held_by_another_owner_is_refused(self):
        held = self.device.claim(AUDIO, "radio")
        held.set_direction(Direction.INPUT)
        for call in (
                lambda: self.device.set_level(AUDIO, 1, owner="audio"),
                lambda: self.device.get_level(AUDIO, owner="audio"),
                lambda: self.device.send_amplifier_pulses(AUDIO, 1,
                                                          owner="audio")):
            with self.assertRaises(qkgpio.Refused) as refusal:
                call()
            self.assertEqual(refusal.exception.holder.handle, held.handle)
        self.assertIs(held.direction(), Direction.INPUT)

    def test_the_listing_is_filtered_by_owner_and_pin(self):
        audio = self.device.claim(AUDIO, "audio")
        led = self.device.claim(Pin(2, 7), "led")
        radio = self.device.claim(Pin(1, 8), "Audio")
        with self.rig.module_files():
            for filters, handles in (
                    ({"owner": "AUDIO"}, [radio.handle, audio.handle]),
                    ({"pin": "GPIO2_A7"}, [led.handle]),
                    ({"owner": "audio", "pin": 109}, [audio.handle]),
                    ({"owner": "led", "pin": AUDIO}, []),
                    ({}, [radio.handle, led.handle, audio.handle])):
                with self.subTest(**filters):
                    for listing in (self.device.claims(**filters),
                                    qkgpio.claims(**filters)):
                        self.assertEqual([c.handle for c in listing],
                                         handles)

    def test_wait_free_answers_at_once_or_when_the_pin_is_given_back(self):
        claim = self.device.claim(AUDIO, "audio")
        with self.rig.module_files():
            self.assertTrue(qkgpio.wait_free(Pin(2, 7), timeout=0))
            self.assertFalse(qkgpio.wait_free(AUDIO, timeout=0.1))
            answers = []
            waiter = threading.Thread(target=lambda: answers.append(
                qkgpio.wait_free("GPIO3_13", timeout=30)))
            waiter.start()
            claim.cancel()
            waiter.join(60)
        self.assertEqual(answers, [True])
        self.assertTrue(self.device.wait_free(AUDIO, timeout=0))


class Failures:
    def test_a_failed_query_of_a_standing_claim_is_eio_not_a_refusal(self):
        claim = self.device.claim(AUDIO, "audio")
        self.rig.fail_queries(AUDIO)
        for query in (claim.read, claim.direction):
            with self.assertRaises(OSError) as failure:
                query()
            self.assertNotIsInstance(failure.exception, qkgpio.Refused)
            self.assertEqual(failure.exception.errno, errno.EIO)


class Events:
    def test_a_watch_shows_the_standing_claims_then_each_change_in_order(
            self):
        audio = self.device.claim(AUDIO, "audio")
        kernel = self.rig.kernel_claim(Pin(1, 8), "kdriver", 5)
        with self.device.watch(timeout=1.0) as events:
            first = [next(events) for _ in range(3)]
            led = self.device.claim(Pin(2, 7), "led")
            led.cancel()
            self.device.clear()
            changes = [next(events) for _ in range(3)]
        present, synced = first[:2], first[2]
        self.assertEqual([(event.kind, event.claim.handle)
                          for event in present],
                         [(EventKind.PRESENT, audio.handle),
                          (EventKind.PRESENT, kernel)])
        self.assertLess(present[0].seq, present[1].seq)
        self.assertEqual((synced.kind, synced.seq),
                         ("synced", present[1].seq))
        self.assertEqual(
            [(event.seq, event.kind, event.claim.handle)
             for event in changes],
            [(synced.seq + 1, "claimed", led.handle),
             (synced.seq + 2, "cancelled", led.handle),
             (synced.seq + 3, "cleared", audio.handle)])
        self.assertEqual(changes[0].claim.owner, "led")
        self.assertEqual([info.handle for info in self.device.claims()],
                         [kernel])

    def test_records_tell_when_they_free_the_line_and_the_stream_its_sync(
            self):
        standing = self.device.claim(Pin(1, 8), "led")
        with self.device.watch(timeout=1.0) as events:
            self.assertEqual((events.synced, events.synced_seq), (False, None))
            present = next(events)
            self.assertFalse(events.synced)
            synced = next(events)
            self.assertEqual((events.synced, events.synced_seq),
                             (True, synced.seq))
            claim = self.device.claim(AUDIO, "audio")
            claim.cancel()
            standing.cancel()
            self.device.claim(AUDIO, "audio")
            self.device.clear()
            changes = [next(events) for _ in range(5)]
        self.assertEqual(
            [(event.kind, event.frees_line)
             for event in [present, synced] + changes],
            [("present", False), ("synced", False), ("claimed", False),
             ("cancelled", True), ("cancelled", True), ("claimed", False),
             ("cleared", True)])

    def test_the_stream_waits_in_select_and_selectors(self):
        with self.device.watch() as events:
            self.assertEqual([event.kind for event in events.read_events()],
                             ["synced"])
            with selectors.DefaultSelector() as selector:
                selector.register(events, selectors.EVENT_READ)
                self.assertEqual(selector.select(0), [])
                claim = self.device.claim(AUDIO, "audio")
                self.assertEqual(len(selector.select(5)), 1)
            self.assertEqual(
                [(event.kind, event.claim.handle)
                 for event in events.read_events()],
                [("claimed", claim.handle)])
            self.assertEqual(events.read_events(), [])

    def test_the_stream_waits_in_asyncio(self):
        async def claimed_while_waiting():
            loop = asyncio.get_running_loop()
            arrived = loop.create_future()
            with self.device.watch() as events:
                events.read_events()

                def readable():
                    for event in events.read_events():
                        if not arrived.done():
                            arrived.set_result(event)

                loop.add_reader(events.fileno(), readable)
                try:
                    loop.call_soon(self.device.claim, AUDIO, "audio")
                    return await asyncio.wait_for(arrived, 5)
                finally:
                    loop.remove_reader(events.fileno())

        loop = self.rig.event_loop()
        try:
            event = loop.run_until_complete(claimed_while_waiting())
        finally:
            loop.close()
        self.assertEqual((event.kind, event.claim.pin), ("claimed", AUDIO))

    def test_close_from_another_thread_ends_a_blocked_iteration(self):
        events = self.device.watch()
        seen = []

        def read():
            for event in events:
                seen.append(event)

        reader = threading.Thread(target=read)
        reader.start()
        self.device.claim(AUDIO, "audio")
        while len(seen) < 2 and reader.is_alive():
            reader.join(0.05)
        events.close()
        reader.join(5)
        self.assertFalse(reader.is_alive())
        self.assertEqual([event.kind for event in seen],
                         ["synced", "claimed"])
        self.assertTrue(events.closed)
        with self.assertRaises(ValueError):
            events.fileno()
        self.assertEqual(list(events), [])


CASES = (SharingAndRefusals, Lines, StaleHandles, ScopeRule, ByPinAndOwner,
         Failures, Events)


class Edges:
    """Edge watches on a claimed input line, and bias."""

    def claimed_input(self, owner="button"):
        claim = self.device.claim(self.rig.BUTTON, owner)
        # The end of a with block: quiet for a claim already ended.
        self.addCleanup(claim.__exit__, None, None, None)
        claim.set_direction(Direction.INPUT)
        self.rig.pull(self.rig.BUTTON, Level.LOW)
        return claim

    def test_each_change_of_an_input_is_an_edge_in_order(self):
        claim = self.claimed_input()
        both = claim.edges(timeout=5)
        self.addCleanup(both.close)
        rising = claim.edges("rising", queue_size=8)
        self.addCleanup(rising.close)
        before = time.monotonic_ns()
        seen = []
        # An edge's kind is the level read after it: each is read before
        # the next is made.
        for level in (Level.HIGH, Level.LOW, Level.HIGH):
            self.rig.pull(self.rig.BUTTON, level)
            seen.append(both.read(5))
        after = time.monotonic_ns()
        self.assertEqual([(e.kind, e.seqno, e.handle, e.lost) for e in seen],
                         [(EdgeKind.RISING, 1, claim.handle, 0),
                          (EdgeKind.FALLING, 2, claim.handle, 0),
                          (EdgeKind.RISING, 3, claim.handle, 0)])
        stamps = [e.timestamp_ns for e in seen]
        self.assertEqual(stamps, sorted(stamps))
        self.assertTrue(before <= stamps[0] and stamps[-1] <= after)
        lines = [e.line_seqno for e in seen]
        self.assertEqual(lines, list(range(lines[0], lines[0] + 3)))
        risen = [rising.read(5), rising.read(5)]
        self.assertEqual([(e.kind, e.seqno, e.line_seqno) for e in risen],
                         [(EdgeKind.RISING, 1, lines[0]),
                          (EdgeKind.RISING, 2, lines[2])])
        self.assertIsNone(rising.read(0))

    def test_a_full_queue_drops_its_oldest_and_the_gap_counts_them(self):
        claim = self.claimed_input()
        with claim.edges(queue_size=2) as stream, claim.edges() as probe:
            # Each edge reaches every watch at once: once the probe has
            # read it, the small queue has seen it too.
            seqnos = []
            for level in (1, 0, 1, 0, 1):
                self.rig.pull(self.rig.BUTTON, level)
                seqnos.append(probe.read(5).seqno)
            self.assertEqual(seqnos, [1, 2, 3, 4, 5])
            events = stream.read_events()
        self.assertEqual([(e.kind, e.seqno, e.lost) for e in events],
                         [(EdgeKind.FALLING, 4, 3), (EdgeKind.RISING, 5, 0)])
        self.assertEqual(stream.lost, 3)

    def test_the_claims_end_is_the_last_event_then_the_end(self):
        for end in ("cancel", "clear"):
            with self.subTest(end=end):
                claim = self.claimed_input()
                stream = claim.edges(timeout=5)
                self.addCleanup(stream.close)
                self.rig.pull(self.rig.BUTTON, Level.HIGH)
                self.assertIs(stream.read(5).kind, EdgeKind.RISING)
                if end == "cancel":
                    claim.cancel()
                else:
                    self.rig.new_device().clear()
                self.assertEqual([(e.kind, e.seqno) for e in stream],
                                 [(EdgeKind.CLAIM_ENDED, 2)])
                self.assertTrue(stream.ended)
                self.assertIsNone(stream.read(0))
                self.assertFalse(self.rig.requested(self.rig.BUTTON))

    def test_what_a_watch_refuses_is_told_apart(self):
        claim = self.claimed_input()
        joined = self.rig.new_device().claim(self.rig.BUTTON, "button")
        output = self.device.claim(AUDIO, "amp")
        self.addCleanup(output.cancel)
        output.set_direction(Direction.OUTPUT, Level.LOW)
        silent = self.device.claim(self.rig.NO_INTERRUPT, "button")
        self.addCleanup(silent.cancel)
        silent.set_direction(Direction.INPUT)
        watches = [claim.edges() for _ in range(15)]
        for watch in watches:
            self.addCleanup(watch.close)
        cases = [
            (lambda: joined.edges(debounce=0.001), Reason.DEBOUNCE_IN_USE,
             errno.EBUSY),
            (joined.edges, None, 0),
            (joined.edges, Reason.TOO_MANY_WATCHES, errno.ENOSPC),
            (output.edges, Reason.LINE_IS_OUTPUT, errno.EBUSY),
            (silent.edges, Reason.NO_INTERRUPT, errno.ENXIO),
        ]
        for call, reason, error in cases:
            with self.subTest(reason=reason):
                if reason is None:
                    watches.append(call())
                    continue
                with self.assertRaises(qkgpio.Refused) as refused:
                    call()
                self.assertIs(refused.exception.reason, reason)
                self.assertEqual(refused.exception.errno, error)
        watches.pop().close()
        joined.edges().close()
        claim.cancel()
        with self.assertRaises(qkgpio.Refused) as stale:
            joined.edges()
        self.assertIs(stale.exception.reason, Reason.NO_SUCH_CLAIM)
        self.assertEqual(stale.exception.errno, errno.ENOENT)

    def test_a_watched_line_stays_an_input(self):
        claim = self.claimed_input()
        with claim.edges():
            with self.assertRaises(qkgpio.Refused):
                claim.set_direction(Direction.OUTPUT, Level.HIGH)
            self.assertEqual(self.rig.line(self.rig.BUTTON)[0],
                             Direction.INPUT)
        claim.set_direction(Direction.OUTPUT, Level.HIGH)
        self.assertEqual(self.rig.line(self.rig.BUTTON),
                         (Direction.OUTPUT, Level.HIGH))

    def test_the_stream_waits_in_select_and_asyncio(self):
        claim = self.claimed_input()
        with claim.edges() as stream:
            self.rig.pull(self.rig.BUTTON, Level.HIGH)
            readable, _, _ = select.select([stream], [], [], 5)
            self.assertEqual(readable, [stream])
            self.assertEqual([e.kind for e in stream.read_events()],
                             [EdgeKind.RISING])

            loop = self.rig.event_loop()
            self.addCleanup(loop.close)
            arrived = loop.create_future()
            loop.add_reader(stream.fileno(), lambda: arrived.done()
                            or arrived.set_result(stream.read_events()))
            loop.call_soon(self.rig.pull, self.rig.BUTTON, Level.LOW)
            events = loop.run_until_complete(asyncio.wait_for(arrived, 5))
            loop.remove_reader(stream.fileno())
            self.assertEqual([e.kind for e in events], [EdgeKind.FALLING])

    def test_bias_is_set_or_refused_leaving_the_line_as_it_was(self):
        claim = self.claimed_input()
        for bias in ("pull-up", Bias.PULL_DOWN, "disabled", Bias.AS_IS):
            claim.set_bias(bias)
        unbiased = self.device.claim(self.rig.UNBIASED, "button")
        self.addCleanup(unbiased.cancel)
        with self.assertRaises(qkgpio.Refused) as refused:
            unbiased.set_bias("pull-up")
        self.assertIs(refused.exception.reason, Reason.BIAS_NOT_SUPPORTED)
        self.assertEqual(refused.exception.errno, errno.EOPNOTSUPP)
