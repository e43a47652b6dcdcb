// Forced first into every source of the checker's copy of a lesson's scene (-include, /FI):
// the calls that set state which feedback mode does not show, each replaced by a macro with a
// function that makes the real call and notes what it set in the feedback stream (marks.h).
// The lesson's code sees the same names and signatures. glutBitmapCharacter notes its font
// and character: the font is told here, in the scene, by comparing with GLUT's own names.
#ifndef EXERCISES_RECORD_H
#define EXERCISES_RECORD_H

#include "glut_platform.h"
#include "marks.h"

inline void recordNote(GLfloat code) {
    glPassThrough(code);
}

inline void recordNote(GLfloat code, GLfloat a) {
    glPassThrough(code);
    glPassThrough(a);
}

inline void recordNote(GLfloat code, GLfloat a, GLfloat b) {
    glPassThrough(code);
    glPassThrough(a);
    glPassThrough(b);
}

inline void recordNote(GLfloat code, GLfloat a, GLfloat b, GLfloat c) {
    glPassThrough(code);
    glPassThrough(a);
    glPassThrough(b);
    glPassThrough(c);
}

// The capabilities whose state changes a primitive's pixels.
inline bool recordNoted(GLenum cap) {
    return cap == GL_LINE_STIPPLE || cap == GL_BLEND || cap == GL_POINT_SMOOTH ||
           cap == GL_LINE_SMOOTH || cap == GL_POLYGON_SMOOTH || cap == GL_DEPTH_TEST;
}

inline void recordShadeModel(GLenum mode) {
    glShadeModel(mode);
    recordNote(MarkShadeModel, static_cast<GLfloat>(mode));
}

inline void recordLineWidth(GLfloat width) {
    glLineWidth(width);
    recordNote(MarkLineWidth, width);
}

inline void recordPointSize(GLfloat size) {
    glPointSize(size);
    recordNote(MarkPointSize, size);
}

inline void recordLineStipple(GLint factor, GLushort pattern) {
    glLineStipple(factor, pattern);
    recordNote(MarkLineStipple, static_cast<GLfloat>(factor), static_cast<GLfloat>(pattern));
}

inline void recordEnable(GLenum cap) {
    glEnable(cap);
    if (recordNoted(cap)) {
        recordNote(MarkEnable, static_cast<GLfloat>(cap));
    }
}

inline void recordDisable(GLenum cap) {
    glDisable(cap);
    if (recordNoted(cap)) {
        recordNote(MarkDisable, static_cast<GLfloat>(cap));
    }
}

inline void recordBlendFunc(GLenum source, GLenum destination) {
    glBlendFunc(source, destination);
    recordNote(MarkBlendFunc, static_cast<GLfloat>(source), static_cast<GLfloat>(destination));
}

// GL keeps the clear colour clamped to 0 to 1.
inline GLfloat recordClamped(GLclampf value) {
    return value < 0 ? 0 : value > 1 ? 1 : value;
}

inline void recordClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) {
    glClearColor(r, g, b, a);
    recordNote(MarkClearColor, recordClamped(r), recordClamped(g), recordClamped(b));
}

inline void recordClear(GLbitfield mask) {
    glClear(mask);
    if ((mask & GL_COLOR_BUFFER_BIT) != 0) {
        recordNote(MarkClear);
    }
}

// A push and a pop are noted, so that the reader keeps the pushed state itself: in a display
// list GL's state now is not the state when the list runs. Outside a list the state after the
// pop is read back and noted whole as well, for a push the notes never saw (one before the
// repaint).
inline void recordPushAttrib(GLbitfield mask) {
    glPushAttrib(mask);
    recordNote(MarkPushAttrib, static_cast<GLfloat>(mask >> 16),
               static_cast<GLfloat>(mask & 0xFFFF));
}

inline void recordPopAttrib() {
    glPopAttrib();
    recordNote(MarkPopAttrib);
    GLint listMode = 0;
    glGetIntegerv(GL_LIST_MODE, &listMode);
    if (listMode != 0) {
        return;
    }
    GLint value = 0;
    GLfloat number = 0;
    glGetIntegerv(GL_SHADE_MODEL, &value);
    recordNote(MarkShadeModel, static_cast<GLfloat>(value));
    glGetFloatv(GL_LINE_WIDTH, &number);
    recordNote(MarkLineWidth, number);
    glGetFloatv(GL_POINT_SIZE, &number);
    recordNote(MarkPointSize, number);
    GLint factor = 1, pattern = 0xFFFF;
    glGetIntegerv(GL_LINE_STIPPLE_REPEAT, &factor);
    glGetIntegerv(GL_LINE_STIPPLE_PATTERN, &pattern);
    recordNote(MarkLineStipple, static_cast<GLfloat>(factor), static_cast<GLfloat>(pattern));
    const GLenum caps[] = {GL_LINE_STIPPLE, GL_BLEND,          GL_POINT_SMOOTH,
                           GL_LINE_SMOOTH,  GL_POLYGON_SMOOTH, GL_DEPTH_TEST};
    for (const GLenum cap : caps) {
        recordNote(glIsEnabled(cap) != GL_FALSE ? MarkEnable : MarkDisable,
                   static_cast<GLfloat>(cap));
    }
    GLint source = GL_ONE, destination = GL_ZERO;
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &destination);
    recordNote(MarkBlendFunc, static_cast<GLfloat>(source), static_cast<GLfloat>(destination));
    GLfloat clear[4] = {0, 0, 0, 0};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    recordNote(MarkClearColor, clear[0], clear[1], clear[2]);
}

// A font's number, as fontName() names them; 0 for any other.
inline int recordFontNumber(void *font) {
    for (int number = 1; number <= 7; number++) {
        if (font == glutFont(number)) {
            return number;
        }
    }
    return 0;
}

inline void recordBitmapCharacter(void *font, int character) {
    recordNote(MarkGlyph, static_cast<GLfloat>(recordFontNumber(font)),
               static_cast<GLfloat>(character));
    glutBitmapCharacter(font, character);
}

// A bitmap of no width or height lights no pixel: it only moves the raster position (freeglut's
// glutBitmapString moves to the next line so, and a program may too).
inline void recordBitmap(GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove,
                         GLfloat ymove, const GLubyte *bitmap) {
    if (width == 0 || height == 0) {
        recordNote(MarkMove);
    }
    glBitmap(width, height, xorig, yorig, xmove, ymove, bitmap);
}

#define glBitmap(width, height, xorig, yorig, xmove, ymove, bitmap)                                \
    recordBitmap(width, height, xorig, yorig, xmove, ymove, bitmap)

// freeglut's glutBitmapString, on its own header's declaration, which comes first so that a
// later include of <GL/freeglut.h> adds nothing for the macro to change. Each character is
// noted and drawn as glutBitmapCharacter draws it; a newline takes the raster position back
// to where the string began and one line of the font down, as freeglut does.
#if defined(FREEGLUT) && !defined(__APPLE__)
#include <GL/freeglut_ext.h>

inline void recordBitmapString(void *font, const unsigned char *string) {
    if (string == nullptr) {
        return;
    }
    GLfloat advanced = 0;
    for (const unsigned char *c = string; *c != 0; c++) {
        if (*c == '\n') {
            glBitmap(0, 0, 0, 0, -advanced, -static_cast<GLfloat>(glutBitmapHeight(font)), nullptr);
            advanced = 0;
        } else {
            recordBitmapCharacter(font, *c);
            advanced += static_cast<GLfloat>(glutBitmapWidth(font, *c));
        }
    }
}

#define glutBitmapString(font, string) recordBitmapString(font, string)
#endif

// Set by the driver while it takes a picture's pixels: the back buffer is read just before the
// lesson's own swap, where GL defines it, since after the swap it is undefined (and Mesa's
// llvmpipe hands back no image from the front buffer of a double-buffered window).
extern void (*recordBeforeSwap)();

inline void recordSwapBuffers() {
    if (recordBeforeSwap != nullptr) {
        recordBeforeSwap();
    }
    glutSwapBuffers();
}

#define glShadeModel(mode) recordShadeModel(mode)
#define glLineWidth(width) recordLineWidth(width)
#define glPointSize(size) recordPointSize(size)
#define glLineStipple(factor, pattern) recordLineStipple(factor, pattern)
#define glEnable(cap) recordEnable(cap)
#define glDisable(cap) recordDisable(cap)
#define glBlendFunc(source, destination) recordBlendFunc(source, destination)
#define glClearColor(r, g, b, a) recordClearColor(r, g, b, a)
#define glClear(mask) recordClear(mask)
#define glPushAttrib(mask) recordPushAttrib(mask)
#define glPopAttrib() recordPopAttrib()
#define glutBitmapCharacter(font, character) recordBitmapCharacter(font, character)
#define glutSwapBuffers() recordSwapBuffers()

#endif
