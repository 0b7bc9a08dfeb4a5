#pragma once
// The face-reshaping warp of one rendering call: a 105-point triangle mesh per face, built from
// the 68 landmarks and moved by the sixteen reshaping values, drawn as a piecewise-affine warp on
// the CPU (24-bit RGB in place); gpu/facewarppass.h draws the same mesh on the GPU.
//
// The object holds nothing between calls: the mesh is rebuilt for every face and every call.

#include <QImage>
#include <QVector>

#include <vector>

class Preset;
struct GlamourPreset;

// One mesh point: destination (x, y) and source (sx, sy), fractions of the image size.
struct WarpVertex {
    float x = 0;
    float y = 0;
    float sx = 0;
    float sy = 0;
};

class FaceWarp {
public:
    static constexpr int PointCount = 105;
    static constexpr int TriangleCount = 183;

    // Whether a record is drawn: a full landmark set and at least one non-zero reshaping value.
    static bool reshapes(const GlamourPreset &record);

    // Draws every reshaped face of `preset` into `image`, one after the other. An image that is
    // not RGB888 is converted to it first.
    void applyCpu(QImage &image, const Preset &preset);

    // The mesh of one face, every destination equal to its source.
    void buildMesh(const GlamourPreset &record);
    // Moves the destinations by the record's sixteen reshaping values.
    void applyMoves(const GlamourPreset &record);
    // Both steps for one face; false when the face is not reshaped or gives no mesh to draw.
    bool buildMovedMesh(const GlamourPreset &record);

    void moveFace(float a, float b, float c);
    void moveEyes(float a, float b, float c);
    void moveNose(float a, float b);
    void moveLips(float a, float b, float c, float d);
    void moveBrows(float a, float b, float c, float d);

    // Draws every triangle of the mesh from the source rows into the destination rows.
    void rasterize();
    // Fills one triangle; corners in pixels.
    void fillTriangle(WarpVertex a, WarpVertex b, WarpVertex c);

    // CPU drawing: the first byte of every row of the image being written and of its unedited
    // copy, and the image size.
    std::vector<uchar *> destinationRows;
    std::vector<const uchar *> sourceRows;
    QVector<WarpVertex> vertices;
    std::vector<int> triangles; // three indices into vertices per triangle
    int width = 0;
    int height = 0;

private:
    // Moves point p towards (tx, ty) by t.
    void moveTowards(int p, float t, float tx, float ty);
    // Moves point p towards point q, or towards the midpoint of q and r.
    void move(int p, float t, int q, int r = -1);
};
