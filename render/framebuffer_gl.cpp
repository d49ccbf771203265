// The driver's framebuffer objects (see render/framebuffer_gl.h).
#include "render/framebuffer_gl.h"

#include <GL/glx.h>

#include <cstdio>
#include <cstring>

// Each pointer stays null until lookUpFramebuffers runs, and stays null after it when the driver
// offers no matching name.
GenFramebuffersProc genFramebuffers = nullptr;
BindFramebufferProc bindFramebuffer = nullptr;
FramebufferTexture2DProc framebufferTexture2D = nullptr;
CheckFramebufferStatusProc checkFramebufferStatus = nullptr;
BlitFramebufferProc blitFramebuffer = nullptr;
GenRenderbuffersProc genRenderbuffers = nullptr;
BindRenderbufferProc bindRenderbuffer = nullptr;
RenderbufferStorageProc renderbufferStorage = nullptr;
FramebufferRenderbufferProc framebufferRenderbuffer = nullptr;

// Reads the leading integer of the version string, so "2.1 ..." gives 2; a null or non-numeric
// string gives 0.
int glMajorVersion() {
    const char* version = (const char*)glGetString(GL_VERSION);
    int major = 0;
    if (!version || std::sscanf(version, "%d", &major) != 1) return 0;
    return major;
}

// A hit counts only as a whole word, with the list's start or a space before it and a space or the
// end after it. For "GL_X" in "GL_X_Y GL_X", the first hit is skipped and the second accepted. A
// null list gives false.
bool glListsExactly(const char* name) {
    const char* list = (const char*)glGetString(GL_EXTENSIONS);
    size_t len = std::strlen(name);
    for (const char* p = list; p && (p = std::strstr(p, name)) != nullptr; p += len)
        if ((p == list || p[-1] == ' ') && (p[len] == ' ' || p[len] == 0)) return true;
    return false;
}

// Doubles from 1 until it reaches n: 5 gives 8, 8 gives 8, and any n of 1 or less gives 1.
int powerOfTwoAtLeast(int n) {
    int p = 1;
    while (p < n) p *= 2;
    return p;
}

void lookUpFramebuffers() {
    const char* suffix = nullptr;
    // The core names (empty suffix) win over the EXT ones. With neither, suffix stays null and
    // every look below returns null.
    if (glMajorVersion() >= 3 || glListsExactly("GL_ARB_framebuffer_object")) suffix = "";
    else if (glListsExactly("GL_EXT_framebuffer_object")) suffix = "EXT";
    char name[64];
    auto look = [&](const char* base) -> void (*)() {
        if (!suffix) return nullptr;
        std::snprintf(name, sizeof name, "%s%s", base, suffix);
        return glXGetProcAddress((const GLubyte*)name);
    };
    genFramebuffers = (GenFramebuffersProc)look("glGenFramebuffers");
    bindFramebuffer = (BindFramebufferProc)look("glBindFramebuffer");
    framebufferTexture2D = (FramebufferTexture2DProc)look("glFramebufferTexture2D");
    checkFramebufferStatus = (CheckFramebufferStatusProc)look("glCheckFramebufferStatus");
    // The core path gets the blit with the objects, while the EXT path also needs the blit
    // extension.
    bool blit = suffix && (!*suffix || glListsExactly("GL_EXT_framebuffer_blit"));
    blitFramebuffer = blit ? (BlitFramebufferProc)look("glBlitFramebuffer") : nullptr;
    genRenderbuffers = (GenRenderbuffersProc)look("glGenRenderbuffers");
    bindRenderbuffer = (BindRenderbufferProc)look("glBindRenderbuffer");
    renderbufferStorage = (RenderbufferStorageProc)look("glRenderbufferStorage");
    framebufferRenderbuffer = (FramebufferRenderbufferProc)look("glFramebufferRenderbuffer");
}
