/*
 * Reshapes the faces of a photo by laying a triangle mesh over each one, moving its points and
 * redrawing the triangles. For each record with plastic changes, applyCpu has the mesh built from
 * the landmarks, lets the slider stages shift the corners, then fills the triangles from a copy of
 * the affected rows. A corner keeps two positions: x, y say where it is drawn, sx, sy where its
 * pixels come from. Both are fractions of the photo until rasterize turns them into pixels. Mesh,
 * image size and row tables are members overwritten for each face, so one object handles one face
 * at a time.
 */
#include "algorithms/facewarp.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/tuning.h"
#include "presets/preset.h"

namespace {

// The inside of the face, triangles 54 to 182.
const int InnerTriangles[][3] = {
    {0, 17, 26}, {17, 18, 26}, {18, 25, 26}, {18, 19, 25}, {19, 24, 25},
    {19, 20, 24}, {20, 23, 24}, {20, 21, 23}, {21, 22, 23}, {21, 22, 37},
    {21, 27, 37}, {37, 27, 36}, {27, 35, 36}, {28, 27, 35}, {28, 34, 35},
    {28, 29, 34}, {29, 34, 33}, {29, 30, 33}, {30, 31, 32}, {30, 33, 32},
    {31, 32, 16}, {0, 46, 26}, {26, 46, 25}, {25, 46, 47}, {25, 24, 47},
    {24, 23, 47}, {23, 48, 47}, {23, 22, 48}, {22, 48, 49}, {22, 49, 37},
    {37, 49, 38}, {37, 38, 52}, {37, 36, 52}, {36, 52, 53}, {36, 35, 53},
    {35, 34, 53}, {34, 54, 53}, {34, 54, 33}, {33, 54, 55}, {33, 32, 55},
    {32, 16, 55}, {46, 51, 47}, {47, 51, 50}, {47, 50, 48}, {48, 50, 49},
    {52, 57, 53}, {53, 57, 54}, {54, 57, 56}, {54, 56, 55}, {0, 1, 46},
    {1, 51, 46}, {1, 41, 51}, {51, 41, 50}, {50, 41, 39}, {50, 39, 49},
    {49, 39, 38}, {49, 38, 37}, {37, 38, 52}, {38, 39, 52}, {39, 45, 52},
    {52, 45, 57}, {57, 45, 56}, {55, 56, 15}, {55, 16, 15}, {56, 45, 15},
    {45, 14, 15}, {41, 40, 39}, {39, 40, 45}, {40, 41, 42}, {40, 42, 43},
    {40, 43, 44}, {40, 44, 45}, {1, 2, 41}, {2, 3, 41}, {3, 41, 58},
    {3, 4, 58}, {4, 5, 58}, {5, 69, 58}, {5, 6, 69}, {6, 68, 69},
    {6, 7, 68}, {7, 67, 68}, {7, 8, 67}, {8, 66, 67}, {8, 9, 66},
    {9, 10, 66}, {10, 65, 66}, {10, 11, 65}, {11, 64, 65}, {11, 12, 64},
    {12, 13, 64}, {13, 14, 45}, {64, 13, 45}, {45, 63, 64}, {45, 62, 63},
    {45, 44, 62}, {44, 43, 62}, {43, 61, 62}, {43, 60, 61}, {43, 42, 60},
    {42, 59, 60}, {42, 41, 59}, {41, 58, 59}, {59, 58, 70}, {58, 69, 70},
    {59, 70, 71}, {70, 69, 77}, {70, 77, 71}, {60, 59, 71}, {77, 69, 68},
    {60, 71, 61}, {61, 71, 72}, {71, 77, 72}, {72, 77, 76}, {77, 68, 76},
    {76, 68, 67}, {62, 61, 73}, {61, 72, 73}, {73, 72, 75}, {72, 76, 75},
    {76, 66, 75}, {76, 67, 66}, {63, 62, 73}, {63, 73, 74}, {63, 74, 64},
    {73, 75, 74}, {74, 75, 65}, {64, 74, 65}, {65, 75, 66},
};

// The blended points between each brow and its eye: point, brow landmark, its weight, eye landmark.
struct Blend {
    // `point` is a mesh number, while `brow` and `eye` are landmark numbers; the two numberings
    // part ways from 22 on.
    int point;
    int brow;
    double weight;
    int eye;
};
// The eye landmark gets the rest of the weight. With the brow at y 100 and the eye at 140, a
// weight of 0.7 puts the point at 0.7 * 100 + 0.3 * 140 = 112, nearer the brow, where it serves as
// the brow's lower edge.
const Blend BrowEyeBlends[] = {
    {22, 21, 0.7, 39}, {23, 20, 0.65, 38}, {24, 19, 0.65, 37}, {25, 18, 0.75, 37}, {26, 17, 0.82, 36},
    {32, 26, 0.82, 45}, {33, 25, 0.75, 44}, {34, 24, 0.65, 44}, {35, 23, 0.65, 43}, {36, 22, 0.7, 42},
};

// Valid indexes are 0 to size - 1. Corners may lie exactly on the far border, so with a size of
// 100 the index 100 does occur and becomes 99.
int clampInt(int v, int size)
{
    return v < 0 ? 0 : (v >= size ? size - 1 : v);
}

// Stepping x and interpolating the source round differently: a sample a hair short of a whole
// pixel would lose a level to the truncation, so positions that close count as whole.
inline float settle(float p)
{
    // For example 19.9995 becomes 20. Between levels 100 and 200 the unsettled position would
    // blend to 199.95 and be stored as 199.
    const float whole = std::round(p);
    return std::abs(p - whole) < 1e-3f ? whole : p;
}

// Triangles smaller than this many pixels are filled on the calling thread: waking the workers
// costs more than the rows.
constexpr float ParallelPixels = 32768.0f;

} // namespace

// Tells whether the record needs a warp at all: a full set of landmarks, and plastic values that
// differ from those of a default-built record. The default record is made once and kept.
bool FaceWarp::reshapes(const GlamourPreset &record)
{
    static const GlamourPreset neutral;
    return record.face.landmarks.size() >= Face::LandmarkCount && !record.plasticEquals(neutral);
}

// --- Mesh ---

void FaceWarp::buildMesh(const GlamourPreset &record)
{
    // Emptied before the landmark check, so a record without enough landmarks leaves an empty mesh
    // instead of the previous face's.
    vertices.clear();
    triangles.clear();
    const QPolygonF &L = record.face.landmarks;
    if (L.size() < Face::LandmarkCount)
        return;
    vertices.resize(PointCount);
    // Drawn and source position start out equal, so a mesh that nobody moves maps each point onto
    // itself. The move stages change x and y only.
    auto set = [this](int i, const QPointF &p) {
        WarpVertex &v = vertices[i];
        v.x = v.sx = float(p.x());
        v.y = v.sy = float(p.y());
    };
    for (int k = 0; k <= 21; ++k)
        set(k, L.at(k));
    for (const Blend &b : BrowEyeBlends)
        set(b.point, b.weight * L.at(b.brow) + (1.0 - b.weight) * L.at(b.eye));
    // Mesh numbers 22 to 26 and 32 to 36 belong to the blended points, so landmarks 22 to 26 shift
    // by 5 here and the later ones by 10. Landmark 36, an eye corner, is mesh point 46.
    for (int k = 22; k <= 26; ++k)
        set(k + 5, L.at(k));
    for (int k = 27; k <= 67; ++k)
        set(k + 10, L.at(k));
    const QRectF &r = record.face.rect;
    const QPointF c(r.left() + r.width() / 2.0, r.top() + r.height() / 2.0);
    // An outer ring, points 78 to 104, holds the jaw and brow landmarks pushed out to 1.5 times
    // their distance from the centre: with the centre at 0.5, 0.6 becomes 0.65. No stage moves
    // these points, so the warp fades to nothing at the ring and joins the untouched photo without
    // a step.
    for (int k = 0; k <= 26; ++k)
        set(78 + k, c + 1.5 * (L.at(k) - c));

    triangles.reserve(TriangleCount * 3);
    auto tri = [this](int a, int b, int c) {
        triangles.push_back(a);
        triangles.push_back(b);
        triangles.push_back(c);
    };
    // The band between the face outline and the ring is closed piece by piece: jaw, first brow,
    // the gap between the brows, second brow, and back to the jaw. That makes 54 triangles, and
    // the table of the inside follows.
    for (int i = 0; i <= 15; ++i) {
        tri(i, 78 + i, i + 1);
        tri(78 + i, 79 + i, i + 1);
    }
    tri(0, 78, 95);
    tri(95, 0, 17);
    for (int k = 0; k <= 3; ++k) {
        tri(17 + k, 95 + k, 18 + k);
        tri(95 + k, 96 + k, 18 + k);
    }
    tri(99, 21, 100);
    tri(100, 21, 27);
    for (int k = 0; k <= 3; ++k) {
        tri(27 + k, 100 + k, 28 + k);
        tri(100 + k, 101 + k, 28 + k);
    }
    tri(104, 31, 16);
    tri(104, 16, 94);
    for (const auto &t : InnerTriangles)
        tri(t[0], t[1], t[2]);
}

// Goes the share t of the way to the target: 0 stays, 1 lands on it, a negative share moves away.
// From 0.4 with target 0.5, t = 0.1 gives 0.41 and t = -0.1 gives 0.39.
void FaceWarp::moveTowards(int p, float t, float tx, float ty)
{
    WarpVertex &v = vertices[p];
    v.x = (1.0f - t) * v.x + t * tx;
    v.y = (1.0f - t) * v.y + t * ty;
}

// The target is point q, or the midpoint of q and r when r is not negative. Targets are read at
// their current, perhaps already moved place, so the order of calls changes the result.
void FaceWarp::move(int p, float t, int q, int r)
{
    const WarpVertex &a = vertices.at(q);
    if (r < 0) {
        moveTowards(p, t, a.x, a.y);
        return;
    }
    const WarpVertex &b = vertices.at(r);
    moveTowards(p, t, (a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f);
}

// Turns slider values into shares; the sign decides whether a positive slider pulls points to
// their targets or pushes them away. The order of stages matters: the eyes aim at jaw points
// moveFace has already shifted, while the nose aims at lip points moveLips has yet to move.
void FaceWarp::applyMoves(const GlamourPreset &g)
{
    if (vertices.size() != PointCount)
        return;
    moveFace(-g.plasticFace / 100.0f, -g.plasticChin / 200.0f, g.plasticChinHeight / 100.0f);
    moveEyes(g.plasticEye / 300.0f, g.plasticEyeAngle / 300.0f, -g.plasticEyeDistance / 200.0f);
    moveNose(-g.plasticNoseWidth / 100.0f, g.plasticNoseHeight / 100.0f);
    moveLips(-g.plasticLipsSize / 150.0f, -g.plasticLipsWidth / 150.0f, g.plasticLipsSmile / 150.0f,
             -g.plasticLipsHeight / 150.0f);
    moveBrows(-g.plasticBrowsWidth / 100.0f, g.plasticBrowsHeight / 300.0f,
              -g.plasticBrowsDistance / 275.0f, g.plasticBrowsCurve / 250.0f);
}

void FaceWarp::moveFace(float a, float b, float c)
{
    using Tuning::facePlasticK;
    move(1, a * facePlasticK[0], 46, 51);
    move(15, a * facePlasticK[0], 55, 56);
    move(2, a * facePlasticK[1], 41, 46);
    move(14, a * facePlasticK[1], 45, 55);
    move(3, a * facePlasticK[2], 41);
    move(13, a * facePlasticK[2], 45);
    move(4, a * facePlasticK[3], 58);
    move(12, a * facePlasticK[3], 64);
    move(5, a * facePlasticK[4], 69);
    move(11, a * facePlasticK[4], 65);
    move(6, a * facePlasticK[5], 68);
    move(10, a * facePlasticK[5], 66);
    move(7, a * facePlasticK[6], 67);
    move(9, a * facePlasticK[6], 67);
    // These steps add to the face-width shift above, since points 5, 6, 10 and 11 are moved again
    // from where it left them. The targets are inner points this stage never moves.
    move(5, 0.1f * b, 67);
    move(11, 0.1f * b, 67);
    move(6, 0.09f * b, 67);
    move(10, 0.09f * b, 67);
    move(6, 0.05f * c, 58);
    move(10, 0.05f * c, 64);
    move(7, 0.085f * c, 68, 69);
    move(9, 0.085f * c, 65, 66);
    // A plasticChinHeight of 100 gives c = 1, which brings the chin point 12% of the way to the
    // lower lip.
    move(8, 0.12f * c, 67);
}

void FaceWarp::moveEyes(float a, float b, float c)
{
    using Tuning::eyePlasticK;
    // Resizes both eyes by moving each contour point to or from something outside the eye.
    // Mirrored points share a factor, such as 46 and 55, so a changed pairing would make the eyes
    // uneven.
    move(46, a * eyePlasticK[0], 0);
    move(47, a * eyePlasticK[1], 25);
    move(48, a * eyePlasticK[2], 22, 23);
    move(49, a * eyePlasticK[3], 37, 38);
    move(50, a * eyePlasticK[4], 39);
    move(51, a * eyePlasticK[5], 1);
    move(55, a * eyePlasticK[0], 16);
    move(54, a * eyePlasticK[1], 33);
    move(53, a * eyePlasticK[2], 35, 36);
    move(52, a * eyePlasticK[3], 37, 38);
    move(57, a * eyePlasticK[4], 39);
    move(56, a * eyePlasticK[5], 15);
    // Tilts the eyes: the outer corners go towards the jaw while the inner ones go away from it,
    // or the reverse when b is negative.
    move(46, 0.04f * b, 6);
    move(49, -0.04f * b, 6);
    move(55, 0.04f * b, 10);
    move(52, -0.04f * b, 10);
    // Point 37 is the top of the nose. The factor falls from inner to outer corner because it is a
    // share of the distance: 0.2 of a distance of 10 and 0.1 of a distance of 20 are both 2, so
    // the eye shifts rather than being squeezed.
    move(49, 0.2f * c, 37);
    move(48, 0.166f * c, 37);
    move(50, 0.166f * c, 37);
    move(47, 0.133f * c, 37);
    move(51, 0.133f * c, 37);
    move(46, 0.1f * c, 37);
    move(52, 0.2f * c, 37);
    move(53, 0.166f * c, 37);
    move(57, 0.166f * c, 37);
    move(54, 0.133f * c, 37);
    move(56, 0.133f * c, 37);
    move(55, 0.1f * c, 37);
}

void FaceWarp::moveNose(float a, float b)
{
    // Widening uses the stronger 0.4 for the inner nostril points. A plasticNoseWidth of 50 gives
    // a = -0.5, and point 41 then moves away from 42 by a quarter of their distance.
    const float k = a > 0 ? 0.15f : 0.4f;
    move(41, 0.5f * a, 42);
    move(42, k * a, 43);
    move(45, 0.5f * a, 44);
    move(44, k * a, 43);
    move(39, 0.2f * b, 38);
    move(40, 0.4f * b, 39);
    // The base of the nose moves against the upper lip: a positive b makes t negative and lifts it
    // away, along with the ridge points moved up above.
    const float t = -0.3f * b;
    move(41, t, 59, 60);
    move(45, t, 62, 63);
    move(42, t, 60);
    move(44, t, 62);
    move(43, t, 61);
}

void FaceWarp::moveLips(float a, float b, float c, float d)
{
    // Only the outer lip contour moves, measured from the inner one; the mouth corners stay. A
    // plasticLipsSize of 75 gives a = -0.5 and a share of -0.25, which pushes the contour
    // outwards.
    const float size = 0.5f * a;
    move(59, size, 70, 71);
    move(69, size, 70, 77);
    move(63, size, 73, 74);
    move(65, size, 74, 75);
    move(60, size, 71);
    move(68, size, 77);
    move(62, size, 73);
    move(66, size, 75);
    move(61, size, 72);
    move(67, size, 76);

    // A positive plasticLipsWidth makes b negative, so the share turns positive and draws the
    // corners to the jaw: 75 gives 0.1. The factors shrink towards the middle of the mouth, whose
    // points 61, 67, 72 and 76 are left out.
    for (int p : {58, 70})
        move(p, -0.2f * b, 3, 4);
    for (int p : {64, 74})
        move(p, -0.2f * b, 12, 13);
    for (int p : {59, 69})
        move(p, -0.1f * b, 3, 4);
    for (int p : {63, 65})
        move(p, -0.1f * b, 12, 13);
    for (int p : {60, 71, 77, 68})
        move(p, -0.03f * b, 3, 4);
    for (int p : {62, 73, 75, 66})
        move(p, -0.03f * b, 12, 13);

    // The smile draws the mouth corners up towards the lower eyelids, with their neighbours
    // following at a quarter of the outer corner's strength.
    move(58, 0.1f * c, 51);
    move(70, 0.05f * c, 51);
    move(64, 0.1f * c, 56);
    move(74, 0.05f * c, 56);
    move(59, 0.025f * c, 51);
    move(69, 0.025f * c, 51);
    move(63, 0.025f * c, 56);
    move(65, 0.025f * c, 56);

    // Lip height: point, strength factor, target.
    const struct {
        int p;
        float k;
        int target;
    } height[] = {
        {58, 0.15f, 7}, {59, 0.13f, 7}, {70, 0.15f, 7}, {69, 0.16f, 7},
        {60, 0.13f, 8}, {71, 0.15f, 8}, {77, 0.16f, 8}, {68, 0.18f, 8},
        {61, 0.13f, 8}, {72, 0.15f, 8}, {76, 0.16f, 8}, {67, 0.18f, 8},
        {62, 0.13f, 8}, {73, 0.15f, 8}, {75, 0.16f, 8}, {66, 0.18f, 8},
        {63, 0.13f, 9}, {74, 0.15f, 9}, {65, 0.16f, 9}, {64, 0.15f, 9},
    };
    // The factors grow from upper to lower lip because the lower one is nearer the chin: 0.13 of a
    // distance of 18 equals 0.18 of a distance of 13. That keeps the lip's shape while it travels.
    for (const auto &h : height)
        move(h.p, h.k * d, h.target);
}

void FaceWarp::moveBrows(float a, float b, float c, float d)
{
    const float m = a > 0 ? 0.25f : 0.5f;
    const float n = b < 0 ? 0.25f : 0.5f;
    const int thick[][2] = {{17, 26}, {18, 25}, {19, 24}, {20, 23}, {21, 22},
                            {31, 32}, {30, 33}, {29, 34}, {28, 35}, {27, 36}};
    // Only the upper brow points move, to or from their blended partners below, so the lower edge
    // stays while the thickness changes.
    for (const auto &p : thick)
        move(p[0], m * a, p[1]);

    for (int p : {17, 26})
        move(p, -n * b, 0, 46);
    for (int p : {31, 32})
        move(p, -n * b, 16, 55);
    const int lift[][3] = {{18, 97, -1},  {25, 97, -1},  {30, 102, -1}, {33, 102, -1},
                           {19, 98, -1},  {24, 98, -1},  {29, 101, -1}, {34, 101, -1},
                           {20, 98, 99},  {23, 98, 99},  {28, 100, 101}, {35, 100, 101},
                           {21, 99, -1},  {22, 99, -1},  {27, 100, -1}, {36, 100, -1}};
    // Upper and lower brow points rise together towards the fixed ring. With b = 0.2 the share is
    // 0.5 * 0.2 = 0.1; with b = -0.2 it is only -0.05, as lowering uses the weaker factor.
    for (const auto &p : lift)
        move(p[0], n * b, p[1], p[2]);

    // The inner brow ends move towards each other's places as the distance stage began.
    const WarpVertex old21 = vertices.at(21);
    const WarpVertex old27 = vertices.at(27);
    const float midX = (old21.x + old27.x) / 2.0f;
    const float midY = (old21.y + old27.y) / 2.0f;
    // A quarter of the way to the other brow equals half of the way to the midpoint, so upper and
    // lower ends stay together. With ends at 0.4 and 0.6 and c = 0.2, both formulas move 0.4 to
    // 0.41.
    moveTowards(21, 0.25f * c, old27.x, old27.y);
    moveTowards(22, 0.5f * c, midX, midY);
    moveTowards(27, 0.25f * c, old21.x, old21.y);
    moveTowards(36, 0.5f * c, midX, midY);
    move(20, 0.5f * c, 21);
    move(23, 0.5f * c, 22);
    move(28, 0.5f * c, 27);
    move(35, 0.5f * c, 36);
    const int follow35[][2] = {{19, 20}, {24, 23}, {29, 28}, {34, 35},
                               {18, 19}, {25, 24}, {30, 29}, {33, 34}};
    // Each point follows a neighbour that has already moved, so the pull fades along the brow. The
    // rows must stay in this order: 19 follows 20 before 18 follows 19.
    for (const auto &p : follow35)
        move(p[0], 0.35f * c, p[1]);
    const int follow15[][2] = {{17, 18}, {26, 25}, {31, 30}, {32, 33}};
    for (const auto &p : follow15)
        move(p[0], 0.15f * c, p[1]);

    const struct {
        float k;
        int points[4];
        int targets[4];
    } curve[] = {
        {0.35f, {21, 22, 27, 36}, {99, 99, 100, 100}},
        {0.3f, {20, 23, 28, 35}, {98, 98, 101, 101}},
        {0.2f, {19, 24, 29, 34}, {97, 97, 102, 102}},
        {0.1f, {18, 25, 30, 33}, {96, 96, 103, 103}},
    };
    // The lift is strongest at the inner ends and fades outwards; the outermost points 17, 26, 31
    // and 32 are not moved, which bends the brow instead of raising it.
    for (const auto &row : curve)
        for (int i = 0; i < 4; ++i)
            move(row.points[i], row.k * d, row.targets[i]);
}

// On false from the first check the mesh still holds the previous face, so callers must not draw
// it.
bool FaceWarp::buildMovedMesh(const GlamourPreset &record)
{
    if (!reshapes(record))
        return false;
    buildMesh(record);
    applyMoves(record);
    return !vertices.isEmpty() && !triangles.empty();
}

// --- CPU drawing ---

void FaceWarp::applyCpu(QImage &image, const Preset &preset)
{
    if (image.isNull())
        return;
    // Records are drawn one after the other into the same image, so where faces overlap, a later
    // one warps the result of the earlier ones.
    for (const GlamourPreset &record : preset.glamourPresets) {
        if (!buildMovedMesh(record))
            continue;
        if (image.format() != QImage::Format_RGB888)
            image = image.convertToFormat(QImage::Format_RGB888);

        width = image.width();
        height = image.height();
        // Only the rows the source corners reach (plus the bilinear neighbour) are ever read.
        float top = 1.0f, bottom = 0.0f;
        for (const WarpVertex &v : qAsConst(vertices)) {
            top = std::min(top, v.sy);
            bottom = std::max(bottom, v.sy);
        }
        const int first = clampInt(int(std::floor(std::max(0.0f, top) * height)) - 2, height);
        const int last = clampInt(int(std::ceil(std::min(1.0f, bottom) * height)) + 2, height);
        // Triangles are written into the image they read from, so the source has to be a separate
        // copy. At height 1000, corners from 0.25 to 0.5 give rows 248 to 502.
        const QImage copy = image.copy(0, first, width, last - first + 1);

        destinationRows.assign(size_t(height), nullptr);
        sourceRows.assign(size_t(height), nullptr);
        uchar *bits = image.bits();
        const qsizetype stride = image.bytesPerLine();
        for (int y = 0; y < height; ++y) {
            destinationRows[size_t(y)] = bits + y * stride;
            sourceRows[size_t(y)] = (y >= first && y <= last) ? copy.constScanLine(y - first)
                                                               : destinationRows[size_t(y)];
        }
        rasterize();
        // The source table points into `copy`, which ends with this round, so the tables must not
        // outlive it.
        destinationRows.clear();
        destinationRows.shrink_to_fit();
        sourceRows.clear();
        sourceRows.shrink_to_fit();
    }
}

void FaceWarp::rasterize()
{
    if (vertices.isEmpty() || triangles.empty() || width <= 0 || height <= 0)
        return;
    const float w = float(width), h = float(height);
    QVector<WarpVertex> pixels(vertices.size());
    for (int i = 0; i < vertices.size(); ++i) {
        const WarpVertex &v = vertices.at(i);
        WarpVertex &p = pixels[i];
        // Corners beyond the photo are pulled to its border, w and h included; the filling below
        // has to cope with that one index too many.
        p.x = std::min(std::max(v.x * w, 0.0f), w);
        p.sx = std::min(std::max(v.sx * w, 0.0f), w);
        p.y = std::min(std::max(v.y * h, 0.0f), h);
        p.sy = std::min(std::max(v.sy * h, 0.0f), h);
    }
    for (size_t t = 0; t + 2 < triangles.size(); t += 3)
        fillTriangle(pixels.at(triangles[t]), pixels.at(triangles[t + 1]), pixels.at(triangles[t + 2]));
}

// The corners come by value, because sorting and rounding them here must not disturb neighbouring
// triangles that share them.
void FaceWarp::fillTriangle(WarpVertex a, WarpVertex b, WarpVertex c)
{
    if (a.y == b.y && b.y == c.y)
        return;
    if (a.y > b.y)
        std::swap(a, b);
    if (c.y < a.y)
        std::swap(a, c);
    if (b.y > c.y)
        std::swap(b, c);
    // Corners snap to whole pixels, and the source moves by the same fraction to keep the mapping:
    // x 10.6 with sx 20.9 becomes 10 with 20.3.
    for (WarpVertex *v : {&a, &b, &c}) {
        const float x = std::trunc(v->x);
        const float y = std::trunc(v->y);
        v->sx -= v->x - x;
        v->sy -= v->y - y;
        v->x = x;
        v->y = y;
    }
    const WarpVertex &top = a, &middle = b, &bottom = c;
    const int topRow = int(top.y);
    const int rows = int(bottom.y) - topRow + 1;
    if (rows <= 1 || destinationRows.size() != size_t(height) || sourceRows.size() != size_t(height))
        return; // all corners in one pixel row

    const float longSpan = bottom.y - top.y;
    const float upperSpan = middle.y - top.y;
    const float lowerSpan = bottom.y - middle.y;
    const int w = width, h = height;
    const float span = std::max({top.x, middle.x, bottom.x}) - std::min({top.x, middle.x, bottom.x}) + 1.0f;
    // The bounding box stands in for the area: 200 rows by 150 columns stay on this thread, 200 by
    // 170 are shared out.
    const bool parallel = float(rows) * span >= ParallelPixels;
    const uchar *const *src = sourceRows.data();
    uchar *const *dst = destinationRows.data();

    // Each row belongs to one thread; rows outside the image are left out, so no two threads
    // ever write one pixel.
#pragma omp parallel for schedule(static) if (parallel)
    for (int i = 0; i < rows; ++i) {
        const int row = topRow + i;
        if (row < 0 || row >= h)
            continue;
        const float fi = float(i);
        const float e = fi / longSpan;
        WarpVertex l;
        l.x = top.x + e * (bottom.x - top.x);
        l.y = top.y + e * (bottom.y - top.y);
        l.sx = top.sx + e * (bottom.sx - top.sx);
        l.sy = top.sy + e * (bottom.sy - top.sy);
        WarpVertex s;
        // Picks the short edge below or above the middle corner. A flat top goes to the lower edge
        // at once, so neither branch divides by zero.
        if (fi > upperSpan || middle.y == top.y) {
            const float f = (fi - upperSpan) / lowerSpan;
            s.x = middle.x + f * (bottom.x - middle.x);
            s.y = middle.y + f * (bottom.y - middle.y);
            s.sx = middle.sx + f * (bottom.sx - middle.sx);
            s.sy = middle.sy + f * (bottom.sy - middle.sy);
        } else {
            const float f = fi / upperSpan;
            s.x = top.x + f * (middle.x - top.x);
            s.y = top.y + f * (middle.y - top.y);
            s.sx = top.sx + f * (middle.sx - top.sx);
            s.sy = top.sy + f * (middle.sy - top.sy);
        }
        if (std::isnan(l.x) || std::isnan(s.x))
            continue;
        const WarpVertex &left = l.x <= s.x ? l : s;
        const WarpVertex &right = l.x <= s.x ? s : l;
        // From here `width` is the length of this row's span; the image width is `w`.
        const float width = right.x - left.x;
        uchar *out = dst[row];
        // Both ends may be fractional: a span from 10.4 to 13.2 writes columns 10, 11 and 12, and
        // a neighbour starting at 13.2 writes 13.
        for (float x = left.x; x <= right.x; x += 1.0f) {
            const float p = width == 0.0f ? 1.0f : (x - left.x) / width;
            const float y = left.y + p * (right.y - left.y);
            const float su = left.sx + p * (right.sx - left.sx);
            const float sv = left.sy + p * (right.sy - left.sy);
            const float tx = std::trunc(x);
            const int column = clampInt(int(tx), w);
            // The row is this thread's own; y only differs from it by rounding.
            const float u = std::max(settle(su - (x - tx)), 0.0f);
            const float v = std::max(settle(sv - (y - float(row))), 0.0f);
            const int X = int(u), Y = int(v);
            const float fx = u - float(X), fy = v - float(Y);
            const int x0 = clampInt(X, w) * 3, x1 = clampInt(X + 1, w) * 3;
            const uchar *r0 = src[clampInt(Y, h)];
            const uchar *r1 = src[clampInt(Y + 1, h)];
            uchar *o = out + column * 3;
            for (int k = 0; k < 3; ++k) {
                // Blends the four surrounding source pixels by distance. The weights add up to 1,
                // so the value stays within a byte: a quarter of the way from 100 to 200 gives
                // 125.
                const float value = (1.0f - fy) * ((1.0f - fx) * r0[x0 + k] + fx * r0[x1 + k])
                    + fy * ((1.0f - fx) * r1[x0 + k] + fx * r1[x1 + k]);
                o[k] = uchar(int(value));
            }
        }
    }
}
