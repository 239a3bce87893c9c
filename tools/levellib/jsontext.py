"""The game's own JSON text form, byte for byte.

Two-space indentation, one member or element a line, arrays that hold only
scalars on one line with ", " between them, a newline at the end. Python
ints are the game's integers and Python floats its reals (written with the
fewest of 15, 16 or 17 significant digits that read back exactly, so 3.0 is
written 3 and 999.9 stays 999.9). Dicts keep their insertion order, which is
the order the game's writers insert members in.
"""

import math


def real_text(value):
    if math.isnan(value) or math.isinf(value):
        return "null"
    text = ""
    for precision in (15, 16, 17):
        text = "%.*g" % (precision, value)
        if float(text) == value:
            return text
    return text


def string_text(text):
    out = ['"']
    for ch in text:
        code = ord(ch)
        if ch == '"':
            out.append('\\"')
        elif ch == "\\":
            out.append("\\\\")
        elif ch == "\b":
            out.append("\\b")
        elif ch == "\t":
            out.append("\\t")
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\f":
            out.append("\\f")
        elif ch == "\r":
            out.append("\\r")
        elif code < 0x20:
            out.append("\\u%04x" % code)
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


def _scalar(value):
    return not isinstance(value, (dict, list))


def _value(value, depth, out):
    if isinstance(value, dict):
        if not value:
            out.append("{}")
            return
        out.append("{")
        first = True
        for key, member in value.items():
            if not first:
                out.append(",")
            first = False
            out.append("\n" + "  " * (depth + 1))
            out.append(string_text(key))
            out.append(": ")
            _value(member, depth + 1, out)
        out.append("\n" + "  " * depth + "}")
    elif isinstance(value, list):
        if not value:
            out.append("[]")
        elif all(_scalar(v) for v in value):
            out.append("[")
            for i, v in enumerate(value):
                if i:
                    out.append(", ")
                _value(v, depth + 1, out)
            out.append("]")
        else:
            out.append("[")
            for i, v in enumerate(value):
                if i:
                    out.append(",")
                out.append("\n" + "  " * (depth + 1))
                _value(v, depth + 1, out)
            out.append("\n" + "  " * depth + "]")
    elif isinstance(value, str):
        out.append(string_text(value))
    elif isinstance(value, bool):
        out.append("true" if value else "false")
    elif isinstance(value, int):
        out.append("%d" % value)
    elif isinstance(value, float):
        out.append(real_text(value))
    else:
        out.append("null")


def dump(document):
    """The document's text as the game writes it, as UTF-8 bytes."""
    out = []
    _value(document, 0, out)
    out.append("\n")
    return "".join(out).encode("utf-8")
