// CPU face-reshaping warp: one face a quarter of the image wide (1500 px on 6000 × 4000, 480 px
// on 1920 × 1080) with all sixteen values at 50. Prints the median and fastest of a few runs
// against the goals (< 200 ms at 24 MP, < 20 ms at 1920 × 1080 on 8 cores). Like the editor, its
// OpenMP threads wait passively unless the caller sets OMP_WAIT_POLICY (processsettings.cpp).

#include "benchsupport.h"

#include "../tests/tools/facefixture.h"

#include "algorithms/facewarp.h"
#include "app/tuning.h"
#include "presets/preset.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdlib>

#include <omp.h>

namespace {

Preset reshaped(QSize size)
{
    const double width = size.width() / 4.0;
    const QPointF origin(size.width() * 0.35, size.height() * 0.3);
    GlamourPreset g;
    g.face = FaceFixture::faceFromPixels(FaceFixture::pixelLandmarks(origin, width), size);
    for (int GlamourPreset::*value :
         {&GlamourPreset::plasticFace, &GlamourPreset::plasticChin, &GlamourPreset::plasticChinHeight,
          &GlamourPreset::plasticEye, &GlamourPreset::plasticEyeAngle, &GlamourPreset::plasticEyeDistance,
          &GlamourPreset::plasticNoseWidth, &GlamourPreset::plasticNoseHeight, &GlamourPreset::plasticLipsSize,
          &GlamourPreset::plasticLipsWidth, &GlamourPreset::plasticLipsSmile, &GlamourPreset::plasticLipsHeight,
          &GlamourPreset::plasticBrowsWidth, &GlamourPreset::plasticBrowsHeight,
          &GlamourPreset::plasticBrowsDistance, &GlamourPreset::plasticBrowsCurve})
        g.*value = 50;
    Preset p;
    p.glamourPresets = {g};
    return p;
}

void run(const char *name, QSize size, int rounds)
{
    const QImage photo = Bench::photoLike(size.width(), size.height());
    const Preset preset = reshaped(size);
    Bench::Figure figure{name, {}};
    for (int i = 0; i < rounds; ++i) {
        QImage image = photo;
        image.detach();
        figure.ms.push_back(Bench::timed([&] { FaceWarp().applyCpu(image, preset); }));
    }
    Bench::print(figure);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const float face[] = {0.1f, 0.1f, 0.1f, 0.2f, 0.13f, 0.04f, 0.02f};
    const float eye[] = {0.2f, 0.25f, 0.25f, 0.25f, 0.1f, 0.1f};
    for (int i = 0; i < Tuning::FacePlasticCount; ++i)
        Tuning::facePlasticK[i] = face[i];
    for (int i = 0; i < Tuning::EyePlasticCount; ++i)
        Tuning::eyePlasticK[i] = eye[i];
    QFile load(QStringLiteral("/proc/loadavg"));
    const QByteArray average = load.open(QIODevice::ReadOnly) ? load.readAll().split(' ').value(0) : QByteArray("?");
    std::printf("OMP_WAIT_POLICY=%s, %d OpenMP threads, load %s\n", qgetenv("OMP_WAIT_POLICY").constData(),
                omp_get_max_threads(), average.constData());
    run("6000 x 4000, face 1500 px (goal < 200 ms)", QSize(6000, 4000), 7);
    run("1920 x 1080, face 480 px (goal < 20 ms)", QSize(1920, 1080), 15);
    return 0;
}
