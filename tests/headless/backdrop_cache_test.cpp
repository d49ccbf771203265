// When the backdrop is laid from the picture kept while the view stands
// still: kept only after a frame of standing still, laid only for exactly the
// view it shows, never for a view that differs in the least.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "render/backdrop_cache.h"

namespace {

// Every field that the view comparison looks at gets a fixed value here, so each test can make a
// differing view by changing just one of them; the viewport's first two entries are left as the
// type sets them.
BackdropView baseView() {
    BackdropView v;
    v.cameraX = -0.35f;
    v.cameraY = -2.3f;
    v.cameraZoom = 1.25f;
    v.screenShake = 0;
    v.strength = 1;
    v.windowWidth = 800;
    v.windowHeight = 600;
    v.slot = 45;
    v.uploads = 120;
    v.blending = 1;
    v.alphaTest = 1;
    // One fixed projection; the "another projection" change alters its entry 5 from 2.41 to 2.4.
    const float projection[16] = {1.81f, 0, 0, 0, 0, 2.41f, 0, 0, 0, 0, -1.01f, -1, 0, 0, -0.2f, 0};
    for (int i = 0; i < 16; i++) v.projection[i] = projection[i];
    v.viewport[2] = 800;
    v.viewport[3] = 600;
    return v;
}

// The ways of a run of frames as letters: D drawn, K drawn and kept, L laid.
std::string ways(const std::vector<BackdropView>& frames) {
    // The kept picture is state shared by every call, so each run starts with none kept; without
    // this a case would inherit the view kept by the case before it.
    forgetKeptBackdrop();
    std::string s;
    for (const BackdropView& v : frames) {
        // Called once per frame and in order, since the way chosen depends on the previous frame's
        // view and on which view is kept.
        BackdropWay w = backdropWay(v);
        // Any way other than the two drawing ones counts as laid.
        s += w == BACKDROP_DRAW ? 'D' : w == BACKDROP_DRAW_AND_KEEP ? 'K' : 'L';
    }
    return s;
}

// Shifts only the camera across; 0.01 and 0.02 give two views that differ from the base view and
// from each other.
BackdropView moved(float dx) {
    BackdropView v = baseView();
    v.cameraX += dx;
    return v;
}

}  // namespace

// The rule the cases trace: a view seen for the first time is drawn, its second frame in a row is
// drawn and kept, and later frames of the kept view are laid. In "back to the kept view", b is
// seen only once, so a stays kept and is laid as soon as it returns; in "moving after a kept
// view", b's second frame replaces a as the kept view.
TEST(BackdropCache, KeptAfterAFrameStillAndLaidOnlyForTheSameView) {
    BackdropView a = baseView(), b = moved(0.01f), c = moved(0.02f);
    struct Case {
        const char* what;
        std::vector<BackdropView> frames;
        const char* expected;
    } cases[] = {
        {"standing still", {a, a, a, a, a}, "DKLLL"},
        {"moving every frame: nothing kept, nothing extra", {a, b, c, a, b, c}, "DDDDDD"},
        {"moving after a kept view", {a, a, a, b, b, b, b}, "DKLDKLL"},
        {"back to the kept view", {a, a, b, a, a}, "DKDLL"},
        {"one still frame between moves is not enough to lay", {a, b, b, c, b}, "DDKDL"},
    };
    // The case's description labels a failing string.
    for (const Case& k : cases) EXPECT_EQ(ways(k.frames), k.expected) << k.what;
}

// Every part of the view makes another view, however small the change.
TEST(BackdropCache, AnyChangeOfTheViewDrawsAnew) {
    // Each change moves one field by the least amount possible: std::nextafter gives the next
    // representable float, so only exact equality can tell the two views apart.
    struct Change {
        const char* what;
        std::function<void(BackdropView&)> apply;
    } changes[] = {
        {"camera across", [](BackdropView& v) { v.cameraX = std::nextafter(v.cameraX, 1.0f); }},
        {"camera up", [](BackdropView& v) { v.cameraY = std::nextafter(v.cameraY, 1.0f); }},
        {"zoom", [](BackdropView& v) { v.cameraZoom = std::nextafter(v.cameraZoom, 9.0f); }},
        {"screen shake", [](BackdropView& v) { v.screenShake = 0.05f; }},
        {"dimmed", [](BackdropView& v) { v.strength = 0.3f; }},
        {"window width", [](BackdropView& v) { v.windowWidth = 1024; }},
        {"window height", [](BackdropView& v) { v.windowHeight = 768; }},
        {"another level's backdrop", [](BackdropView& v) { v.slot = 46; }},
        {"a picture uploaded anew", [](BackdropView& v) { v.uploads++; }},
        {"blending", [](BackdropView& v) { v.blending = 0; }},
        {"alpha test", [](BackdropView& v) { v.alphaTest = 0; }},
        {"another projection", [](BackdropView& v) { v.projection[5] = 2.4f; }},
        {"another viewport", [](BackdropView& v) { v.viewport[0] = 1; }},
    };
    for (const Change& c : changes) {
        BackdropView a = baseView(), b = baseView();
        c.apply(b);
        EXPECT_FALSE(sameBackdropView(a, b)) << c.what;
        // After a is kept and laid, b must start over with a draw and then a keep, which shows
        // that the change also replaces the kept view.
        EXPECT_EQ(ways({a, a, a, b, b, b}), "DKLDKL") << c.what;
    }
}

TEST(BackdropCache, SwitchedOffOrForgottenDrawsTheUsualWay) {
    BackdropView a = baseView();
    // The switch is global. While it is off, even a still view is drawn every frame. It is turned
    // back on so that the rest of the tests run with keeping allowed.
    keepBackdropPicture = false;
    EXPECT_EQ(ways({a, a, a, a}), "DDDD");
    keepBackdropPicture = true;

    // a failed copy forgets: the view must stand still again before it is kept
    forgetKeptBackdrop();
    EXPECT_EQ(backdropWay(a), BACKDROP_DRAW);
    EXPECT_EQ(backdropWay(a), BACKDROP_DRAW_AND_KEEP);
    // The kept view answers true only after its keeping frame.
    EXPECT_TRUE(backdropKeptFor(a));
    forgetKeptBackdrop();
    EXPECT_FALSE(backdropKeptFor(a));
    EXPECT_EQ(backdropWay(a), BACKDROP_DRAW);
    EXPECT_EQ(backdropWay(a), BACKDROP_DRAW_AND_KEEP);

    // the frames laid from the kept picture are counted
    uint32_t laid = backdropFramesFromKept;
    EXPECT_EQ(backdropWay(a), BACKDROP_FROM_KEPT);
    EXPECT_EQ(backdropWay(a), BACKDROP_FROM_KEPT);
    EXPECT_EQ(backdropFramesFromKept, laid + 2);
    // A view far from the kept one is not reported as kept.
    EXPECT_FALSE(backdropKeptFor(moved(0.5f)));
}

// ---- the field kept with the backdrop ----------------------------------------------------

namespace {

// A field view built on the base backdrop view; movingBetween is 0, which the field tests need for
// the field to be kept.
FieldView baseField() {
    FieldView f;
    f.backdrop = baseView();
    f.terrainShapes = 7;
    f.level = 0;
    f.outlines = 1;
    f.movingBetween = 0;
    return f;
}

// D drawn, K drawn and kept, L laid.
std::string fieldWays(const std::vector<FieldView>& frames) {
    // The field keeps its own picture, apart from the backdrop's, so that picture is forgotten
    // separately before each run.
    forgetKeptField();
    std::string s;
    for (const FieldView& v : frames) {
        FieldWay w = fieldWay(v);
        s += w == FIELD_DRAW ? 'D' : w == FIELD_DRAW_AND_KEEP ? 'K' : 'L';
    }
    return s;
}

}  // namespace

// A frame with movingBetween set is always drawn and never kept, but it does not forget the kept
// field, so in the third case a is laid again right after it. In the last case the moved view is
// kept in place of a, so the return to a draws.
TEST(FieldCache, KeptAfterAFrameStillAndNeverWithMotesBetween) {
    FieldView a = baseField(), moving = baseField(), other = baseField();
    moving.movingBetween = 1;
    other.backdrop.cameraX += 0.01f;
    struct Case {
        const char* what;
        std::vector<FieldView> frames;
        const char* expected;
    } cases[] = {
        {"standing still", {a, a, a, a}, "DKLL"},
        {"motes rising between backdrop and ground", {moving, moving, moving}, "DDD"},
        {"motes start over a kept field, then stop: the kept one is still good", {a, a, a, moving, a, a}, "DKLDLL"},
        {"the view moves", {a, a, other, other, other, a}, "DKDKLD"},
    };
    for (const Case& k : cases) EXPECT_EQ(fieldWays(k.frames), k.expected) << k.what;
}

// Terrain, level, outlines and the nested backdrop view all take part in the field comparison, so
// each change must be drawn and kept anew like any new view.
TEST(FieldCache, AnyChangeOfTerrainLevelOutlinesOrBackdropDrawsAnew) {
    struct Change {
        const char* what;
        std::function<void(FieldView&)> apply;
    } changes[] = {
        {"the terrain sent anew", [](FieldView& v) { v.terrainShapes++; }},
        {"another level", [](FieldView& v) { v.level = 1; }},
        {"outlines off", [](FieldView& v) { v.outlines = 0; }},
        {"the backdrop dimmed", [](FieldView& v) { v.backdrop.strength = 0.5f; }},
        {"the screen shaking", [](FieldView& v) { v.backdrop.screenShake = 0.02f; }},
    };
    for (const Change& c : changes) {
        FieldView a = baseField(), b = baseField();
        c.apply(b);
        EXPECT_FALSE(sameFieldView(a, b)) << c.what;
        EXPECT_EQ(fieldWays({a, a, a, b, b, b}), "DKLDKL") << c.what;
    }
}

TEST(FieldCache, SwitchedOffOrForgottenDrawsTheUsualWay) {
    FieldView a = baseField();
    // The field switch is separate from the backdrop one and is likewise turned back on.
    keepFieldPicture = false;
    EXPECT_EQ(fieldWays({a, a, a}), "DDD");
    keepFieldPicture = true;
    EXPECT_EQ(fieldWays({a, a}), "DK");
    // fieldFramesFromKept is global too, so one laid frame is checked as a rise of 1 over a
    // snapshot.
    uint32_t laid = fieldFramesFromKept;
    EXPECT_EQ(fieldWay(a), FIELD_FROM_KEPT);
    EXPECT_EQ(fieldFramesFromKept, laid + 1);
    // a failed blit forgets: standing still again before it is kept
    forgetKeptField();
    EXPECT_EQ(fieldWay(a), FIELD_DRAW);
    EXPECT_EQ(fieldWay(a), FIELD_DRAW_AND_KEEP);
}

TEST(FieldCache, AViewThatCannotBeKeptIsDrawnUntilItChanges) {
    FieldView a = baseField(), b = baseField();
    b.terrainShapes++;
    forgetKeptField();
    EXPECT_EQ(fieldWay(a), FIELD_DRAW);
    EXPECT_EQ(fieldWay(a), FIELD_DRAW_AND_KEEP);
    // After its keeping frame the view is marked as one that cannot be kept: the test expects it
    // to be drawn on every later frame, while a changed view b goes through draw, keep and lay
    // again.
    cannotKeepField();  // its marks were too many
    std::string s;
    // Built inline rather than with fieldWays, which would first call forgetKeptField and so start
    // from another state.
    for (const FieldView& v : {a, a, a, b, b, b}) {
        FieldWay w = fieldWay(v);
        s += w == FIELD_DRAW ? 'D' : w == FIELD_DRAW_AND_KEEP ? 'K' : 'L';
    }
    // The three frames of a are only drawn; then b gives D, K, L.
    EXPECT_EQ(s, "DDDDKL");
}
