// docs/pipeline.md, kept true: one corner of wirebox's cube followed from glVertex3fv to its
// pixel, with the matrices wirebox's own drawCube() leaves in the GL state when it begins a
// face. The test writes each worked example as the page shows it and fails when the page
// holds another text, or when the window coordinates it works out are not the ones OpenGL's
// feedback mode reports for the same frame.
#include <gtest/gtest.h>

#include "feedback.h"
#include "glwindow.h"
#include "image.h"
#include "wirebox.h"

#include <GL/glut.h>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// What drawCube() had set when it began its first face: read through the real glBegin.
struct Captured {
    bool seen = false;
    float modelview[16];
    float projection[16];
    int viewport[4];
} captured;

} // namespace

extern "C" void __real_glBegin(GLenum mode);
extern "C" void __wrap_glBegin(GLenum mode) {
    if (!captured.seen) {
        glGetFloatv(GL_MODELVIEW_MATRIX, captured.modelview);
        glGetFloatv(GL_PROJECTION_MATRIX, captured.projection);
        glGetIntegerv(GL_VIEWPORT, captured.viewport);
        captured.seen = true;
    }
    __real_glBegin(mode);
}

namespace {

const int CORNER = 2; // cubeVertices[2], (+1, +1, +1): the front face's upper right corner

std::string page() {
    std::ifstream file(PIPELINE_PAGE);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A column-major GL matrix times a column vector.
void transform(const float m[16], const double in[4], double out[4]) {
    for (int row = 0; row < 4; row++) {
        out[row] = 0;
        for (int col = 0; col < 4; col++) {
            out[row] += static_cast<double>(m[col * 4 + row]) * in[col];
        }
    }
}

std::string format(const char *fmt, double a, double b = 0, double c = 0, double d = 0) {
    char line[160];
    std::snprintf(line, sizeof line, fmt, a, b, c, d);
    return line;
}

// The matrix in the layout of a textbook: rows as printed, glGetFloatv's columns downwards.
std::string matrix(const char *name, const float m[16]) {
    std::string text = std::string(name) + "\n";
    for (int row = 0; row < 4; row++) {
        text += format("  %9.4f %9.4f %9.4f %9.4f\n", m[row], m[4 + row], m[8 + row], m[12 + row]);
    }
    return text;
}

struct Example {
    const char *title;
    const char *keys;
};

struct Worked {
    std::string text;
    double windowX, windowY, depth;
};

// The frame after the keys, from a fresh start, worked out for the corner.
Worked work(const Example &example) {
    eyeZ = 10.0f;
    viewportScale = 1.0f;
    perspectiveOn = 1;
    cullingOn = 0;
    angleX = angleY = angleZ = 0.0f;
    captureStdout([&] {
        for (const char *key = example.keys; *key != 0; key++) {
            onKey(static_cast<unsigned char>(*key), 0, 0);
        }
    });
    captured.seen = false;
    drawCube();
    EXPECT_TRUE(captured.seen) << "drawCube() began no face";

    const float *v = cubeVertices[CORNER];
    const double object[4] = {v[0], v[1], v[2], 1.0};
    double eye[4], clip[4];
    transform(captured.modelview, object, eye);
    transform(captured.projection, eye, clip);
    const double ndc[3] = {clip[0] / clip[3], clip[1] / clip[3], clip[2] / clip[3]};
    const int *vp = captured.viewport;
    const double windowX = vp[0] + (ndc[0] + 1) * vp[2] / 2;
    const double windowY = vp[1] + (ndc[1] + 1) * vp[3] / 2;
    const double depth = (ndc[2] + 1) / 2; // glDepthRange(0, 1), the default

    std::string text = std::string(example.title) + "\n";
    text += matrix("model-view matrix (GL_MODELVIEW_MATRIX):", captured.modelview);
    text += matrix("projection matrix (GL_PROJECTION_MATRIX):", captured.projection);
    text += format("viewport (GL_VIEWPORT): x %.0f, y %.0f, width %.0f, height %.0f\n", vp[0],
                   vp[1], vp[2], vp[3]);
    text += format("object      (%.4f, %.4f, %.4f, %.4f)\n", object[0], object[1], object[2],
                   object[3]);
    text += format("eye         (%.4f, %.4f, %.4f, %.4f)\n", eye[0], eye[1], eye[2], eye[3]);
    text += format("clip        (%.4f, %.4f, %.4f, %.4f)\n", clip[0], clip[1], clip[2], clip[3]);
    text += format("NDC         (%.4f, %.4f, %.4f)\n", ndc[0], ndc[1], ndc[2]);
    text += format("window      (%.2f, %.2f), depth %.4f\n", windowX, windowY, depth);
    text += format("pixel       column %.0f, row %.0f from the bottom, %.0f from the top\n",
                   std::floor(windowX), std::floor(windowY), 299 - std::floor(windowY));
    return {text, windowX, windowY, depth};
}

const Example EXAMPLES[] = {
    {"perspective, at the start (eyez 10, no turns)", ""},
    {"orthographic, after p", "p"},
    {"perspective, after Y × 9 (45 degrees about y)", "YYYYYYYYY"},
};

TEST(Pipeline, ThePageShowsWhatTheProgramComputes) {
    const std::string text = page();
    ASSERT_FALSE(text.empty()) << "no page " << PIPELINE_PAGE;
    for (const Example &example : EXAMPLES) {
        const Worked worked = work(example);
        EXPECT_NE(text.find(worked.text), std::string::npos)
            << PIPELINE_PAGE << " does not show, as one block:\n"
            << worked.text;
    }
}

// The chain as the page writes it is the one OpenGL runs: the corner's window coordinates are
// among those that feedback mode reports for the same drawCube().
TEST(Pipeline, TheWorkedCornerIsWhereOpenGLPutsIt) {
    for (const Example &example : EXAMPLES) {
        const Worked worked = work(example);
        const Feedback drawn = feedbackOf(drawCube);
        int found = 0;
        for (const auto &line : drawn.lines) {
            for (const FeedbackVertex &p : line) {
                if (std::abs(p.x - worked.windowX) < 0.01 &&
                    std::abs(p.y - worked.windowY) < 0.01 && std::abs(p.z - worked.depth) < 1e-4) {
                    found++;
                }
            }
        }
        // Three faces meet at a corner; each of their outlines has two edges ending there.
        EXPECT_EQ(found, 6) << example.title << ": the corner at (" << worked.windowX << ", "
                            << worked.windowY << "), depth " << worked.depth;
    }
}

// e scales the perspective viewport by 1 / 0.9 a press. The viewport's width and height are
// held at GL_MAX_VIEWPORT_DIMS while its corner goes on moving left and down, so the cube
// leaves the window: still partly inside after 38 presses, wholly outside after 39.
TEST(Pipeline, TheViewportPastItsLimitTakesTheCubeOutOfTheWindow) {
    GLint limit[2];
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, limit);
    std::printf("GL_MAX_VIEWPORT_DIMS %d x %d\n", limit[0], limit[1]);
    const struct {
        int presses;
        bool inside;
    } cases[] = {{37, true}, {38, true}, {39, false}, {60, false}};
    for (const auto &c : cases) {
        work({"", std::string(static_cast<size_t>(c.presses), 'e').c_str()});
        GLint vp[4];
        glGetIntegerv(GL_VIEWPORT, vp);
        onDisplay();
        const int white = countPixels(grabTestWindow(), {255, 255, 255}, 60);
        std::printf("e x %d: glViewport asked for x %.0f, width %.0f; GL_VIEWPORT x %d, width "
                    "%d; %d white pixels\n",
                    c.presses, std::trunc(300 * (1.0 - viewportScale) / 2.0),
                    std::trunc(300.0 * viewportScale), vp[0], vp[2], white);
        EXPECT_EQ(white > 0, c.inside) << "e x " << c.presses;
    }
}

} // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    openTestWindow(WINDOW_TITLE, GLUT_DOUBLE, 300, 300, onDisplay);
    captureStdout(initScene);
    return RUN_ALL_TESTS();
}
