#!/usr/bin/env python3
"""Draws the door's nine screens and writes them as CP437 ANSI files.

Run it from anywhere: python3 screens/make_screens.py
The .ANS files it writes beside itself are what the door sends; edit the art
here and regenerate rather than patching the bytes by hand.

What every file keeps to, and why:
- only ESC[...m with 0, 1, 5, 7, 30-37 and 40-47: the ANSI.SYS dialect the
  callers' terminals and the sysop's console both understand;
- no cursor positioning: the art flows line by line from the top-left corner
  the door's clear screen leaves;
- every row painted to column 80, the cells the art leaves empty as blanks on
  black: a terminal without back-colour erase (GNU screen's own type) shows
  the cells a clear left in its own default colours, white on a light theme;
- no CR LF: each row ends at column 80 with the terminal's own wrap, and the
  next row starts on the one below. A CR LF after a full row wraps twice on
  terminals whose wrap comes at once rather than with the next character;
- the last cell of every row grey on black, so a scroll never paints a row
  in the art's colours;
- every colour switch names the background too, black included (never ESC[0m
  alone, which is the terminal's own default and not always the palette's);
- the title fits in 23 rows and leaves row 3, columns 23 to 47, blank on black
  for the question and the caller's echo written there afterwards;
- answers fit in 22 rows, as row 23 is the continue prompt's;
- no 0x1A and no trailer record: whatever follows the art would reach the
  caller as text.
"""

import os
import textwrap

WIDTH = 79
HERE = os.path.dirname(os.path.abspath(__file__))

# PC colour numbers (what the art is drawn in) to ANSI colour numbers.
PC_TO_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]

BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GREY = range(8)
DARK_GREY, LIGHT_BLUE, LIGHT_GREEN, LIGHT_CYAN = range(8, 12)
LIGHT_RED, LIGHT_MAGENTA, YELLOW, WHITE = range(12, 16)


def sgr(fg, bg):
    # Every switch names both colours, black included: ESC[0m alone means the terminal's default
    # colours, which on many themes are not the palette's black and grey.
    codes = ["0"]
    if fg >= 8:
        codes.append("1")
    codes.append(str(30 + PC_TO_ANSI[fg & 7]))
    codes.append(str(40 + PC_TO_ANSI[bg & 7]))
    return "\x1b[" + ";".join(codes) + "m"


PLAIN = sgr(GREY, BLACK)


class Canvas:
    def __init__(self, rows):
        self.rows = rows
        self.cells = [[(" ", GREY, BLACK) for _ in range(WIDTH)] for _ in range(rows)]

    def put(self, row, col, text, fg=GREY, bg=BLACK):
        """Writes text at 1-based row and column; what falls off the edge is a bug."""
        for i, ch in enumerate(text):
            c = col - 1 + i
            if not (0 <= c < WIDTH and 0 < row <= self.rows):
                raise ValueError(f"off the canvas at row {row}, column {c + 1}: {text!r}")
            self.cells[row - 1][c] = (ch, fg, bg)

    def centre(self, row, text, fg=GREY, bg=BLACK, left=1, right=WIDTH):
        col = left + (right - left + 1 - len(text)) // 2
        self.put(row, col, text, fg, bg)
        return col

    def fill(self, row, col, width, ch=" ", fg=GREY, bg=BLACK):
        self.put(row, col, ch * width, fg, bg)

    def box(self, top, left, bottom, right, fg, bg=BLACK, double=False):
        h, v, tl, tr, bl, br = ("═║╔╗╚╝" if double else "─│┌┐└┘")
        self.put(top, left, tl + h * (right - left - 1) + tr, fg, bg)
        for r in range(top + 1, bottom):
            self.put(r, left, v, fg, bg)
            self.put(r, right, v, fg, bg)
        self.put(bottom, left, bl + h * (right - left - 1) + br, fg, bg)

    def pixels(self, top, left, bitmap, palette):
        """Draws a bitmap two pixel rows per text row with half blocks.

        bitmap: list of strings, one character per pixel, ' ' or '.' for none;
        palette: pixel character to PC colour. The background can only hold
        colours 0-7, so where two different bright pixels share a cell the
        lower one is shown in its dark twin.
        """
        height = len(bitmap) + (len(bitmap) & 1)
        rows = bitmap + [""] * (height - len(bitmap))
        width = max(len(r) for r in rows)
        for pr in range(0, height, 2):
            for x in range(width):
                up = palette.get(rows[pr][x] if x < len(rows[pr]) else " ")
                dn = palette.get(rows[pr + 1][x] if x < len(rows[pr + 1]) else " ")
                if up is None and dn is None:
                    continue
                if up is None:
                    cell = ("▄", dn, BLACK)
                elif dn is None:
                    cell = ("▀", up, BLACK)
                elif up == dn:
                    cell = ("█", up, BLACK)
                elif dn < 8:
                    cell = ("▀", up, dn)
                elif up < 8:
                    cell = ("▄", dn, up)
                else:
                    cell = ("▀", up, dn & 7)
                r, c = top + pr // 2, left + x
                self.put(r, c, cell[0], cell[1], cell[2])

    def encode(self):
        out = [PLAIN]
        state = (GREY, BLACK)
        for row in self.cells:
            # Column 80 is a blank in grey on black: the art keeps to 79 columns, and the colours
            # are the plain ones again when the row ends.
            for col, (ch, fg, bg) in enumerate(row + [(" ", GREY, BLACK)]):
                # A blank on black looks the same in any foreground: no switch for it.
                blank = ch == " " and bg == BLACK and state[1] == BLACK and col < WIDTH
                want = state if blank else (fg, bg)
                if want != state:
                    out.append(sgr(*want))
                    state = want
                out.append(ch)
        return "".join(out).encode("cp437")


# --- The logo: a bold pixel font, 7 wide and 8 tall ------------------------

FONT = {
    "H": ["##...##", "##...##", "##...##", "#######", "#######", "##...##", "##...##", "##...##"],
    "A": ["..###..", ".##.##.", "##...##", "##...##", "#######", "##...##", "##...##", "##...##"],
    "R": ["######.", "##...##", "##...##", "######.", "#####..", "##.##..", "##..##.", "##...##"],
    "U": ["##...##", "##...##", "##...##", "##...##", "##...##", "##...##", ".#####.", "..###.."],
    "M": ["##...##", "###.###", "#######", "##.#.##", "##...##", "##...##", "##...##", "##...##"],
    "P": ["######.", "##...##", "##...##", "######.", "##.....", "##.....", "##.....", "##....."],
}


def word_bitmap(word, shades, shadow="s"):
    """The word's pixels, each pixel row marked with its shade, plus a drop shadow."""
    rows = [""] * 8
    for letter in word:
        for y in range(8):
            rows[y] += FONT[letter][y] + ".."
    width = len(rows[0]) + 1
    grid = [["."] * width for _ in range(9)]
    for y in range(8):
        for x, p in enumerate(rows[y]):
            if p == "#":
                if grid[y + 1][x + 1] == ".":
                    grid[y + 1][x + 1] = shadow
    for y in range(8):
        for x, p in enumerate(rows[y]):
            if p == "#":
                grid[y][x] = shades[y]
    return ["".join(r) for r in grid]


# --- The title --------------------------------------------------------------

COMPLAINTS = [
    ("A", "My modem is too slow"),
    ("B", "The sysop won't chat"),
    ("C", "The line is always busy"),
    ("D", "I ran out of time"),
    ("E", "The weather"),
    ("F", "Mondays"),
    ("G", "My computer crashed"),
    ("H", "This department"),
]


def title():
    cv = Canvas(23)

    # The department's sign, with the service window the question appears in.
    cv.box(1, 3, 5, 77, LIGHT_RED, double=True)
    sign = " COMPLAINT DEPARTMENT "
    at = cv.centre(1, sign, YELLOW, RED)
    cv.put(1, at - 1, "▐", RED)
    cv.put(1, at + len(sign), "▌", RED)
    cv.box(2, 21, 4, 49, LIGHT_CYAN)
    cv.put(2, 23, " WINDOW 1 ", CYAN)
    cv.put(4, 34, " OPEN ", LIGHT_GREEN)
    for r in (2, 3, 4):
        cv.put(r, 5, "░▒▓", RED)
        cv.put(r, 73, "▓▒░", RED)
    cv.put(2, 9, "Grumbles", WHITE)
    cv.put(3, 9, "Gripes", WHITE)
    cv.put(4, 9, "Grievances", WHITE)
    # The ticket: take a number.
    cv.put(2, 52, "TAKE A NUMBER", YELLOW)
    cv.put(3, 52, "▐", GREY)
    cv.put(3, 53, " No. 4,096 ", BLACK, GREY)
    cv.put(3, 64, "▌", GREY)
    cv.put(4, 52, "Now serving: 1", LIGHT_BLUE)

    # The logo, hot under the collar: yellow at the brow, red at the chin.
    logo = word_bitmap("HARRUMPH", "yyyyrrRR")
    palette = {"y": YELLOW, "r": LIGHT_RED, "R": RED, "s": BLUE}
    left = 1 + (WIDTH - len(logo[0])) // 2
    cv.pixels(6, left, logo, palette)
    cv.centre(11, "Your complaint is important to us. So is lunch.", LIGHT_CYAN)

    # The menu of complaints.
    cv.box(13, 8, 19, 72, BLUE)
    cv.centre(13, " PICK YOUR GRIEVANCE ", WHITE, BLUE, 8, 72)
    for i, (letter, text) in enumerate(COMPLAINTS):
        r = 14 + i % 4
        col = 12 if i < 4 else 43
        cv.put(r, col, "[", BLUE)
        cv.put(r, col + 1, letter, YELLOW)
        cv.put(r, col + 2, "]", BLUE)
        cv.put(r, col + 4, text, WHITE if i % 2 == 0 else GREY)
    cv.put(18, 12, "·" * 57, DARK_GREY)
    cv.centre(18, " one grievance per caller ", DARK_GREY, BLACK, 8, 72)

    cv.centre(21, "Type the letter of your complaint: A to H.", LIGHT_MAGENTA)
    cv.centre(22, "All complaints are read aloud to the cat.", DARK_GREY)
    cv.put(20, 1, "▄" * WIDTH, BLUE)
    cv.put(23, 1, "▀" * WIDTH, BLUE)
    return cv


# --- The answers ------------------------------------------------------------

ANSWERS = {
    "A": (LIGHT_GREEN, GREEN, "NOT A BUG", [
        "We have timed your modem with our finest stopwatch. It is not slow. "
        "It is thorough.",
        "Every single bit is inspected by hand, gift-wrapped, and carried down "
        "the telephone line by a very small courier in sensible shoes. At 2400 "
        "baud he is allowed a lunch break.",
        "Suggested remedy: read more slowly. The modem will seem twice as fast.",
    ]),
    "B": (LIGHT_CYAN, CYAN, "PENDING", [
        "The sysop has received your page. The sysop has received all "
        "forty-seven of your pages, and the speaker is now held on with tape.",
        "The sysop is in an important meeting with the refrigerator and cannot "
        "be disturbed. Your chat request has been placed in the queue, right "
        "behind a pizza that was ordered in 1991 and still has not arrived.",
        "Please hold. Your call is important to somebody.",
    ]),
    "C": (YELLOW, BROWN, "ENGAGED", [
        "The line was busy because everybody else was calling to complain "
        "about the line being busy.",
        "We solved this by installing a second line. The second line is "
        "also busy: it calls the first line every evening to complain about "
        "the workload.",
        "For faster service, please call back at four in the morning, when "
        "only the other forty callers with this idea are dialling.",
    ]),
    "D": (LIGHT_MAGENTA, MAGENTA, "OUT OF TIME", [
        "Your daily time limit is decided by a committee of three: the sysop, "
        "the sysop's telephone bill, and the sysop's cat.",
        "The telephone bill voted against you. The sysop abstained. The cat "
        "voted twice, knocked the ballot box off the desk, and left the room.",
        "An appeal may be lodged tomorrow. Bring tuna.",
    ]),
    "E": (LIGHT_BLUE, BLUE, "FORWARDED", [
        "Your complaint has been forwarded to the sky.",
        "The sky replies: tonight, a forty percent chance of not caring, "
        "clearing towards indifference by morning. Tomorrow, scattered "
        "apologies, heavy in the north, with a light drizzle of excuses "
        "spreading from the west.",
        "Outlook for the weekend: exactly the weather you planned a picnic for, "
        "until you leave the house.",
    ]),
    "F": (LIGHT_RED, RED, "DENIED", [
        "Mondays are made in a small factory outside town. We telephoned them.",
        "They said the week has to start somewhere and Tuesday refused the job. "
        "Sunday was asked first, but Sunday was having a lie-in.",
        "As a gesture of goodwill we enclose one voucher for a free Friday, "
        "redeemable on any Monday between nine and five.",
    ]),
    "G": (WHITE, GREY, "SOLVED", [
        "Our engineers have studied the problem at great length and reached "
        "a firm conclusion: a computer that is never switched on never crashes.",
        "It also never loses your homework, never runs out of memory and never "
        "shows you this screen. Ninety-nine out of a hundred computers left "
        "unplugged report no faults at all. The hundredth was a toaster.",
        "Please do not follow this advice until you have logged off.",
    ]),
    "H": (YELLOW, RED, "IN TRIPLICATE", [
        "A complaint about the Complaint Department must be filed with the "
        "Complaint Department.",
        "Please take a number. Your number is 4,097. Now serving: 2. The "
        "estimated wait is one medium-sized ice age, or two small ones.",
        "While you wait, you may complain about the wait. That is a separate "
        "department. It is also us.",
    ]),
}


# A small picture for each answer, drawn beside the signature (six pixels tall).
ICONS = {
    "A": ({"y": YELLOW, "c": LIGHT_CYAN}, [   # the modem's courier, a snail
        "........cccc....",
        ".......c....c...",
        ".y..y..c.cc.c...",
        "..yy...c..c.c...",
        "..yyyyyyyyyyyyy.",
        "................"]),
    "B": ({"w": WHITE, "g": GREY}, [           # the refrigerator in its meeting
        "wwwwwww",
        "w....gw",
        "wwwwwww",
        "w....gw",
        "w.....w",
        "wwwwwww"]),
    "C": ({"r": LIGHT_RED}, [                   # the telephone, busy
        ".rrrrrrrrrr.",
        "rr..rrrr..rr",
        "rr.rrrrrr.rr",
        "...r.rr.r...",
        "..rrrrrrrr..",
        "..rrrrrrrr.."]),
    "D": ({"m": LIGHT_MAGENTA, "y": YELLOW}, [  # the cat with two votes
        "m.....m",
        "mm...mm",
        "mmmmmmm",
        "mymmmym",
        "mmmmmmm",
        ".mmmmm."]),
    "E": ({"w": WHITE, "b": LIGHT_BLUE}, [      # the sky, replying
        "...wwww.....",
        ".wwwwwwww...",
        "wwwwwwwwwww.",
        ".wwwwwwwww..",
        "..b..b..b...",
        ".b..b..b...."]),
    "F": ({"r": LIGHT_RED, "w": WHITE}, [       # a Monday off the production line
        ".r...r.",
        "rrrrrrr",
        "w.w.w.w",
        "wwwwwww",
        "w.w.w.w",
        "wwwwwww"]),
    "G": ({"g": GREY, "r": LIGHT_RED, "d": DARK_GREY}, [  # the computer, resting
        "ggggggggg",
        "g..r.r..g",
        "g...r...g",
        "g..r.r..g",
        "ggggggggg",
        "..ddddd.."]),
    "H": ({"y": YELLOW, "b": BROWN}, [          # your ticket, number 4,097
        "yyyyyyyyyyy",
        "y.........y",
        "y.bb.b.bb.y",
        "y.........y",
        "yyyyyyyyyyy",
        "..........."]),
}


def answer(letter):
    bright, dark, verdict, paragraphs = ANSWERS[letter]
    complaint = dict(COMPLAINTS)[letter]
    cv = Canvas(22)

    # Header bar.
    cv.fill(1, 1, WIDTH, " ", GREY, dark)
    cv.put(1, 1, "▓▒░", bright, BLACK)
    cv.put(1, WIDTH - 2, "░▒▓", bright, BLACK)
    cv.put(1, 5, " HARRUMPH ", WHITE, dark)
    cv.put(1, WIDTH - 27, f" Complaint Window {letter} ", WHITE, dark)
    cv.put(2, 1, "▀" * WIDTH, dark)

    # The complaint as the caller filed it.
    cv.put(3, 4, "▐", dark)
    cv.put(3, 5, f" {letter} ", WHITE, dark)
    cv.put(3, 8, "▌", dark)
    cv.put(3, 10, "You said:", DARK_GREY)
    cv.put(3, 20, f"\"{complaint}.\"", WHITE)

    # The reply.
    # The opening in white, the middle in grey, the punch line in the window's colour.
    lines = []
    for i, paragraph in enumerate(paragraphs):
        colour = WHITE if i == 0 else bright if i == len(paragraphs) - 1 else GREY
        if i:
            lines.append(("", GREY))
        lines.extend((text, colour) for text in textwrap.wrap(paragraph, 65))
    top = 5
    bottom = top + len(lines) + 2
    if bottom > 18:
        raise ValueError(f"answer {letter} is {len(lines)} lines: too long for its box")
    cv.box(top, 4, bottom, 74, bright, double=True)
    cv.put(top, 7, " OUR REPLY ", bright)
    for i, (text, colour) in enumerate(lines):
        cv.put(top + 1 + i, 8, text, colour)

    # The rubber stamp and the signature.
    stamp = f" {verdict} "
    right = 74
    left = right - len(stamp) - 1
    cv.box(bottom + 1, left, bottom + 3, right, LIGHT_RED)
    cv.put(bottom + 2, left + 1, stamp, WHITE, RED)
    cv.put(bottom + 2, 6, "Yours grumpily,", GREY)
    cv.put(bottom + 3, 8, "The Management", bright)
    palette, bitmap = ICONS[letter]
    cv.pixels(bottom + 1, 40 - len(bitmap[0]) // 2, bitmap, palette)

    cv.put(22, 1, "▄" * WIDTH, dark)
    return cv


def main():
    files = {"HRRMPH.ANS": title()}
    for letter in "ABCDEFGH":
        files[f"ANSWER{letter}.ANS"] = answer(letter)
    for name, canvas in files.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(canvas.encode())


if __name__ == "__main__":
    main()
