// Pictures out: a 64-step series written as PNG files, each step rendered by
// the view loop and encoded (BM_PngSeries64, one iteration being the whole
// series after start-up), against its floor, the same 64 steps rendered by
// the loop with no file at all (BM_PngSeries64_floor).  One 640x480 frame
// of the world written as its PNG file (BM_PngFrame), against libpng
// encoding the same 16-colour rows, packed beforehand, at the same zlib
// settings into a file of the same folder (BM_PngFrame_floor); both in a
// folder in memory, so that the figures are the encoding's and not the disk's.  The steps are the
// sample track's 12, cycled.  With GMT installed, one perspective coast
// frame of the same view is timed too (BM_GmtCoastFrame), for the ratio of
// one of its frames to one of ours (compare the Time columns: wall clock, as
// GMT runs as a program of its own); without it that part is left out.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <png.h>
#include <zlib.h>

#include "pc/display.h"
#include "pc/display_headless.h"
#include "pc/graphics.h"
#include "pc/key_script.h"
#include "pc/picture.h"
#include "viewer/batch.h"
#include "viewer/snapshot.h"
#include "viewer/startup.h"
#include "viewer/view_loop.h"

#ifndef ORB_SOURCE_DIR
#define ORB_SOURCE_DIR "."
#endif

namespace fs = std::filesystem;

namespace {

const int STEPS = 64;

fs::path scratch()
{
    static fs::path dir;
    if (dir.empty()) {
        dir = fs::temp_directory_path() / ("picture_bench_" + std::to_string(getpid()));
        fs::create_directories(dir);
        std::ofstream list(dir / "steps.lst");
        for (int i = 0; i < STEPS; ++i) {
            char name[64];
            snprintf(name, sizeof name, "/samples/track/step%02d", i % 12);
            list << ORB_SOURCE_DIR << name << "\n";
        }
    }
    return dir;
}

// Start-up keeps pointers into its arguments (the picture's name), as into
// a program's own: the words live until the next start.
void start(std::vector<std::string> words)
{
    static std::vector<std::string> kept;
    static std::vector<char*> argv;
    kept = std::move(words);
    kept.insert(kept.begin(), "orbview");
    argv.clear();
    for (std::string& w : kept) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    orbview_startup(int(kept.size()), argv.data());
}

// goal BM_PngSeries64: <= 320 ms
void BM_PngSeries64(benchmark::State& state)
{
    display_choose(DISPLAY_HEADLESS);
    const std::string pattern = (scratch() / "f%02d.png").string();
    const std::string list = (scratch() / "steps.lst").string();
    double seconds = 0;  // wall clock of the runs alone
    for (auto _ : state) {
        state.PauseTiming();
        start({"-png", pattern, "-gf", list});
        state.ResumeTiming();
        const view_loop_start s = {startup.start_alt,        startup.start_lat,
                                   startup.start_lon,        startup.name_count,
                                   step_tables.steps_loaded, step_tables.step_data,
                                   step_tables.step_count,   startup.mouse_present};
        const auto t0 = std::chrono::steady_clock::now();
        if (batch_run(&s) != 0) state.SkipWithError("the series was not written");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.PauseTiming();
        closegraph();
        state.ResumeTiming();
    }
    state.counters["frames_per_s"] = double(state.iterations()) * STEPS / seconds;
}
BENCHMARK(BM_PngSeries64)->Unit(benchmark::kMillisecond);

// The same 64 steps drawn by the loop, the mouse put on each in turn.
void BM_PngSeries64_floor(benchmark::State& state)
{
    display_choose(DISPLAY_HEADLESS);
    start({"-gf", (scratch() / "steps.lst").string()});
    std::vector<display_input> script;
    for (int16_t k = 0; k < STEPS; ++k) {
        int16_t x = 0;
        while (time_step_at(x, STEPS, STEPS) < k) ++x;
        script.push_back(mouse_script_move(x, 465));
        script.push_back(script_pause());
        script.push_back(script_pause());
    }
    uint32_t redraws = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        display_script_passes(script.data(), int(script.size()));
        view_loop(startup.start_alt, startup.start_lat, startup.start_lon, startup.name_count,
                  step_tables.steps_loaded, step_tables.step_data, step_tables.step_count,
                  startup.mouse_present);
        redraws += view_loop_result.redraws;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    closegraph();
    state.counters["frames_per_s"] = double(redraws) / seconds;
}
BENCHMARK(BM_PngSeries64_floor)->Unit(benchmark::kMillisecond);

// The world's start-up view drawn once; its screen as a picture.
picture_image world_frame()
{
    display_choose(DISPLAY_HEADLESS);
    const std::string frame = (scratch() / "frame.png").string();
    start({"-png", frame, ORB_SOURCE_DIR "/samples/world"});
    const view_loop_start s = {startup.start_alt,      startup.start_lat,        startup.start_lon,
                               startup.name_count,     step_tables.steps_loaded, step_tables.step_data,
                               step_tables.step_count, startup.mouse_present};
    batch_run(&s);  // draws the view (and writes it once); the screen stays until closegraph
    picture_image img;
    screen_picture(&img, 1);
    return img;
}

fs::path memory_folder()
{
    std::error_code ec;
    const fs::path dir =
        (fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path()) /
        ("picture_bench_frame_" + std::to_string(getpid()));
    fs::create_directories(dir);
    return dir;
}

// goal BM_PngFrame: <= 0.40 ms
void BM_PngFrame(benchmark::State& state)
{
    const picture_image img = world_frame();
    const fs::path dir = memory_folder();
    const std::string name = (dir / "frame.png").string();
    for (auto _ : state) {
        picture_file f;
        if (!picture_begin(&f, name.c_str(), PICTURE_PNG, 0) || !picture_png(&f, &img) ||
            !picture_close(&f) || !picture_commit(&f, name.c_str(), true)) {
            state.SkipWithError("the frame was not written");
            break;
        }
    }
    state.counters["bytes"] = double(fs::file_size(name));
    closegraph();
    fs::remove_all(dir);
}
BENCHMARK(BM_PngFrame)->Unit(benchmark::kMillisecond);

// libpng alone: the rows packed two pixels a byte beforehand, the same
// header, palette, filter and deflate strategy, into a new file.
void BM_PngFrame_floor(benchmark::State& state)
{
    const picture_image img = world_frame();
    const fs::path dir = memory_folder();
    const std::string name = (dir / "frame.png").string();
    const size_t row_bytes = size_t(img.width + 1) / 2;
    std::vector<uint8_t> rows(row_bytes * size_t(img.height));
    for (int32_t y = 0; y < img.height; ++y)
        for (int32_t x = 0; x < img.width; ++x) {
            const uint8_t c = img.pixels[size_t(y) * size_t(img.width) + size_t(x)] & 0x0F;
            rows[size_t(y) * row_bytes + size_t(x / 2)] |= uint8_t(x % 2 ? c : c << 4);
        }
    png_color colours[16];
    for (int i = 0; i < 16; ++i) {
        colours[i].red = png_byte(img.palette[i] >> 16);
        colours[i].green = png_byte(img.palette[i] >> 8);
        colours[i].blue = png_byte(img.palette[i]);
    }
    for (auto _ : state) {
        FILE* f = fopen(name.c_str(), "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (f == nullptr || setjmp(png_jmpbuf(png))) {
            state.SkipWithError("libpng failed");
            break;
        }
        png_init_io(png, f);
        png_set_IHDR(png, info, uint32_t(img.width), uint32_t(img.height), 4, PNG_COLOR_TYPE_PALETTE,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_PLTE(png, info, colours, 16);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_compression_strategy(png, Z_RLE);
        png_write_info(png, info);
        for (int32_t y = 0; y < img.height; ++y) png_write_row(png, &rows[size_t(y) * row_bytes]);
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        fclose(f);
    }
    state.counters["bytes"] = double(fs::file_size(name));
    closegraph();
    fs::remove_all(dir);
}
BENCHMARK(BM_PngFrame_floor)->Unit(benchmark::kMillisecond);

// One frame of GMT's perspective coast plot (pscoast) of the default view (30 N 90 W,
// 4.6 radii from the centre: 22961 km above the surface), as a PNG.
void BM_GmtCoastFrame(benchmark::State& state)
{
    // The classic module writes PostScript itself; its raster form would need
    // Ghostscript on top, so this is the least one GMT frame costs.
    const std::string out = (scratch() / "gmt_frame.ps").string();
    // Run in the scratch folder, where it leaves its history file.
    const std::string cmd = "cd " + scratch().string() +
                            " && gmt pscoast -Rg -JG-90/30/16c+z22961 -Dc -W0.25p > " + out +
                            " 2>/dev/null";
    for (auto _ : state) {
        fs::remove(out);
        if (std::system(cmd.c_str()) != 0 || !fs::exists(out) || fs::file_size(out) == 0) {
            state.SkipWithError("gmt pscoast wrote no frame");
            break;
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (std::system("command -v gmt >/dev/null 2>&1") == 0) {
        benchmark::RegisterBenchmark("BM_GmtCoastFrame", BM_GmtCoastFrame)
            ->Unit(benchmark::kMillisecond);
    } else {
        fprintf(stderr, "picture_bench: gmt is not installed: BM_GmtCoastFrame left out\n");
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(scratch());
    return 0;
}
