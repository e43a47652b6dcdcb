// One hint for a wrong answer, chosen by which of the exercise's pictures differ and how.
#include "checker.h"

namespace {

using Results = std::vector<PictureResult>;

bool wrong(const Results &r, std::size_t n) {
    return n <= r.size() && r[n - 1].finding != Finding::Right;
}

bool any(const Results &r, Finding finding) {
    for (const PictureResult &p : r) {
        if (p.finding == finding) {
            return true;
        }
    }
    return false;
}

std::string wireboxProjection(const Results &r) {
    if (any(r, Finding::Nothing)) {
        return "Nothing in the window: the cube lies outside the view volume. The near and far "
               "planes (nearPlane, farPlane), the bounds of glFrustum and glOrtho, and whether "
               "they go onto the projection matrix.";
    }
    if (any(r, Finding::Nearly)) {
        return "Off by less than a pixel and a half: the viewport's numbers rounded where the "
               "lesson truncates each of them (toPixels), or worked out in float?";
    }
    if (!wrong(r, 1) && !wrong(r, 3) && (wrong(r, 2) || wrong(r, 4))) {
        return "The perspective is right, the orthographic view is not: after e the "
               "orthographic view still fills the whole window, so its viewport is the window, "
               "not the scaled one.";
    }
    return "A cube too small, too large or off centre: the frustum's or the box's bounds, or the "
           "viewport's corner and size (the hint of the page: a face of edge 2 at the distance "
           "z is 300 n / (d z) pixels wide).";
}

std::string wireboxTurns(const Results &r) {
    const char *axes[3] = {"x", "y", "z"};
    for (std::size_t n = 1; n <= 3; n++) {
        if (r.size() >= n && r[n - 1].finding == Finding::Mirrored) {
            return std::string("Picture ") + std::to_string(n) + " turns about " + axes[n - 1] +
                   " the wrong way: the sign of the angle (or of the axis).";
        }
    }
    for (std::size_t n = 1; n <= 3; n++) {
        if (wrong(r, n)) {
            return std::string("Picture ") + std::to_string(n) + ", a turn about " + axes[n - 1] +
                   " alone, is wrong: the axis of that call, its angle, or its "
                   "sign.";
        }
    }
    return "Each turn alone is right and all three together are not: the order of the calls. "
           "Of the calls before a vertex, the one written last acts on it first.";
}

std::string checkerballTransform(const Results &r) {
    if (any(r, Finding::Scaled)) {
        return "Too small, too large or an egg: the scale, and where it stands among the calls.";
    }
    if (any(r, Finding::Shifted)) {
        return "In the wrong place: the translation to (ballX, ballY), and that it comes first.";
    }
    return "The ball's checks turned the wrong way, or the ball in the wrong place: the order "
           "of the calls (the call nearest glCallList acts on the vertices first), or the sign "
           "of a turn.";
}

} // namespace

std::string hintFor(const std::string &exercise, const Results &r) {
    if (any(r, Finding::Symmetric)) {
        return "The shape has been turned onto itself: a quarter or half turn more than the "
               "lesson's, which a cube or a ball hides. The angles given to glRotatef, and what "
               "is added to them.";
    }
    bool nothingAtAll = any(r, Finding::Nothing);
    for (const PictureResult &p : r) {
        nothingAtAll =
            nothingAtAll && (p.finding == Finding::Right || p.finding == Finding::Nothing);
    }
    if (nothingAtAll && exercise != "wirebox-projection") {
        return "Nothing is drawn: is the new code reached in every repaint, and between "
               "glBegin and glEnd (or glNewList and glEndList)?";
    }
    if (exercise == "wirebox-projection") {
        return wireboxProjection(r);
    }
    if (exercise == "wirebox-turns") {
        return wireboxTurns(r);
    }
    if (exercise == "twinball-list") {
        if (any(r, Finding::Colour)) {
            return "The shapes are right and the colours are not: the colour takes turns at "
                   "every pair, on through all the strips; after r the colours come from "
                   "redLevel and greyLevel.";
        }
        return "Gaps or a ring missing: the latitudes of the strips, from -90 up to +90, and the "
               "pair at 360 that closes each strip on the one at 0.";
    }
    if (exercise == "twinball-floor") {
        return wrong(r, 1) ? "The ball is not on the floor at its first contact: the floor test "
                             "(in double, against Y_MIN) and the ball put back onto Y_MIN."
                           : "Right at the first contact and wrong later: the speed it rises "
                             "with, REBOUND_VELOCITY, the same at every contact.";
    }
    if (exercise == "checkerball-transform") {
        return checkerballTransform(r);
    }
    if (exercise == "checkerball-culling") {
        return any(r, Finding::Extra) || any(r, Finding::Other)
                   ? "Both halves drawn, or the near half: which faces are culled is one "
                     "setting, which winding is front another, and culling itself a third."
                   : "Which faces are culled is one setting, which winding is front another.";
    }
    if (exercise == "typeplate-drawtext") {
        return any(r, Finding::Shifted)
                   ? "A line in the wrong place: the coordinates given to glRasterPos2f."
                   : "Letters missing or doubled: the loop over the characters, one "
                     "glutBitmapCharacter each.";
    }
    if (exercise == "typeplate-marker") {
        return wrong(r, 1) && !wrong(r, 2)
                   ? "Right in the first repaint, wrong in a later one: the current colour "
                     "outlasts the repaint, so black must be set again once the marker is drawn."
                   : "Bitmap text takes the colour current at glRasterPos, not at "
                     "glutBitmapCharacter.";
    }
    if (exercise == "wirebox-axes") {
        if (any(r, Finding::Missing)) {
            return "Lines are missing: the three axes, a line each, from the cube's centre.";
        }
        if (any(r, Finding::Colour)) {
            return "A colour is off: each axis has its own, and the faces must be white again "
                   "in the next frame.";
        }
        return "The axes must turn with the cube: drawn under the same model-view matrix as the "
               "faces, before glPopMatrix.";
    }
    if (exercise == "twinball-shadow") {
        return "The shadow stays on the floor while the ball moves on: drawn before the ball, "
               "outside its translation, under the ball's x only.";
    }
    if (exercise == "checkerball-twin") {
        return "The second ball mirrors the first: its own push and pop, the mirrored place, "
               "and the spin the other way.";
    }
    if (exercise == "typeplate-centred") {
        return "The second line starts half its length in pixels left of the centre; in "
               "normalized device coordinates that is minus half its length over half the "
               "window's width, and the width is the window's now, not the one it started with.";
    }
    return "";
}
