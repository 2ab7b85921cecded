// vgasnap's start-up, run and clean-up, and its keyboard hook.
//
// The child is a process of its own: the hook runs in the launcher, entered
// through interrupt 9 by the monitor with the child stopped, so the capture's
// file work (closing the scratch file, writing the bitmap) is done by the
// launcher in its own current directory, never in the child's.  The hook needs
// no private stack or register saving: it is an ordinary call.
#include "snap/launcher.h"
#include "pc/bios_keyboard.h"
#include "pc/exec.h"
#include "pc/monitor.h"
#include "pc/vga_card.h"
#include "snap/bitmap.h"
#include "snap/scratch_stream.h"

#include <cstdio>
#include <cstring>

launcher_state launcher;

void take_prog_name(char prog_name[9], const char* path)
{
    prog_name[0] = '\0';
    if (!path) return;
    const char* base = path;
    for (const char* p = path; *p; p++)
        if (*p == '/' || *p == '\\' || *p == ':') base = p + 1;
    const char* dot = strrchr(base, '.');
    size_t n = dot ? (size_t)(dot - base) : strlen(base);
    if (n > 8) n = 8;
    memcpy(prog_name, base, n);
    prog_name[n] = '\0';
}

void attach_bios_data()
{
    launcher.bios_data = card_bios_data();
    launcher.kb_head = launcher.bios_data + 0x1A;
    launcher.kb_tail = launcher.bios_data + 0x1C;
}

// Words of the BIOS data area are little-endian, as on the PC.
#ifndef ORB_VERSION
#define ORB_VERSION "unknown"
#endif

// What `vgasnap --help` prints on standard output.
static const char* const vgasnap_usage_text =
    "usage: vgasnap PROGRAM [ARGUMENTS...]\n"
    "       vgasnap --help | --version\n"
    "\n"
    "Runs PROGRAM (as given, then with .COM and .EXE, in the current directory and\n"
    "then along PATH) on a 360x480 256-colour screen in a window of its own.  Each\n"
    "Ctrl+PrtSc typed in that window saves the screen as the next SCREEN%d.BMP in\n"
    "the current directory; PROGRAM is stopped while the file is written and never\n"
    "sees the key.\n"
    "\n"
    "options (only as the one argument):\n"
    "  --help      this text\n"
    "  --version   the version\n";

static uint16_t peek_word(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

static void poke_word(uint8_t* p, uint16_t v)
{
    p[0] = (uint8_t)(v & 0xFF);
    p[1] = (uint8_t)(v >> 8);
}

// The first and last entry offsets of the ring.
static const uint16_t RING_FIRST = 30, RING_LAST = 60;

static bool in_ring(uint16_t offset) { return offset >= RING_FIRST && offset <= RING_LAST; }

// Is the oldest key in the buffer the hot key?  Sets key_code when there is one.
// The child can write anything into the head and tail words: a head or tail
// outside the ring counts as an empty buffer and is never followed.
static bool hot_key_at_head()
{
    uint16_t head = peek_word(launcher.kb_head);
    uint16_t tail = peek_word(launcher.kb_tail);
    if (head == tail || !in_ring(head) || !in_ring(tail)) return false;
    launcher.key_code = launcher.bios_data[head];
    if (launcher.key_code == 0 || launcher.key_code == 0xE0)
        launcher.key_code = (int16_t)-launcher.bios_data[(uint16_t)(head + 1)];
    return launcher.key_code == HOT_KEY_CODE;
}

// Takes the oldest key out of the buffer: the head moves to the next entry,
// from the last one (offset 60) back to the first (30).
static void remove_head()
{
    uint16_t head = (uint16_t)(peek_word(launcher.kb_head) + 2);
    if (head > RING_LAST) head = RING_FIRST;
    poke_word(launcher.kb_head, head);
}

// Activations never nest here: the monitor queues the keyboard bytes that
// arrive while an interrupt is served (a capture keeps the window alive
// through its tones) and raises interrupt 9 for them once it has returned,
// so a hot key typed during a capture starts the next capture after it.
void key_hook()
{
    launcher.hook_depth++;
    int_call(launcher.old_key_vector);  // the BIOS stores the key, if any

    if (hot_key_at_head()) {
        remove_head();
        save_screen();
    }
    launcher.hook_depth--;
}

int vgasnap_main(int argc, char** argv)
{
    char prog_name[9];
    take_prog_name(prog_name, argc > 0 ? argv[0] : nullptr);

    if (argc < 2) {
        printf("Usage: %s  program [arguments...]\n", prog_name);
        return 1;
    }
    // Exactly one of these words alone asks about vgasnap itself; with
    // anything after them they are a program's name like any other.
    if (argc == 2 && strcmp(argv[1], "--help") == 0) {
        fputs(vgasnap_usage_text, stdout);
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "--version") == 0) {
        fputs("vgasnap " ORB_VERSION "\n", stdout);
        return 0;
    }

    tmp_stream = fopen(tmp_name, "wbe");
    if (!tmp_stream) {
        printf("Couldn't open temporary file\n");
        return 1;
    }
    // The stream is what the captures need; its name has done its work once
    // the file could be made.  Deleting it now leaves nothing behind however
    // the launcher ends, even killed outright.  The descriptor is closed on
    // exec ("e"), so the child never inherits it.
    remove(tmp_name);

    // The PC the child runs on: its vga card and BIOS data area shared with
    // the child, and the BIOS keyboard handler in interrupt 9.
    monitor_power_on();
    attach_bios_data();

    launcher.old_key_vector = int_get_vector(9);
    int_set_vector(9, key_hook);

    int16_t run_status = exec_run(argv[1], argv + 1);

    int_set_vector(9, launcher.old_key_vector);
    monitor_power_off();

    if (run_status == -1) fprintf(stderr, "%s: %s\n", prog_name, exec_error_text(exec_last_error()));

    // After a capture the stream is closed already (and null).
    if (tmp_stream) {
        fclose(tmp_stream);
        tmp_stream = nullptr;
    }
    // A SIGTERM or SIGHUP that ended the run ends the launcher the same way,
    // now that it has cleaned up.
    exec_end_like_signal();
    return run_status == -1 ? 1 : 0;
}
