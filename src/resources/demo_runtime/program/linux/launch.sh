#!/bin/sh
# PLACEHOLDER launcher of the demo package of Tessavon Setup: the native runtime is not part of it.
echo "This folder holds the demo package's placeholders, not the Tessavon native runtime." >&2
exit 1
