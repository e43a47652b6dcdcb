// typeplate's own start-up, main.cpp as the program runs it, in the configuration of the scene
// library this test is linked with: the OpenGL and GLUT calls it makes, in order, and the
// OpenGL state it leaves for the main loop.
#include <gtest/gtest.h>

#include "callrecord.h"
#include "typeplate.h"

#include <GL/glut.h>

int programMain(int argc, char **argv); // typeplate/main.cpp, built here with main renamed

namespace {

#ifdef DOUBLE_BUFFERED
const bool DOUBLE = true;
#else
const bool DOUBLE = false;
#endif

int status = -1;

TEST(TypeplateStartup, CallsInOrder) {
    const std::vector<std::string> expected = {
        "glutInit(&argc, argv)",
        "glutInitWindowSize(600, 300)",
        DOUBLE ? "glutInitDisplayMode(GLUT_RGB|GLUT_DOUBLE)"
               : "glutInitDisplayMode(GLUT_RGB|GLUT_SINGLE)",
        DOUBLE ? "glutCreateWindow(\"GLUT bitmap fonts (Double buffered)\")"
               : "glutCreateWindow(\"GLUT bitmap fonts (Single buffered)\")",
        "glClearColor(1, 1, 1, 1)",
        "glColor3f(0, 0, 0)",
        "glutDisplayFunc(onDisplay)",
        "glutMainLoop()",
    };
    EXPECT_EQ(firstDifference(recordedCalls, expected), "");
    EXPECT_EQ(status, 0) << "main's result once the main loop returns";
}

TEST(TypeplateStartup, LeavesItsOpenGLState) {
    GLfloat clear[4], current[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glGetFloatv(GL_CURRENT_COLOR, current);
    for (int c = 0; c < 4; c++) {
        EXPECT_EQ(clear[c], 1.0f) << "clear colour, channel " << c << ": white";
        EXPECT_EQ(current[c], c < 3 ? 0.0f : 1.0f) << "current colour, channel " << c << ": black";
    }
    for (GLenum which : {GL_PROJECTION_MATRIX, GL_MODELVIEW_MATRIX}) {
        GLdouble m[16];
        glGetDoublev(which, m);
        for (int i = 0; i < 16; i++) {
            EXPECT_EQ(m[i], i % 5 == 0 ? 1.0 : 0.0) << "matrix " << which << " element " << i;
        }
    }
    GLboolean doubleBuffered = GL_TRUE;
    glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
    EXPECT_EQ(doubleBuffered != GL_FALSE, DOUBLE);
    EXPECT_EQ(glutGet(GLUT_WINDOW_WIDTH), 600);
    EXPECT_EQ(glutGet(GLUT_WINDOW_HEIGHT), 300);
}

} // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    nameCallback(onDisplay, "onDisplay");
    static char name[] = "typeplate";
    static char *args[] = {name, nullptr};
    int count = 1;
    status = programMain(count, args);
    return RUN_ALL_TESTS();
}
