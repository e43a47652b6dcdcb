// wirebox through its own functions, in a real 300 x 300 window: the key table, the angle
// wrap, the eye and viewport numbers, the panel values, and the picture they draw.
#include <gtest/gtest.h>

#include "glwindow.h"
#include "image.h"
#include "testdata.h"
#include "wirebox.h"

#include <GL/glut.h>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {

struct ViewState {
    float eyeZ, viewportScale;
    int perspectiveOn, cullingOn;
    float angleX, angleY, angleZ;

    bool operator==(const ViewState &o) const {
        return eyeZ == o.eyeZ && viewportScale == o.viewportScale &&
               perspectiveOn == o.perspectiveOn && cullingOn == o.cullingOn && angleX == o.angleX &&
               angleY == o.angleY && angleZ == o.angleZ;
    }
};

std::ostream &operator<<(std::ostream &out, const ViewState &s) {
    return out << "{eyeZ " << s.eyeZ << ", scale " << s.viewportScale << ", persp "
               << s.perspectiveOn << ", cull " << s.cullingOn << ", angles " << s.angleX << " "
               << s.angleY << " " << s.angleZ << "}";
}

const ViewState START = {10.0f, 1.0f, 1, 0, 0.0f, 0.0f, 0.0f};

ViewState current() {
    return {eyeZ, viewportScale, perspectiveOn, cullingOn, angleX, angleY, angleZ};
}

void restore(const ViewState &s) {
    eyeZ = s.eyeZ;
    viewportScale = s.viewportScale;
    perspectiveOn = s.perspectiveOn;
    cullingOn = s.cullingOn;
    angleX = s.angleX;
    angleY = s.angleY;
    angleZ = s.angleZ;
}

// Presses the key `times` times; returns the last panel printed.
std::string press(unsigned char key, int times = 1) {
    std::string panel;
    for (int i = 0; i < times; i++) {
        panel = captureStdout([key] { onKey(key, 0, 0); });
    }
    return panel;
}

struct Viewport {
    int x, y, w, h;
};

Viewport viewport() {
    GLint v[4];
    glGetIntegerv(GL_VIEWPORT, v);
    return {v[0], v[1], v[2], v[3]};
}

std::string startPanel;
ViewState stateAfterInit;

class Wirebox : public ::testing::Test {
  protected:
    void SetUp() override {
        restore(START);
        press(' ');
    }
};

TEST_F(Wirebox, StartsWithTheTableValues) {
    EXPECT_EQ(stateAfterInit, START);
    EXPECT_EQ(windowWidth, 300);
    EXPECT_EQ(windowHeight, 300);
    EXPECT_EQ(cubeDiagonal, 3.464f);
    const float corners[8][3] = {{-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1},
                                 {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}};
    for (int v = 0; v < 8; v++) {
        for (int c = 0; c < 3; c++) {
            EXPECT_EQ(cubeVertices[v][c], corners[v][c]) << "vertex " << v;
        }
    }
    EXPECT_EQ(startPanel, testData("wirebox-panel-start.txt"));
}

TEST_F(Wirebox, StartFrameNumbers) {
    EXPECT_EQ(nearPlane, 10.0);
    EXPECT_NEAR(farPlane, 16.928, 1e-6);
    Viewport v = viewport();
    EXPECT_EQ(v.x, 0);
    EXPECT_EQ(v.y, 0);
    EXPECT_EQ(v.w, 300);
    EXPECT_EQ(v.h, 300);
    press('p');
    v = viewport();
    EXPECT_EQ(v.x, 0);
    EXPECT_EQ(v.w, 300);
    EXPECT_EQ(v.h, 300);
}

TEST_F(Wirebox, EveryKeyOfTheTable) {
    struct Case {
        unsigned char key;
        ViewState expected;
    };
    const Case cases[] = {
        {'E', {11.0f, 1.0f / 1.1f, 1, 0, 0, 0, 0}},
        {'e', {9.0f, static_cast<float>(1.0 / 0.9f), 1, 0, 0, 0, 0}},
        {'X', {10, 1, 1, 0, 5, 0, 0}},
        {'Y', {10, 1, 1, 0, 0, 5, 0}},
        {'Z', {10, 1, 1, 0, 0, 0, 5}},
        {'x', {10, 1, 1, 0, -5, 0, 0}},
        {'y', {10, 1, 1, 0, 0, -5, 0}},
        {'z', {10, 1, 1, 0, 0, 0, -5}},
        {'b', {10, 1, 1, 1, 0, 0, 0}},
        {'p', {10, 1, 0, 0, 0, 0, 0}},
        // Keys without a command: upper-case switches, blank, a digit, Enter, high codes.
        {'B', START},
        {'P', START},
        {' ', START},
        {'7', START},
        {'a', START},
        {13, START},
        {128, START},
        {255, START},
        {0, START},
    };
    for (const Case &c : cases) {
        restore(START);
        const std::string panel = press(c.key);
        const ViewState seen = current();
        EXPECT_EQ(seen.perspectiveOn, c.expected.perspectiveOn) << "key " << int(c.key);
        EXPECT_EQ(seen.cullingOn, c.expected.cullingOn) << "key " << int(c.key);
        EXPECT_FLOAT_EQ(seen.eyeZ, c.expected.eyeZ) << "key " << int(c.key);
        EXPECT_FLOAT_EQ(seen.viewportScale, c.expected.viewportScale) << "key " << int(c.key);
        EXPECT_EQ(seen.angleX, c.expected.angleX) << "key " << int(c.key);
        EXPECT_EQ(seen.angleY, c.expected.angleY) << "key " << int(c.key);
        EXPECT_EQ(seen.angleZ, c.expected.angleZ) << "key " << int(c.key);
        // Every key but ESC prints a whole panel, the keys without a command the start panel.
        EXPECT_NE(panel.find("angle[Z]="), std::string::npos) << "key " << int(c.key);
        if (c.expected == START) {
            EXPECT_EQ(panel, startPanel) << "key " << int(c.key);
        }
    }
}

TEST_F(Wirebox, AnglesWrapThroughZero) {
    for (unsigned char key : {'x', 'y', 'z'}) {
        restore(START);
        float &angle = key == 'x' ? angleX : key == 'y' ? angleY : angleZ;
        press(key);
        EXPECT_EQ(angle, -5.0f);
        press(key, 70);
        EXPECT_EQ(angle, -355.0f);
        press(key);
        EXPECT_EQ(angle, 0.0f) << "the 72nd press of " << key << " wraps -360 to 0";
        // Turning back from -355 goes to -350, not to a value near +360.
        press(key, 71);
        press(static_cast<unsigned char>(key - 'a' + 'A'));
        EXPECT_EQ(angle, -350.0f);
    }
    restore(START);
    press('X', 71);
    EXPECT_EQ(angleX, 355.0f);
    const std::string panel = press('X');
    EXPECT_EQ(angleX, 0.0f);
    EXPECT_NE(panel.find("angle[X]=   0.00"), std::string::npos) << panel;

    restore(START);
    press('X');
    press('x');
    EXPECT_EQ(angleX, 0.0f);
    press('x');
    press('X');
    EXPECT_EQ(angleX, 0.0f);
}

TEST_F(Wirebox, EyeKeysAndTheirViewports) {
    struct Case {
        const char *keys;
        const char *eyez;
        Viewport perspective;
    };
    const Case cases[] = {
        {"", "eyez    =  10.00", {0, 0, 300, 300}},
        {"e", "eyez    =   9.00", {-16, -16, 333, 333}},
        {"E", "eyez    =  11.00", {13, 13, 272, 272}},
        {"eE", "eyez    =   9.90", {}},
        {"Ee", "eyez    =   9.90", {}},
    };
    for (const Case &c : cases) {
        restore(START);
        std::string panel = press(' ');
        for (const char *k = c.keys; *k != 0; k++) {
            panel = press(static_cast<unsigned char>(*k));
        }
        EXPECT_NE(panel.find(c.eyez), std::string::npos) << "keys " << c.keys << "\n" << panel;
        if (c.perspective.w != 0) {
            const Viewport v = viewport();
            EXPECT_EQ(v.x, c.perspective.x) << "keys " << c.keys;
            EXPECT_EQ(v.y, c.perspective.y) << "keys " << c.keys;
            EXPECT_EQ(v.w, c.perspective.w) << "keys " << c.keys;
            EXPECT_EQ(v.h, c.perspective.h) << "keys " << c.keys;
            EXPECT_EQ(nearPlane, static_cast<double>(eyeZ));
        }
    }
}

TEST_F(Wirebox, KeepsAnsweringFarBeyondTheIntRange) {
    // 1,000 presses take the scale past the int range and then to infinity, and the eye
    // distance to zero; the other way the eye distance becomes infinite.
    for (unsigned char key : {'e', 'E'}) {
        restore(START);
        press(key, 1000);
        for (unsigned char more : {'p', 'p', 'x', 'b'}) {
            const std::string panel = press(more);
            EXPECT_NE(panel.find("angle[Z]="), std::string::npos) << panel;
        }
        EXPECT_EQ(perspectiveOn, 1);
        EXPECT_EQ(cullingOn, 1);
        EXPECT_EQ(angleX, -5.0f);
    }
    restore(START);
    press('e', 1000);
    EXPECT_TRUE(std::isinf(viewportScale));
}

// The rendered picture: pixel columns of the white edges crossing the window's middle row.
std::vector<double> edgesAcrossMiddle() {
    const Image image = grabTestWindow();
    return runsInRow(image, 150, {255, 255, 255}, 60);
}

TEST_F(Wirebox, StartPictureTwoSquaresJoinedAtTheCorners) {
    const std::vector<double> edges = edgesAcrossMiddle();
    ASSERT_EQ(edges.size(), 4u);
    EXPECT_NEAR(edges[3] - edges[0], 81, 2) << "front face, z = +1";
    EXPECT_NEAR(edges[2] - edges[1], 68, 2) << "back face, z = -1";
    EXPECT_NEAR((edges[0] + edges[3]) / 2, 150, 1);
    // The edges from the front to the back corners run along the diagonals.
    const Image image = grabTestWindow();
    // Halfway between a front corner (150 + 40.4) and a back corner (150 + 34).
    const std::vector<double> diagonal = runsInRow(image, 150 + 37, {255, 255, 255}, 60);
    EXPECT_TRUE(std::any_of(diagonal.begin(), diagonal.end(),
                            [](double x) { return std::abs(x - (150 + 37)) <= 2; }));
}

TEST_F(Wirebox, OrthographicSquaresCoincide) {
    press('p');
    const std::vector<double> edges = edgesAcrossMiddle();
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_NEAR(edges[1] - edges[0], 300 * 2 / 6.928, 2);
}

TEST_F(Wirebox, CullingLeavesTheFrontSquare) {
    press('b');
    const std::vector<double> edges = edgesAcrossMiddle();
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_NEAR(edges[1] - edges[0], 81, 2);
    press('b');
    EXPECT_EQ(edgesAcrossMiddle().size(), 4u);
}

TEST_F(Wirebox, ResizedWindowKeepsThePictureAtTheLowerLeft) {
    resizeTestWindow(420, 360);
    onDisplay();
    const Image image = grabTestWindow();
    const std::vector<double> edges = runsInRow(image, 150, {255, 255, 255}, 60);
    resizeTestWindow(300, 300);
    ASSERT_EQ(edges.size(), 4u);
    EXPECT_NEAR((edges[0] + edges[3]) / 2, 150, 1);
    EXPECT_NEAR(edges[3] - edges[0], 81, 2);
}

} // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    openTestWindow(WINDOW_TITLE, GLUT_DOUBLE, 300, 300, onDisplay);
    glutKeyboardFunc(onKey);
    startPanel = captureStdout(initScene);
    stateAfterInit = current();
    return RUN_ALL_TESTS();
}
