/*
 * Runs a drawing call in OpenGL feedback mode and sorts the floats it leaves behind into polygons
 * and lines. The buffer is a stream of tokens, each followed by its vertices, so one index walks
 * through it and each vertex read moves it on. A GL context must be current.
 */
#include "feedback.h"

#include <GL/glut.h>
#include <gtest/gtest.h>

Feedback feedbackOf(const std::function<void()> &draw) {
    // A triangle takes 2 + 3 * 7 = 23 floats, so about 11,000 fit. On overflow the count is
    // negative and the result stays empty.
    std::vector<GLfloat> buffer(1 << 18);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint count = glRenderMode(GL_RENDER);
    EXPECT_GE(count, 0) << "feedback buffer too small";
    Feedback result;
    auto vertex = [&](GLint &i) {
        const FeedbackVertex v = {buffer[i],     buffer[i + 1], buffer[i + 2],
                                  buffer[i + 3], buffer[i + 4], buffer[i + 5]};
        i += 7; // x, y, z, r, g, b, a
        return v;
    };
    for (GLint i = 0; i < count;) {
        const int token = static_cast<int>(buffer[i++]);
        if (token == GL_POLYGON_TOKEN) {
            const int n = static_cast<int>(buffer[i++]);
            std::vector<FeedbackVertex> polygon;
            for (int k = 0; k < n; k++) {
                polygon.push_back(vertex(i));
            }
            result.polygons.push_back(polygon);
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            const FeedbackVertex from = vertex(i);
            result.lines.push_back({from, vertex(i)});
        } else {
            // The length of an unknown token is unknown too, so the walk cannot go on.
            ADD_FAILURE() << "unexpected feedback token " << token;
            break;
        }
    }
    return result;
}
