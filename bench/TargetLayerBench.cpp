// Drawing the figure-eight target layer at full-HD size: paper fill plus the
// figure built from paths and regions.
#include "platform/TCanvas.h"
#include "targets/TTraining8Target.h"

#include <QImage>
#include <benchmark/benchmark.h>

static void BM_Training8Layer(benchmark::State& state) {
    QImage image(1920, 1080, QImage::Format_RGB32);
    TTraining8Target target;
    target.SetGeometry(50, 20, 8);
    target.SetRotate(state.range(0) != 0);
    const TRect client{0, 0, image.width(), image.height()};
    for (auto _ : state) {
        TCanvas canvas(&image);
        canvas.Brush.Color = clWhite;
        canvas.FillRect(client);
        target.DrawTarget(canvas, client, 0, 0, clBlack, clWhite);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_Training8Layer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
