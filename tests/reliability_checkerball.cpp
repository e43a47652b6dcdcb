// checkerball under bad input, through its own callbacks in a real window: every key code but
// ESC, in seeded random orders, leaves the motion state and the ball's list as they were,
// whatever step of the motion it comes at.
#include <gtest/gtest.h>

#include "checkerball.h"
#include "glwindow.h"
#include "reliability_keys.h"

#include <GL/glut.h>
#include <string>

namespace {

struct Motion {
    float spinAngle, spinStep, ballX;
    double xStep;
    float ballY;
    double yVelocity;
    float reboundSpeed;
    unsigned ballList;

    bool operator==(const Motion &o) const {
        return spinAngle == o.spinAngle && spinStep == o.spinStep && ballX == o.ballX &&
               xStep == o.xStep && ballY == o.ballY && yVelocity == o.yVelocity &&
               reboundSpeed == o.reboundSpeed && ballList == o.ballList;
    }
};

Motion current() {
    return {spinAngle, spinStep, ballX, xStep, ballY, yVelocity, reboundSpeed, ballList};
}

TEST(CheckerballReliability, EveryKeyCodeButEscapeChangesNothing) {
    for (unsigned seed : KEY_ORDER_SEEDS) {
        const std::vector<unsigned char> keys = shuffledKeys(seed);
        for (size_t i = 0; i < keys.size(); i++) {
            const Motion before = current();
            onKey(keys[i], 0, 0);
            ASSERT_TRUE(current() == before)
                << "seed " << seed << ", key " << i << " (code " << int(keys[i]) << ")";
            // On to the next step, so that keys meet the motion all along its path.
            onIdle();
        }
    }
}

} // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    openTestWindow("Hopsel (Original)", GLUT_DOUBLE | GLUT_RGB, 0, 0, onDisplay);
    ballList = buildBallList();
    return RUN_ALL_TESTS();
}
