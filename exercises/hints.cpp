// One hint for a wrong answer, chosen by which of the exercise's pictures differ and how; and
// only where that names the cause. Otherwise none: the verdict's own lines say what differs.
#include "checker.h"

namespace {

using Results = std::vector<PictureResult>;

bool wrong(const Results &r, std::size_t n) {
    return n <= r.size() && r[n - 1].finding != Finding::Right;
}

bool is(const Results &r, std::size_t n, Finding finding) {
    return n <= r.size() && r[n - 1].finding == finding;
}

bool any(const Results &r, Finding finding) {
    for (const PictureResult &p : r) {
        if (p.finding == finding) {
            return true;
        }
    }
    return false;
}

// Only shapes missing, each of the student's one of the lesson's: the new part not drawn at
// all, rather than drawn smaller or with fewer corners.
bool partMissing(const Results &r) {
    for (const PictureResult &p : r) {
        if (p.finding != Finding::Missing || !p.allAmong) {
            return false;
        }
    }
    return !r.empty();
}

bool all(const Results &r, Finding finding) {
    for (const PictureResult &p : r) {
        if (p.finding != finding) {
            return false;
        }
    }
    return !r.empty();
}

std::string wireboxProjection(const Results &r) {
    // The cube is drawn as the lesson draws it: only the projection and the viewport are
    // the student's.
    if (all(r, Finding::Nothing)) {
        return "Nothing in the window in any picture: the cube lies outside the view volume. "
               "The near and far planes (nearPlane, farPlane), the bounds of glFrustum and "
               "glOrtho, and whether they go onto the projection matrix.";
    }
    if (!wrong(r, 1) && !wrong(r, 2) && !wrong(r, 3) && wrong(r, 4)) {
        return "The perspective is right, the orthographic view is not: after e the "
               "orthographic view still fills the whole window, so its viewport is the window, "
               "not the scaled one.";
    }
    return "";
}

std::string wireboxTurns(const Results &r) {
    const char *axes[3] = {"x", "y", "z"};
    int wrongTurns = 0;
    for (std::size_t n = 1; n <= 3; n++) {
        wrongTurns += wrong(r, n) ? 1 : 0;
    }
    if (wrongTurns == 0 && wrong(r, 4)) {
        return "Each turn alone is right and all three together are not: the order of the "
               "calls. Of the calls before a vertex, the one written last acts on it first.";
    }
    // One turn alone wrong, the others right: that turn's own call.
    for (std::size_t n = 1; n <= 3 && wrongTurns == 1; n++) {
        if (is(r, n, Finding::Mirrored)) {
            return std::string("Picture ") + std::to_string(n) + " turns about " + axes[n - 1] +
                   " the wrong way: the sign of its angle (or of the axis); the other turns "
                   "are right.";
        }
    }
    return "";
}

} // namespace

std::string hintFor(const std::string &exercise, const Results &r) {
    if (exercise == "wirebox-projection") {
        return wireboxProjection(r);
    }
    if (exercise == "wirebox-turns") {
        return wireboxTurns(r);
    }
    if (exercise == "twinball-list") {
        if (all(r, Finding::Nothing)) {
            return "Nothing is drawn: the list holds no strips. Are the strips written between "
                   "glNewList and glEndList, each between glBegin(GL_QUAD_STRIP) and glEnd?";
        }
        if (all(r, Finding::Colour) || (any(r, Finding::Colour) && !wrong(r, 1))) {
            return "The shapes are right and the colours are not: the colour takes turns at "
                   "every pair, on through all the strips; after r the colours come from "
                   "redLevel and greyLevel.";
        }
        return "";
    }
    if (exercise == "twinball-floor") {
        // Picture 1 is the first contact: the floor test and the ball put back decide it, the
        // speed it rises with only the later pictures.
        if (wrong(r, 1)) {
            return "The ball is not on the floor at its first contact: the floor test (in "
                   "double, against Y_MIN) and the ball put back onto Y_MIN.";
        }
        if (wrong(r, 2) || wrong(r, 3)) {
            return "Right at the first contact and wrong later: the speed it rises with, "
                   "REBOUND_VELOCITY, the same at every contact.";
        }
        return "";
    }
    if (exercise == "checkerball-transform" && any(r, Finding::PartMoved)) {
        // The grid is the lesson's own: shapes moved with the rest in place are the ball.
        return "The ball is the lesson's, in another place: the translation to (ballX, ballY), "
               "and that it comes first.";
    }
    if (exercise == "checkerball-culling") {
        bool bothHalves = !r.empty();
        for (const PictureResult &p : r) {
            bothHalves = bothHalves && p.finding != Finding::Right && p.containsAll;
        }
        if (bothHalves) {
            return "Every face of the far half is drawn, and more: culling is not on "
                   "(glEnable(GL_CULL_FACE)).";
        }
        return "";
    }
    if (exercise == "typeplate-drawtext") {
        bool letters = !r.empty();
        for (const PictureResult &p : r) {
            letters = letters && (p.finding == Finding::Right || p.lettersOnly);
        }
        if (letters) {
            return "Each line starts in its place, with letters missing or repeated: the loop "
                   "over the characters, one glutBitmapCharacter each.";
        }
        return "";
    }
    if (exercise == "wirebox-axes") {
        // The cube is drawn in lines alone: what is missing are lines.
        if (partMissing(r)) {
            return "Lines are missing: the three axes, a line each, from the cube's centre.";
        }
        return "";
    }
    // In the new-code exercises, a part missing in every picture with nothing else changed
    // is the new part.
    if (exercise == "twinball-shadow" && partMissing(r)) {
        return "The shadow is missing: a polygon of 16 corners on the floor under the ball, "
               "drawn before the ball.";
    }
    if (exercise == "checkerball-twin" && partMissing(r)) {
        return "The second ball is missing: the same list drawn again, after the first ball, "
               "in its own glPushMatrix and glPopMatrix.";
    }
    if (exercise == "typeplate-centred") {
        if (!wrong(r, 1) && is(r, 2, Finding::Shifted) && r[1].dy == 0 && !r[1].againOnly) {
            return "Centred at the size the window started with and not at 400 x 200: the "
                   "width must be the window's as it is now.";
        }
        return "";
    }
    return "";
}
