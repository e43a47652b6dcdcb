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

const int SAMPLES = 4;          // a side: 4 x 4 samples a pixel
const double OFFSET_X = 0.0173; // pixels: the sample grid's offset from the pixel grid
const double OFFSET_Y = 0.0291;
const double COLOUR_TOLERANCE = 0.002;
const double SAME_AREA = 0.5; // square pixels: less than this differs in the two pictures
const double NEARLY = 1.5;    // pixels a vertex may be off in a nearly right picture
const double FIT = 0.05;      // pixels: a shape moved, scaled or mirrored, up to float rounding

const char *const FONTS[8] = {"a bitmap",
                              "GLUT_BITMAP_8_BY_13",
                              "GLUT_BITMAP_9_BY_15",
                              "GLUT_BITMAP_TIMES_ROMAN_10",
                              "GLUT_BITMAP_TIMES_ROMAN_24",
                              "GLUT_BITMAP_HELVETICA_10",
                              "GLUT_BITMAP_HELVETICA_12",
                              "GLUT_BITMAP_HELVETICA_18"};

const char *fontWords(int font) {
    return font >= 0 && font < 8 ? FONTS[font] : FONTS[0];
}

bool sameColour(double r0, double g0, double b0, double r1, double g1, double b1) {
    return std::fabs(r0 - r1) <= COLOUR_TOLERANCE && std::fabs(g0 - g1) <= COLOUR_TOLERANCE &&
           std::fabs(b0 - b1) <= COLOUR_TOLERANCE;
}

bool sameColour(const Vertex &a, const Vertex &b) {
    return sameColour(a.r, a.g, a.b, b.r, b.g, b.b);
}

// The state besides the shading, which shows in the colours themselves.
auto styleKey(const Style &s) {
    return std::make_tuple(s.lineWidth, s.pointSize, s.stippleFactor,
                           s.stippleFactor == 0 ? 0 : s.stipplePattern, s.blend,
                           s.blend ? s.blendSource : 1, s.blend ? s.blendDestination : 0,
                           s.antialiased, s.depthTest);
}

bool sameStyle(const Style &a, const Style &b) {
    return styleKey(a) == styleKey(b);
}

// ---- The sampled picture -------------------------------------------------------------------

struct Sample {
    std::uint16_t r = 0, g = 0, b = 0; // 0 to 65535
    std::uint8_t kind = 0;             // 0: nothing drawn; else Kind + 1
    std::uint16_t style = 0;           // into Sampled::styles
    int region = -1;                   // the region of the shape drawn there
};

struct Sampled {
    int width = 0, height = 0; // in samples
    std::vector<Sample> at;
    std::vector<Style> styles;
    int region = -1; // of the shape being drawn
};

std::uint16_t level(double c) {
    return static_cast<std::uint16_t>(std::lround(std::clamp(c, 0.0, 1.0) * 65535));
}

double unit(std::uint16_t c) {
    return c / 65535.0;
}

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
    const auto a = std::make_tuple(over.r, over.g, over.b, styleKey(picture.styles[over.style]));
    const auto b =
        std::make_tuple(under.r, under.g, under.b, styleKey(picture.styles[under.style]));
    return a > b;
}

void paint(Sampled &picture, std::size_t index, double r, double g, double b, Kind kind,
           std::uint16_t style) {
    Sample s;
    s.r = level(r);
    s.g = level(g);
    s.b = level(b);
    s.kind = static_cast<std::uint8_t>(static_cast<int>(kind) + 1);
    s.style = style;
    s.region = picture.region;
    Sample &under = picture.at[index];
    if (kind != Kind::Polygon && under.kind != 0 &&
        under.kind != static_cast<int>(Kind::Polygon) + 1 && !linePrevails(s, under, picture)) {
        return;
    }
    under = s;
}

// Calls SHADE(index, x, y, u, v, w) for each sample inside the triangle ABC, (u, v, w) its
// barycentric weights.
template <typename Shade>
void fillTriangle(const Sampled &picture, Point a, Point b, Point c, Shade shade) {
    const double area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    if (std::fabs(area) < 1e-12) {
        return;
    }
    const auto first = [](double v, double offset) {
        return static_cast<int>(std::ceil((v - offset) * SAMPLES - 0.5));
    };
    const auto last = [](double v, double offset) {
        return static_cast<int>(std::floor((v - offset) * SAMPLES - 0.5));
    };
    const int i0 = std::max(0, first(std::min({a.x, b.x, c.x}), OFFSET_X));
    const int i1 = std::min(picture.width - 1, last(std::max({a.x, b.x, c.x}), OFFSET_X));
    const int j0 = std::max(0, first(std::min({a.y, b.y, c.y}), OFFSET_Y));
    const int j1 = std::min(picture.height - 1, last(std::max({a.y, b.y, c.y}), OFFSET_Y));
    for (int j = j0; j <= j1; j++) {
        const double y = (j + 0.5) / SAMPLES + OFFSET_Y;
        for (int i = i0; i <= i1; i++) {
            const double x = (i + 0.5) / SAMPLES + OFFSET_X;
            const double u = ((b.x - x) * (c.y - y) - (c.x - x) * (b.y - y)) / area;
            const double v = ((c.x - x) * (a.y - y) - (a.x - x) * (c.y - y)) / area;
            const double w = 1 - u - v;
            if (u >= 0 && v >= 0 && w >= 0) {
                shade(static_cast<std::size_t>(j) * picture.width + i, x, y, u, v, w);
            }
        }
    }
}

// A line W pixels wide: the rectangle W/2 either side of it, its colour along it, its
// stipple counted in pixels from its first end.
void drawLine(Sampled &picture, const Shape &s, std::uint16_t style) {
    const Vertex &p = s.corners[0], &q = s.corners[1];
    const double dx = q.x - p.x, dy = q.y - p.y;
    const double length = std::hypot(dx, dy);
    if (length <= 0) {
        return;
    }
    const double half = std::max(s.style.lineWidth, 1.0) / 2;
    const double nx = -dy / length * half, ny = dx / length * half;
    const Point c[4] = {
        {p.x + nx, p.y + ny}, {q.x + nx, q.y + ny}, {q.x - nx, q.y - ny}, {p.x - nx, p.y - ny}};
    auto shade = [&](std::size_t index, double x, double y, double, double, double) {
        const double along = ((x - p.x) * dx + (y - p.y) * dy) / length;
        const double t = std::clamp(along / length, 0.0, 1.0);
        if (s.style.stippleFactor > 0) {
            const int bit =
                static_cast<int>(std::floor(std::max(along, 0.0) / s.style.stippleFactor)) % 16;
            if (((s.style.stipplePattern >> bit) & 1) == 0) {
                return;
            }
        }
        paint(picture, index, p.r + (q.r - p.r) * t, p.g + (q.g - p.g) * t, p.b + (q.b - p.b) * t,
              Kind::Line, style);
    };
    fillTriangle(picture, c[0], c[1], c[2], shade);
    fillTriangle(picture, c[0], c[2], c[3], shade);
}

// The pieces of one polygon, however a GL split it, are one region: polygons that share an
// edge, of the same colours there and the same style. Each other shape is a region of its own.
std::vector<int> regionsOf(const Scene &scene) {
    std::vector<int> root(scene.shapes.size());
    for (std::size_t i = 0; i < root.size(); i++) {
        root[i] = static_cast<int>(i);
    }
    const auto find = [&](int i) {
        while (root[static_cast<std::size_t>(i)] != i) {
            i = root[static_cast<std::size_t>(i)] =
                root[static_cast<std::size_t>(root[static_cast<std::size_t>(i)])];
        }
        return i;
    };
    using End = std::pair<long, long>;
    std::map<std::pair<End, End>, std::vector<std::pair<int, std::size_t>>> edges;
    for (std::size_t i = 0; i < scene.shapes.size(); i++) {
        const Shape &p = scene.shapes[i];
        if (p.kind != Kind::Polygon) {
            continue;
        }
        for (std::size_t k = 0; k < p.corners.size(); k++) {
            const Vertex &u = p.corners[k], &v = p.corners[(k + 1) % p.corners.size()];
            End a{std::lround(u.x * 100), std::lround(u.y * 100)};
            End b{std::lround(v.x * 100), std::lround(v.y * 100)};
            if (b < a) {
                std::swap(a, b);
            }
            for (const auto &[j, m] : edges[{a, b}]) {
                const Shape &q = scene.shapes[static_cast<std::size_t>(j)];
                const Vertex &s = q.corners[m], &t = q.corners[(m + 1) % q.corners.size()];
                const bool same =
                    sameStyle(p.style, q.style) && ((sameColour(u, s) && sameColour(v, t)) ||
                                                    (sameColour(u, t) && sameColour(v, s)));
                if (same) {
                    root[static_cast<std::size_t>(find(j))] = find(static_cast<int>(i));
                }
            }
            edges[{a, b}].emplace_back(static_cast<int>(i), k);
        }
    }
    for (std::size_t i = 0; i < root.size(); i++) {
        root[i] = find(static_cast<int>(i));
    }
    return root;
}

// Whether the two pictures are cut into the same regions where both draw (their colours
// aside): each region of one lies on one region of the other, but for less than SAME_AREA.
bool sameRegions(const Sampled &a, const Sampled &b) {
    std::map<std::pair<int, int>, long> overlap;
    for (std::size_t i = 0; i < a.at.size(); i++) {
        if (a.at[i].kind != 0 && b.at[i].kind != 0) {
            overlap[{a.at[i].region, b.at[i].region}]++;
        }
    }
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
    return std::max(stray(true), stray(false)) < SAME_AREA * SAMPLES * SAMPLES;
}

// Points, lines and polygons; glyphs are compared as glyphs.
Sampled render(const Scene &scene) {
    Sampled picture;
    picture.width = scene.width * SAMPLES;
    picture.height = scene.height * SAMPLES;
    picture.at.assign(static_cast<std::size_t>(picture.width) * picture.height, Sample{});
    const std::vector<int> regions = regionsOf(scene);
    for (std::size_t n = 0; n < scene.shapes.size(); n++) {
        const Shape &s = scene.shapes[n];
        picture.region = regions[n];
        const std::uint16_t style = styleIndex(picture, s.style);
        if (s.kind == Kind::Polygon && s.corners.size() >= 3) {
            // A fan from the first corner, colours interpolated over each triangle.
            const Vertex &a = s.corners[0];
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
// corner for corner. A huge value where they cannot be paired.
template <typename Move> double offset(const Shape &a, const Shape &b, Move move) {
    const double never = 1e300;
    if (a.kind != b.kind || a.corners.size() != b.corners.size() || !sameStyle(a.style, b.style) ||
        a.corners.empty()) {
        return never;
    }
    const std::size_t n = a.corners.size();
    double best = never;
    for (int direction = 0; direction < 2; direction++) {
        for (std::size_t start = 0; start < n; start++) {
            double worst = 0;
            for (std::size_t k = 0; k < n && worst < best; k++) {
                const std::size_t m = direction == 0 ? (start + k) % n : (start + n - k) % n;
                const Vertex &u = a.corners[k], &v = b.corners[m];
                if (!sameColour(u, v)) {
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

// Whether every shape of SEEN is one of EXPECTED's moved by MOVE, within TOLERANCE, one for
// one (ALL: and none of EXPECTED's left over), of the same colours and style; WORST the
// largest offset.
template <typename Move>
bool paired(const std::vector<Shape> &expected, const std::vector<Shape> &seen, Move move,
            double tolerance, bool all, double *worst = nullptr) {
    if (seen.empty() || (all && expected.size() != seen.size())) {
        return false;
    }
    std::vector<bool> taken(expected.size(), false);
    double most = 0;
    for (const Shape &b : seen) {
        std::size_t pick = expected.size();
        double least = tolerance;
        for (std::size_t i = 0; i < expected.size(); i++) {
            if (!taken[i]) {
                const double d = offset(expected[i], b, move);
                if (d <= least) {
                    least = d;
                    pick = i;
                    if (d == 0) {
                        break;
                    }
                }
            }
        }
        if (pick == expected.size()) {
            return false;
        }
        taken[pick] = true;
        most = std::max(most, least);
    }
    if (worst != nullptr) {
        *worst = most;
    }
    return true;
}

struct Spread {
    double mx = 0, my = 0, sx = 0, sy = 0; // the corners' mean and standard deviation
};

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
    std::vector<const Shape *> glyphs;
};

std::vector<TextLine> linesOf(const std::vector<Shape> &glyphs) {
    std::vector<TextLine> lines;
    for (const Shape &g : glyphs) {
        if (lines.empty() || lines.back().y != g.pixelY) {
            lines.push_back(TextLine{g.pixelX, g.pixelY, "", {}});
        }
        const int c = g.glyph.character;
        lines.back().text += c >= 32 && c < 127 ? static_cast<char>(c) : '?';
        lines.back().glyphs.push_back(&g);
    }
    return lines;
}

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
    std::size_t k = 0;
    for (char c : longer) {
        if (k < shorter.size() && shorter[k] == c) {
            k++;
        }
    }
    return k == shorter.size();
}

void compareGlyphs(const Scene &expected, const Scene &seen, Difference &d) {
    if (sameGlyphs(expected.glyphs, seen.glyphs, true, true)) {
        return;
    }
    d.glyphsDiffer = true;
    const std::vector<TextLine> a = linesOf(expected.glyphs), b = linesOf(seen.glyphs);
    std::size_t first = 0;
    while (first < a.size() && first < b.size() && a[first].text == b[first].text &&
           a[first].x == b[first].x && a[first].y == b[first].y && [&] {
               for (std::size_t k = 0; k < a[first].glyphs.size(); k++) {
                   if (!sameGlyph(*a[first].glyphs[k], *b[first].glyphs[k], true, true, 0, 0)) {
                       return false;
                   }
               }
               return true;
           }()) {
        first++;
    }
    d.textFrom = first < a.size() ? a[first].text : "";
    d.textTo = first < b.size() ? b[first].text : "";
    d.glyphFinding = Finding::Text;
    if (sameGlyphs(expected.glyphs, seen.glyphs, false, true)) {
        // The same letters at the same places: another font.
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
    if (sameGlyphs(expected.glyphs, seen.glyphs, true, false)) {
        d.glyphFinding = Finding::Colour;
        for (const Shape &e : expected.glyphs) {
            for (const Shape &g : seen.glyphs) {
                if (sameGlyph(e, g, true, false, 0, 0) && !sameColour(e.corners[0], g.corners[0])) {
                    d.glyphFrom = {e.corners[0].r, e.corners[0].g, e.corners[0].b};
                    d.glyphTo = {g.corners[0].r, g.corners[0].g, g.corners[0].b};
                    for (const TextLine &line : a) {
                        for (const Shape *s : line.glyphs) {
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
    if (first < a.size() && first < b.size() && a[first].text == b[first].text) {
        const int dx = b[first].x - a[first].x, dy = b[first].y - a[first].y;
        bool moved = true;
        for (std::size_t k = 0; k < a[first].glyphs.size() && moved; k++) {
            moved = sameGlyph(*a[first].glyphs[k], *b[first].glyphs[k], true, true, dx, dy);
        }
        if (moved) {
            d.glyphFinding = Finding::Shifted;
            d.textDx = dx;
            d.textDy = dy;
            return;
        }
    }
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
    return "\"" + (text.size() > most ? text.substr(0, most - 3) + "..." : text) + "\"";
}

std::string colourWords(const Colour &c) {
    return "(" + number(c.r, 3) + ", " + number(c.g, 3) + ", " + number(c.b, 3) + ")";
}

std::string counted(int n, Kind kind) {
    const char *names[4] = {"point", "line", "polygon", "glyph"};
    return std::to_string(n) + " " + names[static_cast<int>(kind)] + (n == 1 ? "" : "s");
}

std::string tally(const int counts[4]) {
    std::string text;
    for (int k = 0; k < 4; k++) {
        if (counts[k] > 0) {
            text += (text.empty() ? "" : ", ") + counted(counts[k], static_cast<Kind>(k));
        }
    }
    return text.empty() ? "nothing" : text;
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
    char text[80];
    std::snprintf(text, sizeof text, "blended (GL_BLEND on, glBlendFunc(0x%04X, 0x%04X))",
                  static_cast<unsigned>(s.blendSource), static_cast<unsigned>(s.blendDestination));
    return text;
}

std::string styleWords(const Difference &d, const std::string &whose) {
    const Style &a = d.styleFrom, &b = d.styleTo;
    const std::string yours = "yours draws " + counted(d.styleCount, d.styleKind) + " ";
    if (a.lineWidth != b.lineWidth) {
        return yours + number(b.lineWidth, 0) + " pixels wide, " + whose + " " +
               number(a.lineWidth, 0);
    }
    if (a.pointSize != b.pointSize) {
        return yours + number(b.pointSize, 0) + " pixels across, " + whose + " " +
               number(a.pointSize, 0);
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
        if (x < 0 || x >= width || y < 0 || y >= height) {
            return;
        }
        unsigned char *at = &rgb[(static_cast<std::size_t>(height - 1 - y) * width + x) * 3];
        at[0] = static_cast<unsigned char>(std::lround(std::clamp(c.r, 0.0, 1.0) * 255));
        at[1] = static_cast<unsigned char>(std::lround(std::clamp(c.g, 0.0, 1.0) * 255));
        at[2] = static_cast<unsigned char>(std::lround(std::clamp(c.b, 0.0, 1.0) * 255));
    }
};

Colour backgroundOf(const Scene &s) {
    return s.cleared ? Colour{s.clearR, s.clearG, s.clearB} : Colour{0.19, 0.19, 0.19};
}

double distance(const Colour &a, const Colour &b) {
    return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b);
}

// A panel: the scene's samples, then its glyphs from their pixels (a box where the GL's
// pixels are unknown), outlined where their colour hardly shows on the background.
void drawPanel(Sheet &sheet, int left, const Scene &scene, const Sampled &picture) {
    const Colour back = backgroundOf(scene);
    for (int y = 0; y < scene.height; y++) {
        for (int x = 0; x < scene.width; x++) {
            const Sample &s =
                picture.at[(static_cast<std::size_t>(y) * SAMPLES + 1) * picture.width +
                           x * SAMPLES + 1];
            sheet.put(left + x, y, s.kind == 0 ? back : Colour{unit(s.r), unit(s.g), unit(s.b)});
        }
    }
    const Colour outline = distance(back, {0, 0, 0}) > 1.5 ? Colour{0, 0, 0} : Colour{1, 1, 1};
    std::vector<bool> used(scene.glyphShapes.size(), false);
    for (const Shape &g : scene.glyphs) {
        const Colour colour{g.corners[0].r, g.corners[0].g, g.corners[0].b};
        const bool faint = distance(colour, back) < 0.3;
        const GlyphShape *shape = nullptr;
        for (std::size_t i = 0; i < scene.glyphShapes.size() && shape == nullptr; i++) {
            const Glyph &k = scene.glyphShapes[i].glyph;
            if (k.font == g.glyph.font && k.character == g.glyph.character) {
                shape = &scene.glyphShapes[i];
            }
        }
        if (shape == nullptr) {
            for (int i = 0; i < 8; i++) {
                for (int j = 0; j < 13; j++) {
                    if (i == 0 || i == 7 || j == 0 || j == 12) {
                        sheet.put(left + g.pixelX + i, g.pixelY + j, colour);
                    }
                }
            }
            continue;
        }
        auto lit = [&](int i, int j) {
            return i >= 0 && j >= 0 && i < shape->width && j < shape->height &&
                   shape->bits[static_cast<std::size_t>(j) * shape->width + i];
        };
        for (int j = -1; j <= shape->height; j++) {
            for (int i = -1; i <= shape->width; i++) {
                const int x = g.pixelX + shape->left + i, y = g.pixelY + shape->bottom + j;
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
    if (width <= 0 || height <= 0 || seen.width != width || seen.height != height) {
        return;
    }
    Sheet sheet;
    sheet.width = width * 3 + gap * 2;
    sheet.height = height;
    sheet.rgb.assign(static_cast<std::size_t>(sheet.width) * height * 3, 96);
    drawPanel(sheet, 0, expected, want);
    drawPanel(sheet, width + gap, seen, got);

    // Where they differ: samples, the background, glyphs' places.
    std::vector<bool> differs(static_cast<std::size_t>(width) * height, false);
    const bool background =
        seen.cleared != expected.cleared ||
        (seen.cleared && !sameColour(seen.clearR, seen.clearG, seen.clearB, expected.clearR,
                                     expected.clearG, expected.clearB));
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            bool d = false, drawn = false;
            for (int j = 0; j < SAMPLES; j++) {
                for (int i = 0; i < SAMPLES; i++) {
                    const std::size_t s =
                        (static_cast<std::size_t>(y) * SAMPLES + j) * want.width + x * SAMPLES + i;
                    const Sample &a = want.at[s], &b = got.at[s];
                    drawn = drawn || a.kind != 0 || b.kind != 0;
                    d = d || a.kind != b.kind ||
                        (a.kind != 0 && !sameColour(unit(a.r), unit(a.g), unit(a.b), unit(b.r),
                                                    unit(b.g), unit(b.b))) ||
                        (a.kind != 0 && !sameStyle(want.styles[a.style], got.styles[b.style]));
                }
            }
            differs[static_cast<std::size_t>(y) * width + x] = d || (background && !drawn);
        }
    }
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
    std::vector<int> region(differs.size(), -1);
    int regions = 0;
    for (std::size_t start = 0; start < differs.size(); start++) {
        if (!differs[start] || region[start] >= 0) {
            continue;
        }
        int left = width, right = -1, bottom = height, top = -1;
        std::deque<std::size_t> queue{start};
        region[start] = regions;
        while (!queue.empty()) {
            const std::size_t at = queue.front();
            queue.pop_front();
            const int x = static_cast<int>(at % width), y = static_cast<int>(at / width);
            left = std::min(left, x);
            right = std::max(right, x);
            bottom = std::min(bottom, y);
            top = std::max(top, y);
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
        if (p.vertices.empty()) {
            continue;
        }
        Shape s;
        s.kind = p.kind;
        s.corners = p.vertices;
        s.style = p.style;
        s.glyph = p.glyph;
        // The provoking vertex: the last of a polygon as feedback hands it back, the second
        // of a line.
        if (p.style.flat && p.kind != Kind::Point && p.kind != Kind::Bitmap) {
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
            s.style.lineWidth = 1;
            s.style.stippleFactor = 0;
        }
        if (p.kind != Kind::Point) {
            s.style.pointSize = 1;
        }
        if (s.style.stippleFactor == 0) {
            s.style.stipplePattern = 0xFFFF;
        }
        if (!s.style.blend) {
            s.style.blendSource = 1;
            s.style.blendDestination = 0;
        }
        if (p.kind == Kind::Line && s.corners.size() == 2) {
            const Vertex &a = s.corners[0], &b = s.corners[1];
            if (std::make_pair(b.x, b.y) < std::make_pair(a.x, a.y)) {
                std::swap(s.corners[0], s.corners[1]);
            }
        }
        if (p.kind == Kind::Bitmap) {
            s.pixelX = static_cast<int>(std::floor(p.vertices[0].x));
            s.pixelY = static_cast<int>(std::floor(p.vertices[0].y));
            scene.glyphs.push_back(s);
        } else {
            scene.shapes.push_back(s);
        }
    }
    std::stable_sort(scene.glyphs.begin(), scene.glyphs.end(), [](const Shape &a, const Shape &b) {
        return a.pixelY != b.pixelY ? a.pixelY > b.pixelY : a.pixelX < b.pixelX;
    });
    return scene;
}

// ---- compare ---------------------------------------------------------------------------------

Difference compare(const Scene &expected, const Scene &seen) {
    Difference d;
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
    if (d.sizeDiffers || d.overflow) {
        return d;
    }
    d.clearedDiffers = seen.cleared != expected.cleared;
    d.seenCleared = seen.cleared;
    d.clearFrom = {expected.clearR, expected.clearG, expected.clearB};
    d.clearTo = {seen.clearR, seen.clearG, seen.clearB};
    d.clearColourDiffers = seen.cleared && expected.cleared &&
                           !sameColour(seen.clearR, seen.clearG, seen.clearB, expected.clearR,
                                       expected.clearG, expected.clearB);

    const Sampled want = render(expected), got = render(seen);
    long differ = 0, coverage = 0, missing = 0, extra = 0, drawnSeen = 0;
    std::map<std::tuple<long, long, long, long, long, long>, long> colours;
    std::map<std::pair<int, int>, std::pair<long, int>> styles; // count, kind
    long shading = 0; // samples of another colour under another shading model
    for (std::size_t i = 0; i < want.at.size(); i++) {
        const Sample &a = want.at[i], &b = got.at[i];
        drawnSeen += b.kind != 0;
        if ((a.kind == 0) != (b.kind == 0)) {
            differ++;
            coverage++;
            missing += b.kind == 0;
            extra += a.kind == 0;
            continue;
        }
        if (a.kind == 0) {
            continue;
        }
        const bool colour =
            !sameColour(unit(a.r), unit(a.g), unit(a.b), unit(b.r), unit(b.g), unit(b.b));
        const bool style =
            a.kind == b.kind && !sameStyle(want.styles[a.style], got.styles[b.style]);
        differ += colour || style || a.kind != b.kind;
        if (colour && a.kind == b.kind && want.styles[a.style].flat != got.styles[b.style].flat) {
            shading++;
        }
        if (colour) {
            auto thousandths = [](std::uint16_t c) { return std::lround(unit(c) * 1000); };
            colours[{thousandths(a.r), thousandths(a.g), thousandths(a.b), thousandths(b.r),
                     thousandths(b.g), thousandths(b.b)}]++;
        }
        if (style) {
            auto &entry = styles[{a.style, b.style}];
            entry.first++;
            entry.second = a.kind - 1;
        }
    }
    const double perPixel = SAMPLES * SAMPLES;
    d.area = differ / perPixel;
    d.coverage = coverage / perPixel;
    d.missing = missing / perPixel;
    d.extra = extra / perPixel;
    d.seenEmpty = drawnSeen == 0 && seen.glyphs.empty();
    d.expectedEmpty = expected.shapes.empty() && expected.glyphs.empty();
    long most = 0;
    for (const auto &[key, count] : colours) {
        if (count > most) {
            most = count;
            d.colourFrom = {std::get<0>(key) / 1000.0, std::get<1>(key) / 1000.0,
                            std::get<2>(key) / 1000.0};
            d.colourTo = {std::get<3>(key) / 1000.0, std::get<4>(key) / 1000.0,
                          std::get<5>(key) / 1000.0};
        }
        d.colourArea += count / perPixel;
    }
    d.shadingDiffers = shading * 2 > static_cast<long>(d.colourArea * perPixel);
    if (d.shadingDiffers) {
        // Flat, where the other is smooth: the commonest pair of models.
        for (std::size_t i = 0; i < want.at.size(); i++) {
            const Sample &a = want.at[i], &b = got.at[i];
            if (a.kind != 0 && a.kind == b.kind &&
                want.styles[a.style].flat != got.styles[b.style].flat) {
                d.styleFrom = want.styles[a.style];
                d.styleTo = got.styles[b.style];
                d.styleKind = static_cast<Kind>(a.kind - 1);
                break;
            }
        }
    }
    most = 0;
    for (const auto &[key, entry] : styles) {
        if (entry.first > most) {
            most = entry.first;
            d.styleDiffers = true;
            d.styleKind = static_cast<Kind>(entry.second);
            d.styleFrom = want.styles[static_cast<std::size_t>(key.first)];
            d.styleTo = got.styles[static_cast<std::size_t>(key.second)];
        }
    }
    if (d.styleDiffers) {
        for (const Shape &s : seen.shapes) {
            d.styleCount += s.kind == d.styleKind && sameStyle(s.style, d.styleTo);
        }
    }

    compareGlyphs(expected, seen, d);

    const auto same = [](Point p) { return p; };
    d.nearly = paired(expected.shapes, seen.shapes, same, NEARLY, true, &d.nearlyOffset);
    d.sameShapes = d.nearly && d.nearlyOffset <= FIT;
    d.sameGeometry = sameRegions(want, got);
    d.containsAll = !expected.shapes.empty() && seen.shapes.size() >= expected.shapes.size() &&
                    paired(seen.shapes, expected.shapes, same, FIT, false);
    const Spread e = spreadOf(expected.shapes), s = spreadOf(seen.shapes);
    if (!expected.shapes.empty() && expected.shapes.size() == seen.shapes.size()) {
        const double cx = (e.mx + s.mx) / 2, cy = (e.my + s.my) / 2;
        d.mirroredAcross = paired(
            expected.shapes, seen.shapes,
            [&](Point p) {
                return Point{2 * cx - p.x, p.y};
            },
            NEARLY, true);
        d.mirroredUpDown = !d.mirroredAcross && paired(
                                                    expected.shapes, seen.shapes,
                                                    [&](Point p) {
                                                        return Point{p.x, 2 * cy - p.y};
                                                    },
                                                    NEARLY, true);
        d.dx = s.mx - e.mx;
        d.dy = s.my - e.my;
        d.shifted = paired(
            expected.shapes, seen.shapes,
            [&](Point p) {
                return Point{p.x + d.dx, p.y + d.dy};
            },
            FIT, true);
        if (!d.shifted && e.sx > 0 && e.sy > 0) {
            d.kx = s.sx / e.sx;
            d.ky = s.sy / e.sy;
            d.scaled = paired(
                expected.shapes, seen.shapes,
                [&](Point p) {
                    return Point{s.mx + (p.x - e.mx) * d.kx, s.my + (p.y - e.my) * d.ky};
                },
                FIT, true);
        }
    }
    return d;
}

// ---- classify --------------------------------------------------------------------------------

Finding classify(const Difference &d) {
    if (d.sizeDiffers) {
        return Finding::Other;
    }
    if (d.overflow) {
        return Finding::Extra;
    }
    if (d.seenEmpty && !d.expectedEmpty) {
        return Finding::Nothing;
    }
    if (d.clearedDiffers || d.clearColourDiffers) {
        return Finding::Background;
    }
    const bool shapesSame = d.area < SAME_AREA && !d.styleDiffers;
    if (shapesSame && !d.glyphsDiffer) {
        return Finding::Right;
    }
    if (shapesSame) {
        return d.glyphFinding;
    }
    if (d.styleDiffers) {
        return Finding::Style;
    }
    if (d.shadingDiffers && d.coverage < SAME_AREA) {
        return Finding::Shading;
    }
    if (d.sameShapes) {
        return Finding::Other; // the same shapes, another order where they overlap
    }
    if (d.coverage < SAME_AREA && d.sameGeometry) {
        return Finding::Colour;
    }
    if (d.nearly) {
        return Finding::Nearly;
    }
    if (d.mirroredAcross || d.mirroredUpDown) {
        return Finding::Mirrored;
    }
    if (d.shifted) {
        return Finding::Shifted;
    }
    if (d.scaled) {
        return Finding::Scaled;
    }
    if (d.extra < SAME_AREA && d.missing >= SAME_AREA) {
        return Finding::Missing;
    }
    if (d.missing < SAME_AREA && d.extra >= SAME_AREA) {
        return Finding::Extra;
    }
    return Finding::Other;
}

// ---- explain ---------------------------------------------------------------------------------

std::string explain(Finding finding, const Difference &d, const std::string &whose) {
    const std::string yours = tally(d.seenCounts), theirs = tally(d.expectedCounts);
    const std::string counts =
        yours == theirs ? "" : " (yours: " + yours + "; " + whose + ": " + theirs + ")";
    const std::string who = whose.substr(0, whose.size() - 2); // "the lesson"
    switch (finding) {
    case Finding::Right: return "";
    case Finding::Nearly:
        return "every shape is " + whose + " within " + number(d.nearlyOffset, 1) +
               " pixels, one for one";
    case Finding::Nothing: return "yours draws nothing in the window" + counts;
    case Finding::Background:
        if (d.clearedDiffers) {
            return d.seenCleared ? "yours clears the window (glClear), " + who + " does not"
                                 : "yours does not clear the window (glClear) in this repaint, " +
                                       who + " clears it to " + colourWords(d.clearFrom);
        }
        return "the background is another colour: yours clears to " + colourWords(d.clearTo) +
               ", " + whose + " to " + colourWords(d.clearFrom);
    case Finding::Colour:
        if (d.area < SAME_AREA && d.glyphsDiffer) {
            return "the text " + quoted(d.textFrom) + " is " + colourWords(d.glyphTo) +
                   " in yours, " + colourWords(d.glyphFrom) + " in " + whose;
        }
        return "the shapes are right, a colour is not: " + number(d.colourArea, 0) +
               " square pixels that " + who + " draws in " + colourWords(d.colourFrom) + " are " +
               colourWords(d.colourTo) + " in yours";
    case Finding::Shading:
        return d.styleTo.flat
                   ? "yours is shaded flat (GL_FLAT), " + whose + " smoothly (GL_SMOOTH)"
                   : "yours is shaded smoothly (GL_SMOOTH), " + whose + " flat (GL_FLAT)";
    case Finding::Style: return styleWords(d, whose);
    case Finding::Text:
        if (d.fontFrom != d.fontTo) {
            return "yours draws the text in " + std::string(fontWords(d.fontTo)) + ", " + whose +
                   " in " + fontWords(d.fontFrom);
        }
        if (d.textTo.empty()) {
            return "yours leaves out the line " + quoted(d.textFrom);
        }
        if (d.textFrom.empty()) {
            return "yours has a line " + who + " has not: " + quoted(d.textTo);
        }
        return "yours says " + quoted(d.textTo) + ", " + whose + " " + quoted(d.textFrom);
    case Finding::Mirrored:
        return "each of your shapes is one of " + whose + " mirrored " +
               (d.mirroredAcross ? "left to right" : "top to bottom");
    case Finding::Shifted:
        if (d.area < SAME_AREA && d.glyphsDiffer) {
            return "yours draws the line " + quoted(d.textFrom) + " " +
                   moveWords(d.textDx, d.textDy) + " of where " + who + " draws it";
        }
        return "yours is " + whose + " picture moved " + moveWords(d.dx, d.dy);
    case Finding::Scaled:
        return "yours is " + whose + " picture scaled by " + number(d.kx, 2) + " across and " +
               number(d.ky, 2) + " up";
    case Finding::Missing:
        return "part of " + whose + " picture is missing from yours: " + number(d.missing, 0) +
               " square pixels" + counts;
    case Finding::Extra:
        if (d.overflow) {
            return "yours draws more than the checker can hold (millions of values): a loop "
                   "that does not end where it should?";
        }
        return "yours draws more than " + whose + ": " + number(d.extra, 0) +
               " square pixels where " + who + " draws nothing" + counts;
    case Finding::Other:
        if (d.sizeDiffers) {
            return "your window is " + std::to_string(d.seenWidth) + " x " +
                   std::to_string(d.seenHeight) + " pixels, " + whose + " " +
                   std::to_string(d.width) + " x " + std::to_string(d.height);
        }
        if (d.sameShapes) {
            return "the same shapes as " + whose +
                   ", drawn in another order: where they "
                   "overlap, the one drawn last shows (" +
                   number(d.area, 0) + " square pixels)";
        }
        if (d.coverage < SAME_AREA) {
            return "the same area is drawn, but not the same shapes in it: " +
                   number(d.colourArea, 0) + " square pixels that " + who + " draws in " +
                   colourWords(d.colourFrom) + " are " + colourWords(d.colourTo) + " in yours" +
                   counts;
        }
        return number(d.area, 0) + " square pixels differ" + counts;
    }
    return "";
}

// ---- The picture -----------------------------------------------------------------------------

PictureResult comparePicture(const Drawing &expected, const Drawing &seen, const Drawing &again,
                             const std::string &sheetPath, const std::string &reference) {
    const Scene want = normalise(expected), first = normalise(seen), second = normalise(again);
    PictureResult result;
    const Difference d = compare(want, first);
    result.finding = classify(d);
    result.what = explain(result.finding, d, reference);
    result.containsAll = d.containsAll;
    result.lettersOnly = d.lettersOnly;
    result.dx = d.glyphsDiffer && d.area < SAME_AREA ? d.textDx : d.dx;
    result.dy = d.glyphsDiffer && d.area < SAME_AREA ? d.textDy : d.dy;
    const Scene *shown = &first;
    if (result.finding == Finding::Right || result.finding == Finding::Nearly) {
        const Difference later = compare(want, second);
        const Finding f = classify(later);
        if (f != Finding::Right && !(f == Finding::Nearly && result.finding == Finding::Nearly)) {
            result.what = std::string(result.finding == Finding::Right ? "right" : "nearly right") +
                          " in the first repaint, not in the one after: state that outlives a "
                          "repaint (the matrix, the colour, the line width, the shading) is part "
                          "of the picture. In the one after, " +
                          explain(f, later, reference);
            result.finding = f;
            result.againOnly = true;
            result.containsAll = later.containsAll;
            result.lettersOnly = later.lettersOnly;
            shown = &second;
        }
    }
    if (!sheetPath.empty()) {
        writeSheet(sheetPath, want, *shown, render(want), render(*shown));
    }
    return result;
}
