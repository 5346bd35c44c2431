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

// One live trace segment as the view draws it: clip to the client area minus
// ten breach discs, draw a short line, remove the clip.
static void BM_ClippedTraceSegment(benchmark::State& state) {
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(Qt::white);
    TRegion clip = TRegion::Rect({0, 0, 1920, 1080});
    for (int i = 0; i < 10; ++i) {
        const int x = 800 + i * 30, y = 500 + (i % 3) * 20;
        clip.Combine(TRegion::Ellipse({x - 5, y - 5, x + 5, y + 5}), rgnDiff);
    }
    TCanvas canvas(&image);
    canvas.Pen.Width = 3;
    int i = 0;
    for (auto _ : state) {
        canvas.SelectClipRgn(&clip);
        canvas.MoveTo(900 + i % 50, 520);
        canvas.LineTo(905 + i % 50, 524);
        canvas.SelectClipRgn(nullptr);
        ++i;
    }
}
BENCHMARK(BM_ClippedTraceSegment)->Unit(benchmark::kMicrosecond);

// Rebuilding the trace clip after a breach is added: the region and its pixels.
static void BM_ClipRegionRebuild(benchmark::State& state) {
    QImage image(1920, 1080, QImage::Format_RGB32);
    TCanvas canvas(&image);
    for (auto _ : state) {
        TRegion clip = TRegion::Rect({0, 0, 1920, 1080});
        for (int i = 0; i < 10; ++i) {
            const int x = 800 + i * 30, y = 500 + (i % 3) * 20;
            clip.Combine(TRegion::Ellipse({x - 5, y - 5, x + 5, y + 5}), rgnDiff);
        }
        canvas.SelectClipRgn(&clip);
        canvas.SelectClipRgn(nullptr);
    }
}
BENCHMARK(BM_ClipRegionRebuild)->Unit(benchmark::kMillisecond);
