// twinball under bad input and over a long run, through its own callbacks in a real window:
// every key code in seeded random orders with a frame after each, and a million idle steps.
#include <gtest/gtest.h>

#include "console.h"
#include "glwindow.h"
#include "reliability_keys.h"
#include "twinball.h"

#include <GL/glut.h>
#include <set>
#include <string>
#include <utility>

namespace {

void restart() {
    ballX = 0.0f;
    ballY = 1.0f;
    xStep = 0.2;
    yVelocity = 0.0;
    consoleMirror = 0;
    spriteFirstRow = 0;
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
}

// The frame cells that are not blank.
int inkedCells() {
    int cells = 0;
    for (const auto &row : textFrame) {
        for (int column = 0; column < FRAME_COLUMNS; column++) {
            cells += row[column] != ' ' ? 1 : 0;
        }
    }
    return cells;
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
            if (inkedCells() != inkInPicture) {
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
    openTestWindow("conHopsel [toggle (r)ed,(c)onsole,(b)all]", GLUT_DOUBLE | GLUT_RGB, 0, 0,
                   onDisplay);
    ballList = buildBallList();
    glShadeModel(GL_FLAT);
    glOrtho(X_MIN * 1.5, X_MAX * 1.5, Y_MIN * 1.5, Y_MAX * 1.5, -6, 6);
    return RUN_ALL_TESTS();
}
