// Small quads every screen drawer uses. Front end only.
#pragma once
#include <GL/gl.h>

// The overlay plane: identity, depth -5.
inline void toPlane() {
    glLoadIdentity();
    glTranslatef(0, 0, -5);
}

// A textured quad with the picture upright: t = 1 along the top edge.
inline void texturedRect(float left, float top, float right, float bottom) {
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex2f(left, top);
    glTexCoord2f(1, 1);
    glVertex2f(right, top);
    glTexCoord2f(1, 0);
    glVertex2f(right, bottom);
    glTexCoord2f(0, 0);
    glVertex2f(left, bottom);
    glEnd();
}

// An untextured quad.
inline void plainRect(float left, float bottom, float right, float top) {
    glBegin(GL_QUADS);
    glVertex2f(left, bottom);
    glVertex2f(right, bottom);
    glVertex2f(right, top);
    glVertex2f(left, top);
    glEnd();
}
