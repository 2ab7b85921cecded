// The speaker that goes with vgasnap's card: the recorder's notes, and the
// sounding speaker returning normally whether or not an audio device opens.
#include <gtest/gtest.h>

#include <cstdlib>

#include "pc/speaker.h"
#include "pc/idle.h"

namespace {

int idle_calls = 0;

// The machine's pump in these tests: counts its runs and sleeps as asked.
void counting_pump(int fd, int wait_ms)
{
    ++idle_calls;
    machine_poll(fd, wait_ms);
}
const bool pump_installed = (machine_set_pump(counting_pump), true);

// Runs before speaker_use_recorder in this process (gtest runs tests in the
// order of the file): when no audio device opens (here the driver asked for
// does not exist), tones and waits still return, and the wait keeps the
// machine idling.
TEST(Speaker, StaysSilentWithoutAnAudioDevice)
{
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    idle_calls = 0;
    speaker_tone(440);
    delay_ms(2);
    speaker_off();
    delay_ms(0);
    speaker_tone(880);  // a second tone does not try the device again
    speaker_off();
    EXPECT_GE(idle_calls, 2) << "the pump at least once a wait";
}

struct note_case {
    const char* script;  // t<hz> tone, o off, d<ms> delay
    std::vector<speaker_note> notes;
    const char* why;
};

void run_script(const char* s)
{
    while (*s) {
        char op = *s++;
        long v = std::strtol(s, const_cast<char**>(&s), 10);
        if (op == 't') speaker_tone(static_cast<uint16_t>(v));
        if (op == 'o') speaker_off();
        if (op == 'd') delay_ms(static_cast<uint16_t>(v));
    }
}

TEST(SpeakerRecorder, RecordsNotesWithoutWaiting)
{
    speaker_use_recorder();
    const note_case cases[] = {
        {"t440d250t880d250o", {{440, 250}, {880, 250}, {0, 0}}, "the rising signal"},
        {"t100d500o", {{100, 500}, {0, 0}}, "the failure signal"},
        {"d30t50d10d20", {{0, 30}, {50, 30}}, "a wait before any tone is silence; waits add up"},
        {"t0d5", {{0, 5}}, "tone 0 is off"},
        {"t60000d1", {{60000, 1}}, "a 16-bit pitch is kept whole"},
    };
    for (const note_case& c : cases) {
        speaker_record_clear();
        idle_calls = 0;
        run_script(c.script);
        ASSERT_EQ(speaker_record_size(), static_cast<int>(c.notes.size())) << c.why;
        for (size_t i = 0; i < c.notes.size(); ++i) {
            speaker_note n = speaker_record_entry(static_cast<int>(i));
            EXPECT_EQ(n.hz, c.notes[i].hz) << c.why << ", note " << i;
            EXPECT_EQ(n.ms, c.notes[i].ms) << c.why << ", note " << i;
        }
        EXPECT_GT(idle_calls, 0) << c.why << ": the pump still runs once a wait";
    }
}

}  // namespace
