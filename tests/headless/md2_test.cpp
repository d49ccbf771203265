// MD2 meshes: the reader and its refusals, the animation list from frame
// names, the model definition file, the animation chain, timing,
// interpolation, lighting, and the meshes the content generator ships.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "content/characters.h"
#include "content/md2.h"
#include "core/frame.h"
#include "match/player.h"
#include "render/fighter_shapes.h"
#include "tests/support/fake_seam.h"
#include "ui/settings.h"

namespace {

// ---- a small MD2 writer for the tests --------------------------------------------------
struct TestMesh {
    // One name per frame, in file order; the reader builds the animation list from these names, so
    // how they group decides which frames form each animation.
    std::vector<std::string> frameNames;
    // The defaults of three vertices and three skin coordinates match the triangles meshOf writes,
    // which name vertices 0..2 and coordinates 0..2.
    int vertices = 3;
    int coords = 3;
    std::vector<int> tris;  // six indices per triangle (three vertex, three coordinate)
    // position of vertex v in frame f (bytes 0..255, scale 1, translate 0)
    uint8_t (*pos)(int f, int v, int axis) = [](int f, int v, int axis) -> uint8_t {
        // Only x depends on the frame, so interpolation tests can read the frame number back from
        // x; y and z vary with the vertex alone. For vertex 2 of frame 1 this gives (21, 12, 22),
        // which fits in a byte while frames and vertices stay small.
        return (uint8_t)(axis == 0 ? v * 10 + f : axis == 1 ? v * v * 3 : 20 + v);
    };
};

// Writes the value low byte first; the cast to uint32_t keeps the shifts well defined for negative
// values, so -1 comes out as four 0xFF bytes.
void put32(std::vector<uint8_t>& o, int32_t v) {
    for (int i = 0; i < 4; i++) o.push_back((uint8_t)((uint32_t)v >> (8 * i)));
}
// Low byte first, each masked to eight bits, so a value outside 0..65535 keeps only its low 16
// bits: -1 becomes 0xFF 0xFF and 32767 becomes 0xFF 0x7F.
void put16(std::vector<uint8_t>& o, int v) {
    o.push_back((uint8_t)(v & 255));
    o.push_back((uint8_t)((v >> 8) & 255));
}
void putFloat(std::vector<uint8_t>& o, float f) {
    // memcpy moves the float's bit pattern into an integer without breaking aliasing rules, so
    // put32 writes the float's bytes unchanged.
    int32_t v;
    std::memcpy(&v, &f, 4);
    put32(o, v);
}

// Header fields by index, for the refusal cases.
enum { H_VERSION = 1, H_SKINW = 2, H_FRAMESIZE = 4, H_VERTS = 6, H_COORDS = 7, H_TRIS = 8, H_FRAMES = 10,
       H_OFF_COORDS = 12, H_OFF_TRIS = 13, H_OFF_FRAMES = 14 };

// Lays the file out as a 68-byte header of 17 words, then skin coordinates at 4 bytes each,
// triangles at 12 bytes each (six 16-bit indices), then frames of 40 + 4 × vertices bytes. No
// skins are stored, so the skin offset equals the coordinate offset. For the default mesh with
// four frames and one triangle: coordinates at 68, triangles at 80, frames at 92, frame size 52,
// end at 300.
std::vector<uint8_t> buildMd2(const TestMesh& m) {
    int ntri = (int)m.tris.size() / 6, nframes = (int)m.frameNames.size();
    int frameSize = 40 + 4 * m.vertices;
    int offSkins = 68, offSt = 68, offTris = offSt + 4 * m.coords, offFrames = offTris + 12 * ntri;
    int offEnd = offFrames + frameSize * nframes;
    std::vector<uint8_t> o;
    // Word 0 is the format's identifier, then version 8, a 64 × 32 skin, the frame size and the
    // counts; words 5 and 9 stay zero, and the last two both hold the end offset. The H_ indices
    // name positions in this array.
    int32_t h[17] = {0x32504449, 8, 64, 32, frameSize, 0, m.vertices, m.coords, ntri, 0, nframes,
                     offSkins, offSt, offTris, offFrames, offEnd, offEnd};
    for (int32_t v : h) put32(o, v);
    for (int i = 0; i < m.coords; i++) {
        // Coordinate i is written as (8i, 4i); for large i the 16-bit writer keeps only the low
        // bits, so 8i wraps, which the real-shaped test mirrors with an int16_t cast.
        put16(o, i * 8);
        put16(o, i * 4);
    }
    for (int v : m.tris) put16(o, v);
    for (int f = 0; f < nframes; f++) {
        // Scale 1 and translate 0 make each decoded position equal to its stored byte, so tests
        // can check positions straight against pos.
        for (int k = 0; k < 3; k++) putFloat(o, 1.0f);
        for (int k = 0; k < 3; k++) putFloat(o, 0.0f);
        // The name field is a fixed 16 bytes, zero-filled; snprintf cuts a longer name to 15
        // characters plus the terminator.
        char name[16] = {0};
        std::snprintf(name, sizeof name, "%s", m.frameNames[f].c_str());
        o.insert(o.end(), name, name + 16);
        for (int v = 0; v < m.vertices; v++) {
            for (int k = 0; k < 3; k++) o.push_back(m.pos(f, v, k));
            // Each vertex takes four bytes: the three position bytes from pos and a fourth left at
            // zero.
            o.push_back(0);
        }
    }
    return o;
}

// Overwrites one header word in place, in the same byte order as put32, so a refusal case can
// change a single field of an otherwise valid file.
void setHeader(std::vector<uint8_t>& d, int field, int32_t value) {
    for (int i = 0; i < 4; i++) d[4 * field + i] = (uint8_t)((uint32_t)value >> (8 * i));
}

// Builds base01, base02 and so on up to n; %02d pads to two digits, so an n of 100 or more gives
// three-digit suffixes.
std::vector<std::string> numbered(const char* base, int n) {
    std::vector<std::string> v;
    char name[32];
    for (int i = 1; i <= n; i++) {
        std::snprintf(name, sizeof name, "%s%02d", base, i);
        v.push_back(name);
    }
    return v;
}

// Frame names from all groups are joined in order; every triangle is the same one over vertices
// 0..2 with coordinates 0..2, so the triangle count changes the size of the output and nothing
// else.
TestMesh meshOf(std::vector<std::vector<std::string>> groups, int triangles = 1) {
    TestMesh m;
    for (auto& g : groups) m.frameNames.insert(m.frameNames.end(), g.begin(), g.end());
    for (int t = 0; t < triangles; t++) {
        int tri[6] = {0, 1, 2, 0, 1, 2};
        m.tris.insert(m.tris.end(), tri, tri + 6);
    }
    return m;
}

std::string writeTemp(const std::string& name, const std::vector<uint8_t>& bytes) {
    // The process id keeps paths of test binaries running at the same time apart; within one run
    // the same name is overwritten, which the loops use when they rewrite one .mdl per case.
    std::string path = "/tmp/tov_md2_" + std::to_string(getpid()) + "_" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}
std::string writeTempText(const std::string& name, const std::string& text) {
    return writeTemp(name, std::vector<uint8_t>(text.begin(), text.end()));
}

// The animation runs on the simulation's clock (simTime): these tests move
// it by hand, as the frame update would.
void advanceSimClock(double dt) { simTime += dt; }

// Puts the globals every model test depends on into a known state: fake seam installed, models on,
// no slowing and an empty light list. Tests and loop cases call it first, so changes made earlier
// do not leak in.
void setUpModels() {
    installFakeSeam();
    settings.useModels = 1;
    slowFactor = 1;
    // Static, so the pointer stored in modelLightCount still refers to live storage after this
    // function returns.
    static const int none = 0;
    modelLightCount = &none;
}

}  // namespace

// ---- the animation list ---------------------------------------------------------------
struct ListCase {
    const char* label;
    std::vector<std::string> frames;
    std::vector<std::tuple<std::string, int, int>> expected;  // name, start, end
};

TEST(Md2Anim, AnimationListFromFrameNames) {
    std::vector<std::string> six = numbered("A", 6), three = numbered("B", 3);
    std::vector<std::string> ab = six;
    ab.insert(ab.end(), three.begin(), three.end());
    // Each case gives frame names in file order and the expected (name, start, end) list. The
    // cases show bases losing up to two trailing digits (getup101 gives getup1, walk1 gives walk),
    // the file's final frame kept out of the list in each case, and a lone frame giving no
    // animation.
    const ListCase cases[] = {
        {"six A and three B: the last frame is left out", ab, {{"A", 0, 6}, {"B", 6, 8}}},
        {"a base ending in a digit", {"getup101", "getup102", "getup103", "spare01"}, {{"getup1", 0, 3}}},
        {"three digits keep the first in the base", {"run001", "run002", "run003", "end"}, {{"run0", 0, 3}}},
        {"one digit", {"walk1", "walk2", "stand1", "stand2", "x"}, {{"walk", 0, 2}, {"stand", 2, 4}}},
        {"a single frame has no animation", {"solo01"}, {}},
        {"a group on the last frame is not added", {"A01", "A02", "B01"}, {{"A", 0, 2}}},
        {"numbering past the group stays inside it", {"C05", "C06", "D01"}, {{"C", 1, 2}}},
        {"numbering from zero starts at the group", {"E00", "E01", "F01"}, {{"E", 0, 2}}},
    };
    // A fresh model and setUpModels per case keep one case's animations and globals from carrying
    // into the next.
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.label);
        setUpModels();
        Md2Model m;
        std::vector<uint8_t> d = buildMd2(meshOf({c.frames}));
        ASSERT_TRUE(readMd2Data(&m, d.data(), d.size(), "test"));
        ASSERT_EQ(m.animationCount, (int)c.expected.size());
        for (size_t i = 0; i < c.expected.size(); i++) {
            EXPECT_STREQ(m.animations[i].name, std::get<0>(c.expected[i]).c_str());
            EXPECT_EQ(m.animations[i].start, std::get<1>(c.expected[i]));
            EXPECT_EQ(m.animations[i].end, std::get<2>(c.expected[i]));
            // No model file is read here, so each animation keeps the default rate of 30.
            EXPECT_EQ(m.animations[i].rate, 30.0f);
        }
    }
}

TEST(Md2Anim, SetAndIsAnimation) {
    setUpModels();
    Md2Model m;
    // Frames 0..2 are kamech, 3..4 kameho and 5 the spare, so kameho starts at frame 3.
    std::vector<uint8_t> d = buildMd2(meshOf({numbered("kamech", 3), numbered("kameho", 2), {"spare01"}}));
    ASSERT_TRUE(readMd2Data(&m, d.data(), d.size(), "test"));
    // An unknown name is refused; kameho then succeeds, moves currentFrame to its group's first
    // frame and records the name in lastAnimationName. isAnimation compares whole names, so
    // neither the prefix kameh nor the other group kamech matches.
    EXPECT_FALSE(setAnimation(&m, "nothere"));
    EXPECT_TRUE(setAnimation(&m, "kameho"));
    EXPECT_EQ(m.currentFrame, 3);
    EXPECT_STREQ(lastAnimationName, "kameho");
    EXPECT_TRUE(isAnimation(&m, "kameho"));
    EXPECT_FALSE(isAnimation(&m, "kameh"));
    EXPECT_FALSE(isAnimation(&m, "kamech"));
}

// ---- the model definition file ------------------------------------------------------------
TEST(Md2File, RatesFollowTheMeshLine) {
    setUpModels();
    // One mesh with flyidd as animation 0 and charge as animation 1; each case's model file points
    // at it.
    std::string mesh = writeTemp("rates.md2", buildMd2(meshOf({numbered("flyidd", 3), numbered("charge", 2), {"x"}})));
    struct Case {
        const char* label;
        std::string text;
        float flyidd, charge;
    } cases[] = {
        {"rate before the mesh line is lost", "flyidd 12\nmesh " + mesh + "\ncharge 7.9\n", 30, 7.9f},
        {"rates after the mesh line", "mesh " + mesh + "\nflyidd 12\ncharge 5\n", 12, 5},
        {"an unknown name is ignored", "mesh " + mesh + "\nnothing 3\n", 30, 30},
    };
    // A rate line before the mesh line has no animation to set yet and is dropped, leaving flyidd
    // at 30; an unknown name leaves both rates at 30.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Md2Model m;
        // The loader reports its progress on stdout, captured here so the found-mesh and done
        // lines can be checked.
        testing::internal::CaptureStdout();
        EXPECT_TRUE(loadModelFile(writeTempText("rates.mdl", c.text).c_str(), &m));
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("\tFound mesh " + mesh + "!\n"), std::string::npos);
        EXPECT_NE(out.find("\tmodel done!\n\n"), std::string::npos);
        EXPECT_EQ(m.animations[0].rate, c.flyidd);
        EXPECT_EQ(m.animations[1].rate, c.charge);
    }
}

TEST(Md2File, RateMessageCutsToWholeNumber) {
    setUpModels();
    std::string mesh = writeTemp("msg.md2", buildMd2(meshOf({numbered("flyidd", 3), {"x"}})));
    Md2Model m;
    testing::internal::CaptureStdout();
    // The rate written is 12.9; the message shows only its whole-number part, 12.
    loadModelFile(writeTempText("msg.mdl", "mesh " + mesh + "\nflyidd 12.9\n").c_str(), &m);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("\tsetting new framerate on flyidd:12\n"), std::string::npos);
}

TEST(Md2FileDeathTest, MissingFileOrMeshLineEndsWithStatusOne) {
    setUpModels();
    std::string noMesh = writeTempText("nomesh.mdl", "flyidd 12\ncharge 3\n");
    // EXPECT_EXIT runs the block in a child process, so the loader ending the process with status
    // 1, on a file with no mesh line or on a missing file, does not end the test run.
    EXPECT_EXIT(
        {
            Md2Model m;
            loadModelFile(noMesh.c_str(), &m);
        },
        testing::ExitedWithCode(1), "");
    EXPECT_EXIT(
        {
            Md2Model m;
            loadModelFile("/nonexistent/model.mdl", &m);
        },
        testing::ExitedWithCode(1), "");
}

// ---- the reader's refusals ---------------------------------------------------------------------
TEST(Md2Read, RefusesBrokenFilesWithoutTouchingTheModel) {
    // Three A frames plus the spare x give four frames and one triangle, the counts a refused read
    // must leave in place.
    const TestMesh good = meshOf({numbered("A", 3), {"x"}});
    const std::vector<uint8_t> base = buildMd2(good);
    struct Case {
        const char* label;
        int field;       // header field to change, or -1
        int32_t value;
        size_t cut;      // bytes to keep, 0: all
        const char* message;
    } cases[] = {
        {"version 7", H_VERSION, 7, 0, "Invalid file format (Version not 8)"},
        {"shorter than its header", -1, 0, 40, "shorter than its header"},
        {"cut inside the frames", -1, 0, base.size() - 3, "frames lie past the end"},
        {"more than 3333 triangles", H_TRIS, 3334, 0, "more than the 3333"},
        {"negative triangle count", H_TRIS, -1, 0, "negative triangle count"},
        {"absurd frame count", H_FRAMES, 1 << 30, 0, "absurd frame count"},
        {"no frames", H_FRAMES, 0, 0, "absurd frame count"},
        {"absurd vertex count", H_VERTS, 1 << 20, 0, "absurd vertex count"},
        {"coordinates past the end", H_OFF_COORDS, 1 << 30, 0, "skin coordinates lie past the end"},
        {"triangles at a negative offset", H_OFF_TRIS, -8, 0, "triangles lie past the end"},
        {"frames past the end", H_OFF_FRAMES, (int32_t)base.size(), 0, "frames lie past the end"},
        {"frame size below the vertices", H_FRAMESIZE, 40, 0, "frame size"},
        {"zero skin width", H_SKINW, 0, 0, "skin size"},
        {"more vertices than the frames hold", H_VERTS, 400, 0, "frame size"},
        {"fewer coordinates than indexed", H_COORDS, 2, 0, "past the skin coordinates"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        setUpModels();
        // Each case starts from an untouched copy, so changes never stack across cases.
        std::vector<uint8_t> d = base;
        if (c.field >= 0) setHeader(d, c.field, c.value);
        // Truncating makes offsets that were valid point past the new end; base.size() - 3 cuts
        // into the last frame.
        if (c.cut) d.resize(c.cut);
        // The model holds an earlier mesh, which a refused file leaves alone.
        Md2Model m;
        // Loading the valid file first gives the model a mesh that the refused read must keep.
        ASSERT_TRUE(readMd2Data(&m, base.data(), base.size(), "good"));
        testing::internal::CaptureStdout();
        EXPECT_FALSE(readMd2Data(&m, d.data(), d.size(), "bad.md2"));
        std::string out = testing::internal::GetCapturedStdout();
        // The expected text need only appear inside the printed refusal; streaming out shows what
        // was printed when it does not.
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_EQ(m.frameCount, 4);
        EXPECT_EQ(m.triangleCount, 1);
    }
}

TEST(Md2Read, RefusesTriangleIndicesPastTheVertices) {
    setUpModels();
    // 3 is one past the last of three vertices, -1 lies below zero, and 32767 is the largest
    // positive 16-bit signed value.
    for (int bad : {3, -1, 32767}) {
        TestMesh t = meshOf({numbered("A", 2), {"x"}});
        // tris[1] is the second vertex index of the only triangle.
        t.tris[1] = bad;
        std::vector<uint8_t> d = buildMd2(t);
        Md2Model m;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(readMd2Data(&m, d.data(), d.size(), "bad"));
        EXPECT_NE(testing::internal::GetCapturedStdout().find("points past the vertices"), std::string::npos);
        // The model was fresh, so a refused read leaves it with no frames.
        EXPECT_EQ(m.frameCount, 0);
    }
}

// Meshes shaped as exporters write them.
TEST(Md2Read, RealShapedMeshesAreRead) {
    struct Case {
        const char* label;
        int vertices, coords;
        std::vector<int> tris;
        int lastCoord;  // a coordinate the triangles use, checked after reading
    } cases[] = {
        // 11,838 coordinates for a mesh of a few vertices: more than any fixed limit
        {"more skin coordinates than vertices", 3, 11838, {0, 1, 2, 0, 5000, 11837}, 11837},
        {"one coordinate shared by every corner", 3, 1, {0, 1, 2, 0, 0, 0}, 0},
        {"coordinates up to the last index a triangle can name", 3, 32767, {0, 1, 2, 1, 2, 32766}, 32766},
    };
    setUpModels();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestMesh t = meshOf({numbered("flyidd", 2), {"x"}});
        // The counts and triangles are replaced after meshOf, so buildMd2 sizes the coordinate
        // block from the case's coords.
        t.vertices = c.vertices;
        t.coords = c.coords;
        t.tris = c.tris;
        std::vector<uint8_t> d = buildMd2(t);
        Md2Model m;
        testing::internal::CaptureStdout();
        EXPECT_TRUE(readMd2Data(&m, d.data(), d.size(), "real.md2"));
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("Refusing"), std::string::npos) << out;
        // The stored coordinate follows the writer's 16-bit wrap: for 32766, 8 × 32766 = 262128
        // keeps low bits 65520, which as int16_t is -16, giving -16 / 64 = -0.25; for 11837, 94696
        // keeps 29160, giving 455.625.
        ASSERT_GE(m.skinCoordCount, c.lastCoord + 1);
        // the writer puts coordinate i at (8 i, 4 i) on a 64 x 32 skin
        EXPECT_FLOAT_EQ(m.skinCoords[2 * c.lastCoord], (float)(int16_t)(c.lastCoord * 8) / 64);
        // One triangle yields three corners, so the update writes exactly three vertices however
        // many coordinates the file holds.
        updateModel(&m, 0, 0, 1);
        EXPECT_EQ(m.vertexCount, 3);
    }
}

TEST(Md2Read, ARefusedMeshMakesAFigureNotAModel) {
    setUpModels();
    // The same mesh twice: one copy keeps version 8, the other gets version 7, which the reader
    // refuses.
    std::vector<uint8_t> bad = buildMd2(meshOf({numbered("flyidd", 2), {"x"}}));
    setHeader(bad, H_VERSION, 7);
    std::string good = writeTemp("fine.md2", buildMd2(meshOf({numbered("flyidd", 2), {"x"}})));
    std::string refused = writeTemp("refused.md2", bad);
    const struct {
        std::string mesh;
        bool model;
    } cases[] = {{good, true}, {refused, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mesh);
        Md2Model m;
        testing::internal::CaptureStdout();
        // loadModelFile's result says whether the mesh was accepted, and the printed text switches
        // between the done line and the refused line.
        EXPECT_EQ(loadModelFile(writeTempText("f.mdl", "mesh " + c.mesh + "\n").c_str(), &m), c.model);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("\tmodel done!\n") != std::string::npos, c.model) << out;
        EXPECT_EQ(out.find("\tmodel refused: ") != std::string::npos, !c.model) << out;
        Player p{};
        // Both model pointers get the same mesh, so the result does not hinge on which one
        // drawsModel consults.
        p.model = p.modelSsj = &m;
        p.transformed = 0;
        EXPECT_EQ(drawsModel(p), c.model);
        // With models switched off drawsModel is false even for an accepted mesh; the setting is
        // restored before the next case.
        settings.useModels = 0;
        EXPECT_FALSE(drawsModel(p));
        settings.useModels = 1;
    }
}

TEST(Md2Read, MissingFileLeavesTheModelEmpty) {
    setUpModels();
    Md2Model m;
    testing::internal::CaptureStdout();
    // For a missing file readMd2 prints the import and not-found lines, returns false and leaves
    // no frames, so a later update writes no vertices.
    EXPECT_FALSE(readMd2(&m, "/nonexistent/mesh.md2"));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("\tImporting MD2 mesh.\n\tUnable to find the file: /nonexistent/mesh.md2!"), std::string::npos);
    EXPECT_EQ(m.frameCount, 0);
    updateModel(&m, 0, 0, 1);
    EXPECT_EQ(m.vertexCount, 0);
}

TEST(Md2Read, PositionsAndSkinCoordinates) {
    setUpModels();
    Md2Model m;
    std::vector<uint8_t> d = buildMd2(meshOf({numbered("A", 2), {"x"}}));
    testing::internal::CaptureStdout();
    // Reads through a file path rather than a byte buffer; the loaded message counts all three
    // frames, A01, A02 and x.
    ASSERT_TRUE(readMd2(&m, writeTemp("pos.md2", d).c_str()));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("\tMd2 mesh loaded with 3 animation frames.\n"),
              std::string::npos);
    // MD2 (x, y, z) becomes (x, z, -y); vertex 2 of frame 1 is (21, 12, 22).
    const float* v = &m.positions[(1 * 3 + 2) * 3];
    EXPECT_FLOAT_EQ(v[0], 21);
    EXPECT_FLOAT_EQ(v[1], 22);
    EXPECT_FLOAT_EQ(v[2], -12);
    // Coordinate 1 is (8, 4) on a 64 x 32 skin.
    EXPECT_FLOAT_EQ(m.skinCoords[2], 8.0f / 64);
    // The t coordinate is flipped: 1 - 4/32 = 0.875.
    EXPECT_FLOAT_EQ(m.skinCoords[3], 1.0f - 4.0f / 32);
}

// ---- the update ----------------------------------------------------------------------------------
TEST(Md2Update, TrianglesFillThreeVerticesEach) {
    // Triangle counts run up to 3333, one below the 3334 the refusal cases reject.
    for (int n : {1, 7, 1000, 3333}) {
        SCOPED_TRACE(n);
        setUpModels();
        Md2Model m;
        std::vector<uint8_t> d = buildMd2(meshOf({numbered("A", 2), {"x"}}, n));
        ASSERT_TRUE(readMd2Data(&m, d.data(), d.size(), "n"));
        setAnimation(&m, "A");
        updateModel(&m, 0, 0, 1);
        EXPECT_EQ(m.vertexCount, 3 * n);
        // The last corner written: vertex 2 with its skin coordinate, scaled by 1/175.
        const float* c = &m.vertices[(3 * n - 1) * 6];
        // Six floats per corner: entry 3 is the s of coordinate 2, 16/64 = 0.25, and entry 5 is
        // held to the 0.1..0.9 range the lighting cases show for lightValue.
        EXPECT_FLOAT_EQ(c[3], 16.0f / 64);
        EXPECT_GE(c[5], 0.1f);
        EXPECT_LE(c[5], 0.9f);
    }
}

TEST(Md2Update, SlowFactorTenAtRateThirtyGivesAThirdOfASecond) {
    setUpModels();
    Md2Model m;
    std::vector<uint8_t> d = buildMd2(meshOf({numbered("A", 5), {"x"}}));
    ASSERT_TRUE(readMd2Data(&m, d.data(), d.size(), "t"));
    setAnimation(&m, "A");
    slowFactor = 10;
    updateModel(&m, 0, 0, 1);  // the first update changes frame at once
    int frame = m.currentFrame;
    // At rate 30 a frame lasts 1/30 s, and slowFactor 10 stretches it to 1/3 s. Just short of that
    // the frame holds; 0.002 s more passes 1/3 s by 0.001 and the next frame shows.
    advanceSimClock(1.0 / 3.0 - 0.001);
    updateModel(&m, 0, 0, 1);
    EXPECT_EQ(m.currentFrame, frame);
    advanceSimClock(0.002);
    updateModel(&m, 0, 0, 1);
    EXPECT_EQ(m.currentFrame, frame + 1);
    // slowFactor is global, so it is reset for the tests that follow.
    slowFactor = 1;
}

TEST(Md2Update, InterpolatesBetweenFramesAndScalesByDrawSize) {
    setUpModels();
    Md2Model m;
    std::vector<uint8_t> d = buildMd2(meshOf({numbered("A", 3), {"x"}}));
    ASSERT_TRUE(readMd2Data(&m, d.data(), d.size(), "i"));
    setAnimation(&m, "A");
    updateModel(&m, 0, 0, 1);  // frame 0 -> 1 at once; now frame 1 is shown
    ASSERT_EQ(m.currentFrame, 1);
    // Half of one frame's 1/30 s moves the pose halfway from frame 1 toward frame 2.
    advanceSimClock(0.5 / 30);
    // The last argument is the draw size; 2 turns the 1/175 scale into 1/87.5, so vertex 0's x =
    // 1.5 / 87.5 ≈ 0.01714.
    updateModel(&m, 0, 0, 2);
    // Vertex 0: x = f (frame number); halfway from frame 1 to frame 2, draw size 2.
    EXPECT_NEAR(m.vertices[0], 1.5f / (175.0f / 2), 1e-5);
    EXPECT_NEAR(m.progress, 1.0f / 3, 1e-6);
}

// Each two-frame animation, stepped 0.3 s in all at a frame every 1/30 s, runs past its end, and
// the chain decides what follows: charge and kameho loop into themselves, the rest hand over to a
// follow-up.
TEST(Md2Update, FollowUpsAndLoops) {
    struct Case {
        const char* from;
        const char* then;
    } cases[] = {{"SBchar", "SBhold"}, {"SBdrop", "flyidd"}, {"kamech", "kameho"}, {"kamefi", "kamefh"},
                 {"BB_cha", "BB_hol"}, {"BB_fir", "flyidd"}, {"fallhi", "getup1"}, {"getup1", "flyidd"},
                 {"charge", "charge"}, {"kameho", "kameho"}};
    std::vector<std::vector<std::string>> groups;
    for (const char* n : {"SBchar", "SBhold", "SBdrop", "flyidd", "kamech", "kameho", "kamefi", "kamefh",
                          "BB_cha", "BB_hol", "BB_fir", "fallhi", "getup1", "charge"})
        groups.push_back(numbered(n, 2));
    // The spare frame takes the file's last place, so charge, the last real group, is still
    // listed.
    groups.push_back({"spare01"});
    std::vector<uint8_t> d = buildMd2(meshOf(groups));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        setUpModels();
        Md2Model m;
        // The model is read again per case so each chain starts from its own first frame.
        ASSERT_TRUE(readMd2Data(&m, d.data(), d.size(), "chain"));
        ASSERT_TRUE(setAnimation(&m, c.from));
        for (int i = 0; i < 3; i++) {
            advanceSimClock(0.1);
            updateModel(&m, 0, 0, 1);
        }
        EXPECT_TRUE(isAnimation(&m, c.then));
    }
}

TEST(Md2Update, FallHighThenGetUpThenIdleClearsBothGetUpPoses) {
    setUpModels();
    Md2Model m;
    std::vector<uint8_t> d =
        buildMd2(meshOf({numbered("fallhi", 3), numbered("getup1", 3), numbered("flyidd", 3), {"spare01"}}));
    ASSERT_TRUE(readMd2Data(&m, d.data(), d.size(), "fall"));
    // Both players start in the get-up pose; the chain must keep it while getup1 shows and clear
    // both once idle is reached.
    players[1].getUpPose = 1;
    players[2].getUpPose = 1;
    setAnimation(&m, "fallhi");
    std::vector<std::string> seen;
    // Twelve steps of 0.05 s cover 0.6 s; seen keeps a name only when it differs from the last,
    // giving the order of animations shown.
    for (int i = 0; i < 12; i++) {
        advanceSimClock(0.05);
        updateModel(&m, 0, 0, 1);
        const char* now = m.animations[m.currentAnimation].name;
        if (seen.empty() || seen.back() != now) seen.push_back(now);
        if (seen.back() == "getup1") {
            EXPECT_EQ(players[1].getUpPose, 1);
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"fallhi", "getup1", "flyidd"}));
    EXPECT_EQ(players[1].getUpPose, 0);
    EXPECT_EQ(players[2].getUpPose, 0);
}

TEST(Md2Update, NormalsAreComputedOncePerFrame) {
    setUpModels();
    Md2Model m;
    std::vector<uint8_t> d = buildMd2(meshOf({numbered("A", 3), {"x"}}));
    ASSERT_TRUE(readMd2Data(&m, d.data(), d.size(), "n"));
    setAnimation(&m, "A");
    updateModel(&m, 0, 0, 1);
    // normalsDone is kept per frame: after one update only frame 0's normals are marked done.
    EXPECT_EQ(m.normalsDone[0], 1);
    EXPECT_EQ(m.normalsDone[1], 0);
    // (R - P) x (Q - P) of frame 0, normalised, at every corner.
    const float* p = &m.positions[0];
    // a is R - P and b is Q - P for the triangle's corners P, Q, R in frame 0; with a single flat
    // triangle the same unit normal holds at each corner.
    float a[3] = {p[6] - p[0], p[7] - p[1], p[8] - p[2]}, b[3] = {p[3] - p[0], p[4] - p[1], p[5] - p[2]};
    float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int v = 0; v < 3; v++)
        for (int k = 0; k < 3; k++) EXPECT_NEAR(m.normals[3 * v + k], n[k] / len, 1e-5);
    // Changing the stored normal shows that it is not computed again.
    m.normals[0] = 0.25f;
    // Rewinding to frame 0 and setting lastChange to now keeps this update on frame 0 with no
    // frame change, so frame 0 is drawn again from its stored normals.
    m.currentFrame = 0;
    m.lastChange = simTime;
    updateModel(&m, 0, 0, 1);
    EXPECT_EQ(m.normals[0], 0.25f);
}

TEST(Md2Update, NothingWithModelsOffOrWithoutModel) {
    setUpModels();
    Md2Model m;
    std::vector<uint8_t> d = buildMd2(meshOf({numbered("A", 2), {"x"}}));
    ASSERT_TRUE(readMd2Data(&m, d.data(), d.size(), "off"));
    settings.useModels = 0;
    // With models off the update writes no vertices.
    updateModel(&m, 0, 0, 1);
    EXPECT_EQ(m.vertexCount, 0);
    // A null model is passed as well; the test only asks that this returns.
    updateModel(nullptr, 0, 0, 1);
    settings.useModels = 1;
}

TEST(Md2Light, LightValueFromTheSkyAndTheLightList) {
    setUpModels();
    // Static storage keeps the arrays alive behind the global pointers after the test ends.
    static int count = 0;
    static float xs[8], ys[8];
    modelLightCount = &count;
    modelLightX = xs;
    modelLightY = ys;
    // A normal facing up gets 0.9 and facing down 0.1. A sideways normal gets 0.9 only toward a
    // listed light, and only the first six listed lights count: the seventh at (-10, 0) goes
    // unseen behind six at (5, 0).
    struct Case {
        const char* label;
        std::vector<std::pair<float, float>> lights;
        float n[3];
        float expected;
    } cases[] = {
        {"facing the sky light", {}, {0, 1, 0}, 0.9f},
        {"facing away", {}, {0, -1, 0}, 0.1f},
        {"sideways, no list", {}, {-1, 0, 0}, 0.1f},
        {"sideways towards a listed light", {{-10, 0}}, {-1, 0, 0}, 0.9f},
        {"the seventh light is not seen", {{5, 0}, {5, 0}, {5, 0}, {5, 0}, {5, 0}, {5, 0}, {-10, 0}}, {-1, 0, 0}, 0.1f},
        {"half way", {{-10, 0}}, {-0.5f, 0, 0.8660254f}, 0.5086f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        count = (int)c.lights.size();
        // Copies the case's lights into the arrays the globals point to; count says how many are
        // read.
        for (int i = 0; i < count; i++) xs[i] = c.lights[i].first, ys[i] = c.lights[i].second;
        EXPECT_NEAR(lightValue(c.n, 0, 0), c.expected, 0.002f);
    }
    // Back to no listed lights, so later tests in this binary see none.
    count = 0;
}

// ---- the generated fighters ------------------------------------------------------------------
TEST(Md2Content, EveryGeneratedMeshHasEveryAnimationTheGameAsksFor) {
    setUpModels();
    int meshes = 0;
    // Walks each character slot and both forms; a missing .mdl is skipped, but at least 12 must
    // load.
    for (int i = 0; i < MAX_CHARACTERS; i++) {
        for (const char* form : {"normal", "ssj3"}) {
            char path[128];
            std::snprintf(path, sizeof path, "./data/models/char%i/%s.mdl", i, form);
            if (FILE* f = std::fopen(path, "rb"))
                std::fclose(f);
            else
                continue;
            SCOPED_TRACE(path);
            Md2Model m;
            testing::internal::CaptureStdout();
            ASSERT_TRUE(loadModelFile(path, &m));
            // The loader's output is taken and discarded.
            testing::internal::GetCapturedStdout();
            ASSERT_GT(m.frameCount, 0);
            EXPECT_LE(m.triangleCount, MD2_MAX_TRIANGLES);
            EXPECT_GT(m.triangleCount, 200);  // a figure, not a token
            // Each name in md2GameAnimations must exist; each animation must end before the spare
            // last frame, hold at least two frames and carry a rate from the file rather than the
            // default 30.
            for (const char* name : md2GameAnimations) {
                EXPECT_TRUE(hasAnimation(&m, name)) << name;
            }
            for (int a = 0; a < m.animationCount; a++) {
                EXPECT_LT(m.animations[a].end, m.frameCount);  // the spare last frame
                EXPECT_GT(m.animations[a].end - m.animations[a].start, 1) << m.animations[a].name;
                EXPECT_NE(m.animations[a].rate, 30.0f) << m.animations[a].name;  // rates from the file
            }
            meshes++;
        }
    }
    EXPECT_GE(meshes, 12);
}

// ---- the outline's edge list ---------------------------------------------------------------
namespace {
// The edges as sorted (low vertex, high vertex, triangle 1, triangle 2) rows,
// with the corners checked against the triangles they come from.
std::vector<std::array<int, 4>> edgeRows(const Md2Model& m) {
    // edges holds four ints per edge: two corner indices, the first triangle and the second, -1
    // when open. A corner index is 3 × triangle + slot, so corner 4 is slot 1 of triangle 1, read
    // from triangles[7]. Sorting the rows makes the check independent of build order.
    std::vector<std::array<int, 4>> rows;
    for (size_t i = 0; i + 4 <= m.edges.size(); i += 4) {
        int ca = m.edges[i], cb = m.edges[i + 1], t1 = m.edges[i + 2], t2 = m.edges[i + 3];
        EXPECT_EQ(ca / 3, t1) << "corners come from the first triangle";
        EXPECT_EQ(cb / 3, t1);
        int a = m.triangles[6 * (ca / 3) + ca % 3], b = m.triangles[6 * (cb / 3) + cb % 3];
        rows.push_back({std::min(a, b), std::max(a, b), t1, t2});
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void setTriangles(Md2Model& m, std::vector<std::array<int, 3>> tris) {
    // Replaces the mesh's triangles with the given vertex triples, coordinate indices left 0,
    // keeping six ints per triangle as the reader lays them out.
    m.triangleCount = (int)tris.size();
    m.triangles.clear();
    for (auto& t : tris) m.triangles.insert(m.triangles.end(), {t[0], t[1], t[2], 0, 0, 0});
}
}  // namespace

TEST(Md2Edges, SharedEdgesPairTheirTrianglesAndOpenOnesStandAlone) {
    Md2Model m;
    // a closed tetrahedron: six edges, each between two triangles
    setTriangles(m, {{0, 1, 2}, {0, 3, 1}, {1, 3, 2}, {2, 3, 0}});
    buildModelEdges(&m);
    // For example edge 0-1 lies in triangle 0 (0,1,2) and triangle 1 (0,3,1), giving the row {0,
    // 1, 0, 1}.
    std::vector<std::array<int, 4>> want = {{0, 1, 0, 1}, {0, 2, 0, 3}, {0, 3, 1, 3},
                                            {1, 2, 0, 2}, {1, 3, 1, 2}, {2, 3, 2, 3}};
    EXPECT_EQ(edgeRows(m), want);

    // one triangle alone: three open edges. A triangle folded flat (two
    // corners on one vertex) has no side of no length, and its two other
    // sides lie on each other: one edge between it and itself, which never
    // lies between a drawn and a hidden triangle.
    setTriangles(m, {{4, 5, 6}, {7, 7, 8}});
    buildModelEdges(&m);
    want = {{4, 5, 0, -1}, {4, 6, 0, -1}, {5, 6, 0, -1}, {7, 8, 1, 1}};
    EXPECT_EQ(edgeRows(m), want);

    // three triangles on one edge: listed once for each, as open edges
    setTriangles(m, {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}});
    buildModelEdges(&m);
    // Each of the three triangles on edge 0-1 lists it with -1 as its second triangle, so three
    // rows match.
    int spine = 0;
    for (auto& r : edgeRows(m)) spine += r[0] == 0 && r[1] == 1 && r[3] == -1;
    EXPECT_EQ(spine, 3);

    // a mesh with no triangles has no edges
    setTriangles(m, {});
    // Building from no triangles must also drop the edges left by the previous call.
    buildModelEdges(&m);
    EXPECT_TRUE(m.edges.empty());
}
