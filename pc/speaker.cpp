// The PC speaker as SDL audio: one device, opened at the first tone, plays a
// square wave of the current pitch; pitch 0 is silence.  The audio thread reads
// the pitch through an atomic, so a tone starts and stops at the moment of the
// call.  The delay waits on the monotonic clock, not on the audio, so a machine
// without sound keeps the same timing.
#include "pc/speaker.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>

#include <atomic>
#include <chrono>
#include <vector>

#include "pc/idle.h"

namespace {

constexpr int SAMPLE_RATE = 44100;
constexpr float AMPLITUDE = 0.15f;  // a square wave at full scale is unpleasant

struct speaker_state {
    bool recording;
    bool tried_open;           // the device is opened once; a failure is final
    SDL_AudioDeviceID device;  // 0: silent
    std::atomic<uint16_t> hz;  // pitch the audio thread plays
    double phase;              // audio thread only: position in the period, 0..1
};

speaker_state speaker = {false, false, 0, {0}, 0.0};
std::vector<speaker_note> record;

void fill_audio(void*, Uint8* stream, int len)
{
    float* out = reinterpret_cast<float*>(stream);
    int n = len / static_cast<int>(sizeof(float));
    uint16_t hz = speaker.hz.load(std::memory_order_relaxed);
    double step = static_cast<double>(hz) / SAMPLE_RATE;
    for (int i = 0; i < n; ++i) {
        if (hz == 0) {
            out[i] = 0.0f;
            continue;
        }
        out[i] = speaker.phase < 0.5 ? AMPLITUDE : -AMPLITUDE;
        speaker.phase += step;
        if (speaker.phase >= 1.0) speaker.phase -= 1.0;
    }
}

// The sound libraries under SDL report a missing sound card on the error
// stream, which belongs to the program's own messages: while the device is
// looked for, that stream points at /dev/null.
int quiet_stderr()
{
    std::fflush(stderr);
    int saved = dup(2);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, 2);
        close(null);
    }
    return saved;
}

void restore_stderr(int saved)
{
    if (saved < 0) return;
    dup2(saved, 2);
    close(saved);
}

// Run at the program's end: closing the device ends its audio thread, so
// that nothing but the main thread is left when the process exits (and the
// leak checker of the sanitized build looks at every thread).
void close_device()
{
    if (speaker.device == 0) return;
    SDL_CloseAudioDevice(speaker.device);
    speaker.device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void open_device_quietly()
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = SAMPLE_RATE;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 512;  // about 12 ms, so a tone starts without a noticeable lag
    want.callback = fill_audio;
    SDL_AudioSpec have;
    speaker.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (speaker.device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    SDL_PauseAudioDevice(speaker.device, 0);
    std::atexit(close_device);
}

void open_device()
{
    speaker.tried_open = true;
    int saved = quiet_stderr();
    open_device_quietly();
    restore_stderr(saved);
}

void set_pitch(uint16_t hz)
{
    if (speaker.recording) {
        record.push_back({hz, 0});
        return;
    }
    if (hz != 0 && !speaker.tried_open) open_device();
    speaker.hz.store(hz, std::memory_order_relaxed);
}

}  // namespace

void speaker_tone(uint16_t hz) { set_pitch(hz); }

void speaker_off() { set_pitch(0); }

void delay_ms(uint16_t ms)
{
    if (speaker.recording) {
        if (record.empty()) record.push_back({0, 0});
        record.back().ms += ms;
        machine_idle();  // once, so that what runs during a wait still runs
        return;
    }
    using clock = std::chrono::steady_clock;
    const clock::time_point end = clock::now() + std::chrono::milliseconds(ms);
    // The machine's pump runs all the while and sleeps in between, until the
    // end or until its window has something to do.
    for (;;) {
        clock::time_point now = clock::now();
        if (now >= end) {
            machine_idle();
            break;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
        machine_wait(-1, left < 1 ? 1 : static_cast<int>(left));
    }
}

void speaker_use_recorder()
{
    speaker.recording = true;
    speaker.hz.store(0, std::memory_order_relaxed);
}

int speaker_record_size() { return static_cast<int>(record.size()); }

speaker_note speaker_record_entry(int i) { return record.at(static_cast<size_t>(i)); }

void speaker_record_clear() { record.clear(); }
