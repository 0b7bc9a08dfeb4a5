// Writes the models the editor ships into one folder: the Caffe colorization network of the
// network road ("colorization_deploy_v2.prototxt", "colorization_release_v2.caffemodel"), the
// colorizer plugin's "colorizeModel.dat" and the restoration plugin's "restoreModel.dat".
//
// The network is the project's own, small and deterministic: the lightness is averaged over 4 × 4
// blocks, then each of the 313 colour bins gets a score that peaks at one lightness for a few bins
// and is very low for all others, so the softmax picks a hue and saturation by lightness (cool
// shadows, warm mid tones, light highlights). The trained weights of the published network are
// not shipped.
//
//     makemodels <output folder>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "algorithms/abclusters.h"
#include "colorizer/colorizemodel.h"

namespace {

// --- A minimal protobuf writer for Caffe's NetParameter ---

void varint(std::string &out, uint64_t v)
{
    while (v >= 0x80) {
        out += char((v & 0x7F) | 0x80);
        v >>= 7;
    }
    out += char(v);
}

void key(std::string &out, int field, int wireType)
{
    varint(out, uint64_t(field) << 3 | uint64_t(wireType));
}

void bytesField(std::string &out, int field, const std::string &bytes)
{
    key(out, field, 2);
    varint(out, bytes.size());
    out += bytes;
}

// BlobProto: shape = 7 (BlobShape, dim = 1 packed int64), data = 5 packed float.
std::string blob(const std::vector<int64_t> &shape, const std::vector<float> &data)
{
    std::string dims;
    for (int64_t d : shape)
        varint(dims, uint64_t(d));
    std::string blobShape;
    bytesField(blobShape, 1, dims);

    std::string floats;
    for (float f : data) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        for (int i = 0; i < 4; ++i)
            floats += char((bits >> (8 * i)) & 0xFF);
    }
    std::string out;
    bytesField(out, 7, blobShape);
    bytesField(out, 5, floats);
    return out;
}

// LayerParameter: name = 1, type = 2, blobs = 7.
std::string layer(const std::string &name, const std::string &type,
                  const std::vector<std::string> &blobs)
{
    std::string out;
    bytesField(out, 1, name);
    bytesField(out, 2, type);
    for (const std::string &b : blobs)
        bytesField(out, 7, b);
    return out;
}

// NetParameter: name = 1, layer = 100.
std::string net(const std::vector<std::string> &layers)
{
    std::string out;
    bytesField(out, 1, "TessaroColorization");
    for (const std::string &l : layers)
        bytesField(out, 100, l);
    return out;
}

const char *Description = R"(name: "TessaroColorization"
layer {
  name: "data_l"
  type: "Input"
  top: "data_l"
  input_param { shape { dim: 1 dim: 1 dim: 224 dim: 224 } }
}
layer {
  name: "pool1"
  type: "Pooling"
  bottom: "data_l"
  top: "pool1"
  pooling_param { pool: AVE kernel_size: 4 stride: 4 }
}
layer {
  name: "conv8_313"
  type: "Convolution"
  bottom: "pool1"
  top: "conv8_313"
  convolution_param { num_output: 313 kernel_size: 1 }
}
layer {
  name: "conv8_313_rh"
  type: "Scale"
  bottom: "conv8_313"
  top: "conv8_313_rh"
  scale_param { bias_term: false }
}
layer {
  name: "class8_313_rh"
  type: "Softmax"
  bottom: "conv8_313_rh"
  top: "class8_313_rh"
}
layer {
  name: "class8_ab"
  type: "Convolution"
  bottom: "class8_313_rh"
  top: "class8_ab"
  convolution_param { num_output: 2 kernel_size: 1 bias_term: false }
}
)";

// Lightness (input units: L − 50) and the colour wanted there.
struct Anchor {
    float lightness;
    float a, b;
};
constexpr Anchor Palette[] = {
    {-45, 0, -10}, // cool shadows
    {-30, 10, 10}, // dark brown
    {-15, 20, 20}, // warm brown
    {0, 20, 30},   // skin
    {15, 10, 30},  // light warm
    {30, 0, 20},   // sand
    {45, -10, 0},  // light, slightly cool
};
// How sharply the score prefers the nearest anchor.
constexpr float Sharpness = 0.02f;
// Score of the bins no anchor uses: far below every anchor's.
constexpr float Unused = -30.0f;

int nearestBin(float a, float b)
{
    int best = 0;
    float bestDistance = 1e30f;
    for (int k = 0; k < AbClusters::Count; ++k) {
        const float da = AbClusters::centres[k] - a;
        const float db = AbClusters::centres[AbClusters::Count + k] - b;
        const float d = da * da + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = k;
        }
    }
    return best;
}

// The scores of the 313 bins: for an anchor at lightness t the score is s·(t·x − t²/2), which
// is largest for the anchor nearest to x.
std::string scoreLayer()
{
    std::vector<float> weights(AbClusters::Count, 0.0f);
    std::vector<float> bias(AbClusters::Count, Unused);
    for (const Anchor &anchor : Palette) {
        const int k = nearestBin(anchor.a, anchor.b);
        weights[k] = Sharpness * anchor.lightness;
        bias[k] = -Sharpness * anchor.lightness * anchor.lightness / 2;
    }
    return layer("conv8_313", "Convolution",
                 {blob({AbClusters::Count, 1, 1, 1}, weights), blob({AbClusters::Count}, bias)});
}

// The weights of the network road: the cluster centres and the rebalancing are appended by the
// road itself, as for the published model.
std::string roadWeights()
{
    return net({scoreLayer()});
}

// The plugin's weights carry every blob.
std::string pluginWeights()
{
    const std::vector<float> centres(AbClusters::centres, AbClusters::centres + 2 * AbClusters::Count);
    const std::vector<float> rebalance(AbClusters::Count, AbClusters::Rebalance);
    return net({scoreLayer(), layer("conv8_313_rh", "Scale", {blob({1, AbClusters::Count}, rebalance)}),
                layer("class8_ab", "Convolution", {blob({2, AbClusters::Count, 1, 1}, centres)})});
}

const char *RestoreParametersText = R"(tessaro-restore 1
# Scratch and dust detector size in working pixels, and the least contrast damage needs.
kernel 7
threshold 14
# How many times (in tenths) damage must stand out from the local texture, the shortest
# scratch, and the largest share of the photo (per mille) that may count as damage.
contrast 40
minLength 12
maxDamage 40
# Widening of the damage before it is filled, and the filling's neighbourhood.
dilate 0
inpaintRadius 3
# Share of the measured noise taken out (a photo without noise is left alone).
denoise 100
)";

bool writeFile(const std::string &path, const std::string &data)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(data.data(), std::streamsize(data.size()));
    file.close();
    if (!file) {
        std::fprintf(stderr, "makemodels: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: makemodels <output folder>\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    const bool ok = writeFile(folder + "colorization_deploy_v2.prototxt", Description) &&
                    writeFile(folder + "colorization_release_v2.caffemodel", roadWeights()) &&
                    writeFile(folder + "colorizeModel.dat",
                              ColorizeModel::write(Description, pluginWeights())) &&
                    writeFile(folder + "restoreModel.dat", RestoreParametersText);
    return ok ? 0 : 1;
}
