// checkerball through its own functions, in a real window at GLUT's default size: the motion
// step by step and over a long run, the keys, the visibility switch under GLUT's own loop,
// the ball's display list as OpenGL receives it, and the picture.
#include <gtest/gtest.h>

#include "checkerball.h"
#include "feedback.h"
#include "glwindow.h"
#include "image.h"
#include "reliability_keys.h"

#include <GL/freeglut.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iomanip>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Motion {
    float spinAngle, spinStep, ballX;
    double xStep;
    float ballY;
    double yVelocity;
    float reboundSpeed;

    bool operator==(const Motion &o) const {
        return spinAngle == o.spinAngle && spinStep == o.spinStep && ballX == o.ballX &&
               xStep == o.xStep && ballY == o.ballY && yVelocity == o.yVelocity &&
               reboundSpeed == o.reboundSpeed;
    }
};

std::ostream &operator<<(std::ostream &out, const Motion &m) {
    return out << std::setprecision(9) << "{spin " << m.spinAngle << " by " << m.spinStep << ", x "
               << m.ballX << " by " << std::setprecision(17) << m.xStep << std::setprecision(9)
               << ", y " << m.ballY << " by " << std::setprecision(17) << m.yVelocity
               << std::setprecision(9) << ", rebound " << m.reboundSpeed << "}";
}

std::string describe(const Motion &m) {
    std::ostringstream text;
    text << m;
    return text.str();
}

const Motion START = {0.0f, 6.0f, 0.0f, 0.2, 1.0f, 0.0, -100.0f};

Motion current() {
    return {spinAngle, spinStep, ballX, xStep, ballY, yVelocity, reboundSpeed};
}

void restore(const Motion &m) {
    spinAngle = m.spinAngle;
    spinStep = m.spinStep;
    ballX = m.ballX;
    xStep = m.xStep;
    ballY = m.ballY;
    yVelocity = m.yVelocity;
    reboundSpeed = m.reboundSpeed;
}

// The number of steps from `from` to `to`, 0 if `to` is not among the next `limit` states.
int stepsBetween(const Motion &from, const Motion &to, int limit) {
    restore(from);
    for (int step = 1; step <= limit; step++) {
        onIdle();
        if (current() == to) {
            return step;
        }
    }
    return 0;
}

Motion startState;
int displays = 0; // pictures GLUT has asked for

void countedDisplay() {
    displays++;
    onDisplay();
}

// The program's scene on the test's window, with its callbacks (the idle callback is the
// visibility test's).
void startScene() {
    openTestWindow(WINDOW_TITLE, GLUT_DOUBLE | GLUT_RGB, 0, 0, countedDisplay);
    initScene();
    glutReshapeFunc(onReshape);
    glutKeyboardFunc(onKey);
    // The window was shown before onReshape was registered.
    onReshape(glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT));
    pumpEvents(100);
}

class Checkerball : public ::testing::Test {
  protected:
    void SetUp() override {
        restore(START);
    }
};

TEST_F(Checkerball, StartsWithTheTableValues) {
    EXPECT_EQ(startState, START);
    EXPECT_TRUE(glIsList(ballList));
    EXPECT_EQ(glutGet(GLUT_WINDOW_WIDTH), 300) << "GLUT's default window";
    EXPECT_EQ(glutGet(GLUT_WINDOW_HEIGHT), 300);
}

TEST_F(Checkerball, FirstStepsFromTheStart) {
    struct Case {
        float ballY, spinAngle, ballX;
    };
    // The first step adds the velocity from before gravity, 0.
    const Case steps[] = {{1.0f, 6, 0.2f},  {0.9f, 12, 0.4f},  {0.7f, 18, 0.6f}, {0.4f, 24, 0.8f},
                          {0.0f, 30, 1.0f}, {-0.5f, 36, 1.2f}, {-1.1f, 42, 1.4f}};
    int step = 0;
    for (const Case &c : steps) {
        onIdle();
        step++;
        EXPECT_NEAR(ballY, c.ballY, 1e-6) << "step " << step;
        EXPECT_EQ(spinAngle, c.spinAngle) << "step " << step;
        EXPECT_NEAR(ballX, c.ballX, 1e-6) << "step " << step;
        EXPECT_EQ(reboundSpeed, -100.0f) << "step " << step;
    }
}

TEST_F(Checkerball, FloorContactsAndSidewaysBounds) {
    std::vector<int> contacts;
    std::vector<int> bounds;
    for (int step = 1; step <= 120; step++) {
        const Motion before = current();
        onIdle();
        if (yVelocity > before.yVelocity) {
            contacts.push_back(step);
        }
        if ((xStep > 0) != (before.xStep > 0)) {
            bounds.push_back(step);
        }
        const Motion after = current();
        switch (step) {
        case 10: EXPECT_EQ(reboundSpeed, -100.0f) << after; break;
        case 11:
            EXPECT_EQ(ballY, -3.8f) << after;
            EXPECT_EQ(reboundSpeed, 1.1f) << after;
            EXPECT_EQ(yVelocity, static_cast<double>(1.1f)) << after;
            break;
        case 20:
            EXPECT_EQ(ballX, 4.0f) << after;
            EXPECT_EQ(xStep, -0.2) << after;
            EXPECT_EQ(spinStep, -6.0f) << after;
            EXPECT_EQ(spinAngle, 120.0f) << after;
            break;
        case 60:
            EXPECT_EQ(ballX, -4.0f) << after;
            EXPECT_EQ(xStep, 0.2) << after;
            EXPECT_EQ(spinStep, 6.0f) << after;
            EXPECT_EQ(spinAngle, -120.0f) << after;
            break;
        case 100: EXPECT_EQ(ballX, 4.0f) << after; break;
        default: break;
        }
        if (!contacts.empty() && contacts.back() == step) {
            EXPECT_EQ(yVelocity, static_cast<double>(1.1f)) << "contact at step " << step;
        }
    }
    EXPECT_EQ(contacts, (std::vector<int>{11, 35, 59, 83, 107}));
    EXPECT_EQ(bounds, (std::vector<int>{20, 60, 100}));
}

TEST_F(Checkerball, OneStepAtTheBoundsAndTheFloor) {
    struct Case {
        const char *what;
        Motion before, after;
    };
    const double REBOUND = static_cast<double>(1.1f);
    const Case cases[] = {
        {"the float sum lands exactly on 4: reached",
         {10, 6, 3.8f, 0.2, 0, 0, -100},
         {16, -6, 4.0f, -0.2, 0, -0.1, -100}},
        {"inside the bounds", {10, 6, 3.5f, 0.2, 0, 0, -100}, {16, 6, 3.7f, 0.2, 0, -0.1, -100}},
        {"the float sum lands exactly on -4: reached",
         {-10, -6, -3.8f, -0.2, 0, 0, -100},
         {-16, 6, -4.0f, 0.2, 0, -0.1, -100}},
        {"turning back from the bound",
         {120, -6, 4.0f, -0.2, 0, 0, -100},
         {114, -6, 3.8f, -0.2, 0, -0.1, -100}},
        {"on the floor, not below it: no contact",
         {0, 6, 0, 0.2, -3.8f, 0, -100},
         {6, 6, 0.2f, 0.2, -3.8f, -0.1, -100}},
        {"first contact: the speed after this step's gravity is captured",
         {0, 6, 0, 0.2, -3.8f, -0.1, -100},
         {6, 6, 0.2f, 0.2, -3.8f, static_cast<double>(0.2f), 0.2f}},
        {"later contact: the captured speed again",
         {0, 6, 0, 0.2, -3.8f, -0.5, 1.1f},
         {6, 6, 0.2f, 0.2, -3.8f, REBOUND, 1.1f}},
    };
    for (const Case &c : cases) {
        restore(c.before);
        onIdle();
        EXPECT_EQ(current(), c.after) << c.what << ", from " << c.before;
    }
}

TEST_F(Checkerball, LongRunKeepsTheReboundHeightAndTheBounds) {
    const int STEPS = 1000000;
    float lowestY = ballY, highestX = ballX, lowestX = ballX;
    float highestSpin = spinAngle, lowestSpin = spinAngle;
    std::set<float> peaks;
    std::set<int> contactGaps, boundGaps;
    int lastContact = 0, lastBound = 0;
    float peak = -100;
    for (int step = 1; step <= STEPS; step++) {
        const Motion before = current();
        onIdle();
        lowestY = std::min(lowestY, ballY);
        lowestX = std::min(lowestX, ballX);
        highestX = std::max(highestX, ballX);
        lowestSpin = std::min(lowestSpin, spinAngle);
        highestSpin = std::max(highestSpin, spinAngle);
        peak = std::max(peak, ballY);
        if (yVelocity > before.yVelocity) {
            if (lastContact > 0) {
                contactGaps.insert(step - lastContact);
                peaks.insert(peak);
            }
            lastContact = step;
            peak = ballY;
        }
        if ((xStep > 0) != (before.xStep > 0)) {
            if (lastBound > 0) {
                boundGaps.insert(step - lastBound);
            }
            lastBound = step;
        }
    }
    EXPECT_EQ(contactGaps, std::set<int>{24});
    EXPECT_EQ(boundGaps, std::set<int>{40});
    ASSERT_EQ(peaks.size(), 1u) << "the rebound height changes: from " << *peaks.begin() << " to "
                                << *peaks.rbegin();
    EXPECT_NEAR(*peaks.begin(), 2.8, 1e-5);
    EXPECT_GE(lowestY, -3.8f);
    EXPECT_GE(lowestX, -4.0f);
    EXPECT_LE(highestX, 4.0f);
    EXPECT_GE(lowestSpin, -120.0f);
    EXPECT_LE(highestSpin, 120.0f);
    EXPECT_EQ(reboundSpeed, 1.1f);
}

TEST_F(Checkerball, KeysOtherThanEscapeChangeNothing) {
    pumpEvents(100);
    // A redisplay that is asked for is drawn when events are pumped.
    int before = displays;
    glutPostRedisplay();
    pumpEvents(50);
    ASSERT_GT(displays, before);

    const Motion moved = {42, -6, 1.4f, -0.2, 0.5f, -0.3, 1.1f};
    for (int key :
         {int('a'), int('q'), int('Q'), int(' '), int('0'), 13, 8, 26, 28, 127, 128, 255, 0}) {
        restore(moved);
        before = displays;
        onKey(static_cast<unsigned char>(key), 17, 23);
        pumpEvents(30);
        EXPECT_EQ(current(), moved) << "key " << key;
        EXPECT_EQ(displays, before) << "key " << key << " asked for a redisplay";
    }
}

TEST_F(Checkerball, EveryKeyCodeButEscapeInRandomOrdersChangesNothing) {
    for (unsigned seed : KEY_ORDER_SEEDS) {
        const std::vector<unsigned char> keys = shuffledKeys(seed);
        for (size_t i = 0; i < keys.size(); i++) {
            const Motion before = current();
            const unsigned listBefore = ballList;
            onKey(keys[i], 0, 0);
            ASSERT_TRUE(current() == before && ballList == listBefore)
                << "seed " << seed << ", key " << i << " (code " << int(keys[i]) << ")";
            // On to the next step, so that keys meet the motion all along its path.
            onIdle();
        }
    }
}

// GLUT's own loop calls the idle callback (pumping single events does not), and it ends the
// GLUT session when it returns: so the visibility switch is watched from timers inside the
// loop, in a process of its own. Each phase lasts 250 ms; it prints what it saw on failure.
const int PHASES[] = {GLUT_NOT_VISIBLE, GLUT_VISIBLE, 2, GLUT_VISIBLE, -1, GLUT_VISIBLE};
const int PHASE_COUNT = sizeof PHASES / sizeof PHASES[0];
int phase = -1;
int phaseFailures = 0;
Motion atPhaseStart;
int displaysAtPhaseStart = 0;

void endPhase(int /*value*/) {
    if (phase >= 0) {
        const Motion seen = current();
        const int shown = displays - displaysAtPhaseStart;
        if (PHASES[phase] != GLUT_VISIBLE) {
            if (!(seen == atPhaseStart)) {
                std::fprintf(stderr, "state %d: moved from %s to %s\n", PHASES[phase],
                             describe(atPhaseStart).c_str(), describe(seen).c_str());
                phaseFailures++;
            }
        } else {
            if (seen == atPhaseStart) {
                std::fprintf(stderr, "visible: no step from %s\n", describe(seen).c_str());
                phaseFailures++;
            } else if (stepsBetween(atPhaseStart, seen, 1000000) == 0) {
                std::fprintf(stderr, "visible: %s does not follow from %s\n",
                             describe(seen).c_str(), describe(atPhaseStart).c_str());
                phaseFailures++;
            }
            if (shown == 0) {
                std::fprintf(stderr, "visible: no picture drawn\n");
                phaseFailures++;
            }
            restore(seen);
        }
    }
    phase++;
    if (phase == PHASE_COUNT) {
        glutLeaveMainLoop();
        return;
    }
    atPhaseStart = current();
    displaysAtPhaseStart = displays;
    onVisibility(PHASES[phase]);
    glutTimerFunc(250, endPhase, 0);
}

void runPhasesInGlutLoop() {
    // Off the start orbit: a rebound speed the start never captures.
    restore({30, -6, 1.0f, -0.2, 2.0f, 0.3, 0.75f});
    endPhase(0);
    glutMainLoop();
    std::fflush(stderr);
    std::exit(phaseFailures == 0 && phase == PHASE_COUNT ? 0 : 1);
}

TEST(CheckerballVisibility, StepsOnlyWhileVisibleAndGoesOnFromThere) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runPhasesInGlutLoop(), ::testing::ExitedWithCode(0), "");
}

bool sameColour(const FeedbackVertex &a, const FeedbackVertex &b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

bool samePlace(const FeedbackVertex &a, const FeedbackVertex &b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The quads: a four-sided polygon as it is, or two triangles after one another that share an
// edge, as a renderer that splits quads hands them over.
std::vector<std::vector<FeedbackVertex>> quadsOf(const Feedback &feedback) {
    std::vector<std::vector<FeedbackVertex>> quads;
    const auto &p = feedback.polygons;
    for (size_t i = 0; i < p.size(); i++) {
        if (p[i].size() == 4) {
            quads.push_back(p[i]);
            continue;
        }
        if (p[i].size() != 3 || i + 1 >= p.size() || p[i + 1].size() != 3) {
            ADD_FAILURE() << "polygon " << i << " with " << p[i].size() << " corners";
            return quads;
        }
        std::vector<FeedbackVertex> quad = p[i];
        int shared = 0;
        for (const FeedbackVertex &v : p[i + 1]) {
            bool found = false;
            for (const FeedbackVertex &q : p[i]) {
                found = found || samePlace(q, v);
            }
            shared += found ? 1 : 0;
            if (!found) {
                quad.push_back(v);
            }
        }
        EXPECT_EQ(shared, 2) << "triangles " << i << " and " << i + 1 << " do not form a quad";
        quads.push_back(quad);
        i++;
    }
    return quads;
}

// The ball's cells in its own frame, seen through a 4 x 4 x 4 box so that no corner is
// clipped: latitude band 0..9 from latitude -90, longitude cell 0..19 from longitude 0.
struct Cell {
    int band, column;
    bool red;
};

std::vector<Cell> ballCells() {
    int viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-2, 2, -2, 2, -2, 2);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    const GLboolean culling = glIsEnabled(GL_CULL_FACE);
    glDisable(GL_CULL_FACE);
    const Feedback feedback = feedbackOf([] { glCallList(ballList); });
    if (culling) {
        glEnable(GL_CULL_FACE);
    }
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);

    const double PI = std::acos(-1.0);
    std::vector<Cell> cells;
    for (const auto &quad : quadsOf(feedback)) {
        // Back into the ball's frame, then to the nearest grid node of latitude and longitude.
        int lowBand = 10, highBand = 0;
        std::set<int> columns;
        std::vector<std::pair<int, const FeedbackVertex *>> corners;
        for (const FeedbackVertex &v : quad) {
            const double x = v.x / viewport[2] * 4 - 2;
            const double y = v.y / viewport[3] * 4 - 2;
            const double z = -(v.z * 2 - 1) * 2;
            const double latitude = std::asin(std::max(-1.0, std::min(1.0, z))) * 180 / PI;
            const int band = static_cast<int>(std::lround((latitude + 90) / 18));
            lowBand = std::min(lowBand, band);
            highBand = std::max(highBand, band);
            if (band == 0 || band == 10) {
                continue; // a pole: its longitude is lost within a millionth of the axis
            }
            const double longitude = std::atan2(y, x) * 180 / PI;
            const int column = static_cast<int>(std::lround((longitude + 360) / 18)) % 20;
            columns.insert(column);
            corners.emplace_back(column, &v);
        }
        EXPECT_EQ(highBand - lowBand, 1) << "a quad spans bands " << lowBand << ".." << highBand;
        if (columns.size() != 2) {
            ADD_FAILURE() << "a quad in band " << lowBand << " spans " << columns.size()
                          << " meridians";
            continue;
        }
        // The later meridian of the two, also across the seam at 0.
        const int first = *columns.begin(), second = *columns.rbegin();
        const int later = second - first == 1 ? second : first;
        // Under flat shading a quad of a strip shows the colour of its last corner, the one on
        // its later meridian.
        const FeedbackVertex *shown = nullptr;
        for (const auto &corner : corners) {
            if (corner.first == later) {
                if (shown != nullptr) {
                    EXPECT_TRUE(sameColour(*shown, *corner.second)) << "band " << lowBand;
                }
                shown = corner.second;
            }
        }
        const bool red = shown->r == 1 && shown->g == 0 && shown->b == 0;
        const bool white = shown->r == 1 && shown->g == 1 && shown->b == 1;
        EXPECT_TRUE(red || white) << "colour " << shown->r << " " << shown->g << " " << shown->b;
        cells.push_back({lowBand, later == 0 ? 19 : later - 1, red});
    }
    return cells;
}

TEST_F(Checkerball, BallListIsA20By10Checkerboard) {
    const std::vector<Cell> cells = ballCells();
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE)) << "culling is back on after the count";
    ASSERT_EQ(cells.size(), 200u);
    int colour[10][20];
    for (auto &row : colour) {
        for (int &c : row) {
            c = -1;
        }
    }
    int reds = 0;
    for (const Cell &c : cells) {
        ASSERT_TRUE(c.band >= 0 && c.band < 10 && c.column >= 0 && c.column < 20);
        EXPECT_EQ(colour[c.band][c.column], -1) << "cell " << c.band << "/" << c.column << " twice";
        colour[c.band][c.column] = c.red ? 1 : 0;
        reds += c.red ? 1 : 0;
    }
    EXPECT_EQ(reds, 100);
    EXPECT_EQ(colour[0][0], 1) << "the first strip starts red at longitude 0";
    for (int band = 0; band < 10; band++) {
        for (int column = 0; column < 20; column++) {
            const int next = (column + 1) % 20; // column 19 meets column 0 at the seam
            EXPECT_NE(colour[band][column], colour[band][next]) << band << "/" << column;
            if (band + 1 < 10) {
                EXPECT_NE(colour[band][column], colour[band + 1][column]) << band << "/" << column;
            }
        }
    }
}

// Window depth of a point: the box's near plane (z = 6) is 0, the ball centre's plane 0.5.
double centreDepth(const std::vector<FeedbackVertex> &polygon) {
    double z = 0;
    for (const FeedbackVertex &v : polygon) {
        z += v.z;
    }
    return z / static_cast<double>(polygon.size());
}

// Points of the ball in window coordinates, worked out here from the transform chain of a
// picture: a point of the unit sphere is spun about the polar axis (z), laid into the
// picture by a quarter turn about x (latitude +90 then points down), tilted by 8 degrees about
// z, scaled by 2 and moved to the ball's position. The box is -6..6 on every axis in the
// 300 x 300 window; depth runs from 0 at z = 6 to 1 at z = -6.
struct WindowPoint {
    double x, y, depth, z;
};

WindowPoint ballPointInWindow(double latitude, double longitude, double spin, double x, double y) {
    const double toRadians = std::acos(-1.0) / 180;
    const double a = latitude * toRadians, b = (longitude + spin) * toRadians;
    // Spun: (cos a cos b, cos a sin b, sin a); a quarter turn about x takes (x, y, z) to
    // (x, -z, y); the tilt turns the picture plane by 8 degrees.
    const double px = std::cos(a) * std::cos(b), py = -std::sin(a), pz = std::cos(a) * std::sin(b);
    const double tilt = 8 * toRadians;
    const double sceneX = 2 * (px * std::cos(tilt) - py * std::sin(tilt)) + x;
    const double sceneY = 2 * (px * std::sin(tilt) + py * std::cos(tilt)) + y;
    const double sceneZ = 2 * pz;
    return {(sceneX + 6) / 12 * 300, (sceneY + 6) / 12 * 300, (1 - sceneZ / 6) / 2, sceneZ};
}

TEST_F(Checkerball, PolesAndEquatorWhereTheTransformChainPutsThem) {
    struct Place {
        float spin, x, y;
    };
    int viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    ASSERT_TRUE(viewport[2] == 300 && viewport[3] == 300) << "the window at its start size";
    for (const Place &place : {Place{0, 0, 1}, Place{30, 1.4f, -2}, Place{75, -3, 0.5f},
                               Place{-120, 4, -3.8f}, Place{114, -2.2f, 2.6f}}) {
        restore({place.spin, 6, place.x, 0.2, place.y, 0, -100});
        const Feedback drawn = feedbackOf(onDisplay);
        // The poles lie on the spin axis, on the rim between the drawn and the culled half;
        // the equator's points at longitudes 0, 90, 180 and 270 go round with the spin, and
        // those on the far half are drawn.
        std::vector<std::pair<std::string, WindowPoint>> expected = {
            {"latitude +90", ballPointInWindow(90, 0, place.spin, place.x, place.y)},
            {"latitude -90", ballPointInWindow(-90, 0, place.spin, place.x, place.y)},
        };
        for (int longitude : {0, 90, 180, 270}) {
            const WindowPoint p = ballPointInWindow(0, longitude, place.spin, place.x, place.y);
            if (p.z < -0.4) {
                expected.emplace_back("equator at " + std::to_string(longitude), p);
            }
        }
        for (const auto &point : expected) {
            const WindowPoint &p = point.second;
            int found = 0;
            for (const auto &polygon : drawn.polygons) {
                for (const FeedbackVertex &v : polygon) {
                    found += std::abs(v.x - p.x) < 0.01 && std::abs(v.y - p.y) < 0.01 &&
                                     std::abs(v.z - p.depth) < 1e-4
                                 ? 1
                                 : 0;
                }
            }
            EXPECT_GT(found, 0) << "spin " << place.spin << ", ball at (" << place.x << ", "
                                << place.y << "): no vertex of " << point.first << " at (" << p.x
                                << ", " << p.y << ", depth " << p.depth << ")";
        }
    }
    onDisplay();
}

TEST_F(Checkerball, PictureDrawsTheGridAndTheFarHalfOfTheBall) {
    for (float spin : {0.0f, 37.0f, 120.0f, -120.0f}) {
        restore({spin, 6, 1.0f, 0.2, 0.5f, 0, -100});
        const Feedback drawn = feedbackOf(onDisplay);
        EXPECT_EQ(drawn.lines.size(), 35u);
        for (const auto &line : drawn.lines) {
            for (const FeedbackVertex &v : line) {
                EXPECT_TRUE(v.r == 0 && v.g == 1 && v.b == 1) << "a line not cyan";
            }
        }
        // With back faces culled only the half facing away is drawn, seen from inside. A
        // quad standing edge-on at the rim may reach a quarter unit in front of the centre;
        // the nearest point of the ball lies two units (1/6 of the depth range) in front.
        double nearest = 1, farthest = 0;
        for (const auto &polygon : drawn.polygons) {
            nearest = std::min(nearest, centreDepth(polygon));
            farthest = std::max(farthest, centreDepth(polygon));
        }
        EXPECT_GT(nearest, 0.5 - 0.25 / 12) << "spin " << spin << ": the near half is drawn";
        EXPECT_GT(farthest, 0.5 + 1.6 / 12) << "spin " << spin << ": the far side is missing";
        const size_t all = 400; // two triangles or one quad for each of the 200 quads
        const size_t triangles = drawn.polygons.empty() || drawn.polygons[0].size() == 3
                                     ? drawn.polygons.size()
                                     : drawn.polygons.size() * 2;
        EXPECT_GT(triangles, all * 4 / 10) << "spin " << spin;
        EXPECT_LT(triangles, all * 6 / 10) << "spin " << spin;
    }
    onDisplay();
}

// Pixel probes. The 12 x 12 box fills the window, so scene coordinate s lies at pixel
// (s + 6) / 12 x size; pixel i covers i..i+1.
double toPixel(double scene, int size) {
    return (scene + 6) / 12 * size;
}

const Rgb CYAN = {0, 255, 255};
const Rgb RED = {255, 0, 0};
const Rgb WHITE = {255, 255, 255};

std::string list(const std::vector<double> &values) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(1);
    for (double v : values) {
        text << " " << v;
    }
    return text.str();
}

// The cyan runs seen across the picture against the pixels the scene coordinates give.
void expectLinesAt(const std::vector<double> &seen, const std::vector<double> &scene, int size,
                   const std::string &where) {
    std::vector<double> expected;
    for (double s : scene) {
        expected.push_back(toPixel(s, size) - 0.5);
    }
    bool match = seen.size() == expected.size();
    for (size_t i = 0; match && i < seen.size(); i++) {
        match = std::abs(seen[i] - expected[i]) <= 1.5;
    }
    EXPECT_TRUE(match) << where << ": cyan lines expected at" << list(expected) << ", seen at"
                       << list(seen);
}

void expectGrid(const Image &image) {
    const int w = image.width, h = image.height;
    auto row = [&](double y) { return static_cast<int>(toPixel(y, h)); };
    auto column = [&](double x) { return static_cast<int>(toPixel(x, w)); };
    std::vector<double> wall, floorCrossings;
    for (int i = -5; i <= 5; i++) {
        wall.push_back(i);
        floorCrossings.push_back(1.1 * i); // two thirds of the way from -5 to -5.9
    }
    std::vector<double> acrossColumn = {-5.9, -5.35};
    acrossColumn.insert(acrossColumn.end(), wall.begin(), wall.end());
    const std::string size = std::to_string(w) + " x " + std::to_string(h);
    expectLinesAt(runsInRow(image, row(-3.5), CYAN), wall, w,
                  size + ", row " + std::to_string(row(-3.5)) + " (y = -3.5)");
    expectLinesAt(runsInColumn(image, column(0.5), CYAN), acrossColumn, h,
                  size + ", column " + std::to_string(column(0.5)) + " (x = 0.5)");
    expectLinesAt(runsInRow(image, row(-5.6), CYAN), floorCrossings, w,
                  size + ", row " + std::to_string(row(-5.6)) + " (y = -5.6)");
    // Nothing beyond the wall's edges (the ball is kept away from them).
    expectLinesAt(runsInRow(image, row(5.5), CYAN), {}, w, size + ", above the wall");
    for (double x : {-5.5, 5.5}) {
        std::vector<double> runs = runsInColumn(image, column(x), CYAN);
        std::vector<double> above;
        for (double r : runs) {
            if (r > toPixel(-4.95, h)) {
                above.push_back(r);
            }
        }
        expectLinesAt(above, {}, h, size + ", beside the wall at x = " + std::to_string(x));
    }
}

// Within 0.9 of the ball's radius every pixel is red or white, both well represented; the
// red and white pixels together span the ball's box and nothing else.
void expectBall(const Image &image, double x, double y) {
    const int w = image.width, h = image.height;
    int inside = 0, reds = 0, whites = 0, others = 0;
    std::string firstOther;
    for (int py = 0; py < h; py++) {
        for (int px = 0; px < w; px++) {
            const double sx = (px + 0.5) / w * 12 - 6, sy = (py + 0.5) / h * 12 - 6;
            if (std::hypot(sx - x, sy - y) > 1.8) {
                continue;
            }
            inside++;
            const Rgb seen = image.at(px, py);
            if (near(seen, RED)) {
                reds++;
            } else if (near(seen, WHITE)) {
                whites++;
            } else if (others++ == 0) {
                firstOther =
                    "(" + std::to_string(px) + ", " + std::to_string(py) + ") is " + describe(seen);
            }
        }
    }
    const std::string where = std::to_string(w) + " x " + std::to_string(h) + ", ball at (" +
                              std::to_string(x) + ", " + std::to_string(y) + ")";
    EXPECT_EQ(others, 0) << where << ": " << others << " of " << inside
                         << " pixels neither red nor white, first " << firstOther;
    EXPECT_GT(reds, inside / 4) << where << ": red " << reds << " of " << inside;
    EXPECT_GT(whites, inside / 4) << where << ": white " << whites << " of " << inside;

    const Box red = boundingBox(image, RED), white = boundingBox(image, WHITE);
    const double seen[4] = {
        std::min(red.left, white.left) + 0.0, std::min(red.bottom, white.bottom) + 0.0,
        std::max(red.right, white.right) + 1.0, std::max(red.top, white.top) + 1.0};
    const double expected[4] = {toPixel(x - 2, w), toPixel(y - 2, h), toPixel(x + 2, w),
                                toPixel(y + 2, h)};
    const char *edges[4] = {"left", "bottom", "right", "top"};
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(seen[i], expected[i], 2) << where << ": the ball's " << edges[i] << " edge";
    }
}

TEST_F(Checkerball, PictureAtItsPixelsAndStretchedWithTheWindow) {
    struct Case {
        int width, height;
    };
    for (const Case &c : {Case{300, 300}, Case{480, 240}, Case{220, 360}}) {
        resizeTestWindow(c.width, c.height);
        int viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], c.width);
        EXPECT_EQ(viewport[3], c.height);
        // Clear of the probes of the grid: right of x = 0.5, below y = 5.
        restore({0, 6, 3.0f, 0.2, 2.0f, 0, -100});
        onDisplay();
        Image image = grabTestWindow();
        ASSERT_EQ(image.width, c.width);
        ASSERT_EQ(image.height, c.height);
        expectGrid(image);
        expectBall(image, 3, 2);
        if (HasFailure()) {
            savePpm(image, "checkerball_failed_picture.ppm");
        }
        // The lowest left corner the motion reaches: the ball touches the box's left edge.
        restore({60, 6, -4.0f, 0.2, -3.8f, 0, 1.1f});
        onDisplay();
        image = grabTestWindow();
        expectBall(image, -4, -3.8);
    }
    resizeTestWindow(300, 300);

    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    GLfloat projection[16], modelview[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    for (int i = 0; i < 16; i++) {
        const float ortho = i == 0 || i == 5 ? 1 / 6.0f : i == 10 ? -1 / 6.0f : i == 15 ? 1 : 0;
        EXPECT_FLOAT_EQ(projection[i], ortho) << "projection element " << i;
        EXPECT_EQ(modelview[i], i % 5 == 0 ? 1.0f : 0.0f) << "modelview element " << i;
    }
}

} // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    startState = current();
    startScene();
    return RUN_ALL_TESTS();
}
