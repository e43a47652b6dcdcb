// twinball's console mirror: the ball drawn a second time, as a picture of 7 x 11 code page
// 437 block characters on a text frame of 24 rows of 48 characters, which fits a console of
// 49 columns by 25 lines with one column and one line to spare.
// Copyright The Small OpenGL lessons authors. MIT licence: see LICENSE.
#include "twinball.h"

#include "console.h"

#include <cstring>

// Rows 0 to 6 hold the ball picture, rows 7 to 13 the dot picture; the last byte of each row
// ends it and is never copied. 176 light shade, 178 dark shade, 219 full block, 220 lower
// half block, 223 upper half block. A picture's centre is its row 3, column 5.
const unsigned char SPRITE_TABLE[14][SPRITE_COLUMNS + 1] = {
    {32, 32, 220, 219, 176, 176, 219, 219, 220, 32, 32, 0},
    {32, 178, 32, 32, 219, 219, 32, 32, 178, 178, 32, 0},
    {176, 32, 219, 219, 32, 32, 219, 219, 32, 32, 219, 0},
    {178, 219, 32, 32, 219, 219, 32, 32, 219, 219, 176, 0},
    {176, 32, 219, 219, 32, 32, 219, 219, 32, 32, 219, 0},
    {32, 178, 32, 32, 219, 219, 32, 32, 178, 178, 32, 0},
    {32, 32, 223, 219, 176, 176, 219, 219, 223, 32, 32, 0},
    {32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 0},
    {32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 0},
    {32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 0},
    {32, 32, 32, 32, 32, 219, 32, 32, 32, 32, 32, 0},
    {32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 0},
    {32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 0},
    {32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 0},
};

const char BANNER[] = "\n\n\rconsole Hopsel \n\r[toggle (r)ed, (c)onsole, (b)all]            "
                      "\n\n\r(press any key)";

// Each row holds 48 cells and a 0 that ends it as a string; only the cells are ever written.
char textFrame[FRAME_ROWS][FRAME_COLUMNS + 1];

static int toCell(double value); // the guard at the end of this file

// Nothing has been written to the console since it was last cleared. While the mirror is
// off every frame asks for a clear; only the first of them has anything to erase.
static bool consoleIsEmpty = false;

void clearFrame() {
    for (auto &row : textFrame) {
        std::memset(row, ' ', FRAME_COLUMNS);
    }
}

void clearConsole() {
    if (consoleIsEmpty) {
        return;
    }
    consoleClear();
    consoleIsEmpty = true;
}

// The 24 rows, each followed by the line break "\n\r", go out as one screen drawn over the
// last one. The rows are written as they are: nothing in them is read as formatting. The
// window's motion moves on at every idle call; the console shows the newest frame whenever
// the terminal can take one, at most 30 times a second.
void printFrame() {
    if (!consoleFrameDue()) {
        return;
    }
    static char screen[FRAME_ROWS * (FRAME_COLUMNS + 2)];
    char *end = screen;
    for (const auto &row : textFrame) {
        std::memcpy(end, row, FRAME_COLUMNS);
        end += FRAME_COLUMNS;
        *end++ = '\n';
        *end++ = '\r';
    }
    consoleShowFrame(screen, static_cast<std::size_t>(end - screen));
    consoleIsEmpty = false;
}

// The world position maps to the cell under the picture's centre: x from X_MIN to X_MAX to
// the columns 5 to 42, y from Y_MAX down to Y_MIN to the rows 3 to 21. The ball's y, a float,
// never reaches the double Y_MIN: on the floor it maps to 20.99999989, row 20, and the
// picture's lowest row is the frame's last.
void plotBall(float x, float y) {
    const int column = toCell((static_cast<double>(x) - X_MIN) * 37 / (X_MAX - X_MIN) + 5);
    const int row = toCell((static_cast<double>(y) - Y_MIN) * (-18) / (Y_MAX - Y_MIN) + 21);
    clearFrame();
    for (int i = 0; i < SPRITE_ROWS; i++) {
        const int frameRow = row - 3 + i;
        for (int j = 0; j < SPRITE_COLUMNS; j++) {
            const int frameColumn = column - 5 + j;
            // The motion keeps the picture inside the frame; any other position loses the
            // cells that would fall outside it.
            if (frameRow < 0 || frameRow >= FRAME_ROWS || frameColumn < 0 ||
                frameColumn >= FRAME_COLUMNS) {
                continue;
            }
            textFrame[frameRow][frameColumn] =
                static_cast<char>(SPRITE_TABLE[spriteFirstRow + i][j]);
        }
    }
    printFrame();
}

void prepareConsole() {
    consoleResize(FRAME_COLUMNS + 1, FRAME_ROWS + 1);
    clearFrame();
    clearConsole();
}

// The banner, then one key press in the console; the key itself is not used.
void showBanner() {
    consoleShowScreen(BANNER, sizeof BANNER - 1);
    consoleIsEmpty = false;
    consoleWaitKey();
}

// A cell number, truncated toward zero. A position far off the frame (or not a number at
// all) would not fit in an int: it is held well outside the frame instead, where every cell
// of the picture is skipped, rather than converted, which would be undefined.
static int toCell(double value) {
    const double OFF_FRAME = 1000.0;
    if (!(value > -OFF_FRAME)) {
        return static_cast<int>(-OFF_FRAME);
    }
    if (value > OFF_FRAME) {
        return static_cast<int>(OFF_FRAME);
    }
    return static_cast<int>(value);
}
