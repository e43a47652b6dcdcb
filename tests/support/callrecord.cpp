/*
 * Turns GLUT and OpenGL calls into lines of text, kept in call order in one shared list, and
 * passes them on to the real functions. Each wrapper formats its arguments through the small
 * helpers, appends the line with record and then calls its __real_ counterpart; the wrapper of
 * glutMainLoop only records. Callback arguments are written by name, looked up at the moment of
 * the call, so nameCallback has to run before the program registers the function. The remaining
 * functions serve the tests: they build an expected list in the same spelling, find the first
 * place where two lists differ, and query the open window's state.
 */
#include "callrecord.h"

#include <gtest/gtest.h>

#include <GL/glut.h>
#include <cstdio>
#include <utility>

// Grows with each wrapped call and is not emptied anywhere here, so a test that wants only its own
// calls has to clear it first.
std::vector<std::string> recordedCalls;
// Empty until a test assigns it; once set, it runs at each glutCreateWindow until it is reset.
std::function<std::string()> noteBeforeWindow;

namespace {

// One table for each callback type, since the static belongs to the template instance. Display and
// idle callbacks share the type void (*)() and so share a table. Being local to the function, the
// table is built on first use, whenever that is.
template <typename Callback> std::vector<std::pair<Callback, std::string>> &names() {
    static std::vector<std::pair<Callback, std::string>> table;
    return table;
}

// A null callback, as in switching the idle function off, reads NULL. If a function was named
// twice, the earlier name wins, because the search runs from the front.
template <typename Callback> std::string nameOf(Callback callback) {
    if (callback == nullptr) {
        return "NULL";
    }
    for (const auto &entry : names<Callback>()) {
        if (entry.first == callback) {
            return entry.second;
        }
    }
    return "an unnamed function";
}

// The search goes by value alone, and OpenGL reuses small values: an entry for GL_ONE added below
// GL_LINES would never be found, as both are 1.
std::string enumName(GLenum value) {
    const struct {
        GLenum value;
        const char *name;
    } known[] = {
        {GL_LINES, "GL_LINES"},
        {GL_QUAD_STRIP, "GL_QUAD_STRIP"},
        {GL_POLYGON, "GL_POLYGON"},
        {GL_COLOR_BUFFER_BIT, "GL_COLOR_BUFFER_BIT"},
        {GL_PROJECTION, "GL_PROJECTION"},
        {GL_MODELVIEW, "GL_MODELVIEW"},
        {GL_COMPILE, "GL_COMPILE"},
        {GL_CULL_FACE, "GL_CULL_FACE"},
        {GL_DITHER, "GL_DITHER"},
        {GL_DEPTH_TEST, "GL_DEPTH_TEST"},
        {GL_FRONT, "GL_FRONT"},
        {GL_BACK, "GL_BACK"},
        {GL_FRONT_AND_BACK, "GL_FRONT_AND_BACK"},
        {GL_LINE, "GL_LINE"},
        {GL_FILL, "GL_FILL"},
        {GL_FLAT, "GL_FLAT"},
        {GL_SMOOTH, "GL_SMOOTH"},
    };
    for (const auto &k : known) {
        if (k.value == value) {
            return k.name;
        }
    }
    // An unlisted value is written as its number. That includes combined masks, which are not
    // split into bits: the colour and depth buffer bits together give "enum 16640".
    return "enum " + std::to_string(value);
}

// GLUT_RGB and GLUT_SINGLE are both 0, so they cannot be tested for and are written when the
// opposite bit is missing. A program that passes GLUT_DOUBLE alone is therefore recorded as
// GLUT_RGB|GLUT_DOUBLE, and GLUT_DOUBLE | GLUT_DEPTH as GLUT_RGB|GLUT_DOUBLE|GLUT_DEPTH.
std::string displayMode(unsigned mode) {
    std::string text = (mode & GLUT_INDEX) != 0 ? "GLUT_INDEX" : "GLUT_RGB";
    text += (mode & GLUT_DOUBLE) != 0 ? "|GLUT_DOUBLE" : "|GLUT_SINGLE";
    const struct {
        unsigned bit;
        const char *name;
    } others[] = {{GLUT_ACCUM, "GLUT_ACCUM"},
                  {GLUT_ALPHA, "GLUT_ALPHA"},
                  {GLUT_DEPTH, "GLUT_DEPTH"},
                  {GLUT_STENCIL, "GLUT_STENCIL"},
                  {GLUT_MULTISAMPLE, "GLUT_MULTISAMPLE"},
                  {GLUT_STEREO, "GLUT_STEREO"}};
    // The two bits already written are taken out, and the loop removes each one it names, so that
    // what remains is exactly the bits without a name.
    unsigned rest = mode & ~static_cast<unsigned>(GLUT_INDEX | GLUT_DOUBLE);
    for (const auto &o : others) {
        if ((rest & o.bit) != 0) {
            text += std::string("|") + o.name;
            rest &= ~o.bit;
        }
    }
    // Bits without a name still show, as one number, so that two different modes do not read the
    // same.
    if (rest != 0) {
        text += "|" + std::to_string(rest);
    }
    return text;
}

// The separator is a comma and one space, and a call without arguments ends in "()". Expected
// lists are compared as plain strings, so they must follow this spelling exactly.
void record(const std::string &name, const std::vector<std::string> &arguments = {}) {
    std::string text = name + "(";
    for (size_t i = 0; i < arguments.size(); i++) {
        text += (i > 0 ? ", " : "") + arguments[i];
    }
    recordedCalls.push_back(text + ")");
}

std::string n(double value) {
    return number(value);
}

} // namespace

// Nine significant digits: 0.1f reads 0.100000001, while 1.0f reads just 1. Doubles that differ
// only beyond the ninth digit read the same, and whole numbers of more than nine digits are
// rounded. The longest result, with sign and exponent, fits well within the 32 characters.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

std::string firstDifference(const std::vector<std::string> &seen,
                            const std::vector<std::string> &expected) {
    size_t at = 0;
    // Stops at the first unequal pair or at the end of the shorter list. If one list is the
    // beginning of the other, the place reported is the first call the shorter one lacks.
    while (at < seen.size() && at < expected.size() && seen[at] == expected[at]) {
        at++;
    }
    if (at == seen.size() && at == expected.size()) {
        return "";
    }
    auto around = [at](const std::vector<std::string> &calls) {
        std::string text;
        // The test keeps the unsigned subtraction from wrapping when the difference is among the
        // first three calls. For a difference at 5 the excerpt runs from 2 to 8.
        const size_t from = at < 3 ? 0 : at - 3;
        for (size_t i = from; i < calls.size() && i <= at + 3; i++) {
            text +=
                std::string(i == at ? "  > " : "    ") + std::to_string(i) + " " + calls[i] + "\n";
        }
        // Only an empty list gives no text, since the place never lies beyond the end of either
        // list.
        return text.empty() ? "    (nothing)\n" : text;
    };
    return "call " + std::to_string(at) + " of " + std::to_string(seen.size()) + " differs (of " +
           std::to_string(expected.size()) + " expected); made:\n" + around(seen) + "expected:\n" +
           around(expected);
}

void nameCallback(void (*callback)(), const std::string &name) {
    names<void (*)()>().emplace_back(callback, name);
}
void nameCallback(void (*callback)(unsigned char, int, int), const std::string &name) {
    names<void (*)(unsigned char, int, int)>().emplace_back(callback, name);
}
void nameCallback(void (*callback)(int, int), const std::string &name) {
    names<void (*)(int, int)>().emplace_back(callback, name);
}
void nameCallback(void (*callback)(int), const std::string &name) {
    names<void (*)(int)>().emplace_back(callback, name);
}

// The wrappers: each records its call, then makes it. Vertices of glVertex3f are recorded
// without their coordinates, which the tests of the pictures check.
extern "C" {
// The linker's --wrap option resolves a program's call of glEnd to __wrap_glEnd, and __real_glEnd
// to the library's function. C linkage keeps these names unmangled so that the linker can match
// them. A new wrapper needs its declaration here, its definition below and its own --wrap option.
void __real_glutInit(int *argc, char **argv);
void __real_glutInitDisplayMode(unsigned mode);
void __real_glutInitWindowSize(int width, int height);
int __real_glutCreateWindow(const char *title);
void __real_glutDisplayFunc(void (*callback)());
void __real_glutKeyboardFunc(void (*callback)(unsigned char, int, int));
void __real_glutIdleFunc(void (*callback)());
void __real_glutReshapeFunc(void (*callback)(int, int));
void __real_glutVisibilityFunc(void (*callback)(int));
void __real_glutSwapBuffers();
void __real_glutPostRedisplay();
void __real_glClear(GLbitfield mask);
void __real_glClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a);
void __real_glColor3f(GLfloat r, GLfloat g, GLfloat b);
void __real_glBegin(GLenum mode);
void __real_glEnd();
void __real_glVertex2i(GLint x, GLint y);
void __real_glVertex2f(GLfloat x, GLfloat y);
void __real_glVertex3f(GLfloat x, GLfloat y, GLfloat z);
void __real_glVertex3fv(const GLfloat *v);
void __real_glMatrixMode(GLenum mode);
void __real_glLoadIdentity();
void __real_glPushMatrix();
void __real_glPopMatrix();
void __real_glTranslatef(GLfloat x, GLfloat y, GLfloat z);
void __real_glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z);
void __real_glScalef(GLfloat x, GLfloat y, GLfloat z);
void __real_glViewport(GLint x, GLint y, GLsizei width, GLsizei height);
void __real_glFrustum(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f);
void __real_glOrtho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f);
GLuint __real_glGenLists(GLsizei range);
void __real_glNewList(GLuint list, GLenum mode);
void __real_glEndList();
void __real_glCallList(GLuint list);
void __real_glEnable(GLenum cap);
void __real_glDisable(GLenum cap);
void __real_glCullFace(GLenum mode);
void __real_glPolygonMode(GLenum face, GLenum mode);
void __real_glShadeModel(GLenum mode);
void __real_glFlush();

void __wrap_glutInit(int *argc, char **argv) {
    record("glutInit", {"&argc", "argv"});
    __real_glutInit(argc, argv);
}
void __wrap_glutInitDisplayMode(unsigned mode) {
    record("glutInitDisplayMode", {displayMode(mode)});
    __real_glutInitDisplayMode(mode);
}
void __wrap_glutInitWindowSize(int width, int height) {
    record("glutInitWindowSize", {n(width), n(height)});
    __real_glutInitWindowSize(width, height);
}
int __wrap_glutCreateWindow(const char *title) {
    // The note goes in as it is, without a name or parentheses, and comes directly before the
    // call's own line.
    if (noteBeforeWindow) {
        recordedCalls.push_back(noteBeforeWindow());
    }
    record("glutCreateWindow", {"\"" + std::string(title) + "\""});
    return __real_glutCreateWindow(title);
}
void __wrap_glutDisplayFunc(void (*callback)()) {
    record("glutDisplayFunc", {nameOf(callback)});
    __real_glutDisplayFunc(callback);
}
void __wrap_glutKeyboardFunc(void (*callback)(unsigned char, int, int)) {
    record("glutKeyboardFunc", {nameOf(callback)});
    __real_glutKeyboardFunc(callback);
}
void __wrap_glutIdleFunc(void (*callback)()) {
    record("glutIdleFunc", {nameOf(callback)});
    __real_glutIdleFunc(callback);
}
void __wrap_glutReshapeFunc(void (*callback)(int, int)) {
    record("glutReshapeFunc", {nameOf(callback)});
    __real_glutReshapeFunc(callback);
}
void __wrap_glutVisibilityFunc(void (*callback)(int)) {
    record("glutVisibilityFunc", {nameOf(callback)});
    __real_glutVisibilityFunc(callback);
}
// Nothing is passed on, so GLUT dispatches no events from here and the registered callbacks wait
// for the test to call them.
void __wrap_glutMainLoop() {
    record("glutMainLoop");
}
void __wrap_glutSwapBuffers() {
    record("glutSwapBuffers");
    __real_glutSwapBuffers();
}
void __wrap_glutPostRedisplay() {
    record("glutPostRedisplay");
    __real_glutPostRedisplay();
}
void __wrap_glClear(GLbitfield mask) {
    record("glClear", {enumName(mask)});
    __real_glClear(mask);
}
void __wrap_glClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) {
    record("glClearColor", {n(r), n(g), n(b), n(a)});
    __real_glClearColor(r, g, b, a);
}
void __wrap_glColor3f(GLfloat r, GLfloat g, GLfloat b) {
    record("glColor3f", {n(r), n(g), n(b)});
    __real_glColor3f(r, g, b);
}
void __wrap_glBegin(GLenum mode) {
    record("glBegin", {enumName(mode)});
    __real_glBegin(mode);
}
void __wrap_glEnd() {
    record("glEnd");
    __real_glEnd();
}
void __wrap_glVertex2i(GLint x, GLint y) {
    record("glVertex2i", {n(x), n(y)});
    __real_glVertex2i(x, y);
}
void __wrap_glVertex2f(GLfloat x, GLfloat y) {
    record("glVertex2f", {n(x), n(y)});
    __real_glVertex2f(x, y);
}
void __wrap_glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    record("glVertex3f", {"x", "y", "z"});
    __real_glVertex3f(x, y, z);
}
void __wrap_glVertex3fv(const GLfloat *v) {
    // Reads three floats, so v must point to at least that many, as the real call requires too.
    record("glVertex3fv", {n(v[0]), n(v[1]), n(v[2])});
    __real_glVertex3fv(v);
}
void __wrap_glMatrixMode(GLenum mode) {
    record("glMatrixMode", {enumName(mode)});
    __real_glMatrixMode(mode);
}
void __wrap_glLoadIdentity() {
    record("glLoadIdentity");
    __real_glLoadIdentity();
}
void __wrap_glPushMatrix() {
    record("glPushMatrix");
    __real_glPushMatrix();
}
void __wrap_glPopMatrix() {
    record("glPopMatrix");
    __real_glPopMatrix();
}
void __wrap_glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
    record("glTranslatef", {n(x), n(y), n(z)});
    __real_glTranslatef(x, y, z);
}
void __wrap_glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    record("glRotatef", {n(angle), n(x), n(y), n(z)});
    __real_glRotatef(angle, x, y, z);
}
void __wrap_glScalef(GLfloat x, GLfloat y, GLfloat z) {
    record("glScalef", {n(x), n(y), n(z)});
    __real_glScalef(x, y, z);
}
void __wrap_glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    record("glViewport", {n(x), n(y), n(width), n(height)});
    __real_glViewport(x, y, width, height);
}
// The near plane is called nr because a parameter named n would hide the helper n used in the
// body.
void __wrap_glFrustum(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble nr, GLdouble f) {
    record("glFrustum", {n(l), n(r), n(b), n(t), n(nr), n(f)});
    __real_glFrustum(l, r, b, t, nr, f);
}
void __wrap_glOrtho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble nr, GLdouble f) {
    record("glOrtho", {n(l), n(r), n(b), n(t), n(nr), n(f)});
    __real_glOrtho(l, r, b, t, nr, f);
}
GLuint __wrap_glGenLists(GLsizei range) {
    record("glGenLists", {n(range)});
    return __real_glGenLists(range);
}
void __wrap_glNewList(GLuint list, GLenum mode) {
    // The list's number is part of the line, so an expected record has to use the number
    // glGenLists returned, which its own line does not show.
    record("glNewList", {n(list), enumName(mode)});
    __real_glNewList(list, mode);
}
void __wrap_glEndList() {
    record("glEndList");
    __real_glEndList();
}
void __wrap_glCallList(GLuint list) {
    record("glCallList", {n(list)});
    __real_glCallList(list);
}
void __wrap_glEnable(GLenum cap) {
    record("glEnable", {enumName(cap)});
    __real_glEnable(cap);
}
void __wrap_glDisable(GLenum cap) {
    record("glDisable", {enumName(cap)});
    __real_glDisable(cap);
}
void __wrap_glCullFace(GLenum mode) {
    record("glCullFace", {enumName(mode)});
    __real_glCullFace(mode);
}
void __wrap_glPolygonMode(GLenum face, GLenum mode) {
    record("glPolygonMode", {enumName(face), enumName(mode)});
    __real_glPolygonMode(face, mode);
}
void __wrap_glShadeModel(GLenum mode) {
    record("glShadeModel", {enumName(mode)});
    __real_glShadeModel(mode);
}
void __wrap_glFlush() {
    record("glFlush");
    __real_glFlush();
}
}

// Adds 651 lines: ten strips of 65 (begin, 21 times three, end) and the closing glEndList. The
// glNewList that opens the list is left to the caller.
void appendCheckeredBallCalls(std::vector<std::string> &calls) {
    // Kept across strips: 21 is odd, so a strip that starts white is followed by one that starts
    // red, which makes the checks.
    bool red = false;
    for (int strip = 0; strip < 10; strip++) {
        calls.emplace_back("glBegin(GL_QUAD_STRIP)");
        for (int pair = 0; pair < 21; pair++) {
            calls.emplace_back(red ? "glColor3f(1, 0, 0)" : "glColor3f(1, 1, 1)");
            calls.emplace_back("glVertex3f(x, y, z)");
            calls.emplace_back("glVertex3f(x, y, z)");
            red = !red;
        }
        calls.emplace_back("glEnd()");
    }
    calls.emplace_back("glEndList()");
}

void expectDoubleBufferedRgbaOnBlack() {
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    // As long as no component is negative, the sum is zero only if all three are; alpha is not
    // checked.
    EXPECT_EQ(clear[0] + clear[1] + clear[2], 0.0f) << "black";
    // Both start false, so a query that OpenGL rejects leaves them false and the expectation
    // fails.
    GLboolean doubleBuffered = GL_FALSE, rgba = GL_FALSE;
    glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
    glGetBooleanv(GL_RGBA_MODE, &rgba);
    EXPECT_TRUE(doubleBuffered);
    EXPECT_TRUE(rgba);
}
