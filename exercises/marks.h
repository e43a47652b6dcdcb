// The codes of the notes that the checker's copy of a scene writes into the feedback stream
// (record.h) and that the driver reads (notes.cpp): each a glPassThrough of the code,
// then one glPassThrough for each of its values.
#ifndef EXERCISES_MARKS_H
#define EXERCISES_MARKS_H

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

#endif
