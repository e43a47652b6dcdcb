// The codes of the notes that the checker's copy of a scene writes into the feedback stream
// (record.h) and that the driver reads (notes.cpp): each a glPassThrough of the code,
// then one glPassThrough for each of its values.
#ifndef EXERCISES_MARKS_H
#define EXERCISES_MARKS_H

#include "glut_platform.h"

// The codes, each with the number of values that follow it. Far from any small number, so
// that a pass-through of the scene's own is not read as one of them.
enum Mark {
    MarkShadeModel = 70001,  // the mode
    MarkLineWidth = 70002,   // the width
    MarkPointSize = 70003,   // the size
    MarkLineStipple = 70004, // the factor, the pattern
    MarkEnable = 70005,      // the capability
    MarkDisable = 70006,     // the capability
    MarkBlendFunc = 70007,   // the source factor, the destination factor
    MarkClearColor = 70008,  // red, green, blue
    MarkClear = 70009,       // none: the colour buffer is cleared
    MarkGlyph = 70010,       // the font's number (fontName()), the character
    MarkPushAttrib = 70011,  // the mask's high 16 bits, its low 16 bits
    MarkPopAttrib = 70012,   // none
    MarkMove = 70013,        // none: the next bitmap is empty and only moves the raster position
};

// GLUT's seven bitmap fonts by their numbers in a glyph's note (and in fontName()), 1 to 7;
// nullptr for any other.
inline void *glutFont(int number) {
    void *const fonts[] = {GLUT_BITMAP_8_BY_13,        GLUT_BITMAP_9_BY_15,
                           GLUT_BITMAP_TIMES_ROMAN_10, GLUT_BITMAP_TIMES_ROMAN_24,
                           GLUT_BITMAP_HELVETICA_10,   GLUT_BITMAP_HELVETICA_12,
                           GLUT_BITMAP_HELVETICA_18};
    return number >= 1 && number <= 7 ? fonts[number - 1] : nullptr;
}

#endif
