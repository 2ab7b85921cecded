// One capture without its tones (the recording speaker): the marker lines and
// the row reads straight to the card's planes, the rows written through the
// stream's 512-byte buffer into a file beside its name and put in place.  The
// floor, measured in the same run: the planes gathered into the file's bytes
// and written with one write of the whole file.  Both write into a folder in
// memory (/dev/shm where there is one, else the system's temporary
// directory), so that the figures are the capture's work and not the disk's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "pc/speaker.h"
#include "pc/vga_card.h"
#include "snap/bitmap.h"
#include "snap/scratch_stream.h"
#include "snap/vga.h"

namespace fs = std::filesystem;

namespace {

// A picture on the card and a scratch folder made current; undone on leaving.
struct bench_folder {
    fs::path old;
    fs::path dir;
    explicit bench_folder(const char* name)
    {
        speaker_use_recorder();
        vga_set_mode();
        for (int y = 0; y < 480; ++y)
            vga_hline(static_cast<int16_t>(y), 0, static_cast<int16_t>(y % 360));
        old = fs::current_path();
        std::error_code ec;
        fs::path base =
            fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        dir = base / name;
        fs::create_directories(dir);
        fs::current_path(dir);
    }
    ~bench_folder()
    {
        fs::current_path(old);
        fs::remove_all(dir);
    }
};

// goal BM_SaveScreen: <= 3 ms
void BM_SaveScreen(benchmark::State& state)
{
    bench_folder folder("capture_bench");
    for (auto _ : state) {
        screen_number = 0;  // the same SCREEN0.BMP every time
        save_screen();
        speaker_record_clear();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * BMP_FILE_SIZE);
}
BENCHMARK(BM_SaveScreen)->Unit(benchmark::kMillisecond);

void BM_SaveScreen_floor(benchmark::State& state)
{
    bench_folder folder("capture_bench_floor");
    std::vector<uint8_t> file(BMP_FILE_SIZE);
    for (auto _ : state) {
        vga_card_view v = card_view();
        uint8_t* out = file.data() + BMP_PIXEL_OFFSET;
        for (int y = BMP_HEIGHT - 1; y >= 0; --y)
            for (int x = 0; x < BMP_WIDTH; ++x) *out++ = v.planes[x & 3][y * 90 + (x >> 2)];
        std::FILE* f = std::fopen("SCREEN0.BMP", "wb");
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
        benchmark::DoNotOptimize(file.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * BMP_FILE_SIZE);
}
BENCHMARK(BM_SaveScreen_floor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
