"""The reader of scripts/visit-bytes, the visit's bytes and the prompt's pace, for the Python
drivers; and, as a command, the same facts for the programs that cannot read it at run time:

    visit_bytes.py --c FILE.h       the facts as C constants (bench/question.c)
    visit_bytes.py --gas FILE.inc   the facts as GNU as symbols and strings (tests/dos/tsr/)
"""

import os
import re
import sys

FACTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "visit-bytes")
_LINE = re.compile(r'([a-z_]+) +(?:"((?:[^"\\]|\\.)*)"|(\d+))')
_ESCAPE = re.compile(r'\\(?:x([0-9a-fA-F]{2})|(.))')
_NAMED = {"r": "\r", "n": "\n", "\\": "\\", '"': '"'}


def _unescaped(text, line):
    def one(m):
        if m.group(1):
            return chr(int(m.group(1), 16))
        if m.group(2) not in _NAMED:
            sys.exit(f"{FACTS}: an unknown escape in: {line}")
        return _NAMED[m.group(2)]
    return _ESCAPE.sub(one, text).encode("latin-1")


def load(path=FACTS):
    """The facts by name: texts as bytes, numbers as ints."""
    facts = {}
    with open(path, encoding="ascii") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            m = _LINE.fullmatch(line)
            if not m:
                sys.exit(f"{path}: not a fact: {line}")
            facts[m.group(1)] = (_unescaped(m.group(2), line) if m.group(3) is None
                                 else int(m.group(3)))
    return facts


def _octal(data):
    return "".join(chr(b) if 32 <= b < 127 and chr(b) not in '"\\' else f"\\{b:03o}" for b in data)


def as_c(facts):
    out = ["/* Made from scripts/visit-bytes by scripts/visit_bytes.py. */"]
    for name, value in facts.items():
        if isinstance(value, bytes):
            out.append(f'#define VISIT_{name.upper()} "{_octal(value)}"')
        else:
            out.append(f"#define VISIT_{name.upper()} {value}")
    return "\n".join(out) + "\n"


def as_gas(facts):
    out = ["# Made from scripts/visit-bytes by scripts/visit_bytes.py."]
    for name, value in facts.items():
        if isinstance(value, bytes):
            out.append(f'.macro VISIT_{name.upper()}\n  .ascii "{_octal(value)}"\n.endm')
            out.append(f".set VISIT_{name.upper()}_LENGTH, {len(value)}")
        else:
            out.append(f".set VISIT_{name.upper()}, {value}")
    return "\n".join(out) + "\n"


def main(argv):
    if len(argv) != 3 or argv[1] not in ("--c", "--gas"):
        sys.exit(__doc__)
    text = (as_c if argv[1] == "--c" else as_gas)(load())
    with open(argv[2], "w", encoding="ascii") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
