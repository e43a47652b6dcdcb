// wirebox under bad input, through its own keyboard callback in a real window: every key code
// in seeded random orders, and ten thousand presses of e and of E.
#include <gtest/gtest.h>

#include "glwindow.h"
#include "image.h"
#include "reliability_keys.h"
#include "wirebox.h"

#include <GL/glut.h>
#include <cmath>
#include <random>
#include <string>

namespace {

size_t count(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        n++;
    }
    return n;
}

void restart() {
    eyeZ = 10.0f;
    viewportScale = 1.0f;
    perspectiveOn = 1;
    cullingOn = 0;
    angleX = angleY = angleZ = 0.0f;
}

// A start for each order, near the wrap or away from it, so that the turning keys of the
// order meet both.
void startFrom(unsigned seed) {
    restart();
    std::mt19937 random(seed);
    const float angles[] = {-355, -350, -5, 0, 5, 350, 355};
    std::uniform_int_distribution<int> pick(0, 6);
    angleX = angles[pick(random)];
    angleY = angles[pick(random)];
    angleZ = angles[pick(random)];
}

bool validAngle(float angle) {
    return std::fabs(angle) < 360 && std::fmod(angle, 5.0f) == 0;
}

// What is wrong with the view state, or nothing.
std::string brokenInvariant() {
    if (!validAngle(angleX) || !validAngle(angleY) || !validAngle(angleZ)) {
        return "angles " + std::to_string(angleX) + ", " + std::to_string(angleY) + ", " +
               std::to_string(angleZ);
    }
    if ((perspectiveOn != 0 && perspectiveOn != 1) || (cullingOn != 0 && cullingOn != 1)) {
        return "switches " + std::to_string(perspectiveOn) + ", " + std::to_string(cullingOn);
    }
    return "";
}

TEST(WireboxReliability, EveryKeyCodeInRandomOrders) {
    for (unsigned seed : KEY_ORDER_SEEDS) {
        startFrom(seed);
        const std::vector<unsigned char> keys = shuffledKeys(seed);
        // Standard output is a file meanwhile: a failure is reported after it.
        std::string failure;
        const std::string printed = captureStdout([&] {
            for (size_t i = 0; i < keys.size() && failure.empty(); i++) {
                onKey(keys[i], 0, 0);
                const std::string broken = brokenInvariant();
                if (!broken.empty()) {
                    failure = "key " + std::to_string(i) + " (code " + std::to_string(keys[i]) +
                              "): " + broken;
                }
            }
        });
        ASSERT_EQ(failure, "") << "seed " << seed;
        EXPECT_EQ(count(printed, "angle[Z]="), keys.size()) << "one panel a key, seed " << seed;
    }
}

// The square the orthographic view draws at all angles 0: both faces on top of each other.
std::vector<double> edgesAcrossMiddle() {
    return runsInRow(grabTestWindow(), 150, {255, 255, 255}, 60);
}

TEST(WireboxReliability, TenThousandPressesOfEachEyeKey) {
    struct Case {
        unsigned char key;
        // e takes the eye distance down to 5.6e-45, four of the smallest floats, where times
        // 0.9 rounds back to itself; that still gives a view volume.
        bool drawsTheOrthographicSquare;
    };
    for (const Case &c : {Case{'e', true}, Case{'E', false}}) {
        restart();
        // The state repeats from the 987th press of e on (eye distance 5.6e-45, scale
        // infinite) and from the 1,066th of E (eye distance infinite, scale 7.0e-45, where
        // divided by 1.1 it rounds back to itself): a press that changes nothing leaves the
        // state where the rest of the ten thousand would, so the pressing stops there.
        int presses = 0;
        captureStdout([&] {
            for (bool changed = true; presses < 10000 && changed; presses++) {
                const float eye = eyeZ, scale = viewportScale;
                onKey(c.key, 0, 0);
                changed = eyeZ != eye || viewportScale != scale;
            }
        });
        EXPECT_LT(presses, 10000) << "the presses of " << c.key << " reach no fixed point";
        // Every other command still answers, with a whole panel and a frame.
        struct Answer {
            unsigned char key;
            int perspective, culling;
            float angle;
        };
        for (const Answer &a : {Answer{'p', 0, 0, 0}, Answer{'b', 0, 1, 0}, Answer{'x', 0, 1, -5},
                                Answer{'X', 0, 1, 0}, Answer{'b', 0, 0, 0}}) {
            const std::string panel = captureStdout([&] { onKey(a.key, 0, 0); });
            EXPECT_NE(panel.find("angle[Z]="), std::string::npos) << c.key << " then " << a.key;
            EXPECT_EQ(perspectiveOn, a.perspective) << c.key << " then " << a.key;
            EXPECT_EQ(cullingOn, a.culling) << c.key << " then " << a.key;
            EXPECT_EQ(angleX, a.angle) << c.key << " then " << a.key;
        }
        if (c.drawsTheOrthographicSquare) {
            const std::vector<double> edges = edgesAcrossMiddle();
            ASSERT_EQ(edges.size(), 2u) << "after " << presses << " presses of " << c.key;
            EXPECT_NEAR(edges[1] - edges[0], 300 * 2 / 6.928, 2);
        }
        captureStdout([] { onKey('p', 0, 0); });
        EXPECT_EQ(perspectiveOn, 1);
    }
}

} // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    openTestWindow(WINDOW_TITLE, GLUT_DOUBLE, 300, 300, onDisplay);
    glutKeyboardFunc(onKey);
    captureStdout(initScene);
    return RUN_ALL_TESTS();
}
