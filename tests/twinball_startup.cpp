// twinball's own start-up, main.cpp as the program runs it: the console first (the banner
// shown and one key read before the window opens), then the OpenGL and GLUT calls in order,
// and the OpenGL state it leaves for the main loop.
#include <gtest/gtest.h>

#include "callrecord.h"
#include "glwindow.h"
#include "testdata.h"
#include "twinball.h"

#include <GL/glut.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

int programMain(int argc, char **argv); // twinball/main.cpp, built here with main renamed

namespace {

int status = -1;

std::string escaped(const std::string &text) {
    std::string out;
    for (char c : text) {
        out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : std::string(1, c);
    }
    return out;
}

// What the console holds when the window is about to open: the text written so far (standard
// output is a file meanwhile), whether the key has been read, whether the frame is blank.
std::string consoleNow() {
    std::fflush(stdout);
    struct stat file = {};
    fstat(STDOUT_FILENO, &file);
    std::string text(static_cast<size_t>(file.st_size), '\0');
    if (pread(STDOUT_FILENO, &text[0], text.size(), 0) != file.st_size) {
        text = "(unreadable)";
    }
    int waiting = -1;
    ioctl(STDIN_FILENO, FIONREAD, &waiting);
    bool blank = true;
    for (const auto &row : textFrame) {
        for (int column = 0; column < FRAME_COLUMNS; column++) {
            blank = blank && row[column] == ' ';
        }
    }
    return "console: \"" + escaped(text) + "\", " +
           (waiting == 0 ? "key read" : std::to_string(waiting) + " bytes waiting") + ", frame " +
           (blank ? "blank" : "not blank");
}

TEST(TwinballStartup, ConsoleFirstThenTheWindowInOrder) {
    std::vector<std::string> expected = {
        "glutInit(&argc, argv)",
        "glutInitDisplayMode(GLUT_RGB|GLUT_DOUBLE)",
        "console: \"" + escaped(testData("twinball-banner.txt")) + "\", key read, frame blank",
        "glutCreateWindow(\"conHopsel [toggle (r)ed,(c)onsole,(b)all]\")",
        "glGenLists(1)",
        "glNewList(" + number(ballList) + ", GL_COMPILE)",
    };
    appendCheckeredBallCalls(expected);
    expected.insert(expected.end(), {
                                        "glShadeModel(GL_FLAT)",
                                        "glOrtho(-6, 6, -5.7, 6, -6, 6)",
                                        "glutDisplayFunc(onDisplay)",
                                        "glutIdleFunc(onIdle)",
                                        "glutKeyboardFunc(onKey)",
                                        "glutMainLoop()",
                                    });
    EXPECT_EQ(firstDifference(recordedCalls, expected), "");
    EXPECT_EQ(status, 0) << "main's result once the main loop returns";
}

void expectMatrix(GLenum which, const double (&expected)[16], const char *name) {
    GLdouble m[16];
    glGetDoublev(which, m);
    for (int i = 0; i < 16; i++) {
        EXPECT_NEAR(m[i], expected[i], 1e-6) << name << " element " << i;
    }
}

TEST(TwinballStartup, LeavesItsOpenGLState) {
    GLint shading = 0, mode = 0;
    glGetIntegerv(GL_SHADE_MODEL, &shading);
    EXPECT_EQ(shading, GL_FLAT);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    // The view box x -6..6, y -5.7..6, z -6..6 on the model-view matrix; projection untouched.
    const double box[16] = {2 / 12.0, 0, 0,         0, 0, 2 / 11.7,          0, 0,
                            0,        0, -2 / 12.0, 0, 0, -(6 - 5.7) / 11.7, 0, 1};
    expectMatrix(GL_MODELVIEW_MATRIX, box, "model-view");
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    expectMatrix(GL_PROJECTION_MATRIX, identity, "projection");
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    expectDoubleBufferedRgbaOnBlack();
    EXPECT_TRUE(glIsList(ballList));
}

} // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    nameCallback(onDisplay, "onDisplay");
    nameCallback(onIdle, "onIdle");
    nameCallback(onKey, "onKey");
    noteBeforeWindow = consoleNow;
    // The key for the banner's wait comes from a pipe.
    int keys[2];
    if (pipe(keys) != 0 || write(keys[1], "k", 1) != 1) {
        return 2;
    }
    dup2(keys[0], STDIN_FILENO);
    close(keys[0]);
    static char name[] = "twinball";
    static char *args[] = {name, nullptr};
    int count = 1;
    captureStdout([&] { status = programMain(count, args); });
    close(keys[1]);
    return RUN_ALL_TESTS();
}
