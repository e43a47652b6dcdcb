// twinball through its own functions, in a real window: the motion step by step, the mapping
// to console cells, the printed frame, the keys and colours, and the picture they draw.
#include <gtest/gtest.h>

#include "console.h"
#include "glwindow.h"
#include "image.h"
#include "reliability_keys.h"
#include "twinball.h"

#include <GL/glut.h>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

void restart() {
    ballX = 0.0f;
    ballY = 1.0f;
    xStep = 0.2;
    yVelocity = 0.0;
    consoleMirror = 0;
    spriteFirstRow = 0;
}

class Twinball : public ::testing::Test {
  protected:
    void SetUp() override {
        restart();
    }
};

// The rebound velocity as the motion holds it: the float 1.1 widened.
const double REBOUND = static_cast<double>(1.1f);

TEST_F(Twinball, FirstStepsFromTheStart) {
    onIdle();
    EXPECT_EQ(ballY, 1.0f) << "the first step adds the velocity from before gravity, 0";
    EXPECT_EQ(yVelocity, -0.1);
    EXPECT_EQ(ballX, 0.2f);
    const float heights[] = {0.9f, 0.7f, 0.4f, 0.0f, -0.5f, -1.1f};
    for (float expected : heights) {
        onIdle();
        EXPECT_NEAR(ballY, expected, 1e-6);
    }
}

TEST_F(Twinball, FloorContactsWallsAndPeaks) {
    std::vector<int> floorSteps;
    std::vector<int> rightWallSteps;
    std::vector<int> leftWallSteps;
    std::vector<float> xs(1, ballX);
    float peak = -100;
    int peakSteps = 0;
    for (int step = 1; step <= 300; step++) {
        onIdle();
        xs.push_back(ballX);
        if (yVelocity == REBOUND) {
            floorSteps.push_back(step);
            EXPECT_EQ(ballY, -3.8f) << "step " << step;
        }
        if (ballX == X_MAX) {
            rightWallSteps.push_back(step);
        }
        if (ballX == X_MIN) {
            leftWallSteps.push_back(step);
        }
        if (step > 11 && step <= 35) {
            if (ballY > peak) {
                peak = ballY;
                peakSteps = 1;
            } else if (ballY == peak) {
                peakSteps++;
            }
        }
    }
    EXPECT_EQ(floorSteps,
              (std::vector<int>{11, 35, 59, 83, 107, 131, 155, 179, 203, 227, 251, 275, 299}));
    EXPECT_EQ(rightWallSteps, (std::vector<int>{20, 100, 180, 260}));
    EXPECT_EQ(leftWallSteps, (std::vector<int>{60, 140, 220, 300}));
    for (int step = 20; step + 80 <= 300; step++) {
        ASSERT_EQ(xs[step + 80], xs[step]) << "the sideways motion repeats every 80 steps";
    }
    EXPECT_NEAR(peak, 2.8, 0.01);
    EXPECT_EQ(peakSteps, 2) << "the ball stays at its highest point for two steps";
}

TEST_F(Twinball, LongRunStaysWithinWallsAndFloor) {
    for (int step = 0; step < 100000; step++) {
        onIdle();
        ASSERT_GE(ballY, -3.8f) << "step " << step;
        ASSERT_LT(ballY, Y_MAX) << "step " << step;
        ASSERT_GE(ballX, X_MIN) << "step " << step;
        ASSERT_LE(ballX, X_MAX) << "step " << step;
    }
}

// The frame cells that are not blank, as (row, column).
std::vector<std::pair<int, int>> inkedCells() {
    std::vector<std::pair<int, int>> cells;
    for (int row = 0; row < FRAME_ROWS; row++) {
        for (int column = 0; column < FRAME_COLUMNS; column++) {
            if (textFrame[row][column] != ' ') {
                cells.emplace_back(row, column);
            }
        }
    }
    return cells;
}

TEST_F(Twinball, PositionsMapToTheirConsoleCells) {
    struct Case {
        float x, y;
        int row, column;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 9, 23},    // the start
        {X_MAX, 1.0f, 9, 42},   // right wall
        {X_MIN, 1.0f, 9, 5},    // left wall
        {0.0f, -3.8f, 20, 23},  // on the floor: the float -3.8 lies above the double
        {0.0f, 2.8f, 5, 23},    // the top of a bounce
        {X_MAX, -3.8f, 20, 42}, // the lower right corner of the motion
    };
    spriteFirstRow = 7; // the dot picture: one full block, at the centre cell
    for (const Case &c : cases) {
        captureStdout([&] { plotBall(c.x, c.y); });
        const auto cells = inkedCells();
        ASSERT_EQ(cells.size(), 1u) << "at (" << c.x << ", " << c.y << ")";
        EXPECT_EQ(cells[0], std::make_pair(c.row, c.column)) << "at (" << c.x << ", " << c.y << ")";
        EXPECT_EQ(static_cast<unsigned char>(textFrame[c.row][c.column]), 219);
    }
}

TEST_F(Twinball, BallPictureStaysWholeInsideTheFrameOverTheMotion) {
    int inkInPicture = 0;
    for (int i = 0; i < SPRITE_ROWS; i++) {
        for (int j = 0; j < SPRITE_COLUMNS; j++) {
            inkInPicture += SPRITE_TABLE[i][j] != ' ' ? 1 : 0;
        }
    }
    // 24 steps between bounces and 80 across the box: 1,000 steps meet every position twice.
    for (int step = 0; step < 1000; step++) {
        onIdle();
        captureStdout([] { plotBall(ballX, ballY); });
        ASSERT_EQ(static_cast<int>(inkedCells().size()), inkInPicture)
            << "cut off at (" << ballX << ", " << ballY << "), step " << step;
        for (const auto &row : textFrame) {
            ASSERT_EQ(row[FRAME_COLUMNS], 0);
        }
    }
    // A position the motion never reaches loses the cells outside the frame, nothing more.
    captureStdout([] { plotBall(6.0f, -5.0f); });
    EXPECT_LT(static_cast<int>(inkedCells().size()), inkInPicture);
}

// The start frame: the ball picture on rows 6 to 12, columns 18 to 28, each row 48 cells.
std::string startFrame(bool utf8) {
    const char *picture[] = {"  ▄█░░██▄  ", " ▓  ██  ▓▓ ", "░ ██  ██  █", "▓█  ██  ██░",
                             "░ ██  ██  █", " ▓  ██  ▓▓ ", "  ▀█░░██▀  "};
    const struct {
        const char *glyph;
        char byte;
    } codePage437[] = {{"░", '\xb0'}, {"▓", '\xb2'}, {"█", '\xdb'}, {"▄", '\xdc'}, {"▀", '\xdf'}};
    std::string frame;
    for (int row = 0; row < FRAME_ROWS; row++) {
        if (row < 6 || row > 12) {
            frame += std::string(48, ' ');
        } else {
            std::string cells = picture[row - 6];
            if (!utf8) {
                for (const auto &g : codePage437) {
                    for (size_t at; (at = cells.find(g.glyph)) != std::string::npos;) {
                        cells.replace(at, std::string(g.glyph).size(), 1, g.byte);
                    }
                }
            }
            frame += std::string(18, ' ') + cells + std::string(19, ' ');
        }
        frame += "\n\r";
    }
    return frame;
}

TEST_F(Twinball, PrintedFrameInBothCharacterSets) {
    for (bool utf8 : {true, false}) {
        setenv("LC_ALL", utf8 ? "C.UTF-8" : "C", 1);
        const std::string printed = captureStdout([] { plotBall(0.0f, 1.0f); });
        EXPECT_EQ(printed, startFrame(utf8)) << (utf8 ? "UTF-8" : "code page 437");
    }
    unsetenv("LC_ALL");
}

TEST_F(Twinball, KeysSwitchAndOthersDoNothing) {
    onKey('b', 0, 0);
    EXPECT_EQ(spriteFirstRow, 7);
    onKey('b', 0, 0);
    EXPECT_EQ(spriteFirstRow, 0);
    onKey('c', 0, 0);
    EXPECT_EQ(consoleMirror, 1);
    onKey('c', 0, 0);
    EXPECT_EQ(consoleMirror, 0);
    const GLuint list = ballList;
    for (int key : {int('B'), int('C'), int('R'), int(' '), int('x'), int('0'), 13, 128, 255}) {
        onKey(static_cast<unsigned char>(key), 0, 0);
        EXPECT_EQ(spriteFirstRow, 0) << "key " << key;
        EXPECT_EQ(consoleMirror, 0) << "key " << key;
        EXPECT_EQ(redLevel, 1.0f) << "key " << key;
        EXPECT_EQ(greyLevel, 1.0f) << "key " << key;
        EXPECT_EQ(ballList, list) << "key " << key;
    }
}

TEST_F(Twinball, ColourKeyRebuildsTheBallAndDeletesTheOldList) {
    const GLuint first = ballList;
    onKey('r', 0, 0);
    EXPECT_EQ(redLevel, 0.0f);
    EXPECT_EQ(greyLevel, 0.7f);
    EXPECT_EQ(glIsList(first), GL_FALSE) << "the replaced list is deleted";
    EXPECT_EQ(glIsList(ballList), GL_TRUE);
    onKey('r', 0, 0);
    EXPECT_EQ(redLevel, 1.0f) << "two presses bring the start colours back exactly";
    EXPECT_EQ(greyLevel, 1.0f);

    for (int i = 0; i < 1000; i++) {
        onKey('r', 0, 0);
    }
    int live = 0;
    for (GLuint name = 1; name < 3000; name++) {
        live += glIsList(name) == GL_TRUE ? 1 : 0;
    }
    EXPECT_EQ(live, 1) << "after 1,002 presses of r one ball list is left";
    EXPECT_EQ(redLevel, 1.0f);
}

// Window pixel of a world point: the view is x -6..6 and y -5.7..6 on a 300 x 300 window.
int pixelX(double x) {
    return static_cast<int>((x + 6) / 12 * 300);
}
int pixelY(double y) {
    return static_cast<int>((y + 5.7) / 11.7 * 300);
}

const Rgb BLACK = {0, 0, 0};

TEST_F(Twinball, DrawsTheCheckeredBallWhereTheStateSays) {
    struct Case {
        float red, grey;
        Rgb redQuad, lightQuad;
    };
    const Case cases[] = {
        {1.0f, 1.0f, {255, 0, 0}, {255, 255, 255}},
        {0.0f, 0.7f, {0, 0, 0}, {178, 178, 178}},
    };
    for (const Case &c : cases) {
        if (redLevel != c.red) {
            onKey('r', 0, 0);
        }
        captureStdout(onDisplay);
        const Image image = grabTestWindow();
        // Seen from the front at latitude 9: longitude 279 is a red quad, 261 a light one.
        const Rgb redSide = image.at(pixelX(0.309), pixelY(1 + 0.313));
        const Rgb lightSide = image.at(pixelX(-0.309), pixelY(1 + 0.313));
        EXPECT_TRUE(near(redSide, c.redQuad)) << "saw " << describe(redSide);
        EXPECT_TRUE(near(lightSide, c.lightQuad)) << "saw " << describe(lightSide);
        const Box lit = boundingBox(image, c.lightQuad, 8);
        EXPECT_NEAR(lit.left, pixelX(-2), 3);
        EXPECT_NEAR(lit.right, pixelX(2), 3);
        EXPECT_NEAR(lit.top, pixelY(3), 3);
        EXPECT_NEAR(lit.bottom, pixelY(-1), 3);
        EXPECT_TRUE(near(image.at(pixelX(0), pixelY(3.5)), BLACK));
        EXPECT_GT(countPixels(image, c.lightQuad), 2000);
    }
    EXPECT_EQ(redLevel, 0.0f);
    onKey('r', 0, 0);

    // At the right wall the ball's edge touches the window's right border.
    ballX = X_MAX;
    captureStdout(onDisplay);
    const Image image = grabTestWindow();
    EXPECT_FALSE(near(image.at(299, pixelY(1)), BLACK))
        << "saw " << describe(image.at(299, pixelY(1)));
}

// The quads of the near half of the ball, as the picture shows them: strip s from the bottom,
// quad q from longitude 0, so that the near half, longitudes 180 to 360, is q = 10 to 19 from
// the ball's left edge to its right. R is the red colour, L the light one: red where s + q is
// even.
const char *const NEAR_HALF[10] = {
    //   q = 10 to 19
    "LRLRLRLRLR", // s = 9, the top, from latitude 72 to 90
    "RLRLRLRLRL", // s = 8
    "LRLRLRLRLR", // s = 7
    "RLRLRLRLRL", // s = 6
    "LRLRLRLRLR", // s = 5, from the equator up
    "RLRLRLRLRL", // s = 4
    "LRLRLRLRLR", // s = 3
    "RLRLRLRLRL", // s = 2
    "LRLRLRLRLR", // s = 1
    "RLRLRLRLRL", // s = 0, the bottom, from latitude -90 to -72
};

struct Point {
    double x, y;
};

// The pixel deepest inside a quad's outline, with how far (in pixels) its centre lies from the
// nearest edge. The quad's corners are sphere points of radius 2 at the ball's position, seen
// straight along -z: x = 2 cos(longitude) cos(latitude), y = 2 sin(latitude).
std::pair<Point, double> deepestPixel(int s, int q, double ballAtX, double ballAtY, int width,
                                      int height) {
    const double toRadians = std::acos(-1.0) / 180;
    std::vector<Point> corners;
    for (const auto &c : {std::make_pair(s, q), std::make_pair(s + 1, q),
                          std::make_pair(s + 1, q + 1), std::make_pair(s, q + 1)}) {
        const double latitude = (-90 + 18 * c.first) * toRadians;
        const double longitude = 18 * c.second * toRadians;
        const Point p = {(2 * std::cos(longitude) * std::cos(latitude) + ballAtX + 6) / 12 * width,
                         (2 * std::sin(latitude) + ballAtY + 5.7) / 11.7 * height};
        if (corners.empty() || std::hypot(p.x - corners.back().x, p.y - corners.back().y) > 1e-6) {
            if (corners.size() < 3 ||
                std::hypot(p.x - corners.front().x, p.y - corners.front().y) > 1e-6) {
                corners.push_back(p);
            }
        }
    }
    double left = 1e9, right = -1e9, bottom = 1e9, top = -1e9;
    for (const Point &c : corners) {
        left = std::min(left, c.x);
        right = std::max(right, c.x);
        bottom = std::min(bottom, c.y);
        top = std::max(top, c.y);
    }
    std::pair<Point, double> best = {{0, 0}, -1};
    for (int py = static_cast<int>(bottom); py <= static_cast<int>(top); py++) {
        for (int px = static_cast<int>(left); px <= static_cast<int>(right); px++) {
            const Point centre = {px + 0.5, py + 0.5};
            double inset = 1e9;
            for (size_t i = 0; i < corners.size(); i++) {
                const Point a = corners[i], b = corners[(i + 1) % corners.size()];
                // Signed: positive on the inner side of a convex outline taken either way round.
                const double cross =
                    (b.x - a.x) * (centre.y - a.y) - (b.y - a.y) * (centre.x - a.x);
                inset = std::min(inset, cross / std::hypot(b.x - a.x, b.y - a.y));
            }
            if (inset < 0) { // the other way round
                inset = 1e9;
                for (size_t i = 0; i < corners.size(); i++) {
                    const Point a = corners[i], b = corners[(i + 1) % corners.size()];
                    const double cross =
                        (a.x - b.x) * (centre.y - b.y) - (a.y - b.y) * (centre.x - b.x);
                    inset = std::min(inset, cross / std::hypot(b.x - a.x, b.y - a.y));
                }
            }
            if (inset > best.second) {
                best = {{static_cast<double>(px), static_cast<double>(py)}, inset};
            }
        }
    }
    return best;
}

TEST_F(Twinball, OnePixelPerQuadOfTheNearHalf) {
    struct Case {
        Rgb red, light;
    };
    // The start colours, then those after r: black for red, 0.7 grey for white.
    const Case cases[] = {{{255, 0, 0}, {255, 255, 255}}, {{0, 0, 0}, {178, 178, 178}}};
    const int SIZE = 800; // large enough for the thin quads at the rim and the poles
    resizeTestWindow(SIZE, SIZE);
    ballX = 0.0f;
    ballY = 0.0f;
    for (const Case &c : cases) {
        captureStdout(onDisplay);
        const Image image = grabTestWindow();
        int probed = 0;
        for (int s = 0; s < 10; s++) {
            for (int q = 10; q < 20; q++) {
                const auto pixel = deepestPixel(s, q, ballX, ballY, SIZE, SIZE);
                if (pixel.second < 0.75) {
                    continue; // no pixel centre clearly inside: an edge-on sliver at the rim
                }
                probed++;
                const bool red = NEAR_HALF[9 - s][q - 10] == 'R';
                const int x = static_cast<int>(pixel.first.x), y = static_cast<int>(pixel.first.y);
                const Rgb seen = image.at(x, y);
                EXPECT_TRUE(near(seen, red ? c.red : c.light))
                    << "quad " << s << "/" << q << " at (" << x << ", " << y
                    << "): " << describe(seen) << ", expected " << (red ? "red " : "light ")
                    << describe(red ? c.red : c.light);
            }
        }
        EXPECT_GE(probed, 85) << "quads clear enough to probe";
        onKey('r', 0, 0);
    }
    EXPECT_EQ(redLevel, 1.0f) << "the start colours back";
    resizeTestWindow(300, 300);
}

TEST_F(Twinball, PlotBallFarOffOrNotANumberDrawsNothingAndPrintsABlankFrame) {
    const float far = 1e30f, nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float x, y;
    } cases[] = {{nan, 1},   {0, nan},     {nan, nan},          {inf, 1},      {-inf, -inf},
                 {far, far}, {-far, 2.8f}, {FLT_MAX, -FLT_MAX}, {3e9f, -3e9f}, {-2.2e9f, 0}};
    const std::string blankFrame = [] {
        std::string frame;
        for (int row = 0; row < FRAME_ROWS; row++) {
            frame += std::string(FRAME_COLUMNS, ' ') + "\n\r";
        }
        return frame;
    }();
    for (const auto &c : cases) {
        const std::string printed = captureStdout([&] { plotBall(c.x, c.y); });
        EXPECT_TRUE(inkedCells().empty()) << "at (" << c.x << ", " << c.y << ")";
        EXPECT_EQ(printed, blankFrame) << "at (" << c.x << ", " << c.y << ")";
    }
}

// What is wrong with the switches, the colours or the ball's list, or nothing.
std::string brokenInvariant() {
    if ((consoleMirror != 0 && consoleMirror != 1) ||
        (spriteFirstRow != 0 && spriteFirstRow != 7)) {
        return "switches " + std::to_string(consoleMirror) + ", " + std::to_string(spriteFirstRow);
    }
    if (!(redLevel == 1.0f && greyLevel == 1.0f) && !(redLevel == 0.0f && greyLevel == 0.7f)) {
        return "levels " + std::to_string(redLevel) + ", " + std::to_string(greyLevel);
    }
    if (glIsList(ballList) != GL_TRUE) {
        return "no ball list";
    }
    return "";
}

TEST(TwinballReliability, EveryKeyCodeInRandomOrders) {
    for (unsigned seed : KEY_ORDER_SEEDS) {
        restart();
        const std::vector<unsigned char> keys = shuffledKeys(seed);
        // Standard output is a file meanwhile: a failure is reported after it.
        std::string failure;
        captureStdout([&] {
            for (size_t i = 0; i < keys.size() && failure.empty(); i++) {
                onKey(keys[i], 0, 0);
                // The frame GLUT would draw next: with the mirror on, the console picture too.
                onIdle();
                onDisplay();
                const std::string broken = brokenInvariant();
                if (!broken.empty()) {
                    failure = "key " + std::to_string(i) + " (code " + std::to_string(keys[i]) +
                              "): " + broken;
                }
            }
        });
        ASSERT_EQ(failure, "") << "seed " << seed;
    }
    // The start colours back, for the tests that follow.
    if (redLevel != 1.0f) {
        onKey('r', 0, 0);
    }
}

TEST(TwinballReliability, MillionStepsKeepTheBoundsAndTheReboundHeight) {
    restart();
    const double rebound = static_cast<double>(1.1f);
    std::set<std::pair<float, float>> positions;
    std::vector<float> peaks; // the highest point after each floor contact
    for (int step = 1; step <= 1000000; step++) {
        onIdle();
        ASSERT_TRUE(ballX >= X_MIN && ballX <= X_MAX) << "step " << step << ": x " << ballX;
        ASSERT_TRUE(ballY >= -3.8f && ballY < Y_MAX) << "step " << step << ": y " << ballY;
        positions.insert({ballX, ballY});
        if (yVelocity == rebound) {
            peaks.push_back(ballY);
        } else if (!peaks.empty() && ballY > peaks.back()) {
            peaks.back() = ballY;
        }
    }
    ASSERT_GT(peaks.size(), 3u);
    // The last entry may be a bounce still rising; the one before it is whole.
    EXPECT_EQ(peaks.front(), peaks[peaks.size() - 2])
        << "the first and the last whole bounce reach different heights";
    EXPECT_NEAR(peaks.front(), 2.8, 0.01);

    // Every position the run reached keeps the whole ball picture inside the frame.
    int inkInPicture = 0;
    for (int i = 0; i < SPRITE_ROWS; i++) {
        for (int j = 0; j < SPRITE_COLUMNS; j++) {
            inkInPicture += SPRITE_TABLE[i][j] != ' ' ? 1 : 0;
        }
    }
    std::vector<std::pair<float, float>> cutOff;
    captureStdout([&] {
        for (const auto &position : positions) {
            plotBall(position.first, position.second);
            if (static_cast<int>(inkedCells().size()) != inkInPicture) {
                cutOff.push_back(position);
            }
        }
    });
    EXPECT_TRUE(cutOff.empty()) << cutOff.size() << " positions cut the picture off, the first ("
                                << cutOff.front().first << ", " << cutOff.front().second << ")";
}

} // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The console layer looks once whether standard output is a terminal: let it find a file.
    captureStdout([] { consoleClear(); });
    openTestWindow(WINDOW_TITLE, GLUT_DOUBLE | GLUT_RGB, 0, 0, onDisplay);
    initScene();
    return RUN_ALL_TESTS();
}
