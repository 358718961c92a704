#!/usr/bin/python3
"""Prints every frame olad passes on for one universe, one line each: the
arrival time (monotonic, ns) and the channel values.

  dmx_receiver.py PORT UNIVERSE      (Debian's /usr/bin/python3: ola-python)
"""

import socket
import sys
import time

from ola.ClientWrapper import ClientWrapper
from ola.OlaClient import OlaClient


def main():
    port, universe = int(sys.argv[1]), int(sys.argv[2])
    wrapper = ClientWrapper(socket=socket.create_connection(("127.0.0.1", port)))

    def on_frame(data):
        print(time.monotonic_ns(), *data, flush=True)

    def on_registered(status):
        print("registered" if status.Succeeded() else "refused", flush=True)

    wrapper.Client().RegisterUniverse(universe, OlaClient.REGISTER, on_frame, on_registered)
    wrapper.Run()


if __name__ == "__main__":
    main()
