"""The values of symbols in the DOS door's link map (build-dos/PLOVEN.map), read by the zip's
maker and the image's check alike."""

import re


def map_value(map_path, symbol):
    """The value ld gave `symbol` in the link map, a label or a script's assignment; None when the
    map has no such symbol."""
    with open(map_path) as f:
        found = re.search(r"^\s+0x([0-9a-f]+)\s+%s(?: = .*)?$" % re.escape(symbol), f.read(),
                          re.M)
    return int(found.group(1), 16) if found else None
