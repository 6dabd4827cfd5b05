// The one entry point of every benchmark program: an application object first,
// as images, fonts, widgets and event loops need one.

#include <QApplication>

#include <benchmark/benchmark.h>

#include "BenchmarkGoal.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (goalsNotMet() > 0) {
        std::fprintf(stderr, "%d goal(s) not met\n", goalsNotMet().load());
        return 1;
    }
    return 0;
}
