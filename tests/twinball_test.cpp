// twinball through its own functions, in a real window: the motion step by step, the mapping
// to console cells, the printed frame, the keys and colours, and the picture they draw.
#include <gtest/gtest.h>

#include "console.h"
#include "glwindow.h"
#include "image.h"
#include "reliability_keys.h"
#include "twinball.h"

#include <GL/glut.h>
#include <cstdlib>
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
