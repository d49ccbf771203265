// The generated fighters: a low-poly body built from simple solids on a
// skeleton of rigid bones, posed frame by frame for every animation the game
// asks for, and written as MD2 meshes (version 8).
//
// Model space: y up, z forward (the way the fighter looks), x to the
// fighter's side; the feet stand on y = 0 and the figure is about 40 units
// tall (175 units are one world unit at draw size 1).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// ---- what makes one fighter look like himself -----------------------------------------
struct Build {
    float height;       // overall scale, 1 for the usual fighter
    float shoulders;    // half width at the shoulders
    float chest;        // torso radius
    float limb;         // arm and leg thickness factor
    float head;         // head radius
};

struct HairStyle {
    int spikes;         // spikes around the head
    float length;       // spike length
    float lift;         // 0: hanging back and down, 1: standing up
    float sweep;        // backward sweep of the spikes
    float tail;         // 0..1: long spikes falling down the back
    float fringe;       // spikes over the forehead, 0..1
};

struct FighterShape {
    Build build;
    HairStyle hair;
};

// ---- meshes ------------------------------------------------------------------------------
struct MeshTriangle {
    int v[3];   // vertex indices
    int st[3];  // skin coordinate indices
};

// A posed mesh: one set of positions per frame, with the frame names.
struct FighterMesh {
    std::vector<float> skinU, skinV;              // texture space 0..1 (v = 0 at the bottom row)
    std::vector<MeshTriangle> triangles;          // outer faces wind clockwise seen from outside
    int vertexCount = 0;
    std::vector<std::vector<float>> frames;       // x, y, z per vertex, model space
    std::vector<std::string> frameNames;
};

// One animation of the generated meshes: its frames and its rate.
struct AnimationPlan {
    const char* name;
    int frames;
    float rate;
};
extern const AnimationPlan fighterAnimations[];
extern const int fighterAnimationCount;

// Builds the fighter and poses it for every animation (plus the spare last frame).
FighterMesh buildFighterMesh(const FighterShape& shape);

// The MD2 file of a mesh; `skinName` is stored as its one skin.
std::vector<uint8_t> encodeMd2(const FighterMesh& mesh, int skinWidth, int skinHeight,
                               const std::string& skinName);

// ---- the skin atlas ------------------------------------------------------------------------
// Every part of the body takes its skin coordinates from one rectangle of the
// skin picture; the painter fills these rectangles.
enum SkinRegion {
    REGION_HEAD = 0,   // face and scalp, mapped around the head
    REGION_HAIR,
    REGION_SKIN,       // arms, hands, neck
    REGION_TOP,        // jacket / shirt around the torso
    REGION_PANTS,
    REGION_BELT,
    REGION_BOOTS,
    REGION_BANDS,      // wristbands
    REGION_UNDER,      // undershirt, shoulders
    REGION_COUNT
};
// The rectangle of a region in texture space: u0, v0, u1, v1.
void skinRegionRect(int region, float rect[4]);
