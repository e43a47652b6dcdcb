// What a screen is, the same on a POSIX terminal and in a Windows console: the text a program
// hands to consoleShowScreen, consoleShowPanel or consoleShowFrame (console.h), laid out from
// the top-left corner as a terminal would lay it out: a line feed goes one row down and keeps
// the column, a carriage return goes back to the first column, and every other byte fills one
// cell. Cells past the console's right edge and rows below its bottom one are left out, so that
// nothing wraps or scrolls. Each screen replaces the whole of the last one in one update, so
// that the console never shows it blank, half drawn, or mixed with an earlier one.
//
// A panel is a screen that stays: when the program ends, it is written once more onto the
// user's own screen, below the lines that were there. A frame is a screen of an animation,
// shown at most FRAME_INTERVAL_NS apart; a frame that is not due yet is skipped, never queued.
// Copyright The Small OpenGL lessons authors. MIT licence: see LICENSE.
#ifndef CONSOLE_SCREEN_H
#define CONSOLE_SCREEN_H

// 30 frames a second move the ball mirror smoothly enough for the eye, and every frame is a
// picture the console paints: a terminal that paints with OpenGL on a software renderer spends
// about 6 ms of CPU on each.
const long long FRAME_INTERVAL_NS = 1000000000LL / 30;

// The code page 437 block bytes of the ball mirror, the Unicode characters they stand for,
// which a console shows in any code page (a Windows console through its wide-character calls,
// a UTF-8 terminal through their UTF-8 forms), and an ASCII character of about the same look
// for a console that would draw the block characters two cells wide (a Windows console in an
// East Asian code page), which would break the picture apart.
struct BlockGlyph {
    unsigned char cp437;
    char32_t unicode;
    char ascii;
};
const BlockGlyph BLOCK_GLYPHS[] = {
    {176, 0x2591, ':'}, // light shade
    {178, 0x2593, '%'}, // dark shade
    {219, 0x2588, '#'}, // full block
    {220, 0x2584, '_'}, // lower half block
    {223, 0x2580, '"'}, // upper half block
};

// The block glyph a byte stands for, or 0 for any other byte.
inline char32_t blockGlyph(unsigned char byte) {
    for (const BlockGlyph &glyph : BLOCK_GLYPHS) {
        if (glyph.cp437 == byte) {
            return glyph.unicode;
        }
    }
    return 0;
}

// The ASCII stand-in of a block byte, or the byte itself for any other byte.
inline char blockStandIn(unsigned char byte) {
    for (const BlockGlyph &glyph : BLOCK_GLYPHS) {
        if (glyph.cp437 == byte) {
            return glyph.ascii;
        }
    }
    return static_cast<char>(byte);
}

#endif
