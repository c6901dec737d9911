// Main of every benchmark program: wx initialised as a console application, then Google
// Benchmark.
#include <benchmark/benchmark.h>
#include <wx/init.h>

int main(int argc, char** argv)
{
    wxInitializer wx;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
