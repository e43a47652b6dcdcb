// checkerball's own start-up, main.cpp as the program runs it: the OpenGL and GLUT calls it
// makes, in order, and the OpenGL state it leaves for the main loop.
#include <gtest/gtest.h>

#include "callrecord.h"
#include "checkerball.h"

#include <GL/glut.h>

// Runs the program's main once, before any test, and then checks what that run left behind: the
// recorded calls, the returned status and the live OpenGL state. The tests make no start-up calls
// themselves, so they depend on main below having named the callbacks, run programMain and got
// control back from it.
int programMain(int argc, char **argv); // checkerball/main.cpp, built here with main renamed

namespace {

// Stays -1 until programMain returns, so it can't be mistaken for the 0 that the test expects.
int status = -1;

TEST(CheckerballStartup, CallsInOrder) {
    std::vector<std::string> expected = {
        "glutInit(&argc, argv)",
        "glutInitDisplayMode(GLUT_RGB|GLUT_DOUBLE)",
        "glutCreateWindow(\"Hopsel (Original)\")",
        "glGenLists(1)",
        "glNewList(" + number(ballList) + ", GL_COMPILE)",
    };
    appendCheckeredBallCalls(expected);
    expected.insert(expected.end(), {
                                        "glCullFace(GL_BACK)",
                                        "glEnable(GL_CULL_FACE)",
                                        "glDisable(GL_DITHER)",
                                        "glShadeModel(GL_FLAT)",
                                        "glutDisplayFunc(onDisplay)",
                                        "glutReshapeFunc(onReshape)",
                                        "glutVisibilityFunc(onVisibility)",
                                        "glutKeyboardFunc(onKey)",
                                        "glutMainLoop()",
                                    });
    EXPECT_EQ(firstDifference(recordedCalls, expected), "");
    EXPECT_EQ(status, 0) << "main's result once the main loop returns";
}

TEST(CheckerballStartup, LeavesItsOpenGLState) {
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    GLint cullFace = 0, frontFace = 0, shading = 0, mode = 0;
    glGetIntegerv(GL_CULL_FACE_MODE, &cullFace);
    EXPECT_EQ(cullFace, GL_BACK);
    glGetIntegerv(GL_FRONT_FACE, &frontFace);
    EXPECT_EQ(frontFace, GL_CCW) << "OpenGL's default winding";
    EXPECT_FALSE(glIsEnabled(GL_DITHER));
    glGetIntegerv(GL_SHADE_MODEL, &shading);
    EXPECT_EQ(shading, GL_FLAT);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    // Both matrices are the identity until the first reshape sets the projection.
    for (GLenum which : {GL_PROJECTION_MATRIX, GL_MODELVIEW_MATRIX}) {
        GLdouble m[16];
        glGetDoublev(which, m);
        for (int i = 0; i < 16; i++) {
            // In a 4x4 matrix stored as 16 numbers the diagonal is at 0, 5, 10 and 15, the
            // multiples of 5.
            EXPECT_EQ(m[i], i % 5 == 0 ? 1.0 : 0.0) << "matrix " << which << " element " << i;
        }
    }
    expectDoubleBufferedRgbaOnBlack();
    EXPECT_TRUE(glIsList(ballList));
}

} // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The names must be known before programMain registers the callbacks, because the expected
    // calls spell them out, as in "glutDisplayFunc(onDisplay)".
    nameCallback(onDisplay, "onDisplay");
    nameCallback(onReshape, "onReshape");
    nameCallback(onVisibility, "onVisibility");
    nameCallback(onKey, "onKey");
    nameCallback(onIdle, "onIdle");
    // glutInit may change its arguments, so the program gets a writable array of its own, ended by
    // a null pointer as argv must be, and not the test runner's.
    static char name[] = "checkerball";
    static char *args[] = {name, nullptr};
    int count = 1;
    status = programMain(count, args);
    return RUN_ALL_TESTS();
}
