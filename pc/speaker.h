// The PC speaker and the busy-waiting millisecond delay of vgasnap's machine.
// Tones are square waves through SDL audio; when no audio device opens, the
// same calls keep the same timing in silence and never fail.  A test can swap
// in the recording speaker, which sounds nothing, waits for nothing and keeps
// what would have been played as a list of (Hz, ms) notes.
#pragma once
#include <cstdint>

// Called by the capture (save_screen) to start a tone of hz Hz; it sounds
// until speaker_off or the next tone.  0 Hz is the same as speaker_off.
void speaker_tone(uint16_t hz);
// Called by the capture after each signal: silence.
void speaker_off();
// Called by the capture to hold a tone: waits ms milliseconds on a monotonic
// clock, sleeping in machine_wait() (pc/idle.h) so that the monitor window
// stays alive meanwhile.
void delay_ms(uint16_t ms);

// Called by a test (or a benchmark) once, before the first tone: from then on
// tones and delays are only recorded.  Each speaker_tone / speaker_off starts
// a note of that pitch (0 for off) and 0 ms; each delay adds its length to the
// latest note (a delay before any tone makes a silent note) and calls
// machine_idle() once instead of waiting.  The capture's rising signal
// therefore reads {440,250} {880,250} {0,0}.
void speaker_use_recorder();
struct speaker_note {
    uint16_t hz;  // 0: silence
    uint32_t ms;
};
// Called by tests to read and empty the record.
int speaker_record_size();
speaker_note speaker_record_entry(int i);
void speaker_record_clear();
