// tov-modelview CHARACTER: a window for artists and modders that shows one
// character's models as the game draws them (cel shaded through the shade
// ramp, with the black silhouette outline) and plays every animation of the
// meshes by name.
//
// CHARACTER is a character number (data/characters/char%i.lcf) or the path of
// a character file. Run it from the game folder (build/game), like the game.
//
// Keys: right / space next animation, left previous, f turn round, r spin,
// o outline on/off, + and - zoom, F1 screenshot, q or Esc quit.
#include <GL/freeglut.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "content/characters.h"
#include "content/md2.h"
#include "content/textures.h"
#include "core/app.h"
#include "core/frame.h"
#include "core/seam.h"
#include "match/player.h"
#include "render/draw.h"
#include "render/frontend.h"
#include "render/gl_state.h"
#include "ui/settings.h"

namespace {

int character = 0;        // record in the character table
int selected = 0;         // animation of the normal model's list
int facing = 1;           // 1 looks left, -1 right
bool spinning = false;
float spin = 0;
float distance = 0.8f;
double lastTime = 0;
char title[128];

Md2Model* normalModel() { return players[1].model; }
Md2Model* transformedModel() { return players[1].modelSsj; }

const char* animationName(Md2Model* m) {
    if (!m || m->currentAnimation < 0 || m->currentAnimation >= m->animationCount) return "-";
    return m->animations[m->currentAnimation].name;
}

void startSelected() {
    Md2Model* m = normalModel();
    if (!m || m->animationCount == 0) return;
    const char* name = m->animations[selected].name;
    setAnimation(normalModel(), name);
    setAnimation(transformedModel(), name);
    std::printf("animation %i of %i: %s\n", selected + 1, m->animationCount, name);
    std::fflush(stdout);
}

void text(float x, float y, const char* s) {
    glRasterPos2f(x, y);
    glutBitmapString(GLUT_BITMAP_HELVETICA_12, (const unsigned char*)s);
}

// One figure, placed the way the player drawing places a fighter's body.
void drawFigure(Md2Model* m, int skin, float x) {
    if (!m) return;
    glLoadIdentity();
    glTranslatef(x, 0, -distance);
    glTranslatef(0, -0.1f, 0);
    glRotatef(spin, 0, 1, 0);
    glRotatef(-90, 0, 1, 0);
    if (facing == -1) glRotatef(180, 0, 1, 0);
    glColor4f(1, 1, 1, 1);
    renderModel(m, skin);
}

void display() {
    double now = nowSeconds();
    if (lastTime > 0 && spinning) spin += (float)((now - lastTime) * 40.0);
    lastTime = now;

    // Two lights beside the figures, as light sprites would place them in a match.
    lightCount = 2;
    lightX[0] = -4, lightY[0] = 3;
    lightX[1] = 4, lightY[1] = 1;

    const Character& c = characters[character];
    updateModel(normalModel(), 0, 0, c.drawSize);
    updateModel(transformedModel(), 0, 0, c.drawSize);

    glClearColor(0.33f, 0.42f, 0.55f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    drawFigure(normalModel(), c.skins[0], -0.27f);
    drawFigure(normalModel(), c.skins[1], 0.0f);
    drawFigure(transformedModel(), c.skins[2], 0.27f);

    // Captions over the figures, in window pixels.
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, windowWidth, 0, windowHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor4f(1, 1, 1, 1);
    char line[300];
    std::snprintf(line, sizeof line, "%s  (draw size %.2f)", c.name, c.drawSize);
    text(12, (float)windowHeight - 22, line);
    Md2Model* m = normalModel();
    std::snprintf(line, sizeof line, "animation %i/%i: %s   playing: %s / %s   frame %i", selected + 1,
                  m ? m->animationCount : 0, m && m->animationCount ? m->animations[selected].name : "-",
                  animationName(m), animationName(transformedModel()), m ? m->currentFrame : 0);
    text(12, (float)windowHeight - 42, line);
    text(12, 14, "right/space: next   left: previous   f: turn   r: spin   o: outline   +/-: zoom   F1: shot   q: quit");
    text((float)windowWidth * 0.14f, 40, "normal, skin 1");
    text((float)windowWidth * 0.42f, 40, "normal, skin 2");
    text((float)windowWidth * 0.70f, 40, "transformed, skin 3");
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_TEXTURE_2D);
    glutSwapBuffers();
}

void step(int by) {
    Md2Model* m = normalModel();
    if (!m || m->animationCount == 0) return;
    selected = (selected + by + m->animationCount) % m->animationCount;
    startSelected();
}

void onKey(unsigned char key, int, int) {
    switch (std::tolower(key)) {
    case ' ': step(1); break;
    case 'f': facing = -facing; break;
    case 'r': spinning = !spinning; break;
    case 'o': settings.drawOutlines = !settings.drawOutlines; break;
    case '+': case '=': distance = distance > 0.3f ? distance - 0.1f : distance; break;
    case '-': distance = distance < 4.0f ? distance + 0.1f : distance; break;
    case 'q': case 27: std::exit(0);
    default: break;
    }
}

void onSpecial(int key, int, int) {
    if (key == GLUT_KEY_RIGHT) step(1);
    if (key == GLUT_KEY_LEFT) step(-1);
    if (key == GLUT_KEY_F1) takeScreenshot();
}

void onIdle() { glutPostRedisplay(); }

}  // namespace

int main(int argc, char** argv) {
    static const char usageText[] =
        "usage: tov-modelview CHARACTER\n"
        "Shows a character's normal and transformed models, cel shaded and outlined,\n"
        "and plays every animation of its meshes by name. Run it in the game's run folder.\n"
        "  CHARACTER  a number 0-19 (data/characters/charN.lcf) or the path of a .lcf file\n"
        "  --help     this text\n";
    if (argc >= 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usageText, stdout);
        return 0;
    }
    if (argc < 2) {
        std::fputs(usageText, stderr);
        return 2;
    }
    char path[300];
    const char* arg = argv[1];
    bool number = *arg != 0;
    for (const char* p = arg; *p; p++) number = number && std::isdigit((unsigned char)*p);
    if (number)
        std::snprintf(path, sizeof path, "data/characters/char%i.lcf", std::atoi(arg) % 100);
    else
        std::snprintf(path, sizeof path, "%s", arg);
    if (!fileExists(path)) {
        std::fprintf(stderr, "tov-modelview: no character file %s\n", path);
        return 1;
    }

    setDefaultSettings();
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA | GLUT_DEPTH | GLUT_STENCIL);
    glutInitWindowSize(800, 600);
    glutInitWindowPosition(10, 10);
    std::snprintf(title, sizeof title, "TOV model viewer - %s", path);
    glutCreateWindow(title);
    glutReshapeFunc(onReshape);
    startGraphicsAndSound();
    installTextureFrontEnd();
    onReshape(800, 600);

    character = loadCharacter(path);
    if (character < 0) {
        std::fprintf(stderr, "tov-modelview: %s could not be read\n", path);
        return 1;
    }
    selectCharacter(1, character);
    startSelected();

    glutDisplayFunc(display);
    glutIdleFunc(onIdle);
    glutKeyboardFunc(onKey);
    glutSpecialFunc(onSpecial);
    glutMainLoop();
    return 0;
}
