// The feedback stream read back: primitives, each with the state the notes of the checker's
// copy of the scene (record.h) say was current at it.
#include "notes.h"

void (*recordBeforeSwap)() = nullptr;

GlState currentState() {
    GlState s;
    GLint value = 0;
    glGetIntegerv(GL_SHADE_MODEL, &value);
    s.flat = value == GL_FLAT;
    glGetFloatv(GL_LINE_WIDTH, &s.lineWidth);
    glGetFloatv(GL_POINT_SIZE, &s.pointSize);
    s.stipple = glIsEnabled(GL_LINE_STIPPLE) != GL_FALSE;
    glGetIntegerv(GL_LINE_STIPPLE_REPEAT, &s.stippleFactor);
    glGetIntegerv(GL_LINE_STIPPLE_PATTERN, &s.stipplePattern);
    s.blend = glIsEnabled(GL_BLEND) != GL_FALSE;
    glGetIntegerv(GL_BLEND_SRC, &s.blendSource);
    glGetIntegerv(GL_BLEND_DST, &s.blendDestination);
    s.pointSmooth = glIsEnabled(GL_POINT_SMOOTH) != GL_FALSE;
    s.lineSmooth = glIsEnabled(GL_LINE_SMOOTH) != GL_FALSE;
    s.polygonSmooth = glIsEnabled(GL_POLYGON_SMOOTH) != GL_FALSE;
    s.depthTest = glIsEnabled(GL_DEPTH_TEST) != GL_FALSE;
    GLint depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    s.depthBuffer = depthBits > 0;
    GLfloat clear[4] = {0, 0, 0, 0};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    s.clearR = clear[0];
    s.clearG = clear[1];
    s.clearB = clear[2];
    return s;
}

static void setCapability(GlState &s, int cap, bool on) {
    switch (cap) {
    case GL_LINE_STIPPLE: s.stipple = on; break;
    case GL_BLEND: s.blend = on; break;
    case GL_POINT_SMOOTH: s.pointSmooth = on; break;
    case GL_LINE_SMOOTH: s.lineSmooth = on; break;
    case GL_POLYGON_SMOOTH: s.polygonSmooth = on; break;
    case GL_DEPTH_TEST: s.depthTest = on; break;
    default: break;
    }
}

// What of the state changes the pixels of a primitive of this kind.
static Style styleOf(const GlState &s, Kind kind) {
    Style style;
    style.flat = s.flat;
    style.lineWidth = s.lineWidth;
    style.pointSize = s.pointSize;
    style.stippleFactor = s.stipple ? s.stippleFactor : 0;
    style.stipplePattern = s.stipplePattern & 0xFFFF;
    style.blend = s.blend;
    style.blendSource = s.blendSource;
    style.blendDestination = s.blendDestination;
    style.antialiased = (kind == Kind::Point && s.pointSmooth) ||
                        (kind == Kind::Line && s.lineSmooth) ||
                        (kind == Kind::Polygon && s.polygonSmooth);
    // Without a depth buffer the depth test passes everywhere: it changes no pixel.
    style.depthTest = s.depthTest && s.depthBuffer;
    return style;
}

// What a pop gives back of the state its push saved, by the push's mask.
static void restore(GlState &s, const GlState &saved, unsigned mask) {
    if ((mask & GL_LIGHTING_BIT) != 0) {
        s.flat = saved.flat;
    }
    if ((mask & GL_LINE_BIT) != 0) {
        s.lineWidth = saved.lineWidth;
        s.stipple = saved.stipple;
        s.stippleFactor = saved.stippleFactor;
        s.stipplePattern = saved.stipplePattern;
        s.lineSmooth = saved.lineSmooth;
    }
    if ((mask & GL_POINT_BIT) != 0) {
        s.pointSize = saved.pointSize;
        s.pointSmooth = saved.pointSmooth;
    }
    if ((mask & GL_POLYGON_BIT) != 0) {
        s.polygonSmooth = saved.polygonSmooth;
    }
    if ((mask & GL_ENABLE_BIT) != 0) {
        s.stipple = saved.stipple;
        s.blend = saved.blend;
        s.pointSmooth = saved.pointSmooth;
        s.lineSmooth = saved.lineSmooth;
        s.polygonSmooth = saved.polygonSmooth;
        s.depthTest = saved.depthTest;
    }
    if ((mask & GL_COLOR_BUFFER_BIT) != 0) {
        s.blend = saved.blend;
        s.blendSource = saved.blendSource;
        s.blendDestination = saved.blendDestination;
        s.clearR = saved.clearR;
        s.clearG = saved.clearG;
        s.clearB = saved.clearB;
    }
    if ((mask & GL_DEPTH_BUFFER_BIT) != 0) {
        s.depthTest = saved.depthTest;
    }
}

static int valuesOf(int mark) {
    switch (mark) {
    case MarkShadeModel:
    case MarkLineWidth:
    case MarkPointSize:
    case MarkEnable:
    case MarkDisable: return 1;
    case MarkLineStipple:
    case MarkBlendFunc:
    case MarkGlyph:
    case MarkPushAttrib: return 2;
    case MarkClearColor: return 3;
    case MarkClear:
    case MarkPopAttrib:
    case MarkMove: return 0;
    default: return -1; // a pass-through of the scene's own
    }
}

// The states saved by the pushes noted in this repaint, each with its mask.
struct Saved {
    GlState state;
    unsigned mask;
};

// One note, its values V.
static void apply(GlState &s, std::vector<Saved> &stack, Drawing &drawing, int mark,
                  const GLfloat *v) {
    switch (mark) {
    case MarkPushAttrib:
        stack.push_back({s, static_cast<unsigned>(v[0]) << 16 | static_cast<unsigned>(v[1])});
        break;
    case MarkPopAttrib:
        // A pop of a push made before the repaint: the state read back after it follows.
        if (!stack.empty()) {
            restore(s, stack.back().state, stack.back().mask);
            stack.pop_back();
        }
        break;
    case MarkShadeModel: s.flat = static_cast<int>(v[0]) == GL_FLAT; break;
    case MarkLineWidth: s.lineWidth = v[0]; break;
    case MarkPointSize: s.pointSize = v[0]; break;
    case MarkLineStipple:
        s.stippleFactor = static_cast<int>(v[0]);
        s.stipplePattern = static_cast<int>(v[1]);
        break;
    case MarkEnable: setCapability(s, static_cast<int>(v[0]), true); break;
    case MarkDisable: setCapability(s, static_cast<int>(v[0]), false); break;
    case MarkBlendFunc:
        s.blendSource = static_cast<int>(v[0]);
        s.blendDestination = static_cast<int>(v[1]);
        break;
    case MarkClearColor:
        s.clearR = v[0];
        s.clearG = v[1];
        s.clearB = v[2];
        break;
    case MarkClear:
        // The clear wipes what the colour buffer held: what came before it is not seen.
        drawing.primitives.clear();
        drawing.cleared = true;
        drawing.clearR = s.clearR;
        drawing.clearG = s.clearG;
        drawing.clearB = s.clearB;
        break;
    default: break;
    }
}

Drawing readFeedback(const std::vector<GLfloat> &buffer, GLint count, const GlState &start) {
    Drawing drawing;
    drawing.overflow = count < 0;
    GlState state = start;
    std::vector<Saved> stack;
    // The glyph noted by glutBitmapCharacter, for the bitmap token right after it; none comes
    // where the raster position is invalid, and then the note goes with nothing.
    Glyph pending;
    bool glyphPending = false;
    bool movePending = false; // the next bitmap is empty: it lights no pixel
    const auto size = static_cast<GLint>(buffer.size());
    const GLint end = count < 0 ? 0 : count < size ? count : size;
    auto vertex = [&](GLint &i) {
        Vertex v{0, 0, 0, 0, 0, 1};
        if (i + 7 <= end) {
            v = {buffer[i],     buffer[i + 1], buffer[i + 3],
                 buffer[i + 4], buffer[i + 5], buffer[i + 6]};
        }
        i += 7; // x, y, z, r, g, b, a
        return v;
    };
    for (GLint i = 0; i < end;) {
        const auto token = static_cast<GLint>(buffer[i++]);
        if (token == GL_PASS_THROUGH_TOKEN) {
            const int mark = i < end ? static_cast<int>(buffer[i]) : 0;
            i++;
            const int n = valuesOf(mark);
            if (n < 0) {
                continue;
            }
            // Each value is a pass-through of its own: its token, then the value.
            GLfloat values[3] = {0, 0, 0};
            for (int k = 0;
                 k < n && i + 1 < end && static_cast<GLint>(buffer[i]) == GL_PASS_THROUGH_TOKEN;
                 k++) {
                values[k] = buffer[i + 1];
                i += 2;
            }
            glyphPending = mark == MarkGlyph;
            movePending = mark == MarkMove;
            if (glyphPending) {
                pending.font = static_cast<int>(values[0]);
                pending.character = static_cast<int>(values[1]);
            } else if (!movePending) {
                apply(state, stack, drawing, mark, values);
            }
            continue;
        }
        Primitive p{Kind::Polygon, {}, {}, {}};
        if (token == GL_POLYGON_TOKEN) {
            const auto n = i < end ? static_cast<GLint>(buffer[i]) : 0;
            i++;
            for (GLint k = 0; k < n; k++) {
                p.vertices.push_back(vertex(i));
            }
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            p.kind = Kind::Line;
            p.vertices.push_back(vertex(i));
            p.vertices.push_back(vertex(i));
        } else if (token == GL_POINT_TOKEN) {
            p.kind = Kind::Point;
            p.vertices.push_back(vertex(i));
        } else if (token == GL_BITMAP_TOKEN) {
            p.kind = Kind::Bitmap;
            p.vertices.push_back(vertex(i));
            if (movePending) {
                movePending = false;
                continue;
            }
            if (glyphPending) {
                p.glyph = pending;
            }
        } else if (token == GL_DRAW_PIXEL_TOKEN || token == GL_COPY_PIXEL_TOKEN) {
            i += 7;
            glyphPending = false;
            movePending = false;
            continue;
        } else {
            break; // not a token: the buffer is not what GL_3D_COLOR writes
        }
        glyphPending = false;
        movePending = false;
        p.style = styleOf(state, p.kind);
        drawing.primitives.push_back(p);
    }
    return drawing;
}
