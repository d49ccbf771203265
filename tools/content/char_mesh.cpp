// The generated fighter: solids on rigid bones, the poses of every animation,
// and the MD2 writer.
#include "tools/content/char_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const float PI = 3.14159265f;
// Degrees to radians; every angle in poses and rotations is given in degrees.
float rad(float deg) { return deg * PI / 180.0f; }

struct V3 {
    float x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// A zero-length vector is returned unchanged instead of being divided by zero.
V3 normalise(V3 a) {
    float l = std::sqrt(dot(a, a));
    return l > 0 ? a * (1.0f / l) : a;
}

// A rigid transform: p' = m p + t.
struct Xf {
    // Row-major: m[i][j] weighs input component j into output component i.
    float m[3][3];
    V3 t;
};
Xf identity() {
    Xf x{};
    x.m[0][0] = x.m[1][1] = x.m[2][2] = 1;
    return x;
}
V3 apply(const Xf& x, V3 p) {
    return {x.m[0][0] * p.x + x.m[0][1] * p.y + x.m[0][2] * p.z + x.t.x,
            x.m[1][0] * p.x + x.m[1][1] * p.y + x.m[1][2] * p.z + x.t.y,
            x.m[2][0] * p.x + x.m[2][1] * p.y + x.m[2][2] * p.z + x.t.z};
}
// The rotation is the matrix product a.m · b.m and the translation is b's moved by a, so applying
// the result equals applying b, then a.
Xf compose(const Xf& a, const Xf& b) {  // a after b
    Xf r{};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    r.t = apply(a, b.t);
    return r;
}
// Right-handed rotations: rotX(90) turns +y into +z, rotY(90) turns +x into -z, rotZ(90) turns +x
// into +y.
Xf rotX(float deg) {
    Xf x = identity();
    float c = std::cos(rad(deg)), s = std::sin(rad(deg));
    x.m[1][1] = c, x.m[1][2] = -s, x.m[2][1] = s, x.m[2][2] = c;
    return x;
}
Xf rotY(float deg) {
    Xf x = identity();
    float c = std::cos(rad(deg)), s = std::sin(rad(deg));
    x.m[0][0] = c, x.m[0][2] = s, x.m[2][0] = -s, x.m[2][2] = c;
    return x;
}
Xf rotZ(float deg) {
    Xf x = identity();
    float c = std::cos(rad(deg)), s = std::sin(rad(deg));
    x.m[0][0] = c, x.m[0][1] = -s, x.m[1][0] = s, x.m[1][1] = c;
    return x;
}
Xf shift(V3 t) {
    Xf x = identity();
    x.t = t;
    return x;
}

// ---- the skeleton -------------------------------------------------------------------------
// "L" limbs sit on the +x side, "R" limbs on the -x side.
enum Bone {
    PELVIS, CHEST, HEAD, UARM_L, FARM_L, HAND_L, UARM_R, FARM_R, HAND_R,
    THIGH_L, SHIN_L, FOOT_L, THIGH_R, SHIN_R, FOOT_R, BONE_COUNT
};
// Indexed by Bone; each parent comes earlier in the enum than its child, which lets poseBones
// build every world transform in one forward pass.
const int boneParent[BONE_COUNT] = {-1, PELVIS, CHEST, CHEST, UARM_L, FARM_L, CHEST, UARM_R, FARM_R,
                                    PELVIS, THIGH_L, SHIN_L, PELVIS, THIGH_R, SHIN_R};

// A pose: joint angles in degrees. Arms and legs: index 0 is the +x side.
struct Pose {
    float rise;          // the whole body up (+) or down
    float forward;       // the whole body forward
    float lean;          // pitch of the pelvis, forward positive
    float roll;          // roll of the pelvis about the forward axis
    float bend;          // chest forward
    float twist;         // chest turned about the spine
    float nod;           // head down (+) or up
    float armFwd[2];     // arm swung forward (90: straight ahead, 180: straight up)
    float armOut[2];     // arm raised sideways (negative: across the body)
    float elbow[2];      // forearm bent forward
    float legFwd[2];     // thigh swung forward
    float legOut[2];
    float knee[2];       // shin bent back
    float foot[2];       // toes down (+)
};

// Treats a Pose as a flat array of floats and blends every field: t = 0 gives a, t = 1 gives b.
// This holds only while Pose contains nothing but floats.
Pose lerp(const Pose& a, const Pose& b, float t) {
    Pose r;
    const float* pa = reinterpret_cast<const float*>(&a);
    const float* pb = reinterpret_cast<const float*>(&b);
    float* pr = reinterpret_cast<float*>(&r);
    for (size_t i = 0; i < sizeof(Pose) / sizeof(float); i++) pr[i] = pa[i] + (pb[i] - pa[i]) * t;
    return r;
}
// Smoothstep: 0 stays 0, 0.5 stays 0.5, 1 stays 1, with zero slope at both ends, so blends start
// and stop gently.
float smooth(float t) { return t * t * (3 - 2 * t); }

// Bone transforms of a pose, in model space.
void poseBones(const Pose& p, const Build& b, Xf out[BONE_COUNT]) {
    // Lengths along the body scale with b.height; the shoulder width comes straight from the
    // build.
    const float h = b.height;
    const float sh = b.shoulders;
    for (int i = 0; i < BONE_COUNT; i++) {
        Xf local = identity();
        int s = 0;  // side of a limb: 0 (+x) or 1 (-x)
        float sign = 1;
        switch (i) {
        case PELVIS:
            // The pelvis sits 19 height units up plus rise; lean is applied first and roll after
            // it, then the whole is moved into place.
            local = compose(shift({0, 19 * h + p.rise, p.forward}), compose(rotZ(p.roll), rotX(p.lean)));
            break;
        case CHEST:
            local = compose(shift({0, 2 * h, 0}), compose(rotY(p.twist), rotX(p.bend)));
            break;
        case HEAD:
            local = compose(shift({0, 10.6f * h, 0.3f}), rotX(p.nod));
            break;
        case UARM_L:
        case UARM_R:
            s = i == UARM_L ? 0 : 1;
            sign = s == 0 ? 1.0f : -1.0f;
            // sign mirrors the -x arm: its offset goes to -x and its sideways angle flips, so a
            // positive armOut raises either arm away from the body. armFwd is negated because
            // rotX(-θ) swings a limb hanging along -y toward +z: 90 points straight ahead, 180
            // straight up.
            local = compose(shift({sign * sh, 9.6f * h, 0}), compose(rotZ(sign * p.armOut[s]), rotX(-p.armFwd[s])));
            break;
        case FARM_L:
        case FARM_R:
            s = i == FARM_L ? 0 : 1;
            local = compose(shift({0, -6.5f * h, 0}), rotX(-p.elbow[s]));
            break;
        case HAND_L:
        case HAND_R:
            local = shift({0, -6.0f * h, 0});
            break;
        case THIGH_L:
        case THIGH_R:
            s = i == THIGH_L ? 0 : 1;
            sign = s == 0 ? 1.0f : -1.0f;
            // The hips spread with chest width: 2.7 units to each side when b.chest is 4.
            local = compose(shift({sign * 2.7f * (b.chest / 4.0f), -1.0f * h, 0}),
                            compose(rotZ(sign * p.legOut[s]), rotX(-p.legFwd[s])));
            break;
        case SHIN_L:
        case SHIN_R:
            s = i == SHIN_L ? 0 : 1;
            // rotX with a positive knee angle swings the shin from -y toward -z, bending it
            // backward.
            local = compose(shift({0, -8.5f * h, 0}), rotX(p.knee[s]));
            break;
        case FOOT_L:
        case FOOT_R:
            s = i == FOOT_L ? 0 : 1;
            local = compose(shift({0, -8.0f * h, 0}), rotX(p.foot[s]));
            break;
        }
        // A child's world transform is its parent's world transform after its own local one; this
        // relies on out[parent] already being filled.
        out[i] = boneParent[i] < 0 ? local : compose(out[boneParent[i]], local);
    }
}

// ---- building the body ------------------------------------------------------------------------
struct Builder {
    std::vector<V3> local;     // rest position in its bone's space
    std::vector<int> bone;
    std::vector<float> u, v;
    std::vector<MeshTriangle> tris;
    std::vector<V3> triInside; // a point inside the solid, bone space, per triangle
    std::vector<int> triBone;

    int vertex(int b, V3 p) {
        local.push_back(p);
        bone.push_back(b);
        return (int)local.size() - 1;
    }
    // Squeezes the t of later coord calls into [tLow, tHigh] of the region; a caller that changes
    // it has to restore 0 and 1 afterward.
    float tLow = 0, tHigh = 1;  // part of the region's height in use
    // Maps (s, t) in [0, 1] into the region's rectangle, kept 2/256 inside its edges so sampling
    // does not bleed into the neighbouring region. For the skin region (u 0.75 to 1), s = 0 gives
    // u ≈ 0.7578.
    int coord(int region, float s, float t) {
        t = tLow + (tHigh - tLow) * t;
        float r[4];
        skinRegionRect(region, r);
        const float inset = 2.0f / 256.0f;
        s = s < 0 ? 0 : s > 1 ? 1 : s;
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        u.push_back(r[0] + inset + (r[2] - r[0] - 2 * inset) * s);
        v.push_back(r[1] + inset + (r[3] - r[1] - 2 * inset) * t);
        return (int)u.size() - 1;
    }
    void triangle(int b, int a0, int a1, int a2, int c0, int c1, int c2, V3 inside) {
        tris.push_back({{a0, a1, a2}, {c0, c1, c2}});
        triInside.push_back(inside);
        triBone.push_back(b);
    }
};

// A solid turned about an axis: rings of (position along the axis, radius
// across x, radius across z), closed with a point at each end. The axis runs
// from `origin` along `dir`; `across` is the ring's x direction.
struct Ring {
    float along, rx, rz;
};
void lathe(Builder& B, int bone, int region, V3 origin, V3 dir, V3 across, const std::vector<Ring>& rings,
           int sides) {
    dir = normalise(dir);
    // Removes from across its component along dir and normalises it, so across and other form a
    // right-angled frame around the axis even if the caller's across is slanted.
    across = normalise(across - dir * dot(across, dir));
    V3 other = cross(dir, across);
    const int n = (int)rings.size();
    std::vector<int> ringStart(n);
    for (int r = 0; r < n; r++) {
        ringStart[r] = (int)B.local.size();
        for (int k = 0; k < sides; k++) {
            float a = 2 * PI * k / sides;
            V3 p = origin + dir * rings[r].along + across * (std::cos(a) * rings[r].rx) +
                   other * (std::sin(a) * rings[r].rz);
            B.vertex(bone, p);
        }
    }
    // Skin coordinates: u around (sides + 1 columns, the seam twice), t along.
    std::vector<int> coordStart(n);
    for (int r = 0; r < n; r++) {
        coordStart[r] = (int)B.u.size();
        // t runs from 1 at the first ring to 0 at the last; a single ring gets 0.5.
        float t = n > 1 ? 1.0f - (float)r / (float)(n - 1) : 0.5f;
        // Each ring gets sides + 1 coordinates: the last column has s = 1 while its vertex wraps
        // back to column 0, so the final quad's texture does not run backward across the seam.
        for (int k = 0; k <= sides; k++) B.coord(region, (float)k / sides, t);
    }
    for (int r = 0; r + 1 < n; r++) {
        // A point on the axis halfway between the two rings; buildFighterMesh uses it to turn each
        // triangle to face outward.
        V3 inside = origin + dir * ((rings[r].along + rings[r + 1].along) * 0.5f);
        for (int k = 0; k < sides; k++) {
            // Vertex indices wrap with k1, but skin coordinates use k + 1 to reach the duplicated
            // seam column.
            int k1 = (k + 1) % sides;
            int a = ringStart[r] + k, b = ringStart[r] + k1, c = ringStart[r + 1] + k, d = ringStart[r + 1] + k1;
            int ca = coordStart[r] + k, cb = coordStart[r] + k + 1, cc = coordStart[r + 1] + k,
                cd = coordStart[r + 1] + k + 1;
            B.triangle(bone, a, c, b, ca, cc, cb, inside);
            B.triangle(bone, b, c, d, cb, cc, cd, inside);
        }
    }
    // End caps: a point on the axis a little beyond each end ring.
    for (int end = 0; end < 2; end++) {
        int r = end == 0 ? 0 : n - 1;
        int inner = end == 0 ? 1 : n - 2;
        // away is +1 when the end ring lies farther along the axis than its neighbour, so the cap
        // tip always points out of the solid. It sits a quarter of rx + rz beyond the ring: radii
        // 2 and 2 put it 1 unit out.
        float away = rings[r].along > rings[inner].along ? 1.0f : -1.0f;
        float along = rings[r].along + away * (rings[r].rx + rings[r].rz) * 0.25f;
        int tip = B.vertex(bone, origin + dir * along);
        int ct = B.coord(region, 0.5f, end == 0 ? 1.0f : 0.0f);
        V3 inside = origin + dir * rings[r].along;
        for (int k = 0; k < sides; k++) {
            int k1 = (k + 1) % sides;
            B.triangle(bone, ringStart[r] + k, ringStart[r] + k1, tip, coordStart[r] + k, coordStart[r] + k + 1, ct,
                       inside);
        }
    }
}

// An ellipsoid: `rings` bands of `sides` points between its two poles. The
// skin wraps around once (u) and from the bottom pole to the top (t).
void ellipsoid(Builder& B, int bone, int region, V3 centre, V3 radii, int sides, int rings, float uOffset = 0) {
    // The poles sit on the vertical axis; between them are rings - 1 bands of sides vertices, so
    // rings must be at least 2.
    int top = B.vertex(bone, {centre.x, centre.y + radii.y, centre.z});
    std::vector<int> band(rings - 1);
    for (int r = 1; r < rings; r++) {
        // th is the angle from the top pole, running from π/rings down toward the bottom.
        float th = PI * r / rings;
        band[r - 1] = (int)B.local.size();
        for (int k = 0; k < sides; k++) {
            float ph = 2 * PI * k / sides;
            B.vertex(bone, {centre.x + radii.x * std::sin(th) * std::cos(ph), centre.y + radii.y * std::cos(th),
                            centre.z + radii.z * std::sin(th) * std::sin(ph)});
        }
    }
    int bottom = B.vertex(bone, {centre.x, centre.y - radii.y, centre.z});
    std::vector<int> coords(rings + 1);
    for (int r = 0; r <= rings; r++) {
        coords[r] = (int)B.u.size();
        for (int k = 0; k <= sides; k++) {
            // uOffset turns the seam around the solid; values past 1 wrap back. The last column is
            // forced to exactly 1 only when there is no offset.
            float s = (float)k / sides + uOffset;
            if (s > 1) s -= 1;
            if (k == sides && uOffset == 0) s = 1;
            B.coord(region, s, 1.0f - (float)r / rings);
        }
    }
    for (int k = 0; k < sides; k++) {
        int k1 = (k + 1) % sides;
        // Per column: a fan from the top pole, quads between neighbouring bands, and a fan to the
        // bottom pole.
        B.triangle(bone, top, band[0] + k, band[0] + k1, coords[0] + k, coords[1] + k, coords[1] + k + 1, centre);
        for (int r = 0; r + 2 < rings; r++)  {
            int a = band[r] + k, b = band[r] + k1, c = band[r + 1] + k, d = band[r + 1] + k1;
            int ca = coords[r + 1] + k, cb = coords[r + 1] + k + 1, cc = coords[r + 2] + k, cd = coords[r + 2] + k + 1;
            B.triangle(bone, a, c, b, ca, cc, cb, centre);
            B.triangle(bone, b, c, d, cb, cc, cd, centre);
        }
        B.triangle(bone, band[rings - 2] + k, bottom, band[rings - 2] + k1, coords[rings - 1] + k, coords[rings] + k,
                   coords[rings - 1] + k + 1, centre);
    }
}

// A box with its own skin square per face.
void box(Builder& B, int bone, int region, V3 c, V3 h) {
    // Bit 0 of i picks +x, bit 1 +y and bit 2 +z for each corner.
    int corner[8];
    for (int i = 0; i < 8; i++)
        corner[i] = B.vertex(bone, {c.x + (i & 1 ? h.x : -h.x), c.y + (i & 2 ? h.y : -h.y), c.z + (i & 4 ? h.z : -h.z)});
    // Each face lists four corners around its edge; their turn direction does not matter, since
    // buildFighterMesh fixes winding against the centre c.
    static const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : faces) {
        // Every face gets its own four coordinates from 0.1 to 0.9 of the region, so each face
        // shows the same square of skin.
        int c0 = B.coord(region, 0.1f, 0.1f), c1 = B.coord(region, 0.9f, 0.1f), c2 = B.coord(region, 0.9f, 0.9f),
            c3 = B.coord(region, 0.1f, 0.9f);
        B.triangle(bone, corner[f[0]], corner[f[1]], corner[f[2]], c0, c1, c2, c);
        B.triangle(bone, corner[f[0]], corner[f[2]], corner[f[3]], c0, c2, c3, c);
    }
}

// A cone from a base ring round `base` to `tip` (hair spikes, the nose).
void cone(Builder& B, int bone, int region, V3 base, V3 tip, float radius, int sides, float s0, float s1) {
    V3 dir = normalise(tip - base);
    // A helper axis that is never nearly parallel to dir, so the cross product that follows cannot
    // collapse to zero.
    V3 any = std::fabs(dir.y) < 0.9f ? V3{0, 1, 0} : V3{1, 0, 0};
    V3 a = normalise(cross(dir, any)), b = cross(dir, a);
    int first = (int)B.local.size();
    for (int k = 0; k < sides; k++) {
        float ph = 2 * PI * k / sides;
        B.vertex(bone, base + a * (std::cos(ph) * radius) + b * (std::sin(ph) * radius));
    }
    int t = B.vertex(bone, tip);
    // A point half a radius behind the base closes the bottom as a shallow cone rather than a flat
    // disc.
    int back = B.vertex(bone, base - dir * (radius * 0.5f));
    int ct = B.coord(region, (s0 + s1) * 0.5f, 0.95f);
    int cb = B.coord(region, (s0 + s1) * 0.5f, 0.05f);
    // Nudged just past the base toward the tip so the inside point lies within the cone for the
    // winding test.
    V3 inside = base + dir * 0.01f;
    for (int k = 0; k < sides; k++) {
        int k1 = (k + 1) % sides;
        int ca = B.coord(region, s0 + (s1 - s0) * k / sides, 0.1f);
        int cc = B.coord(region, s0 + (s1 - s0) * (k + 1) / sides, 0.1f);
        B.triangle(bone, first + k, first + k1, t, ca, cc, ct, inside);
        B.triangle(bone, first + k1, first + k, back, cc, ca, cb, inside);
    }
}

// Everything of the body, in bone space.
void buildBody(Builder& B, const FighterShape& shape) {
    const Build& b = shape.build;
    // h scales lengths along the body, L the thickness of limbs, head and neck, c the width of the
    // torso.
    const float h = b.height, L = b.limb, c = b.chest;
    const V3 down{0, -1, 0}, up{0, 1, 0}, side{1, 0, 0};

    // Hips and belt.
    lathe(B, PELVIS, REGION_PANTS, {0, -3.0f * h, 0}, up,
          side, {{0, c * 0.95f, c * 0.7f}, {2.2f * h, c * 1.0f, c * 0.75f}}, 10);
    lathe(B, PELVIS, REGION_BELT, {0, 1.2f * h, 0}, up, side,
          {{0, c * 1.04f, c * 0.8f}, {1.8f * h, c * 1.02f, c * 0.78f}}, 10);
    // Chest: waist to shoulders, jacket region (front at u = 0.25).
    lathe(B, CHEST, REGION_TOP, {0, 0, 0}, up, side,
          {{0, c * 0.95f, c * 0.72f}, {4.0f * h, c * 1.1f, c * 0.8f}, {8.0f * h, b.shoulders * 0.95f, c * 0.85f},
           {10.2f * h, b.shoulders * 0.75f, c * 0.7f}},
          10);
    // Neck and head.
    lathe(B, HEAD, REGION_SKIN, {0, -1.5f * h, -0.2f}, up, side, {{0, 1.9f * L, 1.7f * L}, {3.0f * h, 1.7f * L, 1.5f * L}}, 8);
    const float r = b.head;
    // Sits on the neck at 1.2 height units plus 0.9 of the head radius, pushed slightly forward.
    const V3 headCentre{0, 1.2f * h + 0.9f * r, 0.3f};
    ellipsoid(B, HEAD, REGION_HEAD, headCentre, {r * 0.88f, r, r * 0.95f}, 14, 9);
    // A four-sided cone forward of the face, low on the head, makes the nose.
    cone(B, HEAD, REGION_SKIN, headCentre + V3{0, -0.25f * r, 0.86f * r}, headCentre + V3{0, -0.42f * r, 1.22f * r},
         0.35f * r, 4, 0.2f, 0.8f);
    // Ears.
    for (int s = -1; s <= 1; s += 2)
        ellipsoid(B, HEAD, REGION_SKIN, headCentre + V3{s * 0.86f * r, -0.1f * r, 0}, {0.2f * r, 0.32f * r, 0.22f * r}, 5, 3);

    // Hair: a shell over the scalp, cut higher at the forehead, and spikes.
    {
        const HairStyle& hs = shape.hair;
        const int cols = 14, rows = 5;
        // The hair shell is 7 percent larger than the head so it covers the scalp.
        const float R = 1.07f;
        int topV = B.vertex(HEAD, headCentre + V3{0, r * R, -0.1f});
        std::vector<int> grid(cols * rows);
        for (int row = 0; row < rows; row++) {
            for (int k = 0; k < cols; k++) {
                float ph = 2 * PI * k / cols;
                // sin(ph) is 1 facing +z, so thMax shrinks from 112 degrees at the back and sides
                // to 54 at the forehead; each row covers a fifth of that span.
                float front = std::max(0.0f, std::sin(ph));  // 1 at the forehead (+z)
                float thMax = rad(112 - 58 * front);
                float th = thMax * (row + 1) / rows;
                grid[row * cols + k] = B.vertex(HEAD, headCentre + V3{r * 0.88f * R * std::sin(th) * std::cos(ph),
                                                                     r * R * std::cos(th) + 0.15f,
                                                                     r * 0.95f * R * std::sin(th) * std::sin(ph) - 0.1f});
            }
        }
        int ctop = B.coord(REGION_HAIR, 0.5f, 0.95f);
        for (int k = 0; k < cols; k++) {
            int k1 = (k + 1) % cols;
            float s0 = (float)k / cols, s1 = (float)(k + 1) / cols;
            B.triangle(HEAD, topV, grid[k], grid[k1], ctop, B.coord(REGION_HAIR, s0, 0.8f), B.coord(REGION_HAIR, s1, 0.8f),
                       headCentre);
            for (int row = 0; row + 1 < rows; row++) {
                // Hair t runs from 0.8 at the top row down to 0.1 at the last.
                float t0 = 0.8f - 0.7f * row / (rows - 1), t1 = 0.8f - 0.7f * (row + 1) / (rows - 1);
                int a = grid[row * cols + k], bb = grid[row * cols + k1], cc = grid[(row + 1) * cols + k],
                    d = grid[(row + 1) * cols + k1];
                int ca = B.coord(REGION_HAIR, s0, t0), cb = B.coord(REGION_HAIR, s1, t0), ccc = B.coord(REGION_HAIR, s0, t1),
                    cd = B.coord(REGION_HAIR, s1, t1);
                B.triangle(HEAD, a, cc, bb, ca, ccc, cb, headCentre);
                B.triangle(HEAD, bb, cc, d, cb, ccc, cd, headCentre);
            }
        }
        // Spikes on three rings round the crown; the face stays clear.
        const float ringTheta[3] = {18, 50, 85};
        // Splits hs.spikes into a quarter, a half and the rest, with at least 1, 2 and 2: spikes =
        // 8 gives 2, 4 and 2; spikes = 0 gives 1, 2 and 2.
        const int perRing[3] = {std::max(1, hs.spikes / 4), std::max(2, hs.spikes / 2), std::max(2, hs.spikes - hs.spikes / 4 - hs.spikes / 2)};
        int spike = 0;
        for (int ring = 0; ring < 3; ring++) {
            for (int i = 0; i < perRing[ring]; i++, spike++) {
                // Each ring is staggered by half a step plus 0.3 radians so its spikes fall
                // between those of the ring before.
                float ph = 2 * PI * (i + 0.5f * ring) / perRing[ring] + 0.3f * ring;
                float th = rad(ringTheta[ring]);
                V3 n{std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph)};
                // A spike pointing forward (z above 0.35) off the crown would cover the face: on
                // the outer ring it is always dropped, on the middle ring it is kept only with a
                // positive fringe, and then it bends down and forward and is shortened to 0.55.
                bool overFace = n.z > 0.35f && ring > 0;
                if (overFace && (ring == 2 || hs.fringe <= 0)) continue;
                V3 base = headCentre + V3{n.x * r * 0.95f, n.y * r * 0.95f + 0.15f, n.z * r * 0.95f - 0.1f};
                V3 dir = n + V3{0, hs.lift * 1.6f, 0} + V3{0, 0, -hs.sweep} + V3{0, -hs.tail * (float)ring, 0};
                if (overFace) dir = n + V3{0, -0.6f * hs.fringe + 0.4f * hs.lift, 0.4f};
                dir = normalise(dir);
                // sin(2.7·spike) varies lengths by up to 25 percent from spike to spike;
                // outer-ring spikes also grow by hs.tail.
                float len = hs.length * (1.0f + 0.25f * std::sin(2.7f * spike)) * (ring == 2 ? 1.0f + hs.tail : 1.0f);
                if (overFace) len *= 0.55f;
                // Spikes cycle through six columns of the hair region.
                float s0 = (float)(spike % 6) / 6, s1 = s0 + 1.0f / 6;
                cone(B, HEAD, REGION_HAIR, base, base + dir * len, r * 0.38f, 5, s0, s1);
            }
        }
    }

    // Arms: shoulder, sleeve, bare upper arm, forearm with a band, fist.
    for (int s = 0; s < 2; s++) {
        int ua = s == 0 ? UARM_L : UARM_R, fa = s == 0 ? FARM_L : FARM_R, hd = s == 0 ? HAND_L : HAND_R;
        B.tLow = 0.15f, B.tHigh = 0.4f;  // below the emblem and the collar
        ellipsoid(B, ua, REGION_TOP, {0, -0.4f, 0}, {2.5f * L, 2.2f * L, 2.4f * L}, 8, 5);
        B.tLow = 0, B.tHigh = 1;
        // Bare upper arm hanging down from the shoulder joint; its first ring starts one unit
        // below the joint, inside the shoulder ball.
        lathe(B, ua, REGION_SKIN, {0, 0, 0}, down, side,
              {{1.0f, 1.8f * L, 1.8f * L}, {4.0f * h, 1.6f * L, 1.6f * L}, {6.6f * h, 1.35f * L, 1.35f * L}}, 8);
        lathe(B, fa, REGION_SKIN, {0, 0, 0}, down, side,
              {{-0.2f, 1.35f * L, 1.35f * L}, {3.5f * h, 1.3f * L, 1.25f * L}, {6.0f * h, 1.0f * L, 1.0f * L}}, 8);
        lathe(B, fa, REGION_BANDS, {0, 0, 0}, down, side,
              {{3.6f * h, 1.45f * L, 1.4f * L}, {5.8f * h, 1.25f * L, 1.2f * L}}, 8);
        ellipsoid(B, hd, REGION_SKIN, {0, -1.3f * L, 0.15f}, {1.15f * L, 1.6f * L, 1.35f * L}, 7, 5);
        // The thumb.
        cone(B, hd, REGION_SKIN, {0, -0.6f * L, 1.0f * L}, {0, -1.8f * L, 1.6f * L}, 0.45f * L, 4, 0.2f, 0.6f);
    }
    // Legs: baggy trousers, boots, feet.
    for (int s = 0; s < 2; s++) {
        int th = s == 0 ? THIGH_L : THIGH_R, sn = s == 0 ? SHIN_L : SHIN_R, ft = s == 0 ? FOOT_L : FOOT_R;
        lathe(B, th, REGION_PANTS, {0, 0, 0}, down, side,
              {{-0.8f, 2.5f * L, 2.5f * L}, {4.5f * h, 2.4f * L, 2.4f * L}, {8.8f * h, 1.9f * L, 1.9f * L}}, 8);
        lathe(B, sn, REGION_PANTS, {0, 0, 0}, down, side,
              {{-0.2f, 1.95f * L, 1.95f * L}, {4.2f * h, 1.9f * L, 1.9f * L}}, 8);
        lathe(B, sn, REGION_BOOTS, {0, 0, 0}, down, side,
              {{3.6f * h, 1.8f * L, 1.8f * L}, {6.5f * h, 1.6f * L, 1.65f * L}, {8.2f * h, 1.55f * L, 1.7f * L}}, 8);
        // The foot is a box reaching forward (+z) from the bottom of the shin.
        box(B, ft, REGION_BOOTS, {0, -0.5f * h, 1.1f}, {1.45f * L, 1.05f * h, 2.7f * L});
    }
}

// ---- the animations ------------------------------------------------------------------------------

Pose hoverPose(float u) {
    // bob is the same at u = 0 and u = 1, so hoverPose(loop) repeats without a jump; hoverPose(0)
    // is the idle pose other animations start from and return to.
    float bob = std::sin(2 * PI * u);
    Pose p{};
    p.rise = 0.5f * bob;
    p.lean = 4;
    p.bend = 3 + 1.5f * bob;
    p.nod = -2;
    p.armFwd[0] = 12 + 3 * bob;
    p.armFwd[1] = 8 - 3 * bob;
    p.armOut[0] = p.armOut[1] = 14;
    p.elbow[0] = 28 + 4 * bob;
    p.elbow[1] = 22 - 4 * bob;
    p.legFwd[0] = 18 + 3 * bob;
    p.legFwd[1] = 6 - 2 * bob;
    p.legOut[0] = p.legOut[1] = 4;
    p.knee[0] = 42 + 4 * bob;
    p.knee[1] = 24 - 3 * bob;
    p.foot[0] = p.foot[1] = 30;
    return p;
}

// Arm 0 (+x side) throws ki balls; both arms fire the beam.
Pose pose(const char* anim, int frame, int frames) {
    // u reaches 1 on the last frame, for animations that play once; loop stops one step short of 1
    // so a looping animation does not repeat its first frame. With 8 frames, u = frame/7 and loop
    // = frame/8.
    const float u = frames > 1 ? (float)frame / (float)(frames - 1) : 0.0f;  // 0..1 over the frames
    const float loop = (float)frame / (float)frames;                         // 0..1, for loops
    const float wave = std::sin(2 * PI * loop);
    // shake runs at twice the frequency of wave.
    const float shake = std::sin(2 * PI * loop * 2);
    Pose idle = hoverPose(0);
    if (!std::strcmp(anim, "flyidd")) return hoverPose(loop);
    if (!std::strcmp(anim, "flyfas")) {
        // Flying fast: the body lies along the flight, head first, arms and
        // legs trailing. The player drawing turns the model by the flight
        // direction less 90 degrees, so this lying pose ends up pointing
        // wherever the fighter flies.
        Pose p{};
        p.lean = 80 + 3 * wave;
        p.rise = -1.0f;
        p.bend = 5;
        p.nod = -58;
        p.armFwd[0] = -22 + 5 * wave;
        p.armFwd[1] = -28 - 5 * wave;
        p.armOut[0] = p.armOut[1] = 14;
        p.elbow[0] = p.elbow[1] = 10;
        p.legFwd[0] = -6 + 5 * wave;
        p.legFwd[1] = -12 - 5 * wave;
        p.knee[0] = 14 - 5 * wave;
        p.knee[1] = 30 + 5 * wave;
        p.legOut[0] = p.legOut[1] = 3;
        p.foot[0] = p.foot[1] = 50;
        return p;
    }
    // The throwing arm: from drawn back to straight ahead.
    Pose armBack = idle, armAhead = idle;
    armBack.armFwd[0] = -35;
    armBack.elbow[0] = 95;
    armBack.twist = -25;
    armAhead.armFwd[0] = 88;
    armAhead.armOut[0] = -8;
    armAhead.elbow[0] = 5;
    armAhead.twist = 22;
    armAhead.bend = 8;
    armAhead.armFwd[1] = -10;
    if (!std::strcmp(anim, "mkfire")) {
        // The arm reaches fully ahead at u = 1/1.6 = 0.625; from u = 0.75 the pose blends back
        // toward idle, reaching halfway ((1 - 0.75)·2 = 0.5) on the last frame.
        Pose p = lerp(armBack, armAhead, smooth(std::min(1.0f, u * 1.6f)));
        return lerp(p, idle, std::max(0.0f, u - 0.75f) * 2);
    }
    // Charging starts halfway between idle and drawn back, then swings the arm ahead.
    if (!std::strcmp(anim, "BB_cha")) return lerp(lerp(idle, armBack, 0.5f), armAhead, smooth(u));
    if (!std::strcmp(anim, "BB_hol")) {
        Pose p = armAhead;
        p.armFwd[0] += 2 * shake;
        p.elbow[0] += 3 * wave;
        p.rise = 0.3f * wave;
        return p;
    }
    if (!std::strcmp(anim, "BB_fir")) {
        Pose thrust = armAhead;
        thrust.armFwd[0] = 95;
        thrust.twist = 35;
        thrust.lean = 10;
        thrust.forward = 1.2f;
        // The push peaks at u = 0.35 and eases back to idle over the remaining 65 percent.
        return u < 0.35f ? lerp(armAhead, thrust, smooth(u / 0.35f)) : lerp(thrust, idle, smooth((u - 0.35f) / 0.65f));
    }
    // The Spirit bomb: both arms up.
    Pose armsUp = idle;
    for (int s = 0; s < 2; s++) {
        armsUp.armFwd[s] = 172;
        armsUp.armOut[s] = 16;
        armsUp.elbow[s] = 10;
        armsUp.legFwd[s] = 8;
        armsUp.knee[s] = 18;
    }
    armsUp.nod = -28;
    armsUp.bend = -8;
    armsUp.lean = -4;
    if (!std::strcmp(anim, "SBchar")) return lerp(idle, armsUp, smooth(u));
    if (!std::strcmp(anim, "SBhold")) {
        Pose p = armsUp;
        p.armOut[0] += 3 * wave;
        p.armOut[1] -= 3 * wave;
        p.rise = 0.4f * wave;
        return p;
    }
    if (!std::strcmp(anim, "SBdrop")) {
        Pose thrown = armsUp;
        for (int s = 0; s < 2; s++) {
            thrown.armFwd[s] = 62;
            thrown.armOut[s] = 6;
            thrown.elbow[s] = 5;
        }
        thrown.bend = 24;
        thrown.nod = 10;
        thrown.lean = 10;
        // The throw is reached at u = 0.6 and the last 40 percent returns to idle.
        return u < 0.6f ? lerp(armsUp, thrown, smooth(u / 0.6f)) : lerp(thrown, idle, smooth((u - 0.6f) / 0.4f));
    }
    // Powering up: fists clenched at the hips, elbows out, chest out, legs apart.
    if (!std::strcmp(anim, "charge")) {
        Pose p{};
        for (int s = 0; s < 2; s++) {
            p.armFwd[s] = -8;
            p.armOut[s] = 32;
            p.elbow[s] = 72;
            p.legFwd[s] = 12;
            p.legOut[s] = 14;
            p.knee[s] = 30;
            p.foot[s] = 15;
        }
        p.bend = -10 + 2 * shake;
        p.nod = -14 + 2 * shake;
        p.rise = -1.0f + 0.25f * shake;
        p.armOut[0] += 2 * shake;
        p.armOut[1] -= 2 * shake;
        return p;
    }
    // The aura blast: arms flung wide, chest thrown out.
    if (!std::strcmp(anim, "charg2")) {
        Pose p{};
        const float fwd[2] = {70, -55};
        for (int s = 0; s < 2; s++) {
            p.armFwd[s] = fwd[s] + 4 * shake;
            p.armOut[s] = 40;
            p.elbow[s] = 12;
            p.legFwd[s] = s == 0 ? 22 : -12;
            p.legOut[s] = 14;
            p.knee[s] = 24;
            p.foot[s] = 20;
        }
        p.bend = -16;
        p.nod = -24;
        p.rise = 0.2f * shake;
        return p;
    }
    // The beam: both hands cupped, drawn back to the hip, then pushed ahead.
    Pose cupFront = idle, cupHip = idle, pushed = idle;
    for (int s = 0; s < 2; s++) {
        cupFront.armFwd[s] = 70;
        cupFront.armOut[s] = -22;
        cupFront.elbow[s] = 25;
        cupHip.armFwd[s] = -30;
        cupHip.armOut[s] = s == 0 ? -10 : 18;
        cupHip.elbow[s] = 105;
        pushed.armFwd[s] = 88;
        pushed.armOut[s] = -14;
        pushed.elbow[s] = 0;
        cupHip.legFwd[s] = pushed.legFwd[s] = s == 0 ? 24 : -6;
        cupHip.knee[s] = pushed.knee[s] = s == 0 ? 40 : 20;
    }
    cupHip.twist = -38;
    cupHip.bend = 6;
    cupHip.rise = -0.8f;
    pushed.twist = 8;
    pushed.bend = 10;
    pushed.lean = 8;
    if (!std::strcmp(anim, "kamech")) return lerp(cupFront, cupHip, smooth(u));
    if (!std::strcmp(anim, "kameho")) {
        Pose p = cupHip;
        p.twist += 2 * shake;
        p.rise += 0.2f * wave;
        return p;
    }
    if (!std::strcmp(anim, "kamefi")) return lerp(cupHip, pushed, smooth(u));
    if (!std::strcmp(anim, "kamefh")) {
        Pose p = pushed;
        p.forward = -0.4f * (1 + wave);  // the recoil of the beam
        p.armFwd[0] += 1.5f * shake;
        p.armFwd[1] -= 1.5f * shake;
        return p;
    }
    // Knocked down: tumbling with flailing limbs.
    if (!std::strcmp(anim, "fallin")) {
        Pose p{};
        float w2 = std::cos(2 * PI * loop);
        p.bend = 28;
        p.nod = 20;
        p.roll = 12 * wave;
        p.armFwd[0] = 100 + 70 * wave;
        p.armFwd[1] = 100 - 70 * wave;
        p.armOut[0] = 40 + 25 * w2;
        p.armOut[1] = 40 - 25 * w2;
        p.elbow[0] = p.elbow[1] = 40;
        p.legFwd[0] = 50 + 30 * w2;
        p.legFwd[1] = 30 - 30 * w2;
        p.knee[0] = 70 - 20 * wave;
        p.knee[1] = 50 + 20 * wave;
        p.legOut[0] = p.legOut[1] = 10;
        return p;
    }
    // The landing: down on one knee, a hand on the ground.
    Pose crouch{};
    crouch.rise = -7.5f;
    crouch.bend = 32;
    crouch.nod = 10;
    crouch.legFwd[0] = 85;
    crouch.knee[0] = 110;
    crouch.legFwd[1] = 5;
    crouch.knee[1] = 115;
    crouch.foot[1] = -20;
    crouch.armFwd[0] = 30;
    crouch.elbow[0] = 20;
    crouch.armOut[0] = 10;
    crouch.armFwd[1] = 20;
    crouch.armOut[1] = 20;
    crouch.elbow[1] = 60;
    if (!std::strcmp(anim, "fallhi")) {
        // Starts from fallin's first frame (loop 0, so wave and shake are 0) and settles into the
        // crouch by u = 1/1.4 ≈ 0.71.
        Pose fall = pose("fallin", 0, 6);
        return lerp(fall, crouch, smooth(std::min(1.0f, u * 1.4f)));
    }
    if (!std::strcmp(anim, "getup1")) return lerp(crouch, idle, smooth(u));
    // Any name not matched above gets the idle pose.
    return idle;
}

}  // namespace

// ---- the animation table ----------------------------------------------------------------------
const AnimationPlan fighterAnimations[] = {
    {"flyidd", 8, 8},  {"flyfas", 6, 12}, {"mkfire", 4, 16}, {"BB_cha", 5, 14}, {"BB_hol", 4, 10},
    {"BB_fir", 5, 14}, {"SBchar", 6, 10}, {"SBhold", 4, 8},  {"SBdrop", 5, 12}, {"charge", 6, 14},
    {"charg2", 4, 12}, {"kamech", 8, 10}, {"kameho", 4, 10}, {"kamefi", 4, 14}, {"kamefh", 4, 12},
    {"fallin", 6, 14}, {"fallhi", 5, 12}, {"getup1", 6, 12},
};
// Derived from the table's size, so adding a row adds its frames to the mesh with no other change.
const int fighterAnimationCount = (int)(sizeof fighterAnimations / sizeof fighterAnimations[0]);

void skinRegionRect(int region, float rect[4]) {
    // Rows are indexed by region number and hold u0, v0, u1, v1 in [0, 1] of the skin.
    static const float rects[REGION_COUNT][4] = {
        {0.0f, 0.5f, 0.5f, 1.0f},     // head
        {0.5f, 0.75f, 0.75f, 1.0f},   // hair
        {0.75f, 0.75f, 1.0f, 1.0f},   // skin
        {0.5f, 0.5f, 1.0f, 0.75f},    // top
        {0.0f, 0.25f, 0.5f, 0.5f},    // pants
        {0.5f, 0.25f, 0.75f, 0.5f},   // belt
        {0.75f, 0.25f, 1.0f, 0.5f},   // boots
        {0.0f, 0.0f, 0.25f, 0.25f},   // bands
        {0.25f, 0.0f, 0.5f, 0.25f},   // under
    };
    // A region out of range falls back to row 0.
    int r = region < 0 || region >= REGION_COUNT ? 0 : region;
    for (int i = 0; i < 4; i++) rect[i] = rects[r][i];
}

FighterMesh buildFighterMesh(const FighterShape& shape) {
    Builder B;
    buildBody(B, shape);
    FighterMesh mesh;
    // Vertex positions stay in bone space in the builder; only their count goes into the mesh, and
    // each frame below supplies posed positions.
    mesh.vertexCount = (int)B.local.size();
    mesh.skinU = B.u;
    mesh.skinV = B.v;

    // Wind every triangle clockwise seen from outside, judged in the rest pose:
    // the face normal (R - P) x (Q - P) must point away from the solid.
    Xf rest[BONE_COUNT];
    poseBones(hoverPose(0), shape.build, rest);
    mesh.triangles = B.tris;
    for (size_t t = 0; t < B.tris.size(); t++) {
        MeshTriangle& tri = mesh.triangles[t];
        V3 P = B.local[tri.v[0]], Q = B.local[tri.v[1]], R = B.local[tri.v[2]];
        // n = (R − P) × (Q − P); if it points back toward the triangle's inside point, the second
        // and third corners swap together with their skin coordinates, so texture keeps following
        // the vertices.
        V3 n = cross(R - P, Q - P);
        V3 centre = (P + Q + R) * (1.0f / 3);
        if (dot(n, centre - B.triInside[t]) < 0) {
            std::swap(tri.v[1], tri.v[2]);
            std::swap(tri.st[1], tri.st[2]);
        }
    }

    // Moves every vertex by its own bone's transform for pose p and stores the frame as flat x, y,
    // z triples in model space.
    auto addFrame = [&](const Pose& p, const std::string& name) {
        Xf bones[BONE_COUNT];
        poseBones(p, shape.build, bones);
        std::vector<float> f(mesh.vertexCount * 3);
        for (int i = 0; i < mesh.vertexCount; i++) {
            V3 w = apply(bones[B.bone[i]], B.local[i]);
            f[3 * i] = w.x;
            f[3 * i + 1] = w.y;
            f[3 * i + 2] = w.z;
        }
        mesh.frames.push_back(std::move(f));
        mesh.frameNames.push_back(name);
    };
    char name[24];
    for (int a = 0; a < fighterAnimationCount; a++) {
        for (int i = 0; i < fighterAnimations[a].frames; i++) {
            // Frame names are the animation name and a two-digit number from 01, e.g. flyidd01 to
            // flyidd08.
            std::snprintf(name, sizeof name, "%s%02d", fighterAnimations[a].name, i + 1);
            addFrame(pose(fighterAnimations[a].name, i, fighterAnimations[a].frames), name);
        }
    }
    addFrame(hoverPose(0), "spare01");  // the file's last frame belongs to no animation
    return mesh;
}

// ---- the MD2 writer ---------------------------------------------------------------------------------
namespace {
// Little-endian byte order, lowest byte first.
void put32(std::vector<uint8_t>& o, int32_t v) {
    for (int i = 0; i < 4; i++) o.push_back((uint8_t)((uint32_t)v >> (8 * i)));
}
void put16(std::vector<uint8_t>& o, int v) {
    o.push_back((uint8_t)(v & 255));
    o.push_back((uint8_t)((v >> 8) & 255));
}
// Writes the float's raw bits as a little-endian 32-bit word.
void putFloat(std::vector<uint8_t>& o, float f) {
    int32_t v;
    std::memcpy(&v, &f, 4);
    put32(o, v);
}
}  // namespace

std::vector<uint8_t> encodeMd2(const FighterMesh& mesh, int skinWidth, int skinHeight, const std::string& skinName) {
    const int nv = mesh.vertexCount, nst = (int)mesh.skinU.size(), ntri = (int)mesh.triangles.size();
    const int nframes = (int)mesh.frames.size();
    // 12 bytes of scale, 12 of translation and a 16-byte name make the 40, then 4 bytes per
    // vertex.
    const int frameSize = 40 + 4 * nv;
    // GL commands: every triangle as a strip of three, then the end mark.
    const int glCommands = ntri * 10 + 1;
    // Sections follow each other in file order: a 68-byte header of 17 words, one 64-byte skin
    // name, 4 bytes per skin coordinate, 12 bytes per triangle, then frames and commands, each
    // offset chained from the one before.
    const int offSkins = 68, offSt = offSkins + 64, offTris = offSt + 4 * nst, offFrames = offTris + 12 * ntri;
    const int offGl = offFrames + frameSize * nframes, offEnd = offGl + 4 * glCommands;

    std::vector<uint8_t> o;
    o.reserve(offEnd);
    const int32_t header[17] = {0x32504449 /* "IDP2" */, 8, skinWidth, skinHeight, frameSize, 1, nv, nst, ntri,
                                glCommands, nframes, offSkins, offSt, offTris, offFrames, offGl, offEnd};
    for (int32_t v : header) put32(o, v);
    char skin[64] = {0};
    // The skin name is cut to 63 characters and zero padded to 64.
    std::snprintf(skin, sizeof skin, "%s", skinName.c_str());
    o.insert(o.end(), skin, skin + 64);
    for (int i = 0; i < nst; i++) {
        // Skin coordinates are stored as whole pixels with v flipped, because the builder's t
        // counts up from the bottom: u 0.5 on a 256-wide skin gives 128.
        put16(o, (int)std::lround(mesh.skinU[i] * skinWidth));
        put16(o, (int)std::lround((1.0f - mesh.skinV[i]) * skinHeight));
    }
    for (const MeshTriangle& t : mesh.triangles) {
        for (int k = 0; k < 3; k++) put16(o, t.v[k]);
        for (int k = 0; k < 3; k++) put16(o, t.st[k]);
    }
    for (int f = 0; f < nframes; f++) {
        // Model (x, y, z) is stored as MD2 (x, -z, y): MD2's z axis is up.
        const std::vector<float>& p = mesh.frames[f];
        // Each frame gets its own bounds, so every frame uses the full byte range on each axis.
        float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
        std::vector<float> file(nv * 3);
        for (int i = 0; i < nv; i++) {
            float v[3] = {p[3 * i], -p[3 * i + 2], p[3 * i + 1]};
            for (int k = 0; k < 3; k++) {
                file[3 * i + k] = v[k];
                lo[k] = std::min(lo[k], v[k]);
                hi[k] = std::max(hi[k], v[k]);
            }
        }
        float scale[3];
        // An axis spanning 51 units gets scale 0.2, so a value 10 above lo is stored as byte 50;
        // an axis with no extent uses 1 to avoid dividing by zero.
        for (int k = 0; k < 3; k++) scale[k] = hi[k] > lo[k] ? (hi[k] - lo[k]) / 255.0f : 1.0f;
        for (int k = 0; k < 3; k++) putFloat(o, scale[k]);
        for (int k = 0; k < 3; k++) putFloat(o, lo[k]);
        char name[16] = {0};
        // Frame names are cut to 15 characters plus the terminating zero.
        std::snprintf(name, sizeof name, "%s", mesh.frameNames[f].c_str());
        o.insert(o.end(), name, name + 16);
        for (int i = 0; i < nv; i++) {
            for (int k = 0; k < 3; k++) {
                // Rounding can land just outside 0 to 255, hence the clamp.
                long b = std::lround((file[3 * i + k] - lo[k]) / scale[k]);
                o.push_back((uint8_t)(b < 0 ? 0 : b > 255 ? 255 : b));
            }
            o.push_back(0);  // normal index: the game computes its own normals
        }
    }
    for (const MeshTriangle& t : mesh.triangles) {
        // A positive count marks a strip; corners keep the triangle's winding, with float skin
        // coordinates flipped the same way as the integer ones.
        put32(o, 3);
        for (int k = 0; k < 3; k++) {
            putFloat(o, mesh.skinU[t.st[k]]);
            putFloat(o, 1.0f - mesh.skinV[t.st[k]]);
            put32(o, t.v[k]);
        }
    }
    // A zero count ends the command list.
    put32(o, 0);
    return o;
}
