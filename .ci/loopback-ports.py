#!/usr/bin/env python3
"""Prints COUNT unused TCP ports on 127.0.0.1, space-separated, for test
services that must not disturb anything else on the machine."""

import socket
import sys

sockets = [socket.socket() for _ in range(int(sys.argv[1]))]
for s in sockets:
    s.bind(("127.0.0.1", 0))
print(*[s.getsockname()[1] for s in sockets])
