// MD2 meshes: the model definition file, the reader with its checks, the
// animation list built from the frame names, and the per-frame update that
// fills a model's vertex buffer for renderModel.
#include "content/md2.h"

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "core/frame.h"
#include "core/pool.h"
#include "match/player.h"
#include "ui/settings.h"

char lastAnimationName[32];

static const int noLights = 0;
static const float noLightPositions[1] = {0};
const int* modelLightCount = &noLights;
const float* modelLightX = noLightPositions;
const float* modelLightY = noLightPositions;

const char* const md2GameAnimations[MD2_GAME_ANIMATIONS] = {
    "flyidd", "flyfas", "mkfire", "BB_cha", "BB_hol", "BB_fir", "SBchar", "SBhold", "SBdrop",
    "charge", "charg2", "kamech", "kameho", "kamefi", "kamefh", "fallin", "fallhi", "getup1"};

// ---- the model -------------------------------------------------------------------------

Md2Model::Md2Model() {
    std::memset(vertices, 0, sizeof vertices);
    frameTimer = 0;
    lastChange = 0;
    clear();
}

void Md2Model::clear() {
    progress = 0;
    vertexCount = 0;
    for (int i = 0; i < 16; i++) modelview[i] = (i % 5 == 0) ? 1.0f : 0.0f;  // identity
    frameCount = 0;
    animationCount = 0;
    currentAnimation = 0;
    currentFrame = 0;
    animations.clear();
    meshVertexCount = 0;
    positions.clear();
    normals.clear();
    normalsDone.clear();
    skinCoordCount = 0;
    skinCoords.clear();
    triangleCount = 0;
    triangles.clear();
    edges.clear();
    scratch.clear();
    turnedNormals.clear();
    turnedFrame = -1;
    std::memset(turnedBasis, 0, sizeof turnedBasis);
    lightsValid = false;
    litLightCount = 0;
    std::memset(litDirections, 0, sizeof litDirections);
    cornerSkinValid = false;
    cornerLightsValid = false;
}

// ---- model definition file ----------------------------------------------------------------

// Reads one whitespace-free word of at most `cap - 1` characters; a longer word
// is cut there and the rest of it skipped. False at the end of the file.
static bool readWord(FILE* f, char* out, int cap) {
    int c;
    do {
        c = std::fgetc(f);
    } while (c != EOF && (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'));
    if (c == EOF) {
        out[0] = 0;
        return false;
    }
    int n = 0;
    while (c != EOF && !(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')) {
        if (n < cap - 1) out[n++] = (char)c;
        c = std::fgetc(f);
    }
    out[n] = 0;
    return true;
}

bool loadModelFile(const char* path, Md2Model* model) {
    std::printf("\tloading model: %s.\n", path);
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::printf("\tModel not found\n");
        std::fflush(stdout);
        shutdown(1);
        return false;  // only inside a network game does shutdown come back
    }
    static char key[500], value[500];
    bool meshSeen = false, meshRead = false;
    for (;;) {
        bool gotKey = readWord(f, key, sizeof key);
        bool gotValue = readWord(f, value, sizeof value);
        if (!gotKey) break;
        if (std::strcmp(key, "mesh") == 0) {
            meshSeen = true;
            meshRead = model && readMd2(model, value);
            if (meshRead) std::printf("\tFound mesh %s!\n", value);
        } else if (model) {
            // A rate for an animation of the mesh; names the mesh lacks are ignored.
            for (int i = 0; i < model->animationCount; i++) {
                if (std::strcmp(model->animations[i].name, key) == 0) {
                    float rate = (float)std::atof(value);
                    model->animations[i].rate = rate;
                    long whole = std::isfinite(rate) && std::fabs(rate) < 2e9f ? (long)rate : 0;
                    std::printf("\tsetting new framerate on %s:%i\n", key, (int)whole);
                    break;
                }
            }
        }
        if (!gotValue) break;
    }
    std::fclose(f);
    if (!meshSeen) {
        std::fflush(stdout);
        shutdown(1);
        return false;
    }
    if (!meshRead) {
        // The fighter is drawn as the polygon figure instead.
        std::printf("\tmodel refused: %s has no mesh the game can draw\n\n", path);
        return false;
    }
    std::printf("\tmodel done!\n\n");
    return true;
}

// ---- the MD2 reader ------------------------------------------------------------------------

static int32_t readInt32(const uint8_t* p) {
    return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}
static int16_t readInt16(const uint8_t* p) { return (int16_t)((uint16_t)p[0] | (uint16_t)p[1] << 8); }
static float readFloat(const uint8_t* p) {
    uint32_t u = (uint32_t)readInt32(p);
    float v;
    std::memcpy(&v, &u, 4);
    return v;
}

bool readMd2(Md2Model* model, const char* path) {
    std::printf("\tImporting MD2 mesh.\n");
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::printf("\tUnable to find the file: %s!", path);
        return false;
    }
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    std::rewind(f);
    if (size < 0 || size > MD2_MAX_FILE_BYTES) {
        std::printf("\tRefusing MD2 mesh %s: the file is larger than %i bytes\n", path,
                    (int)MD2_MAX_FILE_BYTES);
        std::fclose(f);
        return false;
    }
    std::vector<uint8_t> data((size_t)size);
    size_t got = size ? std::fread(data.data(), 1, (size_t)size, f) : 0;
    std::fclose(f);
    if (got != (size_t)size) {
        std::printf("\tRefusing MD2 mesh %s: the file could not be read\n", path);
        return false;
    }
    return readMd2Data(model, data.data(), data.size(), path);
}

// Splits a frame name into its base name and number: the number starts at the
// first digit among the last two characters ("flyidd01" -> "flyidd", 1;
// "getup101" -> "getup1", 1); a name without one has number 0.
static void splitFrameName(const char* name, char* base, int* number) {
    int len = (int)std::strlen(name);
    int cut = len;
    for (int i = len - 2 < 0 ? 0 : len - 2; i < len; i++) {
        if (name[i] >= '0' && name[i] <= '9') {
            cut = i;
            break;
        }
    }
    std::memcpy(base, name, (size_t)cut);
    base[cut] = 0;
    *number = std::atoi(name + cut);
}

static bool refuse(const char* path, const char* why) {
    std::printf("\tRefusing MD2 mesh %s: %s\n", path, why);
    return false;
}

// True when [offset, offset + count * each) lies inside the file.
static bool sectionFits(int64_t offset, int64_t count, int64_t each, int64_t size) {
    return offset >= 0 && count >= 0 && offset + count * each <= size;
}

bool readMd2Data(Md2Model* model, const uint8_t* data, size_t size, const char* path) {
    if (!model) return false;
    if (size < MD2_HEADER_BYTES) return refuse(path, "the file is shorter than its header");
    int32_t h[17];
    for (int i = 0; i < 17; i++) h[i] = readInt32(data + 4 * i);
    const int32_t version = h[1], skinWidth = h[2], skinHeight = h[3], frameSize = h[4];
    const int32_t skinCount = h[5], vertexCount = h[6], coordCount = h[7], triangleCount = h[8];
    const int32_t frameCount = h[10];
    const int32_t offSkins = h[11], offCoords = h[12], offTriangles = h[13], offFrames = h[14];
    if (version != 8) {
        std::printf("\tInvalid file format (Version not 8): %s!", path);
        return false;
    }

    // Every count, offset and index is checked before the model is touched.
    static char why[160];
    const int64_t fileSize = (int64_t)size;
    if (skinWidth <= 0 || skinHeight <= 0) return refuse(path, "the skin size is not positive");
    if (skinCount < 0 || skinCount > MD2_MAX_SKINS) return refuse(path, "absurd skin count");
    if (triangleCount > MD2_MAX_TRIANGLES) {
        std::snprintf(why, sizeof why, "%i triangles, more than the %i a model can draw",
                      (int)triangleCount, (int)MD2_MAX_TRIANGLES);
        return refuse(path, why);
    }
    if (triangleCount < 0) return refuse(path, "negative triangle count");
    if (vertexCount < 1 || vertexCount > MD2_MAX_MESH_VERTICES) return refuse(path, "absurd vertex count");
    // Any number of skin coordinates that fits in the file is taken (exporters
    // often write more than the mesh has vertices); only those the triangles
    // use are kept.
    if (coordCount < 0) return refuse(path, "negative skin coordinate count");
    if (frameCount < 1 || frameCount > MD2_MAX_FRAMES) return refuse(path, "absurd frame count");
    if (frameSize < 40 + 4 * vertexCount || frameSize > 40 + 4 * MD2_MAX_MESH_VERTICES)
        return refuse(path, "the frame size does not fit the vertex count");
    if (!sectionFits(offSkins, skinCount, 64, fileSize)) return refuse(path, "skin names lie past the end");
    if (!sectionFits(offCoords, coordCount, 4, fileSize))
        return refuse(path, "skin coordinates lie past the end");
    if (!sectionFits(offTriangles, triangleCount, 12, fileSize))
        return refuse(path, "triangles lie past the end");
    if (!sectionFits(offFrames, frameCount, frameSize, fileSize)) return refuse(path, "frames lie past the end");
    int usedCoords = 0;  // the highest coordinate a triangle uses, plus one
    for (int t = 0; t < triangleCount; t++) {
        const uint8_t* p = data + offTriangles + 12 * t;
        for (int k = 0; k < 3; k++) {
            int v = readInt16(p + 2 * k), c = readInt16(p + 6 + 2 * k);
            if (v < 0 || v >= vertexCount) return refuse(path, "a triangle points past the vertices");
            if (c < 0 || c >= coordCount) return refuse(path, "a triangle points past the skin coordinates");
            if (c + 1 > usedCoords) usedCoords = c + 1;
        }
    }
    for (int fr = 0; fr < frameCount; fr++) {
        const uint8_t* p = data + offFrames + (int64_t)frameSize * fr;
        for (int k = 0; k < 6; k++) {
            float v = readFloat(p + 4 * k);
            if (!std::isfinite(v) || std::fabs(v) > 1e6f) return refuse(path, "a frame has an absurd scale");
        }
    }

    std::printf("\tMd2 mesh loaded with %i animation frames.\n", (int)frameCount);
    model->clear();
    model->frameCount = frameCount;
    model->meshVertexCount = vertexCount;
    model->positions.assign((size_t)frameCount * vertexCount * 3, 0.0f);
    model->normals.assign((size_t)frameCount * vertexCount * 3, 0.0f);
    model->normalsDone.assign((size_t)frameCount, 0);
    model->scratch.assign((size_t)vertexCount * 4, 0.0f);
    model->turnedNormals.assign((size_t)vertexCount * 3, 0.0f);

    // The animation list, from the frame names in file order.
    char prevBase[17] = "";
    int prevStart = 0, prevNumber = 0;
    for (int i = 0; i < frameCount; i++) {
        const uint8_t* p = data + offFrames + (int64_t)frameSize * i;
        char name[17];
        std::memcpy(name, p + 24, 16);
        name[16] = 0;
        char base[17];
        int number;
        splitFrameName(name, base, &number);
        bool differs = std::strcmp(base, prevBase) != 0;
        if (differs || i == frameCount - 1) {
            if (prevBase[0] && (differs || i == frameCount - 1)) {
                Md2Animation a;
                std::memset(&a, 0, sizeof a);
                std::snprintf(a.name, sizeof a.name, "%s", prevBase);
                // Frame numbers normally start at 01; a group numbered from elsewhere
                // is kept inside its own frames.
                int64_t start = (int64_t)prevStart + prevNumber - 1;
                a.end = i;
                if (start > a.end - 1) start = a.end - 1;
                if (start < 0) start = 0;
                a.start = (int32_t)start;
                a.rate = 30;
                model->animations.push_back(a);
            }
            if (differs) {
                std::memcpy(prevBase, base, sizeof prevBase);
                prevStart = i;
                prevNumber = number;
            }
        }
    }
    model->animationCount = (int32_t)model->animations.size();

    for (int fr = 0; fr < frameCount; fr++) {
        const uint8_t* p = data + offFrames + (int64_t)frameSize * fr;
        float scale[3], move[3];
        for (int k = 0; k < 3; k++) {
            scale[k] = readFloat(p + 4 * k);
            move[k] = readFloat(p + 12 + 4 * k);
        }
        float* out = &model->positions[(size_t)fr * vertexCount * 3];
        const uint8_t* v = p + 40;
        for (int i = 0; i < vertexCount; i++, v += 4, out += 3) {
            // MD2's z axis is the model's up axis.
            out[0] = v[0] * scale[0] + move[0];
            out[1] = v[2] * scale[2] + move[2];
            out[2] = -(v[1] * scale[1] + move[1]);
        }
    }
    model->skinCoordCount = usedCoords;
    model->skinCoords.resize((size_t)usedCoords * 2);
    for (int i = 0; i < usedCoords; i++) {
        const uint8_t* p = data + offCoords + 4 * i;
        model->skinCoords[2 * i] = (float)readInt16(p) / (float)skinWidth;
        model->skinCoords[2 * i + 1] = 1.0f - (float)readInt16(p + 2) / (float)skinHeight;
    }
    model->triangleCount = triangleCount;
    model->triangles.resize((size_t)triangleCount * 6);
    for (int t = 0; t < triangleCount; t++) {
        const uint8_t* p = data + offTriangles + 12 * t;
        for (int k = 0; k < 6; k++) model->triangles[6 * t + k] = readInt16(p + 2 * k);
    }
    buildModelEdges(model);
    return true;
}

void buildModelEdges(Md2Model* model) {
    if (!model) return;
    model->edges.clear();
    // only the triangles that have corners in the vertex buffer are drawn
    int count = model->triangleCount < MD2_MAX_TRIANGLES ? model->triangleCount : (int)MD2_MAX_TRIANGLES;
    if (count <= 0 || (size_t)count * 6 > model->triangles.size()) return;
    struct Side {
        int32_t low, high;  // mesh vertices, low < high
        int32_t triangle, cornerA, cornerB;
    };
    std::vector<Side> sides;
    sides.reserve((size_t)count * 3);
    for (int t = 0; t < count; t++) {
        const int32_t* tri = &model->triangles[6 * t];
        for (int k = 0; k < 3; k++) {
            int32_t a = tri[k], b = tri[(k + 1) % 3];
            if (a == b) continue;  // a side of no length draws nothing
            sides.push_back({a < b ? a : b, a < b ? b : a, t, 3 * t + k, 3 * t + (k + 1) % 3});
        }
    }
    std::sort(sides.begin(), sides.end(), [](const Side& x, const Side& y) {
        return x.low != y.low ? x.low < y.low : x.high != y.high ? x.high < y.high : x.triangle < y.triangle;
    });
    for (size_t i = 0; i < sides.size();) {
        size_t j = i + 1;
        while (j < sides.size() && sides[j].low == sides[i].low && sides[j].high == sides[i].high) j++;
        if (j - i == 2) {
            model->edges.insert(model->edges.end(), {sides[i].cornerA, sides[i].cornerB, sides[i].triangle,
                                                     sides[i + 1].triangle});
        } else {
            for (size_t k = i; k < j; k++)
                model->edges.insert(model->edges.end(), {sides[k].cornerA, sides[k].cornerB, sides[k].triangle, -1});
        }
        i = j;
    }
}

// ---- animations ---------------------------------------------------------------------------------

bool setAnimation(Md2Model* model, const char* name) {
    if (!model || !name) return false;
    for (int i = 0; i < model->animationCount; i++) {
        if (std::strcmp(model->animations[i].name, name) == 0) {
            model->currentAnimation = i;
            model->currentFrame = model->animations[i].start;
            std::snprintf(lastAnimationName, sizeof lastAnimationName, "%s", name);
            return true;
        }
    }
    return false;
}

bool isAnimation(Md2Model* model, const char* name) {
    if (!model || !name || model->currentAnimation < 0 || model->currentAnimation >= model->animationCount)
        return false;
    return std::strcmp(model->animations[model->currentAnimation].name, name) == 0;
}

bool hasAnimation(const Md2Model* model, const char* name) {
    if (!model || !name) return false;
    for (int i = 0; i < model->animationCount; i++)
        if (std::strcmp(model->animations[i].name, name) == 0) return true;
    return false;
}

// What plays when an animation ends, by the first six letters of its name.
static const char* const followUps[][2] = {
    {"SBchar", "SBhold"}, {"SBdrop", "flyidd"}, {"kamech", "kameho"}, {"kamefi", "kamefh"},
    {"BB_cha", "BB_hol"}, {"BB_fir", "flyidd"}, {"fallhi", "getup1"},
};

// Normals of one frame: the face normals (R - P) x (Q - P), each normalised,
// summed at their corners, then normalised per vertex. Done once per frame.
static void computeNormals(Md2Model* m, int frame) {
    const int nv = m->meshVertexCount;
    const float* pos = &m->positions[(size_t)frame * nv * 3];
    float* nrm = &m->normals[(size_t)frame * nv * 3];
    std::memset(nrm, 0, sizeof(float) * 3 * nv);
    for (int t = 0; t < m->triangleCount; t++) {
        const int32_t* tri = &m->triangles[6 * t];
        const float* P = pos + 3 * tri[0];
        const float* Q = pos + 3 * tri[1];
        const float* R = pos + 3 * tri[2];
        float a[3] = {R[0] - P[0], R[1] - P[1], R[2] - P[2]};
        float b[3] = {Q[0] - P[0], Q[1] - P[1], Q[2] - P[2]};
        float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (len <= 0) continue;
        for (int k = 0; k < 3; k++) {
            float* out = nrm + 3 * tri[k];
            out[0] += n[0] / len;
            out[1] += n[1] / len;
            out[2] += n[2] / len;
        }
    }
    for (int i = 0; i < nv; i++) {
        float* n = nrm + 3 * i;
        float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (len > 0) {
            n[0] /= len;
            n[1] /= len;
            n[2] /= len;
        }
    }
    m->normalsDone[frame] = 1;
}

// The light directions seen from (x, y): the light at (0, 10) and the first
// six lights of the list. Returns how many.
static int lightDirections(float x, float y, float dirs[7][3]) {
    int n = 0;
    int listed = *modelLightCount;
    if (listed > 6) listed = 6;
    for (int i = -1; i < listed; i++) {
        float lx = i < 0 ? 0.0f : modelLightX[i];
        float ly = i < 0 ? 10.0f : modelLightY[i];
        float d[3] = {lx - x, ly - y, 0.1f};
        float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        dirs[n][0] = d[0] / len;
        dirs[n][1] = d[1] / len;
        dirs[n][2] = d[2] / len;
        n++;
    }
    return n;
}

static inline float lightFrom(const float* normal, const float dirs[7][3], int n) {
    float best = -2.0f;
    for (int i = 0; i < n; i++) {
        float d = normal[0] * dirs[i][0] + normal[1] * dirs[i][1] + normal[2] * dirs[i][2];
        if (d > best) best = d;
    }
    if (!(best >= 0.1f)) best = 0.1f;  // also catches NaN
    if (best > 0.9f) best = 0.9f;
    return best;
}

float lightValue(const float* normal, float x, float y) {
    float dirs[7][3];
    int n = lightDirections(x, y, dirs);
    return lightFrom(normal, dirs, n);
}

// Writes x, y, z of a scratch position into a corner whose skin coordinates
// are already there. Reads four floats: the scratch has the light values
// after the positions, so the last position has one behind it too.
static inline void putCornerPosition(float* out, const float* v) {
#if defined(__SSE__)
    // one four-float store: x, y, z and the corner's own skin s again
    __m128 xyz = _mm_loadu_ps(v);
    __m128 hi = _mm_shuffle_ps(xyz, _mm_loadu_ps(out), _MM_SHUFFLE(3, 3, 2, 2));
    _mm_storeu_ps(out, _mm_shuffle_ps(xyz, hi, _MM_SHUFFLE(2, 0, 1, 0)));
#else
    std::memcpy(out, v, 3 * sizeof(float));
#endif
}

void updateModel(Md2Model* m, float x, float y, float drawSize) {
    if (!m || !settings.useModels) return;
    // 1. A model without frames stays as it is.
    if (m->vertexCount > MD2_MAX_VERTICES) m->vertexCount = MD2_MAX_VERTICES;
    if (m->frameCount <= 0 || m->meshVertexCount <= 0) return;

    // 2. Where the current animation stands. A mesh without named animations
    //    shows its first frame.
    int start = 0, end = 1;
    float rate = 30;
    if (m->animationCount > 0) {
        if (m->currentAnimation < 0 || m->currentAnimation >= m->animationCount) m->currentAnimation = 0;
        const Md2Animation& a = m->animations[m->currentAnimation];
        start = a.start;
        end = a.end;
        rate = a.rate;
    }
    if (m->currentFrame < start || m->currentFrame >= end) m->currentFrame = start;
    int next = (m->currentFrame + 1) % end;
    m->progress = end > start ? (float)(m->currentFrame - start) / (float)(end - start) : 0.0f;

    // 3. At the animation's last frame: its follow-up, or the loop.
    if (next == 0 && m->animationCount > 0) {
        const char* name = m->animations[m->currentAnimation].name;
        if (std::strcmp(name, "getup1") == 0) {
            setAnimation(m, "flyidd");
            players[1].getUpPose = 0;
            players[2].getUpPose = 0;
        } else {
            for (const auto& f : followUps) {
                if (std::strncmp(name, f[0], 6) == 0) {
                    setAnimation(m, f[1]);
                    break;
                }
            }
        }
        const Md2Animation& a = m->animations[m->currentAnimation];
        next = a.start;
        rate = a.rate;
    }
    const int shown = m->currentFrame;

    // 4. Normals of the shown frame, once per frame of the mesh.
    if (!m->normalsDone[shown]) computeNormals(m, shown);

    // 5. Timing: one frame lasts slowFactor / rate seconds.
    double now = simSeconds();
    m->frameTimer = now;
    double elapsed = now - m->lastChange;
    double frameLength = rate > 0 ? (double)slowFactor / (double)rate : 0;
    double blend = frameLength > 0 ? elapsed / frameLength : 0;
    if (!(blend >= 0)) blend = 0;
    if (blend > 1) blend = 1;
    if (frameLength > 0 && elapsed >= frameLength) {
        m->currentFrame = next;
        m->lastChange = now;
    }

    // 6. Interpolate and light every mesh vertex once, then write the corners.
    const int nv = m->meshVertexCount;
    const float* p = &m->positions[(size_t)shown * nv * 3];
    const float* q = &m->positions[(size_t)next * nv * 3];
    const float* nrm = &m->normals[(size_t)shown * nv * 3];
    const float scale = drawSize / 175.0f;
    const float b = (float)blend;
    const float* mv = m->modelview;
    float dirs[7][3];
    int lights = lightDirections(x, y, dirs);

    // 6a. The shown frame's normals turned by the rotation part of the
    //     modelview and normalised; kept while the frame and the matrix stay.
    const float basis[9] = {mv[0], mv[1], mv[2], mv[4], mv[5], mv[6], mv[8], mv[9], mv[10]};
    if (m->turnedFrame != shown || std::memcmp(basis, m->turnedBasis, sizeof basis) != 0) {
        float* tx = m->turnedNormals.data();
        float* ty = tx + nv;
        float* tz = ty + nv;
        for (int i = 0; i < nv; i++, nrm += 3) {
            float t[3] = {mv[0] * nrm[0] + mv[4] * nrm[1] + mv[8] * nrm[2],
                          mv[1] * nrm[0] + mv[5] * nrm[1] + mv[9] * nrm[2],
                          mv[2] * nrm[0] + mv[6] * nrm[1] + mv[10] * nrm[2]};
            float len = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
            if (len > 0) {
                t[0] /= len;
                t[1] /= len;
                t[2] /= len;
            }
            tx[i] = t[0];
            ty[i] = t[1];
            tz[i] = t[2];
        }
        m->turnedFrame = shown;
        std::memcpy(m->turnedBasis, basis, sizeof basis);
        m->lightsValid = false;
    }

    // 6b. Light values; kept while the turned normals and the light directions stay.
    if (!m->lightsValid || m->litLightCount != lights ||
        std::memcmp(dirs, m->litDirections, sizeof(float) * 3 * (size_t)lights) != 0) {
        const float* tx = m->turnedNormals.data();
        const float* ty = tx + nv;
        const float* tz = ty + nv;
        float* lit = m->scratch.data() + 3 * (size_t)nv;
        int i = 0;
#if defined(__SSE__)
        // Four vertices at a time, the same sums, comparisons and limits as lightFrom.
        for (; i + 4 <= nv; i += 4) {
            __m128 nx = _mm_loadu_ps(tx + i), ny = _mm_loadu_ps(ty + i), nz = _mm_loadu_ps(tz + i);
            __m128 best = _mm_set1_ps(-2.0f);
            for (int l = 0; l < lights; l++) {
                __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, _mm_set1_ps(dirs[l][0])),
                                                 _mm_mul_ps(ny, _mm_set1_ps(dirs[l][1]))),
                                      _mm_mul_ps(nz, _mm_set1_ps(dirs[l][2])));
                best = _mm_max_ps(d, best);  // d > best ? d : best, NaN keeps best
            }
            best = _mm_max_ps(best, _mm_set1_ps(0.1f));  // below 0.1 or NaN: 0.1
            best = _mm_min_ps(best, _mm_set1_ps(0.9f));
            _mm_storeu_ps(lit + i, best);
        }
#endif
        for (; i < nv; i++) {
            const float n[3] = {tx[i], ty[i], tz[i]};
            lit[i] = lightFrom(n, dirs, lights);
        }
        m->lightsValid = true;
        m->litLightCount = lights;
        std::memcpy(m->litDirections, dirs, sizeof(float) * 3 * (size_t)lights);
        m->cornerLightsValid = false;
    }

    // 6c. Interpolated positions, x y z of each vertex in a row.
    float* s = m->scratch.data();
    const int n3 = 3 * nv;
    int i = 0;
#if defined(__SSE__)
    const __m128 blend4 = _mm_set1_ps(b), scale4 = _mm_set1_ps(scale);
    for (; i + 4 <= n3; i += 4) {
        __m128 from = _mm_loadu_ps(p + i), to = _mm_loadu_ps(q + i);
        _mm_storeu_ps(s + i, _mm_mul_ps(_mm_add_ps(from, _mm_mul_ps(_mm_sub_ps(to, from), blend4)), scale4));
    }
#endif
    for (; i < n3; i++) s[i] = (p[i] + (q[i] - p[i]) * b) * scale;

    // 6d. The corners: positions every update, light values when they
    //     changed, skin coordinates once.
    float* out = m->vertices;
    const float* sc = m->scratch.data();
    const float* lit = sc + 3 * (size_t)nv;
    const float* st = m->skinCoords.data();
    const int32_t* tri = m->triangles.data();
    if (!m->cornerSkinValid) {
        for (int t = 0; t < m->triangleCount; t++, tri += 6) {
            for (int k = 0; k < 3; k++, out += 6) {
                const float* v = sc + 3 * tri[k];
                out[0] = v[0];
                out[1] = v[1];
                out[2] = v[2];
                out[3] = st[2 * tri[3 + k]];
                out[4] = st[2 * tri[3 + k] + 1];
                out[5] = lit[tri[k]];
            }
        }
        m->cornerSkinValid = true;
    } else if (!m->cornerLightsValid) {
        for (int t = 0; t < m->triangleCount; t++, tri += 6) {
            for (int k = 0; k < 3; k++, out += 6) {
                putCornerPosition(out, sc + 3 * tri[k]);
                out[5] = lit[tri[k]];
            }
        }
    } else {
        for (int t = 0; t < m->triangleCount; t++, tri += 6) {
            for (int k = 0; k < 3; k++, out += 6) putCornerPosition(out, sc + 3 * tri[k]);
        }
    }
    m->cornerLightsValid = true;
    // 7.
    m->vertexCount = m->triangleCount * 3;
}

float modelReach(const Md2Model* m) {
    if (!m) return 0;
    int n = m->vertexCount < MD2_MAX_VERTICES ? m->vertexCount : (int)MD2_MAX_VERTICES;
    float most = 0;
    for (int i = 0; i < n; i++) {
        const float* v = m->vertices + (size_t)i * 6;
        float d = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
        if (d > most) most = d;  // NaN never counts
    }
    return std::sqrt(most);
}
