// MD2 meshes (Quake II format, version 8), their model definition files and
// their animation.
//
// A fighter owns two models (normal and transformed, made by selectCharacter).
// Data flow per frame: the fighter update calls updateModel, which advances the
// current animation, chains it to its follow-up, and writes the interpolated
// triangle corners with their skin coordinates and light values into the
// model's own vertex buffer; the player drawing then calls renderModel
// (content/md2_draw.cpp), which draws that buffer cel shaded and outlined.
// Nothing here allocates per frame: every buffer is sized when the mesh loads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// ---- limits ------------------------------------------------------------------------
enum {
    MD2_MAX_VERTICES = 10000,      // corners in a model's vertex buffer
    MD2_MAX_TRIANGLES = 3333,      // MD2_MAX_VERTICES / 3
    MD2_MAX_FRAMES = 1024,         // frames in one mesh
    MD2_MAX_MESH_VERTICES = 4096,  // vertices of one frame
    MD2_MAX_SKINS = 32,            // skin names in the header
    MD2_MAX_FILE_BYTES = 32 << 20, // larger files are refused unread
    MD2_HEADER_BYTES = 68,
    MD2_NAME_LENGTH = 256,
};

// One named animation: frames start .. end - 1, played at `rate` frames per second.
struct Md2Animation {
    char name[MD2_NAME_LENGTH];
    int32_t start;
    int32_t end;   // exclusive
    float rate;    // 30 unless the model definition file sets it
};

class Md2Model {
public:
    Md2Model();
    Md2Model(const Md2Model&) = delete;
    Md2Model& operator=(const Md2Model&) = delete;

    // Empties the model: no frames, no animations, nothing to draw.
    void clear();

    float progress;       // (current frame - start) / (end - start), read by the beam drawing
    double frameTimer;    // time of the last update
    double lastChange;    // time the current frame became current
    // Six floats per corner: x, y, z, s, t, light value. The GL vertex and
    // texture-coordinate arrays of renderModel point into it.
    float vertices[MD2_MAX_VERTICES * 6];
    int32_t vertexCount;  // corners written by the last update
    float modelview[16];  // captured by renderModel, turns normals for lighting
    int32_t frameCount;
    int32_t animationCount;
    int32_t currentAnimation;
    int32_t currentFrame;
    std::vector<Md2Animation> animations;

    // The frame list. Positions and normals of frame f start at
    // f * meshVertexCount * 3; normals are computed the first time a frame is shown.
    int32_t meshVertexCount;
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<uint8_t> normalsDone;
    // From the first frame: skin coordinates (s, t), as many as the triangles
    // use, and triangles (three vertex indices, then three skin coordinate
    // indices).
    int32_t skinCoordCount;
    std::vector<float> skinCoords;
    int32_t triangleCount;
    std::vector<int32_t> triangles;
    // The mesh's edges, for the outline: four numbers each, the two corners
    // (indices into `vertices`, from the first triangle that has the edge)
    // and the two triangles that share it; -1 for the second where only one
    // does. An edge shared by more than two triangles is listed once for
    // each, with -1 as its second triangle.
    std::vector<int32_t> edges;
    // Per-update scratch: the interpolated positions (x, y, z per mesh vertex),
    // then the light values (one per mesh vertex).
    std::vector<float> scratch;

    // What the last updates worked out and can keep while nothing it depends
    // on changes (the animation shows a frame for several updates):
    // the shown frame's normals turned by the modelview's rotation part ...
    std::vector<float> turnedNormals;  // all x, then all y, then all z (meshVertexCount each)
    int32_t turnedFrame;               // -1: nothing turned yet
    float turnedBasis[9];              // the 3x3 part of the modelview they were turned by
    // ... the light values in the scratch, for that frame and these light directions ...
    bool lightsValid;
    int32_t litLightCount;
    float litDirections[7][3];
    // ... and whether the corners of `vertices` already hold the skin
    // coordinates and those light values.
    bool cornerSkinValid;
    bool cornerLightsValid;
};

// The name given to the last setAnimation, for every model (the beam drawing tests it).
extern char lastAnimationName[32];

// The light list the light sprites fill while a frame is drawn. lightValue
// reads it through these pointers: renderModel points them at the front
// end's list; without a front end they point at an empty list of our own.
extern const int* modelLightCount;
extern const float* modelLightX;
extern const float* modelLightY;

// ---- model definition files and meshes ------------------------------------------------
bool loadModelFile(const char* path, Md2Model* model);
bool readMd2(Md2Model* model, const char* path);
// readMd2 on bytes already in memory; `path` only names the file in messages.
// Works out `edges` from the triangles (readMd2Data does it after reading them).
void buildModelEdges(Md2Model* model);
bool readMd2Data(Md2Model* model, const uint8_t* data, size_t size, const char* path);

// ---- animation ---------------------------------------------------------------------------
bool setAnimation(Md2Model* model, const char* name);
bool isAnimation(Md2Model* model, const char* name);
// True when the model has an animation of that name (a mesh check, not the current one).
bool hasAnimation(const Md2Model* model, const char* name);
void updateModel(Md2Model* model, float x, float y, float drawSize);
// How far from its origin the corners of the last update reach (0 for none).
float modelReach(const Md2Model* model);
// The cel-shading light of a unit normal at (x, y): 0.1 .. 0.9.
float lightValue(const float* normal, float x, float y);

// Every animation the fighter update asks for, in the order of its table.
enum { MD2_GAME_ANIMATIONS = 18 };
extern const char* const md2GameAnimations[MD2_GAME_ANIMATIONS];
