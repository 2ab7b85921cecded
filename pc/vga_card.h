// The VGA adapter of the PC that vgasnap's child runs on: four 64 KiB planes,
// the sequencer, graphics controller, CRT controller, miscellaneous output and
// DAC registers, and the BIOS video service.  The card lives in one shared
// memory segment (a memfd, no pointers inside) that vgasnap creates and its
// child inherits through exec; a program that finds none makes a private one.
// The BIOS data area (segment 0x0040, with the keyboard buffer) lives in the
// same segment, so the child reads the keys that the launcher's hook let through.
#pragma once
#include <cstdint>

// Called by vgasnap before it runs the child: creates the shared segment and
// leaves it open across exec for the child.  Later calls do nothing.
void card_power_on();
// Called by the machine's power-on, to hand it to the child: the descriptor
// the shared segment is open on across exec, or -1 before card_power_on (or
// when the card could not be shared).
int card_descriptor();
// Likewise the card's change event (an eventfd), or -1.
int card_event_descriptor();

// Called by the monitor before it sleeps: arms the change event and returns
// the descriptor that becomes readable at the next change of the card made
// after the call, by any process sharing it (-1 when the card has no event:
// then the caller must not sleep long).  Read card_changes() after arming: a
// change before it shows there, one after it rings the event.
int card_watch();

// The keyboard's doorbell in the shared segment.  pc/bios_keyboard rings it
// for every key it stores; a reader takes card_key_bell(), looks at the
// buffer, and when it is empty sleeps with card_key_sleep(that value), which
// returns once the bell has moved on (or at once if it already has, or on a
// signal).
void card_key_ring();
uint32_t card_key_bell();
void card_key_sleep(uint32_t seen);
// Called by any program before its first port or memory access (the port and
// memory operations below call it themselves): attaches to the inherited
// segment, or makes a private one when none was inherited.
void card_attach();

// I/O ports.  outpw writes the low byte to port and the high byte to port + 1
// (index, then value), as one 16-bit output.  Modelled: 0x3C2 (misc output,
// write), 0x3CC (misc output, read), 0x3C4/0x3C5 sequencer, 0x3CE/0x3CF
// graphics controller, 0x3D4/0x3D5 CRT controller (registers 0..7 ignore
// writes while bit 7 of register 0x11 is set), 0x3C7/0x3C8/0x3C9 DAC, and
// 0x3DA whose retrace bits (0 and 3) flip at every read so that a program
// waiting for retrace never hangs.  Any other port ignores writes and reads
// 0xFF.  Called by vgasnap's VGA module, the demonstration child and tests.
void outp(uint16_t port, uint8_t value);
void outpw(uint16_t port, uint16_t word);
uint8_t inp(uint16_t port);

// Video memory at segment 0xA000 with the VGA's plane rules: a write stores the
// byte into every plane enabled in the map mask (sequencer register 2); a read
// returns the byte of the plane chosen by read map select (graphics controller
// register 4).  offset is within the 64 KiB window.
// With chain-4 on (bit 3 of sequencer register 4, as mode 0x13 leaves it) the
// card addresses as a real one does: the two low address bits pick the plane,
// and the byte lives at the address with those bits cleared, so the mode 0x13
// pixel at linear address a is planes[a & 3][a & 0xFFFC] (card_chain4_pixel).
// The graphics controller's write modes, latches, rotation, set/reset and bit
// mask are not modelled: every access behaves as write mode 0 / read mode 0
// with the defaults the BIOS leaves (replace, no rotation, bit mask 0xFF).
// Called by vgasnap's VGA module, by the demonstration child and by tests.
void vmem_write(uint16_t offset, uint8_t value);
uint8_t vmem_read(uint16_t offset);
// A fill of n bytes from offset with one value, through the map mask; stops at
// the end of the 64 KiB window.  Called by vgasnap's vga_hline and vga_clear
// and by tests.
void vmem_fill(uint16_t offset, uint8_t value, uint32_t n);
// Blocks of n bytes from offset, straight to and from the planes: a read from
// the plane read map select chooses, a write through the map mask, as n
// single accesses would be, with one change counted (and, when logging, one
// record with the first byte and length n).  Both stop at the end of the
// window.  Called by vgasnap's VGA layer for its marker lines and its row reads.
void vmem_read_block(uint16_t offset, uint8_t* out, uint32_t n);
void vmem_write_block(uint16_t offset, const uint8_t* in, uint32_t n);

// The BIOS video service: set mode (0x12 and 0x13 are known; memory cleared,
// mode 0x13 loads the default DAC palette) and read a block of DAC registers
// (3 bytes each, red, green, blue, 6 bits) into buf.
// bios_set_mode is called by vgasnap's vga_set_mode and by the demonstration
// child; another mode number only clears memory and is remembered as the mode.
// bios_read_dac_block is called by the capture's read_dac; registers past 255
// wrap to 0, as the DAC's index register does.
void bios_set_mode(uint8_t mode);
void bios_read_dac_block(uint8_t* buf, uint16_t first, uint16_t count);

// For the monitor and for tests: a read-only view of the card.  The pointers
// stay valid for the life of the process; the bytes change under the reader
// while another process draws (a torn frame is the worst it can see).
struct vga_card_view {
    const uint8_t* planes[4];  // 65536 bytes each
    uint8_t seq[8];
    uint8_t gc[16];
    uint8_t crtc[32];
    uint8_t misc_output;
    const uint8_t* dac;  // 256 x 3 bytes, 6 bits each
    uint8_t bios_mode;   // last mode set through the BIOS
};
vga_card_view card_view();
// Called by the monitor to show mode 0x13: the byte the chain-4 addressing of
// vmem_read/vmem_write puts at linear address a (0..65535) of the window.
uint8_t card_chain4_pixel(const vga_card_view& view, uint16_t a);
// Called by the monitor before it repaints: a count that grows with every
// change to video memory, a register, the DAC or the mode, by any process
// sharing the card (wraps around; compare for equality only).
uint32_t card_changes();
// Called by tests between cases: puts the card back to its power-on state
// (memory zero, registers as after power-on, default DAC, BIOS data area with
// an empty keyboard buffer) and empties both logs.  The segment stays shared.
void card_reset();

// For tests: every port output from now on is recorded as (port, value) with
// 8-bit and 16-bit outputs kept apart; card_port_log_clear empties the record.
// Calls of the BIOS video service are recorded in the same order with width 0,
// port 0x10 (the interrupt) and value AX: 0x0012 / 0x0013 for a mode set,
// 0x1017 for a DAC block read.  Port reads are not recorded.  The logs belong
// to the process that calls these, not to the shared card.
struct card_port_write {
    uint16_t port;
    uint16_t value;
    uint8_t width;  // 8 or 16; 0 for a BIOS video service call
};
void card_port_log_start();
void card_port_log_stop();
void card_port_log_clear();
int card_port_log_size();
card_port_write card_port_log_entry(int i);
// For tests: video memory writes from now on are recorded as
// (offset, value, map mask at the write); fills are recorded once with width n.
struct card_mem_write {
    uint16_t offset;
    uint8_t value;
    uint8_t map_mask;
    uint32_t length;  // 1 for a byte write, n for a fill
};
void card_mem_log_start();
void card_mem_log_stop();
void card_mem_log_clear();
int card_mem_log_size();
card_mem_write card_mem_log_entry(int i);

// The 256 bytes of the BIOS data area (segment 0x0040), inside the shared
// segment: pc/bios_keyboard uses its keyboard buffer (head word at 0x1A, tail
// word at 0x1C, ring of 16 entries at 0x1E..0x3D), and vgasnap's launcher
// points its hook at it once the machine is on.  Where both processes meet
// the words are read and written with atomic operations (pc/ only).
uint8_t* card_bios_data();
