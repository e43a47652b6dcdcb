// wirebox's own start-up, main.cpp as the program runs it: the OpenGL and GLUT calls it makes,
// in order (the first frame, drawn through initScene's blank key, included), the panel it
// prints, and the OpenGL state it leaves for the main loop.
#include <gtest/gtest.h>

#include "callrecord.h"
#include "glwindow.h"
#include "testdata.h"
#include "wirebox.h"

#include <GL/glut.h>

int programMain(int argc, char **argv); // wirebox/main.cpp, built here with main renamed

namespace {

std::string printed;
int status = -1;

// The cube as it is drawn: the faces in their order, each through its four corners.
std::vector<std::string> cubeCalls() {
    const int corners[8][3] = {{-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1},
                               {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}};
    const int faces[6][4] = {{0, 1, 2, 3}, {1, 0, 4, 5}, {1, 5, 6, 2},
                             {4, 0, 3, 7}, {3, 2, 6, 7}, {5, 4, 7, 6}};
    std::vector<std::string> calls;
    for (const auto &face : faces) {
        calls.emplace_back("glBegin(GL_POLYGON)");
        for (int corner : face) {
            const int *c = corners[corner];
            calls.push_back("glVertex3fv(" + number(c[0]) + ", " + number(c[1]) + ", " +
                            number(c[2]) + ")");
        }
        calls.emplace_back("glEnd()");
    }
    return calls;
}

TEST(WireboxStartup, CallsInOrder) {
    std::vector<std::string> expected = {
        "glutInit(&argc, argv)",
        "glutInitDisplayMode(GLUT_RGB|GLUT_DOUBLE)",
        "glutInitWindowSize(300, 300)",
        "glutCreateWindow(\"Vantu goes OpenGL\")",
        "glutDisplayFunc(onDisplay)",
        "glutKeyboardFunc(onKey)",
        // initScene
        "glPolygonMode(GL_FRONT_AND_BACK, GL_LINE)",
        // its blank key: the panel, then the first frame
        "glClear(GL_COLOR_BUFFER_BIT)",
        "glMatrixMode(GL_PROJECTION)",
        "glLoadIdentity()",
        "glViewport(0, 0, 300, 300)",
        // the diagonal 3.464 and the far plane 10 + 2 x 3.464, as floats widened
        "glFrustum(" + number(-3.464f) + ", " + number(3.464f) + ", " + number(-3.464f) + ", " +
            number(3.464f) + ", 10, 16.928)",
        "glDisable(GL_CULL_FACE)",
        "glMatrixMode(GL_MODELVIEW)",
        "glPushMatrix()",
        "glTranslatef(0, 0, " + number(-11.732f) + ")",
        "glRotatef(0, 1, 0, 0)",
        "glRotatef(0, 0, 1, 0)",
        "glRotatef(0, 0, 0, 1)",
    };
    const std::vector<std::string> cube = cubeCalls();
    expected.insert(expected.end(), cube.begin(), cube.end());
    expected.insert(expected.end(), {"glPopMatrix()", "glutSwapBuffers()", "glutMainLoop()"});
    EXPECT_EQ(firstDifference(recordedCalls, expected), "");
    EXPECT_EQ(status, 0) << "main's result once the main loop returns";
}

TEST(WireboxStartup, PrintsTheStartPanel) {
    EXPECT_EQ(printed, testData("wirebox-panel-start.txt"));
}

void expectMatrix(GLenum which, const double (&expected)[16], const char *name) {
    GLdouble m[16];
    glGetDoublev(which, m);
    for (int i = 0; i < 16; i++) {
        EXPECT_NEAR(m[i], expected[i], 1e-5) << name << " element " << i;
    }
}

TEST(WireboxStartup, LeavesItsOpenGLState) {
    GLint polygonMode[2];
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    EXPECT_EQ(polygonMode[0], GL_LINE) << "front faces";
    EXPECT_EQ(polygonMode[1], GL_LINE) << "back faces";
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], 300);
    EXPECT_EQ(viewport[3], 300);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);

    // The frustum with left -d, right d, bottom -d, top d, near n and far f, column by column.
    const double d = 3.464, n = 10, f = 10 + 2 * 3.464;
    const double frustum[16] = {
        n / d, 0, 0, 0, 0, n / d, 0, 0, 0, 0, -(f + n) / (f - n), -1, 0, 0, -2 * f * n / (f - n),
        0};
    expectMatrix(GL_PROJECTION_MATRIX, frustum, "projection");
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    expectMatrix(GL_MODELVIEW_MATRIX, identity, "model-view, popped after the frame");

    GLboolean doubleBuffered = GL_FALSE, rgba = GL_FALSE;
    glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
    glGetBooleanv(GL_RGBA_MODE, &rgba);
    EXPECT_TRUE(doubleBuffered);
    EXPECT_TRUE(rgba);
    EXPECT_EQ(glutGet(GLUT_WINDOW_WIDTH), 300);
    EXPECT_EQ(glutGet(GLUT_WINDOW_HEIGHT), 300);
}

} // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    nameCallback(onDisplay, "onDisplay");
    nameCallback(onKey, "onKey");
    static char name[] = "wirebox";
    static char *args[] = {name, nullptr};
    int count = 1;
    printed = captureStdout([&] { status = programMain(count, args); });
    return RUN_ALL_TESTS();
}
