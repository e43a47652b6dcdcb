// The draw command: the lesson's window opened as its start-up opens it, the scene driven to
// one picture's keys and steps, and what one repaint draws recorded through feedback mode,
// with the pixels the student's GL lit for it beside.
#include "checker.h"

#include "glut_platform.h"
#include <cstdio>
#include <cstdlib>

static Picture picture;
static std::string drawingPath;
static std::string picturePath;
static int windowWidth = 0;
static int windowHeight = 0;

// The repaint run in feedback mode: nothing is drawn, every primitive is handed back.
static Drawing feedbackOf(void (*draw)()) {
    static std::vector<GLfloat> buffer(1 << 21);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint count = glRenderMode(GL_RENDER);
    Drawing drawing;
    drawing.width = windowWidth;
    drawing.height = windowHeight;
    drawing.overflow = count < 0;
    GLint shading = GL_SMOOTH;
    glGetIntegerv(GL_SHADE_MODEL, &shading);
    auto vertex = [&](GLint &i) {
        const Vertex v = {buffer[i],     buffer[i + 1], buffer[i + 3],
                          buffer[i + 4], buffer[i + 5], buffer[i + 6]};
        i += 7; // x, y, z, r, g, b, a
        return v;
    };
    for (GLint i = 0; i < count;) {
        const auto token = static_cast<GLint>(buffer[i++]);
        Primitive p{Kind::Polygon, {}, {}, {}};
        if (token == GL_POLYGON_TOKEN) {
            const auto n = static_cast<GLint>(buffer[i++]);
            for (GLint k = 0; k < n; k++) {
                p.vertices.push_back(vertex(i));
            }
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            p.kind = Kind::Line;
            p.vertices.push_back(vertex(i));
            p.vertices.push_back(vertex(i));
        } else if (token == GL_POINT_TOKEN) {
            p.kind = Kind::Point;
            p.vertices.push_back(vertex(i));
        } else if (token == GL_BITMAP_TOKEN) {
            p.kind = Kind::Bitmap;
            p.vertices.push_back(vertex(i));
        } else if (token == GL_DRAW_PIXEL_TOKEN || token == GL_COPY_PIXEL_TOKEN) {
            i += 7;
            continue;
        } else { // GL_PASS_THROUGH_TOKEN and its one value
            i += 1;
            continue;
        }
        p.style.flat = shading == GL_FLAT;
        drawing.primitives.push_back(p);
    }
    return drawing;
}

// The window's pixels as the GL lit them, rows from the top.
static void writePixels(const std::string &path) {
    std::vector<unsigned char> rows(static_cast<std::size_t>(windowWidth) * windowHeight * 3);
    std::vector<unsigned char> flipped(rows.size());
    glFinish();
    glReadBuffer((lesson.displayMode & GLUT_DOUBLE) != 0 ? GL_BACK : GL_FRONT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, windowWidth, windowHeight, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    const std::size_t stride = static_cast<std::size_t>(windowWidth) * 3;
    for (int y = 0; y < windowHeight; y++) {
        std::copy(rows.begin() + static_cast<long>(stride * y),
                  rows.begin() + static_cast<long>(stride * (y + 1)),
                  flipped.begin() + static_cast<long>(stride * (windowHeight - 1 - y)));
    }
    writePng(path, windowWidth, windowHeight, flipped);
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
    const Drawing drawing = feedbackOf(lesson.display);
    lesson.display();
    writePixels(picturePath);
    const bool written = writeDrawing(drawingPath, drawing);
    std::fflush(stdout);
    std::exit(written ? 0 : 3);
}

int drawPicture(char **argv, const Exercise &exercise, int number, const std::string &folder) {
    picture = exercise.pictures[static_cast<std::size_t>(number - 1)];
    const std::string base = folder + "/" + exercise.name + "-" + std::to_string(number);
    drawingPath = base + ".txt";
    picturePath = base + ".png";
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
