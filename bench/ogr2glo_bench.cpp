// ogr2glo on a large source: a shapefile of a million vertices (200 lines
// of 5000 points, each a random walk of steps of about 5 km), made once
// through OGR in a scratch folder.  BM_Ogr2gloImport is the whole tool, from the
// command line to the written file (reading, reprojecting nothing, the
// simplification's errors, the budget's choice of 799 records, the file);
// its floor is the least any import through GDAL does: every feature read
// and its points fetched, nothing more.
//
// Memory: each benchmark's counter peak_MB is what one run needs beyond
// the process it starts in, measured in a process of its own (this program
// again, with --peak or --peak-floor and the source): its peak resident
// size less its resident size just before.  The floor's run keeps every
// coordinate it fetches, as the least any import must hold at once (16 MB
// of longitudes and latitudes).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include "ogr2glo.h"

namespace fs = std::filesystem;

namespace {

const int LINES = 200, POINTS = 5000;  // 400 line ends, the rest for the budget to choose from

// The scratch folder with big.shp in it, made on first use.
const fs::path& source_folder()
{
    static fs::path dir;
    if (!dir.empty()) return dir;
    dir = fs::temp_directory_path() / ("ogr2glo_bench_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    GDALAllRegister();
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("ESRI Shapefile"), (dir / "big.shp").c_str(), 0, 0,
                                 0, GDT_Unknown, nullptr);
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, 4326);
    OGRLayerH layer = GDALDatasetCreateLayer(ds, "big", srs, wkbLineString, nullptr);
    OSRRelease(srs);
    std::mt19937 rng(12);
    std::uniform_real_distribution<double> start(-60, 60), step(-0.05, 0.05);
    for (int l = 0; l < LINES; ++l) {
        OGRFeatureH f = OGR_F_Create(OGR_L_GetLayerDefn(layer));
        OGRGeometryH g = OGR_G_CreateGeometry(wkbLineString);
        double lon = start(rng) * 3, lat = start(rng);
        for (int p = 0; p < POINTS; ++p) {
            OGR_G_AddPoint_2D(g, lon, lat);
            lon += step(rng);
            lat += step(rng);
        }
        OGR_F_SetGeometryDirectly(f, g);
        if (OGR_L_CreateFeature(layer, f) != OGRERR_NONE) std::abort();
        OGR_F_Destroy(f);
    }
    GDALClose(ds);
    std::atexit([] { fs::remove_all(dir); });
    return dir;
}

// A figure of /proc/self/status in MB ("VmRSS", "VmHWM").
double status_mb(const char* key)
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.compare(0, std::strlen(key), key) == 0)
            return std::atof(line.c_str() + std::strlen(key) + 1) / 1024;
    return -1;
}

// The import of src, written to out.
int run_import(const std::string& src, const std::string& out)
{
    std::vector<std::string> args = {"ogr2glo", "-densify", "0", "-o", out, src};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    FILE* sink = std::fopen("/dev/null", "w");
    int status = o2g_run(static_cast<int>(argv.size()), argv.data(), sink, sink);
    std::fclose(sink);
    return status;
}

// The floor's reading that keeps every coordinate, as pairs a feature.
size_t read_all(const std::string& src, std::vector<std::vector<double>>* kept)
{
    GDALDatasetH ds = GDALOpenEx(src.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
    OGRFeatureH f;
    size_t points = 0;
    while ((f = OGR_L_GetNextFeature(layer)) != nullptr) {
        OGRGeometryH g = OGR_F_GetGeometryRef(f);
        size_t n = static_cast<size_t>(OGR_G_GetPointCount(g));
        kept->emplace_back(2 * n);
        double* xy = kept->back().data();
        OGR_G_GetPoints(g, xy, 2 * sizeof(double), xy + 1, 2 * sizeof(double), nullptr, 0);
        points += n;
        OGR_F_Destroy(f);
    }
    GDALClose(ds);
    return points;
}

// Runs this program again as `--peak[-floor] SOURCE` and reads its figure.
double peak_of(const char* mode)
{
    std::string src = (source_folder() / "big.shp").string();
    std::string command =
        "'" + fs::read_symlink("/proc/self/exe").string() + "' " + mode + " '" + src + "'";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    double mb = -1;
    if (std::fscanf(p, "%lf", &mb) != 1) mb = -1;
    pclose(p);
    return mb;
}

// goal BM_Ogr2gloImport: <= 10 x the floor, peak_MB <= 3 x the 16 MB of coordinates
void BM_Ogr2gloImport(benchmark::State& state)
{
    const fs::path& dir = source_folder();
    std::string src = (dir / "big.shp").string(), out = (dir / "out").string();
    FILE* sink = std::fopen("/dev/null", "w");
    FILE* err = std::tmpfile();
    for (auto _ : state) {
        std::vector<std::string> args = {"ogr2glo", "-densify", "0", "-o", out, src};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(&a[0]);
        int status = o2g_run(static_cast<int>(argv.size()), argv.data(), sink, err);
        if (status != 0) {
            std::rewind(err);
            char line[256] = "ogr2glo failed";
            if (!std::fgets(line, sizeof line, err)) std::snprintf(line, sizeof line, "ogr2glo failed");
            state.SkipWithError(line);
            break;
        }
    }
    std::fclose(sink);
    std::fclose(err);
    state.SetItemsProcessed(state.iterations() * LINES * POINTS);
    state.counters["s_per_million"] =
        benchmark::Counter(static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["peak_MB"] = peak_of("--peak");
}
BENCHMARK(BM_Ogr2gloImport)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Ogr2gloImport_floor(benchmark::State& state)
{
    const fs::path& dir = source_folder();
    std::string src = (dir / "big.shp").string();
    std::vector<double> xs(POINTS), ys(POINTS);
    for (auto _ : state) {
        GDALDatasetH ds = GDALOpenEx(src.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
        OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
        OGRFeatureH f;
        double sum = 0;
        while ((f = OGR_L_GetNextFeature(layer)) != nullptr) {
            OGRGeometryH g = OGR_F_GetGeometryRef(f);
            int n = OGR_G_GetPointCount(g);
            if (static_cast<size_t>(n) > xs.size()) {
                xs.resize(static_cast<size_t>(n));
                ys.resize(static_cast<size_t>(n));
            }
            OGR_G_GetPoints(g, xs.data(), sizeof(double), ys.data(), sizeof(double), nullptr, 0);
            sum += xs[0];
            OGR_F_Destroy(f);
        }
        benchmark::DoNotOptimize(sum);
        GDALClose(ds);
    }
    state.SetItemsProcessed(state.iterations() * LINES * POINTS);
    state.counters["peak_MB"] = peak_of("--peak-floor");
}
BENCHMARK(BM_Ogr2gloImport_floor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 &&
        (std::strcmp(argv[1], "--peak") == 0 || std::strcmp(argv[1], "--peak-floor") == 0)) {
        GDALAllRegister();
        std::string out = (fs::path(argv[2]).parent_path() / "peak").string();
        bool floor = std::strcmp(argv[1], "--peak-floor") == 0;
        // From the process as it is before the run, GDAL registered: the
        // first run, so that no memory freed by an earlier one is reused.
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
        double before = status_mb("VmRSS:");
        std::vector<std::vector<double>> kept;
        if (floor) {
            read_all(argv[2], &kept);
        } else if (run_import(argv[2], out) != 0) {
            return 1;
        }
        std::printf("%.1f\n", status_mb("VmHWM:") - before);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
