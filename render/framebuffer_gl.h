// The driver's framebuffer objects and their blit, for the pictures the
// world pass draws small (render/small_picture_draw.h) and the ones it keeps
// while the view stands still (render/backdrop_draw.h); and the checks of
// the driver's version and extension list they are chosen by.
#pragma once

#include <GL/gl.h>

typedef void (*GenFramebuffersProc)(GLsizei, GLuint*);
typedef void (*BindFramebufferProc)(GLenum, GLuint);
typedef void (*FramebufferTexture2DProc)(GLenum, GLenum, GLenum, GLuint, GLint);
typedef GLenum (*CheckFramebufferStatusProc)(GLenum);
typedef void (*BlitFramebufferProc)(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum);
typedef void (*GenRenderbuffersProc)(GLsizei, GLuint*);
typedef void (*BindRenderbufferProc)(GLenum, GLuint);
typedef void (*RenderbufferStorageProc)(GLenum, GLenum, GLsizei, GLsizei);
typedef void (*FramebufferRenderbufferProc)(GLenum, GLenum, GLenum, GLuint);

// Null where the driver has none (see lookUpFramebuffers).
extern GenFramebuffersProc genFramebuffers;
extern BindFramebufferProc bindFramebuffer;
extern FramebufferTexture2DProc framebufferTexture2D;
extern CheckFramebufferStatusProc checkFramebufferStatus;
extern BlitFramebufferProc blitFramebuffer;  // null too where only the objects are there
extern GenRenderbuffersProc genRenderbuffers;
extern BindRenderbufferProc bindRenderbuffer;
extern RenderbufferStorageProc renderbufferStorage;
extern FramebufferRenderbufferProc framebufferRenderbuffer;

// The same enums for the core names and the extensions'.
constexpr GLenum FRAMEBUFFER = 0x8D40, READ_FRAMEBUFFER = 0x8CA8, DRAW_FRAMEBUFFER = 0x8CA9;
constexpr GLenum COLOR_ATTACHMENT0 = 0x8CE0, FRAMEBUFFER_COMPLETE = 0x8CD5, RENDERBUFFER = 0x8D41;

// Looks the entry points up in the current context: the core names from
// OpenGL 3.0 or with GL_ARB_framebuffer_object, else the GL_EXT_ names with
// that extension (the blit only with GL_EXT_framebuffer_blit as well).
void lookUpFramebuffers();

// The driver's major version of OpenGL, 0 when it cannot be read.
int glMajorVersion();
// The name is a whole word of the driver's extension list.
bool glListsExactly(const char* name);

int powerOfTwoAtLeast(int n);
