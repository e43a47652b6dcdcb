// wirebox through its own functions, in a real 300 x 300 window: the key table, the angle
// wrap, the eye and viewport numbers, the panel values, and the picture they draw.
#include <gtest/gtest.h>

#include "feedback.h"
#include "glwindow.h"
#include "image.h"
#include "testdata.h"
#include "wirebox.h"

#include <GL/glut.h>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <utility>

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
    // distance down to 5.6e-45, four of the smallest floats, where times 0.9 rounds back to
    // itself; the other way the eye distance becomes infinite.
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

// The eye keys over long runs, against the arithmetic of the key table done here: each press
// multiplies eyeZ by the single-precision factor, widened to double, and divides the scale by
// it, and both results are stored as floats. The panel shows eyeZ with "%7.2f"; the
// perspective viewport is 300 x (1 - s) / 2 and 300 x s, each truncated.
TEST_F(Wirebox, EyeFactorsOverLongRuns) {
    const double INCREASE = 1.1f, DECREASE = 0.9f;
    std::mt19937 random(7);
    std::string mixed;
    for (int i = 0; i < 300; i++) {
        mixed += random() % 2 == 0 ? 'e' : 'E';
    }
    const struct {
        const char *what;
        std::string keys;
    } runs[] = {
        {"E 63 times", std::string(63, 'E')},
        {"e 140 times", std::string(140, 'e')},
        {"e and E by turns",
         [] {
             std::string keys;
             for (int i = 0; i < 100; i++) {
                 keys += i % 2 == 0 ? "eE" : "Ee";
             }
             return keys;
         }()},
        {"300 of them at random", mixed},
    };
    for (const auto &run : runs) {
        restore(START);
        float eye = 10.0f, scale = 1.0f;
        for (size_t i = 0; i < run.keys.size(); i++) {
            const double factor = run.keys[i] == 'E' ? INCREASE : DECREASE;
            eye = static_cast<float>(eye * factor);
            scale = static_cast<float>(scale / factor);
            const std::string panel = press(static_cast<unsigned char>(run.keys[i]));
            const std::string where = std::string(run.what) + ", press " + std::to_string(i + 1);
            ASSERT_EQ(eyeZ, eye) << where;
            ASSERT_EQ(viewportScale, scale) << where;
            char eyez[32];
            std::snprintf(eyez, sizeof eyez, "eyez    =%7.2f", static_cast<double>(eye));
            ASSERT_NE(panel.find(eyez), std::string::npos) << where << ": " << eyez << "\n"
                                                           << panel;
            const double w = 300.0 * scale;
            if (w < 8192) { // within every renderer's viewport limits
                const Viewport v = viewport();
                const int corner = static_cast<int>(300.0 * (1.0 - scale) / 2.0);
                ASSERT_EQ(v.x, corner) << where;
                ASSERT_EQ(v.y, corner) << where;
                ASSERT_EQ(v.w, static_cast<int>(w)) << where;
                ASSERT_EQ(v.h, static_cast<int>(w)) << where;
            }
        }
    }
    // Sixty-three presses of E from the start, as the panel shows them.
    restore(START);
    EXPECT_NE(press('E', 63).find("eyez    =4052.66"), std::string::npos);
}

// Where the cube's corners land, worked out here from the rotations' definitions: a corner is
// turned about z, then y, then x, moved 11.732 away from the eye and projected by the view
// volume of half-extent 3.464 from the near plane at 10 (perspective) or straight
// (orthographic), onto the 300 x 300 viewport.
struct Corner {
    double x, y, depth;      // window coordinates
    double eyeX, eyeY, eyeZ; // before the projection
};

Corner cornerInWindow(const float (&corner)[3], double ax, double ay, double az, bool perspective) {
    const double toRadians = std::acos(-1.0) / 180;
    double x = corner[0], y = corner[1], z = corner[2];
    const double cz = std::cos(az * toRadians), sz = std::sin(az * toRadians);
    double t = x * cz - y * sz;
    y = x * sz + y * cz;
    x = t;
    const double cy = std::cos(ay * toRadians), sy = std::sin(ay * toRadians);
    t = x * cy + z * sy;
    z = -x * sy + z * cy;
    x = t;
    const double cx = std::cos(ax * toRadians), sx = std::sin(ax * toRadians);
    t = y * cx - z * sx;
    z = y * sx + z * cx;
    y = t;
    z -= 11.732;
    const double d = 3.464, n = 10, f = 10 + 2 * 3.464;
    double ndcX, ndcY, ndcZ;
    if (perspective) {
        ndcX = n / d * x / -z;
        ndcY = n / d * y / -z;
        ndcZ = (-(f + n) / (f - n) * z - 2 * f * n / (f - n)) / -z;
    } else {
        ndcX = x / d;
        ndcY = y / d;
        ndcZ = (-2 * z - (f + n)) / (f - n);
    }
    return {(ndcX + 1) * 150, (ndcY + 1) * 150, (ndcZ + 1) / 2, x, y, z};
}

struct Turn {
    float ax, ay, az;
    bool perspective;
};

// Angle triples with two or three turns at once, each the result of key presses.
const Turn TURNS[] = {
    {30, 45, 0, true},     {0, 40, 25, true},    {-50, 0, 70, true},  {35, -60, 20, true},
    {355, 15, -100, true}, {-120, 75, 40, true}, {25, 0, -35, false}, {-65, 30, 115, false},
};

// The corner a window point is, or -1.
int cornerAt(const Corner (&corners)[8], const FeedbackVertex &v) {
    for (int c = 0; c < 8; c++) {
        if (std::abs(v.x - corners[c].x) < 0.01 && std::abs(v.y - corners[c].y) < 0.01 &&
            std::abs(v.z - corners[c].depth) < 1e-4) {
            return c;
        }
    }
    return -1;
}

// The edges drawn, as pairs of corners with how often each is drawn; a side that ends
// nowhere near a corner counts as (-1, -1).
std::map<std::pair<int, int>, int> edgesDrawn(const Corner (&corners)[8]) {
    const Feedback drawn = feedbackOf(drawCube);
    std::vector<std::pair<FeedbackVertex, FeedbackVertex>> sides;
    for (const auto &line : drawn.lines) {
        sides.emplace_back(line[0], line[1]);
    }
    for (const auto &polygon : drawn.polygons) {
        for (size_t i = 0; i < polygon.size(); i++) {
            sides.emplace_back(polygon[i], polygon[(i + 1) % polygon.size()]);
        }
    }
    std::map<std::pair<int, int>, int> edges;
    for (const auto &side : sides) {
        int a = cornerAt(corners, side.first), b = cornerAt(corners, side.second);
        if (a < 0 || b < 0) {
            a = b = -1;
        }
        edges[{std::min(a, b), std::max(a, b)}]++;
    }
    return edges;
}

std::string describe(const std::map<std::pair<int, int>, int> &edges) {
    std::string text;
    for (const auto &e : edges) {
        text += " " + std::to_string(e.first.first) + "-" + std::to_string(e.first.second) + "x" +
                std::to_string(e.second);
    }
    return text;
}

// The cube's corners and faces as the table gives them, with each face's outward normal.
const float CORNERS[8][3] = {{-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1},
                             {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}};
const struct {
    int corners[4];
    float normal[3];
} FACES[6] = {{{0, 1, 2, 3}, {0, 0, 1}},  {{1, 0, 4, 5}, {0, -1, 0}}, {{1, 5, 6, 2}, {1, 0, 0}},
              {{4, 0, 3, 7}, {-1, 0, 0}}, {{3, 2, 6, 7}, {0, 1, 0}},  {{5, 4, 7, 6}, {0, 0, -1}}};

TEST_F(Wirebox, TurnedCubeCornersWhereTheRotationsPutThem) {
    for (const Turn &turn : TURNS) {
        restore({10, 1, turn.perspective ? 1 : 0, 0, turn.ax, turn.ay, turn.az});
        Corner corners[8];
        for (int c = 0; c < 8; c++) {
            corners[c] = cornerInWindow(CORNERS[c], turn.ax, turn.ay, turn.az, turn.perspective);
        }
        std::map<std::pair<int, int>, int> expected;
        for (const auto &face : FACES) {
            for (int i = 0; i < 4; i++) {
                const int a = face.corners[i], b = face.corners[(i + 1) % 4];
                expected[{std::min(a, b), std::max(a, b)}]++;
            }
        }
        const auto seen = edgesDrawn(corners);
        EXPECT_EQ(seen, expected) << "angles " << turn.ax << ", " << turn.ay << ", " << turn.az
                                  << (turn.perspective ? ", perspective" : ", orthographic")
                                  << ": drawn" << describe(seen) << "\n expected"
                                  << describe(expected);
    }
}

// With culling on only the faces whose outsides face the eye are drawn: a face faces the eye
// when its turned normal points from the face towards the eye at the origin (perspective), or
// towards +z (orthographic).
TEST_F(Wirebox, CullingAtTurnedAnglesKeepsTheFacesTowardsTheEye) {
    for (const Turn &turn : TURNS) {
        restore({10, 1, turn.perspective ? 1 : 0, 1, turn.ax, turn.ay, turn.az});
        Corner corners[8];
        for (int c = 0; c < 8; c++) {
            corners[c] = cornerInWindow(CORNERS[c], turn.ax, turn.ay, turn.az, turn.perspective);
        }
        std::map<std::pair<int, int>, int> expected;
        int facing = 0;
        for (const auto &face : FACES) {
            // The normal turned as the corners are: the difference of the face's centre and the
            // cube's centre, both turned.
            const float centre[3] = {face.normal[0], face.normal[1], face.normal[2]};
            const float origin[3] = {0, 0, 0};
            const Corner c = cornerInWindow(centre, turn.ax, turn.ay, turn.az, turn.perspective);
            const Corner o = cornerInWindow(origin, turn.ax, turn.ay, turn.az, turn.perspective);
            const double normal[3] = {c.eyeX - o.eyeX, c.eyeY - o.eyeY, c.eyeZ - o.eyeZ};
            const double towardsEye =
                turn.perspective ? -(normal[0] * c.eyeX + normal[1] * c.eyeY + normal[2] * c.eyeZ)
                                 : normal[2];
            ASSERT_GT(std::abs(towardsEye), 0.05) << "a face seen edge-on";
            if (towardsEye > 0) {
                facing++;
                for (int i = 0; i < 4; i++) {
                    const int a = face.corners[i], b = face.corners[(i + 1) % 4];
                    expected[{std::min(a, b), std::max(a, b)}]++;
                }
            }
        }
        const auto seen = edgesDrawn(corners);
        EXPECT_EQ(seen, expected) << "angles " << turn.ax << ", " << turn.ay << ", " << turn.az
                                  << (turn.perspective ? ", perspective" : ", orthographic") << ", "
                                  << facing << " faces towards the eye: drawn" << describe(seen)
                                  << "\n expected" << describe(expected);
    }
    cullingOn = 0;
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
