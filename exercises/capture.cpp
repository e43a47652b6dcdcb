// The draw command: the lesson's window opened as its start-up opens it, the scene driven to
// one picture's keys and steps, and what two repaints draw recorded through feedback mode,
// then the pixels the student's GL lit for a third, and the shapes of the glyphs drawn.
#include "checker.h"
#include "notes.h"

#include "glut_platform.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>

static Picture picture;
static std::string drawingPath;
static std::string againPath;
static std::string picturePath;
static int windowWidth = 0;
static int windowHeight = 0;

// A repaint run in feedback mode: nothing is drawn, every primitive is handed back with the
// notes of the state it was drawn with. The state at its start is GL's own, read just before.
static Drawing feedbackOf(void (*draw)()) {
    static std::vector<GLfloat> buffer(1 << 21);
    const GlState start = currentState();
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint count = glRenderMode(GL_RENDER);
    Drawing drawing = readFeedback(buffer, count, start);
    drawing.width = windowWidth;
    drawing.height = windowHeight;
    return drawing;
}

static bool doubleBuffered() {
    return (lesson.displayMode & GLUT_DOUBLE) != 0;
}

// Reads WIDTH x HEIGHT pixels at the window's bottom-left corner, rows from the bottom.
static std::vector<unsigned char> readPixels(GLenum buffer, int width, int height) {
    std::vector<unsigned char> rows(static_cast<std::size_t>(width) * height * 3);
    glFinish();
    glReadBuffer(buffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    return rows;
}

// The pixels of a repaint drawn for real, as the student sees them: for a double-buffered
// window the back buffer read just before the lesson's own glutSwapBuffers (the last, where
// it swaps more than once); where it does not swap, the front buffer after the repaint.
static std::vector<unsigned char> swapped;

static void readBeforeSwap() {
    swapped = readPixels(GL_BACK, windowWidth, windowHeight);
}

static void writePixels(const std::string &path, void (*draw)()) {
    swapped.clear();
    recordBeforeSwap = doubleBuffered() ? readBeforeSwap : nullptr;
    draw();
    recordBeforeSwap = nullptr;
    const std::vector<unsigned char> rows =
        swapped.empty() ? readPixels(GL_FRONT, windowWidth, windowHeight) : swapped;
    std::vector<unsigned char> flipped(rows.size());
    const std::size_t stride = static_cast<std::size_t>(windowWidth) * 3;
    for (int y = 0; y < windowHeight; y++) {
        std::copy(rows.begin() + static_cast<long>(stride * y),
                  rows.begin() + static_cast<long>(stride * (y + 1)),
                  flipped.begin() + static_cast<long>(stride * (windowHeight - 1 - y)));
    }
    writePng(path, windowWidth, windowHeight, flipped);
}

static bool sameGlyph(const Glyph &a, const Glyph &b) {
    return a.font == b.font && a.character == b.character;
}

// Each glyph drawn alone in white on black, its raster position at the centre of the pixel
// (16, 16) of the cleared window, and the pixels it lit read back. GLUT's fonts are at most 24
// pixels high and wide, so a square of 64 holds any of them.
static std::vector<GlyphShape> shapesOf(const std::vector<Glyph> &glyphs) {
    const int origin = 16;
    const int width = std::min(64, windowWidth);
    const int height = std::min(64, windowHeight);
    const GLenum buffer = doubleBuffered() ? GL_BACK : GL_FRONT;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, windowWidth, 0, windowHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glViewport(0, 0, windowWidth, windowHeight);
    const GLenum off[] = {GL_LIGHTING,     GL_TEXTURE_2D,   GL_DEPTH_TEST, GL_BLEND,         GL_FOG,
                          GL_STENCIL_TEST, GL_SCISSOR_TEST, GL_ALPHA_TEST, GL_COLOR_LOGIC_OP};
    for (const GLenum cap : off) {
        glDisable(cap);
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDrawBuffer(buffer);
    glClearColor(0, 0, 0, 0);
    std::vector<GlyphShape> shapes;
    for (const Glyph &glyph : glyphs) {
        glClear(GL_COLOR_BUFFER_BIT);
        glColor3f(1, 1, 1);
        glRasterPos2f(origin + 0.5f, origin + 0.5f);
        glutBitmapCharacter(glutFont(glyph.font), glyph.character);
        const std::vector<unsigned char> rows = readPixels(buffer, width, height);
        auto lit = [&](int x, int y) {
            const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
            return rows[at] > 127 || rows[at + 1] > 127 || rows[at + 2] > 127;
        };
        int left = width, bottom = height, right = -1, top = -1;
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                if (lit(x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    bottom = std::min(bottom, y);
                    top = std::max(top, y);
                }
            }
        }
        GlyphShape shape;
        shape.glyph = glyph;
        if (right >= 0) { // a space lights nothing
            shape.left = left - origin;
            shape.bottom = bottom - origin;
            shape.width = right - left + 1;
            shape.height = top - bottom + 1;
            for (int y = bottom; y <= top; y++) {
                for (int x = left; x <= right; x++) {
                    shape.bits.push_back(lit(x, y));
                }
            }
        }
        shapes.push_back(shape);
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    return shapes;
}

// The shapes of the glyphs that DRAWING draws, from SHAPES.
static void addShapes(Drawing &drawing, const std::vector<GlyphShape> &shapes) {
    for (const GlyphShape &shape : shapes) {
        for (const Primitive &p : drawing.primitives) {
            if (p.kind == Kind::Bitmap && sameGlyph(p.glyph, shape.glyph)) {
                drawing.shapes.push_back(shape);
                break;
            }
        }
    }
}

// The distinct glyphs of GLUT's fonts that the drawings draw, in the order first drawn.
static std::vector<Glyph> glyphsOf(const std::vector<const Drawing *> &drawings) {
    std::vector<Glyph> glyphs;
    for (const Drawing *drawing : drawings) {
        for (const Primitive &p : drawing->primitives) {
            if (p.kind != Kind::Bitmap || glutFont(p.glyph.font) == nullptr) {
                continue;
            }
            const auto known = std::find_if(glyphs.begin(), glyphs.end(),
                                            [&](const Glyph &g) { return sameGlyph(g, p.glyph); });
            if (known == glyphs.end()) {
                glyphs.push_back(p.glyph);
            }
        }
    }
    return glyphs;
}

// Runs once, when the window is first shown: the scene as the program's start-up leaves it,
// then the picture's keys (at step 0), its steps of the motion and its extra repaints.
static void onFirstDisplay() {
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    lesson.initScene();
    if (lesson.reshape != nullptr) {
        lesson.reshape(windowWidth, windowHeight);
    } else {
        glViewport(0, 0, windowWidth, windowHeight);
    }
    if (lesson.key != nullptr) {
        for (const auto &key : picture.keys) {
            for (int i = 0; i < key.second; i++) {
                lesson.key(static_cast<unsigned char>(key.first), 0, 0);
            }
        }
    }
    if (lesson.idle != nullptr) {
        for (int i = 0; i < picture.steps; i++) {
            lesson.idle();
        }
    }
    for (int i = 0; i < picture.repaints; i++) {
        lesson.display();
    }
    Drawing first = feedbackOf(lesson.display);
    Drawing again = feedbackOf(lesson.display);
    writePixels(picturePath, lesson.display);
    const std::vector<GlyphShape> shapes = shapesOf(glyphsOf({&first, &again}));
    addShapes(first, shapes);
    addShapes(again, shapes);
    const bool written = writeDrawing(drawingPath, first) && writeDrawing(againPath, again);
    std::fflush(stdout);
    std::exit(written ? 0 : 3);
}

int drawPicture(char **argv, const Exercise &exercise, int number, const std::string &folder) {
    picture = exercise.pictures[static_cast<std::size_t>(number - 1)];
    drawingPath = recordPath(folder, exercise.name, number);
    againPath = recordPath(folder, exercise.name, number, true);
    picturePath = folder + "/" + exercise.name + "-" + std::to_string(number) + ".png";
    windowWidth = picture.width > 0 ? picture.width : lesson.windowWidth();
    windowHeight = picture.height > 0 ? picture.height : lesson.windowHeight();
    int glutArguments = 1; // the program's name alone: the rest is the checker's
    glutInit(&glutArguments, argv);
    glutInitDisplayMode(lesson.displayMode);
    // Wholly on the screen: where no window manager places it (Xvfb), a window at (-1, -1)
    // is partly off it, and softpipe's read of a single-buffered window then fails.
    glutInitWindowPosition(20, 20);
    glutInitWindowSize(windowWidth, windowHeight);
    glutCreateWindow(lesson.title);
    glutDisplayFunc(onFirstDisplay);
    glutMainLoop();
    return 0;
}
