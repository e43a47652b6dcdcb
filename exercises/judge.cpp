// The comparison of two drawings, and what to say about the difference: normalise each into
// the picture GL would light, compare them, classify the difference, explain it.
//
// Both pictures are filled in by the checker's own rasterizer, 16 samples a pixel at the same
// places on every machine, with each sample's colour as GL gives it (interpolated under smooth
// shading, the provoking vertex's under flat) and the state it was drawn with. The samples sit
// off the pixel grid by odd fractions, so the lines the lessons put exactly on pixel edges
// never fall on one, and a quad split another way fills the same samples.
#include "checker.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <tuple>

namespace {

// Sample i of a row has its centre at (i + 0.5) / 4 plus the offset, so sample 0 lies at 0.125 +
// 0.0173 = 0.1423 of a pixel across. Counts of samples are divided by SAMPLES * SAMPLES = 16 to
// give square pixels.
const int SAMPLES = 4;          // a side: 4 x 4 samples a pixel
const double OFFSET_X = 0.0173; // pixels: the sample grid's offset from the pixel grid
const double OFFSET_Y = 0.0291;
// For each channel on a scale of 0 to 1. One step of an 8-bit channel is 1/255, about 0.0039, so a
// colour one such step away already counts as another colour.
const double COLOUR_TOLERANCE = 0.002;
// Equal to 8 of a pixel's 16 samples. Seven differing samples make 0.4375 and are let pass, eight
// make 0.5 and are not.
const double SAME_AREA = 0.5; // square pixels: less than this differs in the two pictures
const double NEARLY = 1.5;    // pixels a vertex may be off in a nearly right picture
// The limit within which two shapes count as the very same, in pairShapes and fitPartMoved as well
// as in the fitted moves and scales. The mirror test takes the wider NEARLY.
const double FIT = 0.05;      // pixels: a shape moved, scaled or mirrored, up to float rounding

// The channels are compared one by one, so a large error in one is not averaged away by the
// others. The relation does not chain: 0.500 matches 0.502 and 0.502 matches 0.504, but 0.500 does
// not match 0.504.
bool sameColour(double r0, double g0, double b0, double r1, double g1, double b1) {
    return std::fabs(r0 - r1) <= COLOUR_TOLERANCE && std::fabs(g0 - g1) <= COLOUR_TOLERANCE &&
           std::fabs(b0 - b1) <= COLOUR_TOLERANCE;
}

// Alpha is left out. It matters through blending, where keepsColour looks at it.
bool sameColour(const Vertex &a, const Vertex &b) {
    return sameColour(a.r, a.g, a.b, b.r, b.g, b.b);
}

// The state besides the shading, which shows in the colours themselves.
auto styleKey(const Style &s) {
    // Values without effect are replaced by constants, so two styles that draw alike give equal
    // keys: a pattern counts only with a stipple factor, the blend factors only with blending on.
    // The tuple also has an order, which linePrevails uses to break ties.
    return std::make_tuple(s.lineWidth, s.pointSize, s.stippleFactor,
                           s.stippleFactor == 0 ? 0 : s.stipplePattern, s.blend,
                           s.blend ? s.blendSource : 1, s.blend ? s.blendDestination : 0,
                           s.antialiased, s.depthTest);
}

// Widths and sizes are compared exactly, without a tolerance. That works for shapes from
// normalise, which rounds them to whole pixels unless the shape is antialiased.
bool sameStyle(const Style &a, const Style &b) {
    return styleKey(a) == styleKey(b);
}

// glBlendFunc's factors, by GL's numbers.
const char *factorName(int factor) {
    static const struct {
        int value;
        const char *name;
    } names[] = {{0, "GL_ZERO"},
                 {1, "GL_ONE"},
                 {0x0300, "GL_SRC_COLOR"},
                 {0x0301, "GL_ONE_MINUS_SRC_COLOR"},
                 {0x0302, "GL_SRC_ALPHA"},
                 {0x0303, "GL_ONE_MINUS_SRC_ALPHA"},
                 {0x0304, "GL_DST_ALPHA"},
                 {0x0305, "GL_ONE_MINUS_DST_ALPHA"},
                 {0x0306, "GL_DST_COLOR"},
                 {0x0307, "GL_ONE_MINUS_DST_COLOR"},
                 {0x0308, "GL_SRC_ALPHA_SATURATE"}};
    // The list is searched by value because GL's numbers leave a gap between 1 and 0x0300 and so
    // cannot index the table.
    for (const auto &n : names) {
        if (n.value == factor) {
            return n.name;
        }
    }
    return "another factor";
}

// Blending that gives the fragment's own colour: the source taken whole (GL_ONE, or
// GL_SRC_ALPHA of an opaque shape) over nothing of the destination (GL_ZERO, or
// GL_ONE_MINUS_SRC_ALPHA of an opaque shape). Antialiasing makes a fragment's alpha its
// coverage, so an antialiased shape is never opaque.
bool keepsColour(const Shape &s) {
    // One corner below alpha 1 is enough to lose opacity, because alpha is interpolated over the
    // whole shape. The corners must already hold their flat-shaded values, which is why normalise
    // copies the provoking vertex before it asks.
    bool opaque = !s.style.antialiased;
    for (const Vertex &v : s.corners) {
        opaque = opaque && v.a >= 1;
    }
    // With alpha 1, GL_SRC_ALPHA and GL_ONE_MINUS_SRC_ALPHA give source x 1 + destination x 0, the
    // source itself. With alpha 0.5 half the destination shows through, and the shape stays a
    // blended one.
    const int source = s.style.blendSource, destination = s.style.blendDestination;
    return (source == 1 || (opaque && source == 0x0302)) &&
           (destination == 0 || (opaque && destination == 0x0303));
}

// ---- The sampled picture -------------------------------------------------------------------

// What covers a sample: nothing, or the kind of shape drawn there.
enum class Cover : std::uint8_t { Nothing, Point, Line, Polygon };

// Any kind that is neither a point nor a line becomes Polygon. Glyphs do not come this way: render
// paints points, lines and polygons.
Cover coverOf(Kind kind) {
    return kind == Kind::Point ? Cover::Point : kind == Kind::Line ? Cover::Line : Cover::Polygon;
}

// The way back from coverOf. Cover::Nothing would come out as Polygon, so the callers first test
// that something covers the sample.
Kind kindOf(Cover cover) {
    return cover == Cover::Point ? Kind::Point : cover == Cover::Line ? Kind::Line : Kind::Polygon;
}

// What is left at one sample after painting: a single shape's colour, kind, style and region, not
// a mixture of the shapes beneath. With 16 bits a channel the rounding error is at most half of
// 1/65535, far below COLOUR_TOLERANCE.
struct Sample {
    std::uint16_t r = 0, g = 0, b = 0; // 0 to 65535
    Cover cover = Cover::Nothing;
    // Valid only where cover is not Nothing. An untouched sample keeps 0, which may lie outside an
    // empty styles list.
    std::uint16_t style = 0; // into Sampled::styles
    int region = -1;         // the region of the shape drawn there
};

struct Sampled {
    int width = 0, height = 0; // in samples
    // Row after row from the bottom of the window up: sample (i, j) is at j * width + i. Two
    // pictures can be compared index by index only when their sizes are equal.
    std::vector<Sample> at;
    std::vector<Style> styles;
    // Set by render before it draws a shape, and copied by paint into every sample that shape
    // takes.
    int region = -1; // of the shape being drawn
};

// Values outside 0 to 1 are clamped before scaling, so the result fits 16 bits. For example 0.5 x
// 65535 = 32767.5 rounds to 32768, and unit gives back 0.50001.
std::uint16_t level(double c) {
    return static_cast<std::uint16_t>(std::lround(std::clamp(c, 0.0, 1.0) * 65535));
}

double unit(std::uint16_t c) {
    return c / 65535.0;
}

// The shading model is compared besides sameStyle, which leaves it out: compareSamples and
// compareShading read flat from this list and need smooth and flat kept apart. An index belongs to
// its own picture, so styles of two pictures are compared through their lists, not by index.
std::uint16_t styleIndex(Sampled &picture, const Style &style) {
    for (std::size_t i = 0; i < picture.styles.size(); i++) {
        if (sameStyle(picture.styles[i], style) && picture.styles[i].flat == style.flat) {
            return static_cast<std::uint16_t>(i);
        }
    }
    picture.styles.push_back(style);
    return static_cast<std::uint16_t>(picture.styles.size() - 1);
}

struct Point {
    double x, y;
};

// Where lines cross, which shows is draw order, not another picture: a fixed choice.
bool linePrevails(const Sample &over, const Sample &under, const Sampled &picture) {
    // The greater of the two wins, colour first and style on a tie, which does not depend on which
    // was drawn first. Pure red (65535, 0, 0) beats pure blue (0, 0, 65535) in either order. On a
    // full tie the sample already there stays, with its region.
    const auto a = std::make_tuple(over.r, over.g, over.b, styleKey(picture.styles[over.style]));
    const auto b =
        std::make_tuple(under.r, under.g, under.b, styleKey(picture.styles[under.style]));
    return a > b;
}

void paint(Sampled &picture, std::size_t index, double r, double g, double b, Kind kind,
           std::uint16_t style) {
    // The shape's own colour is stored as it is given. Blending and the depth test are not carried
    // out here; a difference in them is found by comparing the styles.
    Sample s;
    s.r = level(r);
    s.g = level(g);
    s.b = level(b);
    s.cover = coverOf(kind);
    s.style = style;
    s.region = picture.region;
    Sample &under = picture.at[index];
    // A polygon covers whatever is there, so among polygons draw order shows. A point or line also
    // covers an empty sample or a polygon, but on another point or line it must win by
    // linePrevails.
    if (kind != Kind::Polygon && under.cover != Cover::Nothing && under.cover != Cover::Polygon &&
        !linePrevails(s, under, picture)) {
        return;
    }
    under = s;
}

// Calls SHADE(index, x, y, u, v, w) for each sample inside the triangle ABC, (u, v, w) its
// barycentric weights.
template <typename Shade>
void fillTriangle(const Sampled &picture, Point a, Point b, Point c, Shade shade) {
    // Twice the signed area, negative for a clockwise triangle. Dividing the weights by it makes
    // them positive inside for either winding, so the callers need not order the corners.
    const double area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    // A triangle with no area would divide by zero below, and has no inside to fill.
    if (std::fabs(area) < 1e-12) {
        return;
    }
    // The first sample whose centre is not left of v. For v = 10 and an offset of 0.0173, (10 -
    // 0.0173) x 4 - 0.5 = 39.43 rounds up to 40, whose centre is at 10.1423; sample 39 is at
    // 9.8923.
    const auto first = [](double v, double offset) {
        return static_cast<int>(std::ceil((v - offset) * SAMPLES - 0.5));
    };
    // The counterpart of first: the same 39.43 rounds down to 39, the last sample centre not
    // beyond 10.
    const auto last = [](double v, double offset) {
        return static_cast<int>(std::floor((v - offset) * SAMPLES - 0.5));
    };
    const int i0 = std::max(0, first(std::min({a.x, b.x, c.x}), OFFSET_X));
    // The triangle's bounding box, cut to the picture. This keeps the indices given to shade
    // within the array when a shape reaches past the window.
    const int i1 = std::min(picture.width - 1, last(std::max({a.x, b.x, c.x}), OFFSET_X));
    const int j0 = std::max(0, first(std::min({a.y, b.y, c.y}), OFFSET_Y));
    const int j1 = std::min(picture.height - 1, last(std::max({a.y, b.y, c.y}), OFFSET_Y));
    for (int j = j0; j <= j1; j++) {
        const double y = (j + 0.5) / SAMPLES + OFFSET_Y;
        for (int i = i0; i <= i1; i++) {
            const double x = (i + 0.5) / SAMPLES + OFFSET_X;
            // Each weight is the area of the triangle opposite its corner as a share of the whole,
            // so u is 1 at A and 0 along BC. The third follows from the first two because they sum
            // to 1.
            const double u = ((b.x - x) * (c.y - y) - (c.x - x) * (b.y - y)) / area;
            const double v = ((c.x - x) * (a.y - y) - (a.x - x) * (c.y - y)) / area;
            const double w = 1 - u - v;
            // The test is inclusive, so a sample exactly on an edge belongs to the triangle. Two
            // triangles sharing that edge would both shade it.
            if (u >= 0 && v >= 0 && w >= 0) {
                shade(static_cast<std::size_t>(j) * picture.width + i, x, y, u, v, w);
            }
        }
    }
}

// A line W pixels wide: the rectangle W/2 either side of it, its colour along it, its
// stipple counted in pixels from its first end.
void drawLine(Sampled &picture, const Shape &s, std::uint16_t style) {
    // The stipple and the colour run from corners[0]. normalise has put the ends in a fixed order,
    // so a line gives the same samples whichever end the program drew first.
    const Vertex &p = s.corners[0], &q = s.corners[1];
    const double dx = q.x - p.x, dy = q.y - p.y;
    const double length = std::hypot(dx, dy);
    // Without a length there is no direction to build the rectangle on, and the divisions below
    // would fail. Such a line paints nothing.
    if (length <= 0) {
        return;
    }
    const double half = std::max(s.style.lineWidth, 1.0) / 2;
    // The normal of the line, scaled to half its width. From (10, 20) to (30, 20) at width 2 it is
    // (0, 1), and the rectangle runs from y = 19 to y = 21 between x = 10 and x = 30.
    const double nx = -dy / length * half, ny = dx / length * half;
    const Point c[4] = {
        {p.x + nx, p.y + ny}, {q.x + nx, q.y + ny}, {q.x - nx, q.y - ny}, {p.x - nx, p.y - ny}};
    auto shade = [&](std::size_t index, double x, double y, double, double, double) {
        // The sample projected onto the line: its distance in pixels from p, whatever its distance
        // to the side. Samples side by side across a wide line therefore share one colour and one
        // stipple bit.
        const double along = ((x - p.x) * dx + (y - p.y) * dy) / length;
        const double t = std::clamp(along / length, 0.0, 1.0);
        if (s.style.stippleFactor > 0) {
            // The lowest bit comes first, and each bit lasts stippleFactor pixels. With factor 2 a
            // sample 7.5 pixels along takes floor(3.75) = 3, bit 3, and the pattern starts again
            // after 32 pixels.
            const int bit =
                static_cast<int>(std::floor(std::max(along, 0.0) / s.style.stippleFactor)) % 16;
            if (((s.style.stipplePattern >> bit) & 1) == 0) {
                return;
            }
        }
        paint(picture, index, p.r + (q.r - p.r) * t, p.g + (q.g - p.g) * t, p.b + (q.b - p.b) * t,
              Kind::Line, style);
    };
    // The two halves of the rectangle, split along the diagonal from c[0] to c[2]. The shading
    // depends only on the sample's place, so the split does not show.
    fillTriangle(picture, c[0], c[1], c[2], shade);
    fillTriangle(picture, c[0], c[2], c[3], shade);
}

// The pieces of one polygon, however a GL split it, are one region: polygons that share an
// edge, of the same colours there and the same style. Each other shape is a region of its own.
std::vector<int> regionsOf(const Scene &scene) {
    // A union-find over the shapes: each entry points to another shape of its region or, at the
    // region's root, to itself. Every shape starts as a region of its own; shapes that are not
    // polygons stay so.
    std::vector<int> root(scene.shapes.size());
    for (std::size_t i = 0; i < root.size(); i++) {
        root[i] = static_cast<int>(i);
    }
    const auto find = [&](int i) {
        while (root[static_cast<std::size_t>(i)] != i) {
            // Points each visited shape at its grandparent on the way up, which keeps the chains
            // short when a surface has many pieces.
            i = root[static_cast<std::size_t>(i)] =
                root[static_cast<std::size_t>(root[static_cast<std::size_t>(i)])];
        }
        return i;
    };
    using End = std::pair<long, long>;
    // From an edge to the polygons seen so far that have it, each with the index of the corner its
    // edge starts from.
    std::map<std::pair<End, End>, std::vector<std::pair<int, std::size_t>>> edges;
    for (std::size_t i = 0; i < scene.shapes.size(); i++) {
        const Shape &p = scene.shapes[i];
        if (p.kind != Kind::Polygon) {
            continue;
        }
        for (std::size_t k = 0; k < p.corners.size(); k++) {
            const Vertex &u = p.corners[k], &v = p.corners[(k + 1) % p.corners.size()];
            // Ends are rounded to hundredths of a pixel so that float noise does not part two
            // neighbours: x = 10.004 becomes 1000, as 10 does. The smaller end goes first, since
            // neighbours of the same winding walk a shared edge in opposite directions.
            End a{std::lround(u.x * 100), std::lround(u.y * 100)};
            End b{std::lround(v.x * 100), std::lround(v.y * 100)};
            if (b < a) {
                std::swap(a, b);
            }
            // The first visit to an edge creates an empty list and compares nothing. Later
            // polygons are held against each earlier owner, not just the latest, so several may
            // meet at one edge.
            for (const auto &[j, m] : edges[{a, b}]) {
                const Shape &q = scene.shapes[static_cast<std::size_t>(j)];
                const Vertex &s = q.corners[m], &t = q.corners[(m + 1) % q.corners.size()];
                // Colours are tried in both directions because the other polygon may walk the edge
                // the other way. Faces of different colours stay separate regions even where they
                // touch.
                const bool same =
                    sameStyle(p.style, q.style) && ((sameColour(u, s) && sameColour(v, t)) ||
                                                    (sameColour(u, t) && sameColour(v, s)));
                if (same) {
                    // Joining the roots joins the whole regions. If A borders B and B borders C,
                    // all three become one, though A and C share no edge.
                    root[static_cast<std::size_t>(find(j))] = find(static_cast<int>(i));
                }
            }
            // Added after the comparison, so an edge is not compared with itself and the list does
            // not grow while it is being read.
            edges[{a, b}].emplace_back(static_cast<int>(i), k);
        }
    }
    // Replaces every entry by its root, so render can take a shape's region straight from the
    // list.
    for (std::size_t i = 0; i < root.size(); i++) {
        root[i] = find(static_cast<int>(i));
    }
    return root;
}

// Whether the two pictures are cut into the same regions where both draw (their colours
// aside): each region of one lies on one region of the other, but for less than SAME_AREA.
bool sameRegions(const Sampled &a, const Sampled &b) {
    // Counts the samples for each pair of regions that lie on top of one another. Region numbers
    // mean nothing across pictures, so the overlap alone links them. Both pictures must have the
    // same size.
    std::map<std::pair<int, int>, long> overlap;
    for (std::size_t i = 0; i < a.at.size(); i++) {
        if (a.at[i].cover != Cover::Nothing && b.at[i].cover != Cover::Nothing) {
            overlap[{a.at[i].region, b.at[i].region}]++;
        }
    }
    // For each region of one picture, the samples outside its largest overlap. A region lying 900
    // samples on one and 20 on another leaves 20 stray, which is 1.25 square pixels and too many.
    const auto stray = [&](bool first) {
        std::map<int, std::pair<long, long>> most; // region: its largest overlap, all
        for (const auto &[key, count] : overlap) {
            auto &m = most[first ? key.first : key.second];
            m.first = std::max(m.first, count);
            m.second += count;
        }
        long rest = 0;
        for (const auto &[region, m] : most) {
            rest += m.second - m.first;
        }
        return rest;
    };
    // Both directions are needed. If one picture has a single square where the other has two
    // halves, each half lies wholly on the square and leaves nothing stray, but the square leaves
    // one half stray.
    return std::max(stray(true), stray(false)) < SAME_AREA * SAMPLES * SAMPLES;
}

// Points, lines and polygons; glyphs are compared as glyphs.
Sampled render(const Scene &scene) {
    // Shapes are painted in the order of the scene, so a later polygon hides an earlier one as in
    // a drawing without a depth test.
    Sampled picture;
    picture.width = scene.width * SAMPLES;
    picture.height = scene.height * SAMPLES;
    picture.at.assign(static_cast<std::size_t>(picture.width) * picture.height, Sample{});
    const std::vector<int> regions = regionsOf(scene);
    for (std::size_t n = 0; n < scene.shapes.size(); n++) {
        const Shape &s = scene.shapes[n];
        picture.region = regions[n];
        const std::uint16_t style = styleIndex(picture, s.style);
        // A shape with too few corners for its kind matches no branch and paints nothing, though
        // it still counts in the tallies of compare.
        if (s.kind == Kind::Polygon && s.corners.size() >= 3) {
            // A fan from the first corner, colours interpolated over each triangle.
            const Vertex &a = s.corners[0];
            // Corners 0 to 3 of a quad give the triangles 0, 1, 2 and 0, 2, 3. A fan fills a
            // convex polygon exactly, and convex is what GL demands of its polygons.
            for (std::size_t k = 1; k + 1 < s.corners.size(); k++) {
                const Vertex &b = s.corners[k], &c = s.corners[k + 1];
                fillTriangle(picture, {a.x, a.y}, {b.x, b.y}, {c.x, c.y},
                             [&](std::size_t index, double, double, double u, double v, double w) {
                                 paint(picture, index, a.r * u + b.r * v + c.r * w,
                                       a.g * u + b.g * v + c.g * w, a.b * u + b.b * v + c.b * w,
                                       Kind::Polygon, style);
                             });
            }
        } else if (s.kind == Kind::Line && s.corners.size() == 2) {
            drawLine(picture, s, style);
        } else if (s.kind == Kind::Point && !s.corners.empty()) {
            const Vertex &p = s.corners[0];
            // A point is a square around its centre, antialiased or not; a difference in
            // antialiasing shows in the style instead. Size 4 at (10, 10) covers 8 to 12 both
            // ways.
            const double half = std::max(s.style.pointSize, 1.0) / 2;
            const Point c[4] = {{p.x - half, p.y - half},
                                {p.x + half, p.y - half},
                                {p.x + half, p.y + half},
                                {p.x - half, p.y + half}};
            auto shade = [&](std::size_t index, double, double, double, double, double) {
                paint(picture, index, p.r, p.g, p.b, Kind::Point, style);
            };
            fillTriangle(picture, c[0], c[1], c[2], shade);
            fillTriangle(picture, c[0], c[2], c[3], shade);
        }
    }
    return picture;
}

// ---- Shapes paired one for one -------------------------------------------------------------

// The largest distance between corresponding corners of A moved by MOVE and B, trying every
// start and both windings of a polygon and both orders of a line's ends; colours must agree
// corner for corner (unless COLOURS is false). A huge value where they cannot be paired.
template <typename Move>
double offset(const Shape &a, const Shape &b, Move move, bool colours = true) {
    // Far larger than any tolerance in use, so the callers' comparison with their tolerance
    // rejects it without a separate test.
    const double never = 1e300;
    if (a.kind != b.kind || a.corners.size() != b.corners.size() || !sameStyle(a.style, b.style) ||
        a.corners.empty()) {
        return never;
    }
    const std::size_t n = a.corners.size();
    double best = never;
    // With four corners and start 1, the first direction pairs A's corners 0, 1, 2, 3 with B's 1,
    // 2, 3, 0, the second with 1, 0, 3, 2. For a line the two starts are its two orders of ends.
    for (int direction = 0; direction < 2; direction++) {
        for (std::size_t start = 0; start < n; start++) {
            double worst = 0;
            // Gives up on a start once it is no better than the best so far, which cannot change
            // the result because the smaller value is kept below.
            for (std::size_t k = 0; k < n && worst < best; k++) {
                const std::size_t m = direction == 0 ? (start + k) % n : (start + n - k) % n;
                const Vertex &u = a.corners[k], &v = b.corners[m];
                // Under one start a colour mismatch rules out that start alone. A square with four
                // different corner colours can still match by another start.
                if (colours && !sameColour(u, v)) {
                    worst = never;
                    break;
                }
                const Point p = move(Point{u.x, u.y});
                worst = std::max(worst, std::hypot(p.x - v.x, p.y - v.y));
            }
            best = std::min(best, worst);
        }
    }
    return best;
}

// Marks a shape without a partner. It is the largest value of the type, so it cannot be confused
// with an index into the lists.
const std::size_t NONE = static_cast<std::size_t>(-1);

// Finds SEEN[J] a partner among EXPECTED within TOLERANCE, where need be by giving another of
// SEEN's shapes another partner in turn (an augmenting path): OWNER holds each of EXPECTED's
// partners, COST its offset.
template <typename Move>
bool augment(std::size_t j, const std::vector<Shape> &expected, const std::vector<Shape> &seen,
             const Move &move, double tolerance, bool colours, std::vector<std::size_t> &owner,
             std::vector<double> &cost, std::vector<bool> &visited) {
    // On success every shape that had a partner still has one, and SEEN[J] has gained one. On
    // failure neither OWNER nor COST has changed, since they are written only once the rest of the
    // chain has succeeded.
    for (std::size_t i = 0; i < expected.size(); i++) {
        if (visited[i]) {
            continue;
        }
        const double d = offset(expected[i], seen[j], move, colours);
        if (d > tolerance) {
            continue;
        }
        // Each expected shape is entered at most once in a search, which ends the recursion where
        // shapes could swap partners in a circle. Shapes beyond the tolerance are not marked, as
        // another of SEEN's may still reach them.
        visited[i] = true;
        // Say shape 0 holds A but would also fit B, and shape 1 fits only A. The search for shape
        // 1 reaches A, moves shape 0 on to B and then gives A to shape 1.
        if (owner[i] == NONE ||
            augment(owner[i], expected, seen, move, tolerance, colours, owner, cost, visited)) {
            owner[i] = j;
            cost[i] = d;
            return true;
        }
    }
    return false;
}

// Whether every shape of SEEN is one of EXPECTED's moved by MOVE, within TOLERANCE, one for
// one (ALL: and none of EXPECTED's left over), of the same style and (COLOURS) the same
// colours; WORST the largest offset. Each shape takes the nearest free partner; where that leaves
// one without, the pairing is mended, so it fails only where no pairing one for one exists.
template <typename Move>
bool paired(const std::vector<Shape> &expected, const std::vector<Shape> &seen, Move move,
            double tolerance, bool all, double *worst = nullptr, bool colours = true) {
    // An empty SEEN is refused, although it would pair trivially: a picture with no shapes must
    // not count as the lesson's moved, mirrored or partly drawn.
    if (seen.empty() || (all && expected.size() != seen.size())) {
        return false;
    }
    std::vector<std::size_t> owner(expected.size(), NONE);
    std::vector<double> cost(expected.size(), 0);
    std::vector<bool> visited;
    for (std::size_t j = 0; j < seen.size(); j++) {
        // The quick way first: the nearest partner still free. In a nearly right picture this
        // settles most shapes and spares the search that rearranges others. An offset equal to the
        // tolerance is still accepted.
        std::size_t pick = NONE;
        double least = tolerance;
        for (std::size_t i = 0; i < expected.size(); i++) {
            if (owner[i] == NONE) {
                const double d = offset(expected[i], seen[j], move, colours);
                if (d <= least) {
                    least = d;
                    pick = i;
                    // An exact match cannot be bettered, so the rest need not be measured.
                    if (d == 0) {
                        break;
                    }
                }
            }
        }
        if (pick != NONE) {
            owner[pick] = j;
            cost[pick] = least;
            continue;
        }
        // The marks belong to one search and are cleared for the next; left over, they would hide
        // partners that are reachable again.
        visited.assign(expected.size(), false);
        // Failure here is final for the whole pairing. Later shapes only take up more partners and
        // could not make room for this one.
        if (!augment(j, expected, seen, move, tolerance, colours, owner, cost, visited)) {
            return false;
        }
    }
    // WORST is written only on success, so a caller must check the result before it uses the
    // value. It is the largest offset of the pairing found; another valid pairing might have a
    // smaller one.
    if (worst != nullptr) {
        double most = 0;
        for (std::size_t i = 0; i < expected.size(); i++) {
            most = owner[i] == NONE ? most : std::max(most, cost[i]);
        }
        *worst = most;
    }
    return true;
}

struct Spread {
    double mx = 0, my = 0, sx = 0, sy = 0; // the corners' mean and standard deviation
};

// Each corner of each shape counts once, so a corner shared by four quads weighs four times. That
// is harmless while the two pictures have matching shapes. For x at 0, 0, 10 and 10 the mean is 5
// and the deviation 5.
Spread spreadOf(const std::vector<Shape> &shapes) {
    Spread s;
    double n = 0;
    for (const Shape &shape : shapes) {
        for (const Vertex &v : shape.corners) {
            s.mx += v.x;
            s.my += v.y;
            n++;
        }
    }
    // Without corners all values stay 0, where dividing by n would give values that are not
    // numbers.
    if (n == 0) {
        return s;
    }
    s.mx /= n;
    s.my /= n;
    for (const Shape &shape : shapes) {
        for (const Vertex &v : shape.corners) {
            s.sx += (v.x - s.mx) * (v.x - s.mx) / n;
            s.sy += (v.y - s.my) * (v.y - s.my) / n;
        }
    }
    s.sx = std::sqrt(s.sx);
    s.sy = std::sqrt(s.sy);
    return s;
}

// ---- Text ------------------------------------------------------------------------------------

struct TextLine {
    int x = 0, y = 0; // its first glyph's pixel
    std::string text;
    // Pointers into the scene's own list of glyphs, valid while that list lives unchanged.
    // compareGlyphs also uses them to recognise a glyph by its address.
    std::vector<const Shape *> glyphs;
};

// Relies on the order normalise leaves: rows from the top down, and left to right in a row. A
// change of pixelY starts a new line, so all glyphs on one row form one line however far apart
// they are.
std::vector<TextLine> linesOf(const std::vector<Shape> &glyphs) {
    std::vector<TextLine> lines;
    for (const Shape &g : glyphs) {
        if (lines.empty() || lines.back().y != g.pixelY) {
            lines.push_back(TextLine{g.pixelX, g.pixelY, "", {}});
        }
        const int c = g.glyph.character;
        // A character outside printable ASCII becomes a question mark rather than being dropped.
        // The text thus has one character for each glyph, and the k-th of one belongs to the k-th
        // of the other; textWords relies on that.
        lines.back().text += c >= 32 && c < 127 ? static_cast<char>(c) : '?';
        lines.back().glyphs.push_back(&g);
    }
    return lines;
}

// B must lie at A's pixel plus (DX, DY), so the order of the arguments matters for a shift.
// Reading corners[0] is possible because normalise drops primitives without vertices.
bool sameGlyph(const Shape &a, const Shape &b, bool font, bool colour, int dx, int dy) {
    return a.glyph.character == b.glyph.character && (!font || a.glyph.font == b.glyph.font) &&
           a.pixelX + dx == b.pixelX && a.pixelY + dy == b.pixelY &&
           (!colour || sameColour(a.corners[0], b.corners[0]));
}

bool sameGlyphs(const std::vector<Shape> &a, const std::vector<Shape> &b, bool font, bool colour,
                int dx = 0, int dy = 0) {
    if (a.size() != b.size()) {
        return false;
    }
    // Each glyph can serve as partner once. A letter drawn twice on the same spot therefore needs
    // two in the other picture, while the order of drawing does not matter.
    std::vector<bool> taken(a.size(), false);
    for (const Shape &g : b) {
        bool found = false;
        for (std::size_t i = 0; i < a.size() && !found; i++) {
            if (!taken[i] && sameGlyph(a[i], g, font, colour, dx, dy)) {
                taken[i] = true;
                found = true;
            }
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

// Whether SHORT is LONG with letters left out (each letter of SHORT in LONG, in order).
bool within(const std::string &shorter, const std::string &longer) {
    // Takes the earliest possible place for each letter, which is enough to decide the question.
    // For "Helo" in "Hello" the second l is passed over and the count reaches 4. Equal texts and
    // an empty SHORT also pass.
    std::size_t k = 0;
    for (char c : longer) {
        if (k < shorter.size() && shorter[k] == c) {
            k++;
        }
    }
    return k == shorter.size();
}

// Which glyphs differ, and how: the first line of text that differs, and whether only its
// font, its colour, its place or its glyphs' places.
void compareGlyphs(const Scene &expected, const Scene &seen, Difference &d) {
    // From the broad to the narrow: everything equal, then one kind of change over the whole text
    // (font or colour), then the first line that differs, and last whether letters were merely
    // dropped or repeated. The first explanation that fits is kept.
    if (sameGlyphs(expected.glyphs, seen.glyphs, true, true)) {
        return;
    }
    d.glyphsDiffer = true;
    const std::vector<TextLine> a = linesOf(expected.glyphs), b = linesOf(seen.glyphs);
    const auto same = [&](std::size_t i, std::size_t j) {
        if (a[i].text != b[j].text || a[i].x != b[j].x || a[i].y != b[j].y) {
            return false;
        }
        for (std::size_t k = 0; k < a[i].glyphs.size(); k++) {
            if (!sameGlyph(*a[i].glyphs[k], *b[j].glyphs[k], true, true, 0, 0)) {
                return false;
            }
        }
        return true;
    };
    // Lines paired by their text, the very same line first: a line drawn elsewhere is still
    // that line, and one of the lesson's with no partner is missing or says something else.
    std::vector<std::size_t> partner(a.size(), NONE);
    std::vector<bool> taken(b.size(), false);
    // The first pass fixes lines that match in full, the second pairs the rest by text. Take the
    // same words drawn twice, one copy in place and one moved: without the first pass the moved
    // copy could be given to the lesson's line that is right.
    for (int pass = 0; pass < 2; pass++) {
        for (std::size_t i = 0; i < a.size(); i++) {
            for (std::size_t j = 0; j < b.size() && partner[i] == NONE; j++) {
                if (!taken[j] && a[i].text == b[j].text && (pass == 1 || same(i, j))) {
                    partner[i] = j;
                    taken[j] = true;
                }
            }
        }
    }
    std::size_t first = 0;
    // Stops at the lesson's first line that is missing or altered. If it runs to a.size(), every
    // line of the lesson is there and the student has drawn something besides.
    while (first < a.size() && partner[first] != NONE && same(first, partner[first])) {
        first++;
    }
    std::size_t other = 0; // the student's first line with no partner
    while (other < b.size() && taken[other]) {
        other++;
    }
    // An empty string stands for no such line. textWords reads an empty textTo as a line left out
    // and an empty textFrom as a line too many.
    d.textFrom = first < a.size() ? a[first].text : "";
    // A line that was found but altered is shown against its own partner, otherwise against the
    // student's first unmatched line, the likeliest to be its misspelt form.
    const std::size_t shown = first < a.size() && partner[first] != NONE ? partner[first] : other;
    d.textTo = shown < b.size() ? b[shown].text : "";
    // Characters, places and colours all agree, which leaves the font. The loop runs on after a
    // hit, so the last differing pair names the two fonts.
    if (sameGlyphs(expected.glyphs, seen.glyphs, false, true)) {
        d.fontInPlace = true;
        for (std::size_t i = 0; i < expected.glyphs.size(); i++) {
            for (const Shape &g : seen.glyphs) {
                if (sameGlyph(expected.glyphs[i], g, false, true, 0, 0) &&
                    g.glyph.font != expected.glyphs[i].glyph.font) {
                    d.fontFrom = expected.glyphs[i].glyph.font;
                    d.fontTo = g.glyph.font;
                }
            }
        }
        return;
    }
    // Fonts, characters and places all agree, which leaves the colour. The first glyph of another
    // colour supplies both colours.
    if (sameGlyphs(expected.glyphs, seen.glyphs, true, false)) {
        d.textColourOnly = true;
        for (const Shape &e : expected.glyphs) {
            for (const Shape &g : seen.glyphs) {
                if (sameGlyph(e, g, true, false, 0, 0) && !sameColour(e.corners[0], g.corners[0])) {
                    d.glyphFrom = {e.corners[0].r, e.corners[0].g, e.corners[0].b};
                    d.glyphTo = {g.corners[0].r, g.corners[0].g, g.corners[0].b};
                    for (const TextLine &line : a) {
                        for (const Shape *s : line.glyphs) {
                            // Compares addresses, not contents, to find the line holding this very
                            // glyph. The text quoted to the student is then the line whose colour
                            // is wrong, not just the one found by the search above.
                            if (s == &e) {
                                d.textFrom = line.text;
                            }
                        }
                    }
                    return;
                }
            }
        }
        return;
    }
    if (first < a.size() && partner[first] != NONE) {
        // The same text: moved as a whole, in another font, or its glyphs elsewhere.
        const TextLine &from = a[first], &to = b[partner[first]];
        // The move is measured at the first glyph, and each glyph must have made the same one in
        // the same font and colour. It cannot be (0, 0), since same would then have accepted the
        // line.
        const int dx = to.x - from.x, dy = to.y - from.y;
        bool moved = true;
        for (std::size_t k = 0; k < from.glyphs.size() && moved; k++) {
            moved = sameGlyph(*from.glyphs[k], *to.glyphs[k], true, true, dx, dy);
        }
        if (moved) {
            d.textMoved = true;
            d.textDx = dx;
            d.textDy = dy;
            return;
        }
        // The font is tested before the places, because glyphs of another width push the following
        // ones along. Reported as a move, the consequence would hide the cause.
        for (std::size_t k = 0; k < from.glyphs.size(); k++) {
            if (from.glyphs[k]->glyph.font != to.glyphs[k]->glyph.font) {
                d.fontFrom = from.glyphs[k]->glyph.font;
                d.fontTo = to.glyphs[k]->glyph.font;
                return;
            }
        }
        for (std::size_t k = 0; k < from.glyphs.size(); k++) {
            const Shape &e = *from.glyphs[k], &g = *to.glyphs[k];
            if (e.pixelX != g.pixelX || e.pixelY != g.pixelY) {
                // Counted from 1 as the student would count; textWords takes a value above 0 as
                // the sign that a glyph is out of place.
                d.glyphAt = static_cast<int>(k) + 1;
                d.glyphDx = g.pixelX - e.pixelX;
                d.glyphDy = g.pixelY - e.pixelY;
                return;
            }
        }
        // Fonts and places agree by now, so a colour is looked for in this line, while other lines
        // of the text may differ in other ways.
        for (std::size_t k = 0; k < from.glyphs.size(); k++) {
            const Vertex &e = from.glyphs[k]->corners[0], &g = to.glyphs[k]->corners[0];
            if (!sameColour(e, g)) {
                d.textColourOnly = true;
                d.glyphFrom = {e.r, e.g, e.b};
                d.glyphTo = {g.r, g.g, g.b};
                return;
            }
        }
    }
    // Lines are compared by position in the list here, not by partner: there must be as many, each
    // starting at the same pixel. Then "Hllo" or "Helllo" for "Hello" is a fault in the letters
    // and not in the placing.
    if (a.size() == b.size()) {
        bool starts = true;
        for (std::size_t k = 0; k < a.size() && starts; k++) {
            starts = a[k].x == b[k].x && a[k].y == b[k].y;
        }
        d.lettersOnly = starts && first < a.size() && d.textFrom != d.textTo &&
                        (within(d.textFrom, d.textTo) || within(d.textTo, d.textFrom));
    }
}

// ---- Words -----------------------------------------------------------------------------------

std::string number(double value, int decimals = 1) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// A line of text in quotes, its end cut where it is long.
std::string quoted(const std::string &text) {
    const std::size_t most = 60;
    // Sixty characters stay whole. Of 61, the first 57 are kept and three dots added, 60 again.
    return "\"" + (text.size() > most ? text.substr(0, most - 3) + "..." : text) + "\"";
}

std::string colourWords(const Colour &c) {
    return "(" + number(c.r, 3) + ", " + number(c.g, 3) + ", " + number(c.b, 3) + ")";
}

std::string counted(int n, Kind kind) {
    // Indexed by the value of Kind, so the names must stay in the order of its values; tally turns
    // its index back into a Kind in the same way.
    const char *names[4] = {"point", "line", "polygon", "glyph"};
    return std::to_string(n) + " " + names[static_cast<int>(kind)] + (n == 1 ? "" : "s");
}

std::string tally(const int counts[4]) {
    std::string text;
    // Kinds with no shapes are left out: counts of 0, 12, 1 and 0 read "12 lines, 1 polygon".
    for (int k = 0; k < 4; k++) {
        if (counts[k] > 0) {
            text += (text.empty() ? "" : ", ") + counted(counts[k], static_cast<Kind>(k));
        }
    }
    return text.empty() ? "nothing" : text;
}

std::string size(double pixels) {
    char text[32];
    // This format drops trailing zeros: a width of 2 reads "2" and one of 1.5 reads "1.5".
    std::snprintf(text, sizeof text, "%g", pixels);
    return text;
}

std::string stippleWords(const Style &s) {
    if (s.stippleFactor == 0) {
        return "solid";
    }
    char text[64];
    std::snprintf(text, sizeof text, "stippled (factor %d, pattern 0x%04X)", s.stippleFactor,
                  static_cast<unsigned>(s.stipplePattern));
    return text;
}

std::string blendWords(const Style &s) {
    if (!s.blend) {
        return "without blending";
    }
    return std::string("blended (GL_BLEND on, glBlendFunc(") + factorName(s.blendSource) + ", " +
           factorName(s.blendDestination) + "))";
}

std::string styleWords(const Difference &d, const std::string &whose) {
    const Style &a = d.styleFrom, &b = d.styleTo;
    // Only the first difference in this order is named, even where the styles differ in more. The
    // count is of the student's shapes, while the values after it compare the two styles.
    const std::string yours = "yours draws " + counted(d.styleCount, d.styleKind) + " ";
    if (a.lineWidth != b.lineWidth) {
        return yours + size(b.lineWidth) + " pixels wide, " + whose + " " + size(a.lineWidth);
    }
    if (a.pointSize != b.pointSize) {
        return yours + size(b.pointSize) + " pixels across, " + whose + " " + size(a.pointSize);
    }
    if (stippleWords(a) != stippleWords(b)) {
        return yours + stippleWords(b) + ", " + whose + " " + stippleWords(a);
    }
    if (blendWords(a) != blendWords(b)) {
        return yours + blendWords(b) + ", " + whose + " " + blendWords(a);
    }
    if (a.antialiased != b.antialiased) {
        return yours +
               (b.antialiased ? "antialiased (GL_LINE_SMOOTH, GL_POINT_SMOOTH or "
                                "GL_POLYGON_SMOOTH on), "
                              : "without antialiasing, ") +
               whose + (a.antialiased ? " antialiased" : " without");
    }
    return yours + (b.depthTest
                        ? "with the depth test on (GL_DEPTH_TEST), " + whose + " with it off"
                        : "with the depth test off, " + whose + " with it on (GL_DEPTH_TEST)");
}

std::string moveWords(double dx, double dy) {
    std::string text;
    // A move below 0.05 would be printed as 0.0 pixels with one decimal, so that direction is left
    // out. For dx = -3 and dy = 2 the words are "3.0 pixels left and 2.0 pixels up"; y grows
    // upward.
    if (std::fabs(dx) >= 0.05) {
        text += number(std::fabs(dx)) + " pixels " + (dx > 0 ? "right" : "left");
    }
    if (std::fabs(dy) >= 0.05) {
        text += (text.empty() ? "" : " and ") + number(std::fabs(dy)) + " pixels " +
                (dy > 0 ? "up" : "down");
    }
    return text.empty() ? "by less than a twentieth of a pixel" : text;
}

// ---- The compare sheet -----------------------------------------------------------------------

struct Sheet {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    void put(int x, int y, Colour c) { // y from the bottom
        // Points off the sheet are dropped, so frames and glyphs may be drawn over its edge. The
        // check knows nothing of panels: a drawing function must itself keep from running into the
        // next one.
        if (x < 0 || x >= width || y < 0 || y >= height) {
            return;
        }
        // The rows are stored from the top down while y counts from the bottom, so y = 0 goes to
        // the last row.
        unsigned char *at = &rgb[(static_cast<std::size_t>(height - 1 - y) * width + x) * 3];
        at[0] = static_cast<unsigned char>(std::lround(std::clamp(c.r, 0.0, 1.0) * 255));
        at[1] = static_cast<unsigned char>(std::lround(std::clamp(c.g, 0.0, 1.0) * 255));
        at[2] = static_cast<unsigned char>(std::lround(std::clamp(c.b, 0.0, 1.0) * 255));
    }
};

Colour backgroundOf(const Scene &s) {
    // The dark grey is for display only. Whether the window was cleared, and to what, is compared
    // in compareBackground.
    return s.cleared ? Colour{s.clearR, s.clearG, s.clearB} : Colour{0.19, 0.19, 0.19};
}

// The sum over the three channels, from 0 for equal colours to 3 between black and white.
double distance(const Colour &a, const Colour &b) {
    return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b);
}

// A panel: the scene's samples, then its glyphs from their pixels (a box where the GL's
// pixels are unknown), outlined where their colour hardly shows on the background.
void drawPanel(Sheet &sheet, int left, const Scene &scene, const Sampled &picture) {
    const Colour back = backgroundOf(scene);
    for (int y = 0; y < scene.height; y++) {
        for (int x = 0; x < scene.width; x++) {
            // Takes one fixed sample of each pixel's 16, the second in both directions, so the
            // panel shows hard edges. The comparison itself uses all 16.
            const Sample &s =
                picture.at[(static_cast<std::size_t>(y) * SAMPLES + 1) * picture.width +
                           x * SAMPLES + 1];
            sheet.put(left + x, y,
                      s.cover == Cover::Nothing ? back : Colour{unit(s.r), unit(s.g), unit(s.b)});
        }
    }
    // Black on a background brighter than the middle of the scale, white otherwise. The default
    // grey sums to 0.57 and gets a white outline.
    const Colour outline = distance(back, {0, 0, 0}) > 1.5 ? Colour{0, 0, 0} : Colour{1, 1, 1};
    std::vector<bool> used(scene.glyphShapes.size(), false);
    for (const Shape &g : scene.glyphs) {
        const Colour colour{g.corners[0].r, g.corners[0].g, g.corners[0].b};
        // A text only 0.05 off the background in each channel sums to 0.15 and is outlined.
        const bool faint = distance(colour, back) < 0.3;
        const GlyphShape *shape = nullptr;
        for (std::size_t i = 0; i < scene.glyphShapes.size() && shape == nullptr; i++) {
            const Glyph &k = scene.glyphShapes[i].glyph;
            if (k.font == g.glyph.font && k.character == g.glyph.character) {
                shape = &scene.glyphShapes[i];
            }
        }
        if (shape == nullptr) {
            // The box has the size that writeSheet marks for a differing glyph, 8 by 13 pixels
            // from the glyph's pixel.
            for (int i = 0; i < 8; i++) {
                for (int j = 0; j < 13; j++) {
                    if (i == 0 || i == 7 || j == 0 || j == 12) {
                        sheet.put(left + g.pixelX + i, g.pixelY + j, colour);
                    }
                }
            }
            continue;
        }
        // Positions outside the bitmap read as unlit. That lets the loops below run one pixel
        // beyond it on every side, where an outline has to go.
        auto lit = [&](int i, int j) {
            return i >= 0 && j >= 0 && i < shape->width && j < shape->height &&
                   shape->bits[static_cast<std::size_t>(j) * shape->width + i];
        };
        for (int j = -1; j <= shape->height; j++) {
            for (int i = -1; i <= shape->width; i++) {
                const int x = g.pixelX + shape->left + i, y = g.pixelY + shape->bottom + j;
                // Cuts a glyph at the panel's own edge, since Sheet::put would let it run on into
                // the gap and the neighbouring panel.
                if (x < 0 || x >= scene.width) {
                    continue;
                }
                if (lit(i, j)) {
                    sheet.put(left + x, y, colour);
                } else if (faint &&
                           (lit(i - 1, j) || lit(i + 1, j) || lit(i, j - 1) || lit(i, j + 1))) {
                    sheet.put(left + x, y, outline);
                }
            }
        }
    }
}

void writeSheet(const std::string &path, const Scene &expected, const Scene &seen,
                const Sampled &want, const Sampled &got) {
    const int width = expected.width, height = expected.height, gap = 6;
    // The two sample arrays are read with the same indices below, so pictures of different sizes
    // get no sheet at all.
    if (width <= 0 || height <= 0 || seen.width != width || seen.height != height) {
        return;
    }
    Sheet sheet;
    // Three panels side by side: the expected picture, the student's and the map of differences.
    // At a width of 400 the sheet is 1200 + 12 = 1212 pixels wide, with grey gaps.
    sheet.width = width * 3 + gap * 2;
    sheet.height = height;
    sheet.rgb.assign(static_cast<std::size_t>(sheet.width) * height * 3, 96);
    drawPanel(sheet, 0, expected, want);
    drawPanel(sheet, width + gap, seen, got);

    // Where they differ: samples, the background, glyphs' places.
    std::vector<bool> differs(static_cast<std::size_t>(width) * height, false);
    // The clear colour matters only where the window was cleared. If neither picture clears, their
    // stored colours are ignored.
    const bool background =
        seen.cleared != expected.cleared ||
        (seen.cleared && !sameColour(seen.clearR, seen.clearG, seen.clearB, expected.clearR,
                                     expected.clearG, expected.clearB));
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            bool d = false, drawn = false;
            for (int j = 0; j < SAMPLES; j++) {
                for (int i = 0; i < SAMPLES; i++) {
                    // The index of sample (i, j) within pixel (x, y). Pixel (2, 0) starts at
                    // sample 8 of the lowest row.
                    const std::size_t s =
                        (static_cast<std::size_t>(y) * SAMPLES + j) * want.width + x * SAMPLES + i;
                    const Sample &a = want.at[s], &b = got.at[s];
                    const bool here = a.cover != Cover::Nothing;
                    drawn = drawn || here || b.cover != Cover::Nothing;
                    // One differing sample out of 16 is enough to mark the pixel. classify lets up
                    // to 0.5 square pixels pass, so a picture judged right can still show a few
                    // red pixels here.
                    d = d || a.cover != b.cover ||
                        (here && !sameColour(unit(a.r), unit(a.g), unit(a.b), unit(b.r), unit(b.g),
                                             unit(b.b))) ||
                        (here && !sameStyle(want.styles[a.style], got.styles[b.style]));
                }
            }
            // Another background marks only the pixels where neither picture draws a shape;
            // elsewhere it would drown the differences between the shapes.
            differs[static_cast<std::size_t>(y) * width + x] = d || (background && !drawn);
        }
    }
    // Marks a box for a glyph with no exact twin in the other picture. It runs over both lists, so
    // a moved letter is marked where it should stand and where it stands.
    auto mark = [&](const Shape &g, const std::vector<Shape> &others) {
        for (const Shape &o : others) {
            if (sameGlyph(g, o, true, true, 0, 0)) {
                return;
            }
        }
        for (int j = 0; j < 13; j++) {
            for (int i = 0; i < 8; i++) {
                const int x = g.pixelX + i, y = g.pixelY + j;
                if (x >= 0 && y >= 0 && x < width && y < height) {
                    differs[static_cast<std::size_t>(y) * width + x] = true;
                }
            }
        }
    };
    for (const Shape &g : expected.glyphs) {
        mark(g, seen.glyphs);
    }
    for (const Shape &g : seen.glyphs) {
        mark(g, expected.glyphs);
    }
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            const bool d = differs[static_cast<std::size_t>(y) * width + x];
            sheet.put(2 * (width + gap) + x, y,
                      d ? Colour{1, 0.125, 0.125} : Colour{0.19, 0.19, 0.19});
        }
    }

    // A red rectangle around each region that differs (pixels within 3 of one another are
    // one region), on the first two panels.
    const int reach = 3;
    // Holds -1 for a pixel not yet assigned to a region, otherwise the region's number.
    std::vector<int> region(differs.size(), -1);
    int regions = 0;
    for (std::size_t start = 0; start < differs.size(); start++) {
        if (!differs[start] || region[start] >= 0) {
            continue;
        }
        // An inside-out box, so that the first pixel taken from the queue sets all four sides.
        int left = width, right = -1, bottom = height, top = -1;
        std::deque<std::size_t> queue{start};
        // A pixel is numbered when it enters the queue, not when it leaves it. Otherwise several
        // neighbours would queue the same pixel again.
        region[start] = regions;
        while (!queue.empty()) {
            const std::size_t at = queue.front();
            queue.pop_front();
            const int x = static_cast<int>(at % width), y = static_cast<int>(at / width);
            left = std::min(left, x);
            right = std::max(right, x);
            bottom = std::min(bottom, y);
            top = std::max(top, y);
            // Looks up to 3 pixels away in both directions, so a differing pixel at x = 10 takes
            // in one at x = 13 but not, directly, one at x = 14. Chains of such steps can still
            // join distant pixels.
            for (int j = std::max(0, y - reach); j <= std::min(height - 1, y + reach); j++) {
                for (int i = std::max(0, x - reach); i <= std::min(width - 1, x + reach); i++) {
                    const std::size_t next = static_cast<std::size_t>(j) * width + i;
                    if (differs[next] && region[next] < 0) {
                        region[next] = regions;
                        queue.push_back(next);
                    }
                }
            }
        }
        regions++;
        for (int panel = 0; panel < 2; panel++) {
            const int offset = panel * (width + gap);
            // The frame lies 2 pixels outside the region so as not to cover it, and is held within
            // its own panel: a region starting at x = 1 gets its left side at 0.
            const int l = std::max(0, left - 2), r = std::min(width - 1, right + 2);
            const int b = std::max(0, bottom - 2), t = std::min(height - 1, top + 2);
            for (int x = l; x <= r; x++) {
                sheet.put(offset + x, b, {1, 0, 0});
                sheet.put(offset + x, t, {1, 0, 0});
            }
            for (int y = b; y <= t; y++) {
                sheet.put(offset + l, y, {1, 0, 0});
                sheet.put(offset + r, y, {1, 0, 0});
            }
        }
    }
    writePng(path, sheet.width, sheet.height, sheet.rgb);
}

} // namespace

// ---- normalise -------------------------------------------------------------------------------

Scene normalise(const Drawing &drawing) {
    Scene scene;
    scene.width = drawing.width;
    scene.height = drawing.height;
    scene.overflow = drawing.overflow;
    scene.cleared = drawing.cleared;
    scene.clearR = drawing.clearR;
    scene.clearG = drawing.clearG;
    scene.clearB = drawing.clearB;
    scene.glyphShapes = drawing.shapes;
    for (const Primitive &p : drawing.primitives) {
        // From here on every shape and glyph has at least one corner, and later code reads the
        // first one without asking.
        if (p.vertices.empty()) {
            continue;
        }
        Shape s;
        s.kind = p.kind;
        s.corners = p.vertices;
        s.style = p.style;
        s.glyph = p.glyph;
        // The provoking vertex: the second of a line, the last of each polygon feedback hands
        // back. GL's is the last for triangles and quads and the first for GL_POLYGON, and
        // Mesa's feedback hands a GL_POLYGON back as triangles each ending with that vertex.
        if (p.style.flat && p.kind != Kind::Point && p.kind != Kind::Bitmap) {
            // Refers to the primitive's own list, not to the copy being changed, so the source
            // colour stays the same while all corners are overwritten, the last included. Alpha
            // goes along because keepsColour judges opacity by it.
            const Vertex &provoking = p.vertices.back();
            for (Vertex &v : s.corners) {
                v.r = provoking.r;
                v.g = provoking.g;
                v.b = provoking.b;
                v.a = provoking.a;
            }
        }
        // State that changes no pixel of this kind of shape is no part of it: a line width
        // for a polygon, a point size for a line.
        if (p.kind != Kind::Line) {
            // Without this, a polygon drawn after a glLineWidth call would differ in style from
            // the lesson's, though not a pixel of it changes.
            s.style.lineWidth = 1;
            s.style.stippleFactor = 0;
        }
        if (p.kind != Kind::Point) {
            s.style.pointSize = 1;
        }
        // GL's own rules: a width or size not antialiased is rounded to the nearest whole
        // pixel, at least 1; a pattern of all ones stipples nothing; blending that gives the
        // fragment's own colour (see keepsColour) is as none.
        if (!s.style.antialiased) {
            // A width of 1.4 becomes 1, 2.5 becomes 3 and 0.3 rounds to 0 and is raised to 1.
            // sameStyle compares exactly, so it needs the rounding done here.
            s.style.lineWidth = std::max(1.0, std::round(s.style.lineWidth));
            s.style.pointSize = std::max(1.0, std::round(s.style.pointSize));
        }
        // Only the low 16 bits of a pattern count. The step after it then gives every solid line
        // the same pattern, whichever way it came to be solid.
        if ((s.style.stipplePattern & 0xFFFF) == 0xFFFF) {
            s.style.stippleFactor = 0;
        }
        if (s.style.stippleFactor == 0) {
            s.style.stipplePattern = 0xFFFF;
        }
        // Comes after the flat colours are copied, since a corner's own alpha may differ from that
        // of the provoking vertex. The factors are then set to GL's defaults, GL_ONE and GL_ZERO.
        if (s.style.blend && keepsColour(s)) {
            s.style.blend = false;
        }
        if (!s.style.blend) {
            s.style.blendSource = 1;
            s.style.blendDestination = 0;
        }
        if (p.kind == Kind::Line && s.corners.size() == 2) {
            const Vertex &a = s.corners[0], &b = s.corners[1];
            // The end with the smaller x goes first, or the smaller y where x is equal. This must
            // follow the flat colouring: swapped earlier, the ends would hand back the wrong
            // provoking vertex.
            if (std::make_pair(b.x, b.y) < std::make_pair(a.x, a.y)) {
                std::swap(s.corners[0], s.corners[1]);
            }
        }
        if (p.kind == Kind::Bitmap) {
            // Rounds down also below zero: -0.5 becomes -1, where a plain conversion would give 0
            // and move the glyph a pixel to the right.
            s.pixelX = static_cast<int>(std::floor(p.vertices[0].x));
            s.pixelY = static_cast<int>(std::floor(p.vertices[0].y));
            scene.glyphs.push_back(s);
        } else {
            scene.shapes.push_back(s);
        }
    }
    // Upper rows come first because y grows upward. linesOf needs exactly this order to build its
    // lines. The sort is stable, so glyphs on the same pixel stay in the order they were drawn.
    std::stable_sort(scene.glyphs.begin(), scene.glyphs.end(), [](const Shape &a, const Shape &b) {
        return a.pixelY != b.pixelY ? a.pixelY > b.pixelY : a.pixelX < b.pixelX;
    });
    return scene;
}

// ---- compare ---------------------------------------------------------------------------------
//
// Each step fills its part of the Difference.

namespace {

// Runs before everything else because compare may stop right after it: explain then still has the
// sizes and the counts for its words.
void tallyShapes(const Scene &expected, const Scene &seen, Difference &d) {
    d.width = expected.width;
    d.height = expected.height;
    d.seenWidth = seen.width;
    d.seenHeight = seen.height;
    for (const Shape &s : expected.shapes) {
        d.expectedCounts[static_cast<int>(s.kind)]++;
    }
    d.expectedCounts[static_cast<int>(Kind::Bitmap)] = static_cast<int>(expected.glyphs.size());
    for (const Shape &s : seen.shapes) {
        d.seenCounts[static_cast<int>(s.kind)]++;
    }
    d.seenCounts[static_cast<int>(Kind::Bitmap)] = static_cast<int>(seen.glyphs.size());
    d.overflow = seen.overflow;
    d.sizeDiffers = seen.width != expected.width || seen.height != expected.height;
    // Lets classify tell a student's empty window from a picture that is meant to be empty.
    d.expectedEmpty = expected.shapes.empty() && expected.glyphs.empty();
}

void compareBackground(const Scene &expected, const Scene &seen, Difference &d) {
    d.clearedDiffers = seen.cleared != expected.cleared;
    d.seenCleared = seen.cleared;
    d.clearFrom = {expected.clearR, expected.clearG, expected.clearB};
    d.clearTo = {seen.clearR, seen.clearG, seen.clearB};
    // Where only one of the two clears, clearedDiffers says so already and the colours have
    // nothing to be compared with.
    d.clearColourDiffers = seen.cleared && expected.cleared &&
                           !sameColour(seen.clearR, seen.clearG, seen.clearB, expected.clearR,
                                       expected.clearG, expected.clearB);
}

// A double, so that dividing a count of samples keeps the fraction: 8 samples give 0.5 square
// pixels, not 0.
const double PER_PIXEL = SAMPLES * SAMPLES;

// The samples that differ: in cover, in colour (the commonest change of colour), and how many
// of another colour are shaded by another model.
void compareSamples(const Sampled &want, const Sampled &got, const Scene &seen, Difference &d) {
    long differ = 0, coverage = 0, missing = 0, extra = 0, drawnSeen = 0, shading = 0;
    std::map<std::tuple<long, long, long, long, long, long>, long> colours;
    for (std::size_t i = 0; i < want.at.size(); i++) {
        const Sample &a = want.at[i], &b = got.at[i];
        const bool here = a.cover != Cover::Nothing, there = b.cover != Cover::Nothing;
        drawnSeen += there;
        // Drawn in one picture and empty in the other. Each such sample counts as either missing
        // or extra, so coverage is the sum of the two.
        if (here != there) {
            differ++;
            coverage++;
            missing += !there;
            extra += !here;
            continue;
        }
        if (!here) {
            continue;
        }
        const bool colour =
            !sameColour(unit(a.r), unit(a.g), unit(a.b), unit(b.r), unit(b.g), unit(b.b));
        // Styles are compared only between shapes of the same kind. A line where the lesson has a
        // polygon differs by its cover already.
        const bool style =
            a.cover == b.cover && !sameStyle(want.styles[a.style], got.styles[b.style]);
        // A sample adds at most 1, even if its colour, style and kind all differ.
        differ += colour || style || a.cover != b.cover;
        if (colour && a.cover == b.cover && want.styles[a.style].flat != got.styles[b.style].flat) {
            shading++;
        }
        if (colour) {
            // Rounding to thousandths gathers nearly equal changes under one key, so a smoothly
            // shaded surface does not scatter into as many keys as samples.
            auto thousandths = [](std::uint16_t c) { return std::lround(unit(c) * 1000); };
            colours[{thousandths(a.r), thousandths(a.g), thousandths(a.b), thousandths(b.r),
                     thousandths(b.g), thousandths(b.b)}]++;
        }
    }
    d.area = differ / PER_PIXEL;
    d.coverage = coverage / PER_PIXEL;
    d.missing = missing / PER_PIXEL;
    d.extra = extra / PER_PIXEL;
    // Judged by samples and not by shapes, because shapes drawn wholly outside the window leave
    // none. Any glyph counts as something drawn.
    d.seenEmpty = drawnSeen == 0 && seen.glyphs.empty();
    long most = 0;
    // The two colours are those of the single commonest change, while colourArea adds up all
    // changes. On a tie the first in the map's order stays.
    for (const auto &[key, count] : colours) {
        if (count > most) {
            most = count;
            d.colourFrom = {std::get<0>(key) / 1000.0, std::get<1>(key) / 1000.0,
                            std::get<2>(key) / 1000.0};
            d.colourTo = {std::get<3>(key) / 1000.0, std::get<4>(key) / 1000.0,
                          std::get<5>(key) / 1000.0};
        }
        d.colourArea += count / PER_PIXEL;
    }
    // True when more than half of the samples of another colour also have the other shading model.
    // With no such samples it is 0 > 0, false.
    d.shadingDiffers = shading * 2 > static_cast<long>(d.colourArea * PER_PIXEL);
}

// Where most samples of another colour are shaded by another model: which model, on which
// kind of shape (the first such sample's).
void compareShading(const Sampled &want, const Sampled &got, Difference &d) {
    // Depends on shadingDiffers, so compareSamples must have run. compareStyles may afterwards
    // overwrite the two styles; classify tests styleDiffers before shading, so the words still fit
    // the verdict.
    if (!d.shadingDiffers) {
        return;
    }
    for (std::size_t i = 0; i < want.at.size(); i++) {
        const Sample &a = want.at[i], &b = got.at[i];
        if (a.cover != Cover::Nothing && a.cover == b.cover &&
            want.styles[a.style].flat != got.styles[b.style].flat) {
            d.styleFrom = want.styles[a.style];
            d.styleTo = got.styles[b.style];
            d.styleKind = kindOf(a.cover);
            return;
        }
    }
}

// The commonest pair of styles on samples both draw with the same kind of shape, and how many
// of the student's shapes of that kind have it.
void compareStyles(const Sampled &want, const Sampled &got, const Scene &seen, Difference &d) {
    // The key joins an index into want.styles with one into got.styles. The two numbers belong to
    // different lists and are looked up separately below.
    std::map<std::pair<int, int>, std::pair<long, Kind>> styles; // count, kind
    for (std::size_t i = 0; i < want.at.size(); i++) {
        const Sample &a = want.at[i], &b = got.at[i];
        if (a.cover != Cover::Nothing && a.cover == b.cover &&
            !sameStyle(want.styles[a.style], got.styles[b.style])) {
            auto &entry = styles[{a.style, b.style}];
            entry.first++;
            entry.second = kindOf(a.cover);
        }
    }
    long most = 0;
    for (const auto &[key, entry] : styles) {
        // A single sample is enough to set styleDiffers: there is no threshold of area for styles,
        // here or in classify.
        if (entry.first > most) {
            most = entry.first;
            d.styleDiffers = true;
            d.styleKind = entry.second;
            d.styleFrom = want.styles[static_cast<std::size_t>(key.first)];
            d.styleTo = got.styles[static_cast<std::size_t>(key.second)];
        }
    }
    if (d.styleDiffers) {
        for (const Shape &s : seen.shapes) {
            d.styleCount += s.kind == d.styleKind && sameStyle(s.style, d.styleTo);
        }
    }
}

// The shapes one for one: within NEARLY, the very same, the very same but for their colours,
// the same regions, the student's all among the lesson's and the lesson's all among the
// student's.
void pairShapes(const Scene &expected, const Scene &seen, const Sampled &want, const Sampled &got,
                Difference &d) {
    const auto same = [](Point p) { return p; };
    // nearlyOffset is filled only if the pairing succeeds, and the next line reads it only then. A
    // whole picture 0.03 pixels off is both nearly and sameShapes; one 1 pixel off is only nearly.
    d.nearly = paired(expected.shapes, seen.shapes, same, NEARLY, true, &d.nearlyOffset);
    d.sameShapes = d.nearly && d.nearlyOffset <= FIT;
    d.sameGeometry = sameRegions(want, got);
    // The same pairing with colours ignored. It is skipped where the shapes agree in colour too,
    // since it would hold then as well.
    d.sameOutlines =
        !d.sameShapes && paired(expected.shapes, seen.shapes, same, FIT, true, nullptr, false);
    d.allAmong = paired(expected.shapes, seen.shapes, same, FIT, false);
    // The roles are swapped: here the lesson's shapes look for partners among the student's, and
    // some of the student's may be left over. With fewer shapes than the lesson has, that cannot
    // succeed.
    d.containsAll = !expected.shapes.empty() && seen.shapes.size() >= expected.shapes.size() &&
                    paired(seen.shapes, expected.shapes, same, FIT, false);
}

// The student's shapes as the lesson's mirrored, moved or scaled about their corners' mean.
void fitTransforms(const Scene &expected, const Scene &seen, Difference &d) {
    // A mirror, move or scale keeps the number of shapes, so unequal counts rule out all three.
    if (expected.shapes.empty() || expected.shapes.size() != seen.shapes.size()) {
        return;
    }
    const Spread e = spreadOf(expected.shapes), s = spreadOf(seen.shapes);
    // A mirror carries the mean of the corners along, so its axis must lie midway between the two
    // means. With means at 100 and 140 the axis is at 120, and a corner at 90 goes to 150.
    const double cx = (e.mx + s.mx) / 2, cy = (e.my + s.my) / 2;
    const auto across = [&](Point p) { return Point{2 * cx - p.x, p.y}; };
    const auto upDown = [&](Point p) { return Point{p.x, 2 * cy - p.y}; };
    d.mirroredAcross = paired(expected.shapes, seen.shapes, across, NEARLY, true);
    d.mirroredUpDown =
        !d.mirroredAcross && paired(expected.shapes, seen.shapes, upDown, NEARLY, true);
    // Set whether or not the move explains the picture; shifted tells if it does.
    d.dx = s.mx - e.mx;
    d.dy = s.my - e.my;
    const auto moved = [&](Point p) { return Point{p.x + d.dx, p.y + d.dy}; };
    d.shifted = paired(expected.shapes, seen.shapes, moved, FIT, true);
    // A deviation of 0, as for a single vertical line, gives no ratio to divide by. With
    // deviations of 20 and 30, kx is 1.5, and a corner 10 pixels right of the lesson's mean should
    // lie 15 right of the student's.
    if (!d.shifted && e.sx > 0 && e.sy > 0) {
        d.kx = s.sx / e.sx;
        d.ky = s.sy / e.sy;
        const auto scaled = [&](Point p) {
            return Point{s.mx + (p.x - e.mx) * d.kx, s.my + (p.y - e.my) * d.ky};
        };
        d.scaled = paired(expected.shapes, seen.shapes, scaled, FIT, true);
    }
}

// The shapes that have no very same partner, on either side: where they are as many, and the
// student's are the lesson's all moved by the same, one part of the picture moved (a ball,
// the grid it stands on the same).
void fitPartMoved(const Scene &expected, const Scene &seen, Difference &d) {
    // Must run after fitTransforms, whose shifted it reads. Unequal counts mean that something was
    // added or left out, not moved.
    if (expected.shapes.size() != seen.shapes.size() || d.shifted) {
        return;
    }
    const auto same = [](Point p) { return p; };
    std::vector<bool> taken(expected.shapes.size(), false);
    std::vector<Shape> from, to;
    for (const Shape &s : seen.shapes) {
        bool found = false;
        for (std::size_t i = 0; i < expected.shapes.size() && !found; i++) {
            // Colours count in this match, so a recoloured shape ends up among the unmatched ones
            // even if it has not moved.
            if (!taken[i] && offset(expected.shapes[i], s, same) <= FIT) {
                taken[i] = true;
                found = true;
            }
        }
        if (!found) {
            to.push_back(s);
        }
    }
    for (std::size_t i = 0; i < expected.shapes.size(); i++) {
        if (!taken[i]) {
            from.push_back(expected.shapes[i]);
        }
    }
    // If no shape is in place there is no part that stayed, and the whole picture was already
    // tested for a single move.
    if (to.empty() || to.size() != from.size() || to.size() == seen.shapes.size()) {
        return;
    }
    // The move is taken from the unmatched shapes alone; the ones in place would pull the means
    // together. Each unmatched shape must then agree with it within FIT.
    const Spread e = spreadOf(from), s = spreadOf(to);
    const double dx = s.mx - e.mx, dy = s.my - e.my;
    const auto moved = [&](Point p) { return Point{p.x + dx, p.y + dy}; };
    if (paired(from, to, moved, FIT, true)) {
        d.partMoved = static_cast<int>(to.size());
        d.partDx = dx;
        d.partDy = dy;
    }
}

} // namespace

Difference compare(const Scene &expected, const Scene &seen) {
    Difference d;
    tallyShapes(expected, seen, d);
    // The steps below read both sample arrays with one index, which needs equal sizes. A drawing
    // that overflowed is not worth comparing, and its verdict needs none of the rest.
    if (d.sizeDiffers || d.overflow) {
        return d;
    }
    compareBackground(expected, seen, d);
    const Sampled want = render(expected), got = render(seen);
    // The order is binding: compareShading reads what compareSamples sets, and fitPartMoved what
    // fitTransforms sets.
    compareSamples(want, got, seen, d);
    compareShading(want, got, d);
    compareStyles(want, got, seen, d);
    compareGlyphs(expected, seen, d);
    pairShapes(expected, seen, want, got, d);
    fitTransforms(expected, seen, d);
    fitPartMoved(expected, seen, d);
    return d;
}

// ---- classify --------------------------------------------------------------------------------

Verdict classify(const Difference &d) {
    // The tests run from the surest cause to the vaguest, and the first that holds is the verdict.
    // Several can be true at once, so moving one changes which cause the student is told.
    const auto shapes = [](Finding f) { return Verdict{f, Subject::Shapes}; };
    if (d.sizeDiffers) {
        return shapes(Finding::WindowSize);
    }
    if (d.overflow) {
        return shapes(Finding::Overflow);
    }
    if (d.seenEmpty && !d.expectedEmpty) {
        return shapes(Finding::Nothing);
    }
    if (d.clearedDiffers || d.clearColourDiffers) {
        return shapes(Finding::Background);
    }
    // Text is judged only when the shapes are right. A picture with both faults is reported for
    // its shapes first.
    if (d.area < SAME_AREA && !d.styleDiffers) {
        if (!d.glyphsDiffer) {
            return shapes(Finding::Right);
        }
        const Finding text = d.textColourOnly ? Finding::Colour
                             : d.textMoved    ? Finding::Shifted
                                              : Finding::Text;
        return Verdict{text, Subject::Text};
    }
    if (d.styleDiffers) {
        return shapes(Finding::Style);
    }
    if (d.shadingDiffers && d.coverage < SAME_AREA) {
        return shapes(Finding::Shading);
    }
    // The areas differ although every shape has its twin in place, colour and style. What is left
    // is which of two overlapping shapes lies on top.
    if (d.sameShapes) {
        return shapes(Finding::DrawOrder);
    }
    // Either the outlines pair one for one without their colours, or the same area is filled and
    // cut into the same regions. The second also holds where a surface was split into other
    // pieces.
    if (d.sameOutlines || (d.coverage < SAME_AREA && d.sameGeometry)) {
        return shapes(Finding::Colour);
    }
    // Tested before the shift, so a whole picture moved by 1 pixel counts as nearly right, and one
    // moved by 2 pixels as shifted.
    if (d.nearly) {
        return shapes(Finding::Nearly);
    }
    // A shift before a mirror: a ball is its own mirror image, moved or not.
    if (d.shifted) {
        return shapes(Finding::Shifted);
    }
    if (d.mirroredAcross || d.mirroredUpDown) {
        return shapes(Finding::Mirrored);
    }
    if (d.scaled) {
        return shapes(Finding::Scaled);
    }
    if (d.partMoved > 0) {
        return shapes(Finding::PartMoved);
    }
    // One-sided differences: the student draws next to nothing the lesson does not. If both
    // missing and extra reach SAME_AREA, neither test holds and the verdict falls through to
    // Other.
    if (d.extra < SAME_AREA && d.missing >= SAME_AREA) {
        return shapes(Finding::Missing);
    }
    if (d.missing < SAME_AREA && d.extra >= SAME_AREA) {
        return shapes(Finding::Extra);
    }
    return shapes(d.coverage < SAME_AREA ? Finding::SameArea : Finding::Other);
}

// ---- explain ---------------------------------------------------------------------------------

namespace {

std::string textWords(Finding finding, const Difference &d, const Whose &w) {
    // Only a colour and a move have findings of their own. The other text faults share one and are
    // told apart below by which fields compareGlyphs filled.
    switch (finding) {
    case Finding::Colour:
        return "the text " + quoted(d.textFrom) + " is " + colourWords(d.glyphTo) + " in yours, " +
               colourWords(d.glyphFrom) + " in " + w.possessive;
    case Finding::Shifted:
        return "yours draws the line " + quoted(d.textFrom) + " " + moveWords(d.textDx, d.textDy) +
               " of where " + w.noun + " draws it";
    default: break;
    }
    // Equal fonts mean that no font difference was recorded. The whole text is named if all of it
    // stands in place, otherwise just the line.
    if (d.fontFrom != d.fontTo) {
        if (d.fontInPlace) {
            return "yours draws the text in " + std::string(fontName(d.fontTo)) + ", " +
                   w.possessive + " in " + fontName(d.fontFrom);
        }
        return "yours draws " + quoted(d.textTo) + " in " + fontName(d.fontTo) + ", " +
               w.possessive + " in " + fontName(d.fontFrom);
    }
    if (d.textTo.empty()) {
        return "yours leaves out the line " + quoted(d.textFrom);
    }
    if (d.textFrom.empty()) {
        return "yours has a line " + w.noun + " has not: " + quoted(d.textTo);
    }
    if (d.glyphAt > 0) {
        return "yours draws the line " + quoted(d.textTo) + " with its glyphs elsewhere: glyph " +
               std::to_string(d.glyphAt) + " (" +
               quoted(d.textTo.substr(static_cast<std::size_t>(d.glyphAt - 1), 1)) + ") lies " +
               moveWords(d.glyphDx, d.glyphDy) + " of where " + w.noun + " draws it";
    }
    // Possible when, say, two different unprintable characters both stand as question marks, so
    // that the texts look alike.
    if (d.textFrom == d.textTo) {
        return "yours draws the line " + quoted(d.textTo) + " with other glyphs than " +
               w.possessive;
    }
    return "yours says " + quoted(d.textTo) + ", " + w.possessive + " " + quoted(d.textFrom);
}

} // namespace

std::string explain(const Verdict &verdict, const Difference &d, const Whose &w) {
    if (verdict.subject == Subject::Text) {
        return textWords(verdict.finding, d, w);
    }
    // The counts are added only where they differ. Equal tallies would tell the student nothing
    // about the fault.
    const std::string yours = tally(d.seenCounts), theirs = tally(d.expectedCounts);
    const std::string counts =
        yours == theirs ? "" : " (yours: " + yours + "; " + w.possessive + ": " + theirs + ")";
    switch (verdict.finding) {
    case Finding::Right: return "";
    case Finding::Nearly:
        return "every shape is " + w.possessive + " within " + number(d.nearlyOffset, 1) +
               " pixels, one for one";
    case Finding::Nothing: return "yours draws nothing in the window" + counts;
    case Finding::Background:
        if (d.clearedDiffers) {
            return d.seenCleared ? "yours clears the window (glClear), " + w.noun + " does not"
                                 : "yours does not clear the window (glClear) in this repaint, " +
                                       w.noun + " clears it to " + colourWords(d.clearFrom);
        }
        return "the background is another colour: yours clears to " + colourWords(d.clearTo) +
               ", " + w.possessive + " to " + colourWords(d.clearFrom);
    case Finding::Colour:
        return "the shapes are right, a colour is not: " + number(d.colourArea, 0) +
               " square pixels that " + w.noun + " draws in " + colourWords(d.colourFrom) +
               " are " + colourWords(d.colourTo) + " in yours";
    case Finding::Shading:
        // styleTo is the student's style, so its model names what the student did, and the lesson
        // has the other one.
        return d.styleTo.flat
                   ? "yours is shaded flat (GL_FLAT), " + w.possessive + " smoothly (GL_SMOOTH)"
                   : "yours is shaded smoothly (GL_SMOOTH), " + w.possessive + " flat (GL_FLAT)";
    case Finding::Style: return styleWords(d, w.possessive);
    case Finding::Text: return textWords(verdict.finding, d, w);
    case Finding::Mirrored:
        return "each of your shapes is one of " + w.possessive + " mirrored " +
               (d.mirroredAcross ? "left to right" : "top to bottom");
    case Finding::Shifted:
        return "yours is " + w.possessive + " picture moved " + moveWords(d.dx, d.dy);
    case Finding::Scaled:
        return "yours is " + w.possessive + " picture scaled by " + number(d.kx, 2) +
               " across and " + number(d.ky, 2) + " up";
    case Finding::Missing:
        return "part of " + w.possessive +
               " picture is missing from yours: " + number(d.missing, 0) + " square pixels" +
               counts;
    case Finding::Extra:
        return "yours draws more than " + w.possessive + ": " + number(d.extra, 0) +
               " square pixels where " + w.noun + " draws nothing" + counts;
    case Finding::Overflow:
        return "yours draws more than the checker can hold (millions of values): a loop "
               "that does not end where it should?";
    case Finding::WindowSize:
        return "your window is " + std::to_string(d.seenWidth) + " x " +
               std::to_string(d.seenHeight) + " pixels, " + w.possessive + " " +
               std::to_string(d.width) + " x " + std::to_string(d.height);
    case Finding::DrawOrder:
        return "the same shapes as " + w.possessive +
               ", drawn in another order: where they overlap, the one drawn last shows (" +
               number(d.area, 0) + " square pixels)";
    case Finding::SameArea:
        return "the same area is drawn, but not the same shapes in it: " + number(d.colourArea, 0) +
               " square pixels that " + w.noun + " draws in " + colourWords(d.colourFrom) +
               " are " + colourWords(d.colourTo) + " in yours" + counts;
    case Finding::PartMoved:
        return std::to_string(d.partMoved) + " of your shapes " +
               (d.partMoved == 1 ? "is " : "are ") + w.possessive + " moved " +
               moveWords(d.partDx, d.partDy) + ", the others are " + w.possessive + " in place";
    case Finding::Other: return number(d.area, 0) + " square pixels differ" + counts;
    }
    return "";
}

// ---- The picture -----------------------------------------------------------------------------

PictureResult comparePicture(const Drawing &expected, const Drawing &seen, const Drawing &again,
                             const std::string &sheetPath, const std::string &reference) {
    // The checker judges a lesson against the lesson's own reference or a new exercise against
    // its solution's.
    const Whose whose{reference, reference == "the solution's" ? "the solution" : "the lesson"};
    // All three drawings go through the same normalising, so a difference that GL would not show
    // is removed from both sides before anything is compared.
    const Scene want = normalise(expected), first = normalise(seen), second = normalise(again);
    PictureResult result;
    const Difference d = compare(want, first);
    const Verdict verdict = classify(d);
    result.finding = verdict.finding;
    result.what = explain(verdict, d, whose);
    result.containsAll = d.containsAll;
    result.allAmong = d.allAmong;
    result.lettersOnly = d.lettersOnly;
    // For a text verdict the move is that of the line, otherwise that of the shapes.
    result.dx = verdict.subject == Subject::Text ? d.textDx : d.dx;
    result.dy = verdict.subject == Subject::Text ? d.textDy : d.dy;
    const Scene *shown = &first;
    // The second repaint is looked at only if the first passed. A fault in the first would most
    // likely appear again, and one message is enough.
    if (result.finding == Finding::Right || result.finding == Finding::Nearly) {
        const Difference later = compare(want, second);
        const Verdict v = classify(later);
        const Finding f = v.finding;
        // Nearly right twice is accepted, and so is nearly right followed by right. Right followed
        // by nearly right is not: the picture has changed between two repaints.
        if (f != Finding::Right && !(f == Finding::Nearly && result.finding == Finding::Nearly)) {
            result.what = std::string(result.finding == Finding::Right ? "right" : "nearly right") +
                          " in the first repaint, not in the one after: state that outlives a "
                          "repaint (the matrix, the colour, the line width, the shading) is part "
                          "of the picture. In the one after, " +
                          explain(v, later, whose);
            result.finding = f;
            result.againOnly = true;
            result.containsAll = later.containsAll;
            result.allAmong = later.allAmong;
            result.lettersOnly = later.lettersOnly;
            // The sheet must show the repaint that the words speak of.
            shown = &second;
        }
    }
    if (!sheetPath.empty()) {
        // The sampled pictures inside compare are gone by now, so both are rendered afresh. A
        // sheet is written for a right picture too, whenever a path is given.
        writeSheet(sheetPath, want, *shown, render(want), render(*shown));
    }
    return result;
}
