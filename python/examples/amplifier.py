# SPDX-License-Identifier: MIT
"""Selects the audio amplifier's mode 3 on GPIO3_B5 and shows what the
registry says meanwhile: the claim, a second owner refused, the listing,
and the events of the claim's life."""

import qkgpio
from qkgpio import Direction, Level

with qkgpio.watch(timeout=0.2) as events, qkgpio.Device() as device:
    with device.claim("GPIO3_B5", "audio") as amp:
        amp.set_direction(Direction.OUTPUT, Level.LOW)
        amp.send_amplifier_pulses(3)
        print(f"{amp}: {amp.direction()}, {amp.read()}")
        try:
            device.claim("3:13", "radio")
        except qkgpio.Refused as refusal:
            print(f"refused: {refusal.strerror}")
        for claim in qkgpio.claims():
            print(f"listed: {claim.pin} owner {claim.owner!r}, "
                  f"made by {claim.process}")
    for event in events:
        pin = f" {event.claim.pin}" if event.claim else ""
        print(f"event {event.seq}: {event.kind}{pin}")
