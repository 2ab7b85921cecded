// One capture without its tones (the recording speaker): the 172800 pixel
// reads through vga_read_pixel, the 960 marker lines, and the one-byte writes
// through the stream's 512-byte buffer into a file under the system's
// temporary directory.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "pc/speaker.h"
#include "pc/vga_card.h"
#include "snap/bitmap.h"
#include "snap/scratch_stream.h"
#include "snap/vga.h"

namespace fs = std::filesystem;

static void BM_SaveScreen(benchmark::State& state) {
    speaker_use_recorder();
    vga_set_mode();
    for (int y = 0; y < 480; ++y) vga_hline(static_cast<int16_t>(y), 0, static_cast<int16_t>(y % 360));
    fs::path old = fs::current_path();
    fs::path dir = fs::temp_directory_path() / "capture_bench";
    fs::create_directories(dir);
    fs::current_path(dir);
    for (auto _ : state) {
        screen_number = 0;  // the same SCREEN0.BMP every time
        save_screen();
        speaker_record_clear();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * BMP_FILE_SIZE);
    fs::current_path(old);
    fs::remove_all(dir);
}
BENCHMARK(BM_SaveScreen)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
