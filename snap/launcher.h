// vgasnap's launcher: runs the program named on its command line under a
// keyboard hook and saves the screen at every Ctrl+PrtSc while it runs.
//
// The hook, key_hook, sits in interrupt 9 in front of the BIOS handler.  It
// lets the BIOS store the key, then looks only at the oldest key of the BIOS
// keyboard buffer: if that is the hot key (BIOS key word 0x7200, or 0xE0
// with scan code 0x72), it takes it out of the buffer, so the child never
// reads it, and writes the screen with save_screen().  Every other key is
// left alone for the child.
#pragma once
#include <cstdint>
#include "pc/interrupts.h"

// key_code of the hot key: character code 0 with scan code 0x72.
const int16_t HOT_KEY_CODE = -114;

// The launcher's state, static for the whole run (the hook runs at interrupt
// time and keeps nothing on a stack).  Tests read it.
struct launcher_state {
    int_handler old_key_vector;  // interrupt 9's handler before key_hook
    int16_t hook_depth;          // key_hook activations in progress
    int16_t key_code;            // code of the key at the head of the buffer
    uint8_t* kb_head;            // BIOS data area word 0x1A: offset of the oldest entry
    uint8_t* kb_tail;            // BIOS data area word 0x1C: offset past the newest entry
    uint8_t* bios_data;          // start of the BIOS data area, base of the entry offsets
};
extern launcher_state launcher;

// The launcher's own name for its messages: the file-name part of path
// without drive, directory and extension, cut to 8 characters; empty for a
// null or empty path.  Both "\" and "/" end a directory part.
void take_prog_name(char prog_name[9], const char* path);

// Points kb_head, kb_tail and bios_data at the machine's BIOS data area.
// Called by vgasnap_main once the machine is on, and by tests.
void attach_bios_data();

// The interrupt 9 hook.  Installed by vgasnap_main for the child's run;
// tests install it or call it directly.
void key_hook();

// The whole program: start-up, the child's run and the clean-up.  Returns
// the exit status: 1 for a usage error, an unopenable scratch file or a child
// that could not be run, else 0.  A run ended by SIGTERM or SIGHUP ends the
// launcher by that signal once it has cleaned up.  The scratch file is deleted
// as soon as it has been opened: only its stream is needed.
int vgasnap_main(int argc, char** argv);
