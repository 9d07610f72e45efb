#!/usr/bin/env python3
"""Renders ANSI/SGR text as an SVG picture of an 80-column CGA colour text screen.

Input is what a terminal would be sent: a colour bulletin (.CLR, code page 437, CR LF lines) or
the output of `tmux capture-pane -p -e` (UTF-8, LF lines). The text is played onto a screen as
ANSI.SYS would show it: printable characters at the cursor, CR, LF (which also returns to the
first column, as a capture's bare LF lines need), TAB, backspace, Ctrl-Z as the end of the text,
and the CSI sequences SGR (m), cursor moves (A B C D H f), erase (J K), save and restore (s u).
A line full to column 80 wraps only when another character follows, so an 80-column capture row
and its LF make one row. The picture is at least --rows rows high (25 unless told) and grows to
the last row written.

Colours: SGR 30-37/40-47 with bold as the intensity bit, 90-97/100-107 as the bright colours,
38/48;5;n and 38/48;2;r;g;b, 39/49 the default (light grey on black), 7 reverse. Blink is shown
steady. The double and single box-drawing lines are drawn as lines, so frames join whatever font
the viewer has.

Usage: ansi_to_svg.py [--rows N] [--encoding auto|utf-8|cp437] [INPUT [OUTPUT]]
INPUT and OUTPUT default to standard input and output ("-" names them too). With auto, text that
is valid UTF-8 is read as UTF-8, anything else as code page 437.
"""

import argparse
import sys
from xml.sax.saxutils import escape

COLUMNS = 80
CELL_WIDTH = 9
CELL_HEIGHT = 18
FONT_SIZE = 15
BASELINE = 14  # from the top of a cell
BORDER = 8

# The sixteen CGA colours, in the IBM order (blue is 1, red is 4).
CGA = [
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
]
# ANSI colour n (black, red, green, yellow, blue, magenta, cyan, white) as a CGA colour number.
ANSI_TO_CGA = [0, 4, 2, 6, 1, 5, 3, 7]
DEFAULT_FOREGROUND = 7
DEFAULT_BACKGROUND = 0


def colour_256(n):
    """The colour of xterm 256-colour index n: a CGA colour below 16, else cube or grey ramp."""
    if n < 8:
        return CGA[ANSI_TO_CGA[n]]
    if n < 16:
        return CGA[ANSI_TO_CGA[n - 8] + 8]
    if n < 232:
        n -= 16
        levels = [0, 95, 135, 175, 215, 255]
        r, g, b = levels[n // 36], levels[(n // 6) % 6], levels[n % 6]
        return "#%02x%02x%02x" % (r, g, b)
    grey = 8 + 10 * (n - 232)
    return "#%02x%02x%02x" % (grey, grey, grey)


class Attributes:
    """The SGR state. A colour is a CGA number (0-15) or an "#rrggbb" string."""

    def __init__(self):
        self.reset()

    def reset(self):
        self.foreground = DEFAULT_FOREGROUND
        self.background = DEFAULT_BACKGROUND
        self.bold = False
        self.reverse = False

    def apply(self, params):
        i = 0
        while i < len(params):
            p = params[i]
            if p == 0:
                self.reset()
            elif p == 1:
                self.bold = True
            elif p == 22:
                self.bold = False
            elif p == 7:
                self.reverse = True
            elif p == 27:
                self.reverse = False
            elif 30 <= p <= 37:
                self.foreground = ANSI_TO_CGA[p - 30]
            elif p == 39:
                self.foreground = DEFAULT_FOREGROUND
            elif 40 <= p <= 47:
                self.background = ANSI_TO_CGA[p - 40]
            elif p == 49:
                self.background = DEFAULT_BACKGROUND
            elif 90 <= p <= 97:
                self.foreground = ANSI_TO_CGA[p - 90] + 8
            elif 100 <= p <= 107:
                self.background = ANSI_TO_CGA[p - 100] + 8
            elif p in (38, 48) and i + 1 < len(params):
                colour, used = self._extended(params[i + 1:])
                if colour is not None:
                    if p == 38:
                        self.foreground = colour
                    else:
                        self.background = colour
                i += used
            i += 1

    @staticmethod
    def _extended(rest):
        """Parses 5;n or 2;r;g;b; returns (colour or None, parameters used)."""
        if rest[0] == 5 and len(rest) >= 2:
            return colour_256(rest[1]), 2
        if rest[0] == 2 and len(rest) >= 4:
            return "#%02x%02x%02x" % tuple(min(v, 255) for v in rest[1:4]), 4
        return None, len(rest)

    def resolved(self):
        """(foreground, background) as "#rrggbb", bold brightening a CGA foreground."""
        foreground = self.foreground
        if isinstance(foreground, int):
            if self.bold and foreground < 8:
                foreground += 8
            foreground = CGA[foreground]
        background = self.background
        if isinstance(background, int):
            background = CGA[background]
        if self.reverse:
            foreground, background = background, foreground
        return foreground, background


class Screen:
    """An 80-column screen as tall as what is written on it."""

    def __init__(self):
        self.rows = []
        self.row = 0
        self.column = 0
        self.pending_wrap = False
        self.saved = (0, 0)
        self.attributes = Attributes()

    def _blank(self):
        return (" ",) + self.attributes.resolved()

    def _line(self, row):
        while len(self.rows) <= row:
            default = (" ", CGA[DEFAULT_FOREGROUND], CGA[DEFAULT_BACKGROUND])
            self.rows.append([default] * COLUMNS)
        return self.rows[row]

    def put(self, char):
        if self.pending_wrap:
            self.row += 1
            self.column = 0
            self.pending_wrap = False
        self._line(self.row)[self.column] = (char,) + self.attributes.resolved()
        if self.column == COLUMNS - 1:
            self.pending_wrap = True
        else:
            self.column += 1

    def move_to(self, row, column):
        self.row = max(row, 0)
        self.column = min(max(column, 0), COLUMNS - 1)
        self.pending_wrap = False

    def erase_line(self, mode):
        line = self._line(self.row)
        first, last = {0: (self.column, COLUMNS), 1: (0, self.column + 1)}.get(mode, (0, COLUMNS))
        for column in range(first, last):
            line[column] = self._blank()

    def erase_screen(self, mode):
        if mode == 0:
            self.erase_line(0)
            del self.rows[self.row + 1:]
        elif mode == 1:
            for row in range(self.row):
                self.rows[row] = [self._blank()] * COLUMNS
            self.erase_line(1)
        else:  # ANSI.SYS homes the cursor on 2J
            self.rows = []
            self.move_to(0, 0)

    def control(self, char):
        if char == "\r":
            self.move_to(self.row, 0)
        elif char == "\n":
            self.move_to(self.row + 1, 0)
        elif char == "\t":
            self.move_to(self.row, min((self.column // 8 + 1) * 8, COLUMNS - 1))
        elif char == "\b":
            self.move_to(self.row, self.column - 1)

    def csi(self, final, params):
        first = params[0] if params else 0
        count = max(first, 1)
        if final == "m":
            self.attributes.apply(params or [0])
        elif final == "A":
            self.move_to(self.row - count, self.column)
        elif final == "B":
            self.move_to(self.row + count, self.column)
        elif final == "C":
            self.move_to(self.row, self.column + count)
        elif final == "D":
            self.move_to(self.row, self.column - count)
        elif final in "Hf":
            column = params[1] if len(params) > 1 else 1
            self.move_to(max(first, 1) - 1, max(column, 1) - 1)
        elif final == "J":
            self.erase_screen(first)
        elif final == "K":
            self.erase_line(first)
        elif final == "s":
            self.saved = (self.row, self.column)
        elif final == "u":
            self.move_to(*self.saved)

    def play(self, text):
        i = 0
        while i < len(text):
            char = text[i]
            if char == "\x1a":
                break
            if char == "\x1b" and text.startswith("[", i + 1):
                i = self._sequence(text, i + 2)
                continue
            if char == "\x1b":
                i += 2  # a two-character escape: nothing to show
                continue
            if ord(char) < 32 or ord(char) == 127:
                self.control(char)
            else:
                self.put(char)
            i += 1

    def _sequence(self, text, i):
        """Reads a CSI sequence whose parameters start at i; returns the index after it."""
        start = i
        while i < len(text) and not ("@" <= text[i] <= "~"):
            i += 1
        if i == len(text):
            return i
        body = text[start:i].lstrip("?=>")
        params = [int(p) if p.isdigit() else 0 for p in body.replace(":", ";").split(";")]
        if body == "":
            params = []
        self.csi(text[i], params)
        return i + 1


# Box-drawing characters as the lines from the cell's centre: (up, right, down, left), each 0
# (none), 1 (single) or 2 (double).
BOX = {
    "─": (0, 1, 0, 1), "│": (1, 0, 1, 0), "┌": (0, 1, 1, 0), "┐": (0, 0, 1, 1),
    "└": (1, 1, 0, 0), "┘": (1, 0, 0, 1), "├": (1, 1, 1, 0), "┤": (1, 0, 1, 1),
    "┬": (0, 1, 1, 1), "┴": (1, 1, 0, 1), "┼": (1, 1, 1, 1),
    "═": (0, 2, 0, 2), "║": (2, 0, 2, 0), "╔": (0, 2, 2, 0), "╗": (0, 0, 2, 2),
    "╚": (2, 2, 0, 0), "╝": (2, 0, 0, 2),
}
GAP = 2  # half the distance between the strokes of a double line


def box_path(char, x, y):
    """SVG path data drawing a box-drawing character in the cell at (x, y)."""
    up, right, down, left = BOX[char]
    cx, cy = x + CELL_WIDTH / 2, y + CELL_HEIGHT / 2
    x0, x1, y0, y1 = x, x + CELL_WIDTH, y, y + CELL_HEIGHT
    if 2 not in (up, right, down, left):
        parts = []
        if left or right:
            parts.append("M%g %gH%g" % (x0 if left else cx, cy, x1 if right else cx))
        if up or down:
            parts.append("M%g %gV%g" % (cx, y0 if up else cy, y1 if down else cy))
        return "".join(parts)
    if (up, down) == (0, 0):
        return "M%g %gH%g M%g %gH%g" % (x0, cy - GAP, x1, x0, cy + GAP, x1)
    if (left, right) == (0, 0):
        return "M%g %gV%g M%g %gV%g" % (cx - GAP, y0, y1, cx + GAP, y0, y1)
    # A double corner: an outer and an inner stroke, each turning once.
    sx = 1 if right else -1  # towards the horizontal arm
    sy = 1 if down else -1  # towards the vertical arm
    hx = x1 if right else x0
    vy = y1 if down else y0
    outer = "M%g %gH%gV%g" % (hx, cy - sy * GAP, cx - sx * GAP, vy)
    inner = "M%g %gH%gV%g" % (hx, cy + sy * GAP, cx + sx * GAP, vy)
    return outer + " " + inner


def svg_of(screen, minimum_rows):
    rows = screen.rows + [[(" ", CGA[DEFAULT_FOREGROUND], CGA[DEFAULT_BACKGROUND])] * COLUMNS] * max(
        0, minimum_rows - len(screen.rows))
    width = COLUMNS * CELL_WIDTH + 2 * BORDER
    height = len(rows) * CELL_HEIGHT + 2 * BORDER
    out = [
        '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">'
        % (width, height, width, height),
        '<rect width="100%" height="100%" fill="#000000"/>',
        '<g font-family="DejaVu Sans Mono, Consolas, Menlo, monospace" font-size="%d">' % FONT_SIZE,
    ]
    for r, line in enumerate(rows):
        y = BORDER + r * CELL_HEIGHT
        # Backgrounds, a rectangle for each run of one colour.
        column = 0
        while column < COLUMNS:
            end = column
            while end < COLUMNS and line[end][2] == line[column][2]:
                end += 1
            if line[column][2] != "#000000":
                out.append('<rect x="%d" y="%d" width="%d" height="%d" fill="%s"/>' % (
                    BORDER + column * CELL_WIDTH, y, (end - column) * CELL_WIDTH, CELL_HEIGHT,
                    line[column][2]))
            column = end
        # Characters, a text element for each run of one colour, each glyph placed on its cell.
        column = 0
        while column < COLUMNS:
            end = column
            while end < COLUMNS and line[end][1] == line[column][1]:
                end += 1
            glyphs = [(c, line[c][0]) for c in range(column, end) if line[c][0] != " "]
            text = [(c, g) for c, g in glyphs if g not in BOX]
            if text:
                # One element a glyph: viewers differ in font and in support for lists of x.
                glyph_elements = "".join('<text x="%d" y="%d">%s</text>' % (
                    BORDER + c * CELL_WIDTH, y + BASELINE, escape(g)) for c, g in text)
                out.append('<g fill="%s">%s</g>' % (line[column][1], glyph_elements))
            lines = [box_path(g, BORDER + c * CELL_WIDTH, y) for c, g in glyphs if g in BOX]
            if lines:
                out.append('<path d="%s" stroke="%s" stroke-width="1.5" fill="none"/>' % (
                    " ".join(lines), line[column][1]))
            column = end
    out.append("</g>")
    out.append("</svg>")
    return "\n".join(out) + "\n"


def decode(data, encoding):
    if encoding == "auto":
        try:
            return data.decode("utf-8")
        except UnicodeDecodeError:
            return data.decode("cp437")
    return data.decode(encoding)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("input", nargs="?", default="-")
    parser.add_argument("output", nargs="?", default="-")
    parser.add_argument("--rows", type=int, default=25, help="least number of rows (25)")
    parser.add_argument("--encoding", default="auto", help="auto, utf-8 or cp437 (auto)")
    args = parser.parse_args()

    if args.input == "-":
        data = sys.stdin.buffer.read()
    else:
        with open(args.input, "rb") as f:
            data = f.read()
    screen = Screen()
    screen.play(decode(data, args.encoding))
    svg = svg_of(screen, args.rows)
    if args.output == "-":
        sys.stdout.write(svg)
    else:
        with open(args.output, "w", encoding="utf-8") as f:
            f.write(svg)


if __name__ == "__main__":
    main()
