// The VGA card and the BIOS video service, kept in one shared memory segment.
//
// The segment is a single fixed-size record (card_segment) with no pointers
// inside, so every process that maps it, at whatever address, sees the same
// card.  vgasnap creates it (card_power_on) as a memfd and leaves it open at
// descriptor CARD_FD across exec; the child maps that descriptor on its first
// port or memory access.  A program started without one gets a private card
// of the same shape, so it can draw and be tested on its own.
//
// Two processes meet here: the child draws while vgasnap's monitor reads, and
// the launcher's capture reads and draws while the child is stopped.  Every
// byte of the record is therefore read and written with relaxed atomic
// operations (plain moves on x86, but no torn or invented accesses); no
// operation needs more than one byte or word to be consistent, because the
// card's own protocol (index, then data) is only ever driven by one process
// at a time.  The change counter lets the monitor repaint only when needed.
#include "pc/vga_card.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <vector>

namespace {

constexpr int CARD_FD = 200;                 // the descriptor the child inherits the card on
constexpr int CARD_EVENT_FD = 201;           // and the card's change event (an eventfd)
constexpr uint32_t CARD_MAGIC = 0x41475621;  // "!VGA" little-endian
constexpr uint32_t CARD_VERSION = 3;
constexpr uint32_t PLANE_SIZE = 65536;

// DAC access modes, as the state read through port 0x3C7 reports them.
constexpr uint8_t DAC_WRITING = 0x00;
constexpr uint8_t DAC_READING = 0x03;

struct card_segment {
    uint32_t magic;     // CARD_MAGIC once the segment is set up
    uint32_t version;   // CARD_VERSION; a different layout is not ours
    uint32_t size;      // sizeof(card_segment)
    uint32_t changes;   // grows with every visible change
    uint32_t watch;     // non-zero: the next change rings the event (the monitor sleeps)
    uint32_t key_bell;  // grows with every key stored; a reader sleeps on it (futex)
    uint32_t pad;
    uint64_t event_dev, event_ino;  // identity of the eventfd at CARD_EVENT_FD, 0 if none
    uint8_t planes[4][PLANE_SIZE];
    uint8_t seq_index;
    uint8_t seq[8];
    uint8_t gc_index;
    uint8_t gc[16];
    uint8_t crtc_index;
    uint8_t crtc[32];
    uint8_t misc_output;
    uint8_t dac[256 * 3];     // red, green, blue per register, 6 bits each
    uint8_t dac_write_index;  // register the next 0x3C9 write goes to
    uint8_t dac_write_part;   // 0 red, 1 green, 2 blue
    uint8_t dac_read_index;   // register the next 0x3C9 read comes from
    uint8_t dac_read_part;
    uint8_t dac_state;  // DAC_WRITING or DAC_READING: the last index port used
    uint8_t retrace;    // what 0x3DA gives next
    uint8_t bios_mode;  // last mode set through the BIOS
    // segment 0x0040; aligned so that the keyboard buffer's head and tail
    // words can be exchanged atomically between the launcher and its child
    alignas(16) uint8_t bios_data[256];
};

// The mapped card and the descriptor it came from (-1: an anonymous mapping
// that cannot be handed on).
struct card_state {
    card_segment* seg;
    int fd;
    int event_fd;     // the change event, or -1
    bool powered_on;  // card_power_on has handed the segment out at CARD_FD
    bool port_logging;
    bool mem_logging;
};

card_state card = {nullptr, -1, -1, false, false, false};
std::vector<card_port_write> port_log;
std::vector<card_mem_write> mem_log;

uint8_t ld(const uint8_t& b) { return __atomic_load_n(&b, __ATOMIC_RELAXED); }
void st(uint8_t& b, uint8_t v) { __atomic_store_n(&b, v, __ATOMIC_RELAXED); }

// Every change bumps the count; when the monitor sleeps waiting for one (it
// set watch), the first change after that rings the event.  The increment and
// the test of watch are sequentially consistent, paired with the monitor's
// store of watch and its read of the count, so a change is either seen in the
// count or rings the event, never neither.
void ring_event()
{
    if (card.event_fd < 0) return;
    uint64_t one = 1;
    ssize_t n = write(card.event_fd, &one, sizeof one);
    (void)n;  // a full counter still wakes the reader
}

void changed()
{
    card_segment* s = card.seg;
    __atomic_fetch_add(&s->changes, 1u, __ATOMIC_SEQ_CST);
    if (__atomic_load_n(&s->watch, __ATOMIC_SEQ_CST) &&
        __atomic_exchange_n(&s->watch, 0u, __ATOMIC_ACQ_REL))
        ring_event();
}

// The default palette of mode 0x13, 6 bits per component:
//   0..15   the 16 standard text colours (dark ones at 2/3, bright ones with
//           1/3 added, brown as dark yellow with half the green);
//   16..39  a ramp of 24 greys from black to white;
//   40..255 a 6 x 6 x 6 colour cube, entry 40 + 36 r + 6 g + b, each
//           component stepping 0, 13, 25, 38, 50, 63.
void load_default_dac(uint8_t* dac)
{
    for (int i = 0; i < 16; ++i) {
        uint8_t lo = (i & 8) ? 21 : 0;
        uint8_t hi = (i & 8) ? 63 : 42;
        uint8_t r = (i & 4) ? hi : lo;
        uint8_t g = (i & 2) ? hi : lo;
        uint8_t b = (i & 1) ? hi : lo;
        if (i == 6) g = 21;  // brown, not dark yellow
        st(dac[i * 3], r);
        st(dac[i * 3 + 1], g);
        st(dac[i * 3 + 2], b);
    }
    for (int k = 0; k < 24; ++k) {
        uint8_t v = static_cast<uint8_t>((k * 63 + 11) / 23);
        for (int c = 0; c < 3; ++c) st(dac[(16 + k) * 3 + c], v);
    }
    for (int k = 0; k < 216; ++k) {
        int level[3] = {k / 36, (k / 6) % 6, k % 6};
        for (int c = 0; c < 3; ++c)
            st(dac[(40 + k) * 3 + c], static_cast<uint8_t>((level[c] * 63 + 2) / 5));
    }
}

// Register sets of the two modes the BIOS knows here.  Sequencer 0..4,
// graphics controller 0..8, CRT controller 0..0x18, as the standard modes
// program them; register 0x11 has bit 7 set, so 0..7 are protected.
const uint8_t MODE12_SEQ[5] = {0x03, 0x01, 0x0F, 0x00, 0x06};
const uint8_t MODE13_SEQ[5] = {0x03, 0x01, 0x0F, 0x00, 0x0E};
const uint8_t MODE12_GC[9] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF};
const uint8_t MODE13_GC[9] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF};
const uint8_t MODE12_CRTC[25] = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00,
                                 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xEA, 0x8C,
                                 0xDF, 0x28, 0x00, 0xE7, 0x04, 0xE3, 0xFF};
// Text mode 3 (80 x 25, 400 scan lines), as the card is at power-on.
const uint8_t MODE3_CRTC[25] = {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00,
                                0x4F, 0x0D, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                                0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};
const uint8_t MODE13_CRTC[25] = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00,
                                 0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                                 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF};

void clear_planes(card_segment* s)
{
    for (int p = 0; p < 4; ++p)
        for (uint32_t i = 0; i < PLANE_SIZE; ++i) st(s->planes[p][i], 0);
}

// Power-on state: memory zero, plain planar access (all planes written,
// chain-4 off), text mode 3's CRT controller timing (a 640x400 screen, black,
// as nothing here draws text), the default DAC, and a BIOS data area with an
// empty keyboard buffer at 0x1E..0x3D.
void power_on_state(card_segment* s)
{
    clear_planes(s);
    st(s->seq_index, 0);
    for (auto& r : s->seq) st(r, 0);
    st(s->gc_index, 0);
    for (auto& r : s->gc) st(r, 0);
    st(s->crtc_index, 0);
    for (auto& r : s->crtc) st(r, 0);
    for (int i = 0; i < 25; ++i) st(s->crtc[i], MODE3_CRTC[i]);
    st(s->seq[2], 0x0F);
    st(s->seq[4], 0x06);
    st(s->gc[8], 0xFF);
    st(s->misc_output, 0x63);
    load_default_dac(s->dac);
    st(s->dac_write_index, 0);
    st(s->dac_write_part, 0);
    st(s->dac_read_index, 0);
    st(s->dac_read_part, 0);
    st(s->dac_state, DAC_WRITING);
    st(s->retrace, 0x09);
    st(s->bios_mode, 0x03);
    for (auto& b : s->bios_data) st(b, 0);
    // Keyboard buffer head (0x1A) and tail (0x1C) at its first entry, and the
    // buffer's start (0x80) and end (0x82) words.
    st(s->bios_data[0x1A], 0x1E);
    st(s->bios_data[0x1C], 0x1E);
    st(s->bios_data[0x80], 0x1E);
    st(s->bios_data[0x82], 0x3E);
    st(s->bios_data[0x49], 0x03);
    __atomic_fetch_add(&s->changes, 1u, __ATOMIC_RELAXED);
}

card_segment* map_fd(int fd)
{
    void* p = mmap(nullptr, sizeof(card_segment), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return p == MAP_FAILED ? nullptr : static_cast<card_segment*>(p);
}

// A new card: a memfd that only this process holds (close-on-exec) until
// card_power_on hands it out; an anonymous shared mapping if memfds fail.
void make_private_card()
{
    int fd = memfd_create("vga card", MFD_CLOEXEC);
    card_segment* s = nullptr;
    if (fd >= 0 && ftruncate(fd, sizeof(card_segment)) == 0) s = map_fd(fd);
    if (!s) {
        if (fd >= 0) close(fd);
        fd = -1;
        void* p = mmap(nullptr, sizeof(card_segment), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
                       -1, 0);
        s = static_cast<card_segment*>(p);  // never fails short of no memory at all
    }
    card.seg = s;
    card.fd = fd;
    power_on_state(s);
    s->size = sizeof(card_segment);
    s->version = CARD_VERSION;
    __atomic_store_n(&s->magic, CARD_MAGIC, __ATOMIC_RELEASE);
}

// The inherited card, if CARD_FD is really one: a file of exactly our size
// whose header names our layout.  Anything else on that descriptor is left
// alone.
bool attach_inherited()
{
    struct stat sb;
    if (fstat(CARD_FD, &sb) != 0 || !S_ISREG(sb.st_mode) ||
        sb.st_size != static_cast<off_t>(sizeof(card_segment)))
        return false;
    card_segment* s = map_fd(CARD_FD);
    if (!s) return false;
    if (__atomic_load_n(&s->magic, __ATOMIC_ACQUIRE) != CARD_MAGIC || s->version != CARD_VERSION ||
        s->size != sizeof(card_segment)) {
        munmap(s, sizeof(card_segment));
        return false;
    }
    card.seg = s;
    card.fd = CARD_FD;
    // The change event only if CARD_EVENT_FD is the very eventfd the launcher
    // made: anything else on that descriptor is left alone.
    struct stat eb;
    if (s->event_ino != 0 && fstat(CARD_EVENT_FD, &eb) == 0 &&
        static_cast<uint64_t>(eb.st_dev) == s->event_dev &&
        static_cast<uint64_t>(eb.st_ino) == s->event_ino)
        card.event_fd = CARD_EVENT_FD;
    return true;
}

card_segment* seg()
{
    if (!card.seg) card_attach();
    return card.seg;
}

// One byte to a port, after any logging.
void port_out(uint16_t port, uint8_t value)
{
    card_segment* s = seg();
    switch (port) {
    case 0x3C2:
        st(s->misc_output, value);
        break;
    case 0x3C4:
        st(s->seq_index, value);
        return;
    case 0x3C5:
        st(s->seq[ld(s->seq_index) & 7], value);
        break;
    case 0x3CE:
        st(s->gc_index, value);
        return;
    case 0x3CF:
        st(s->gc[ld(s->gc_index) & 15], value);
        break;
    case 0x3D4:
        st(s->crtc_index, value);
        return;
    case 0x3D5: {
        uint8_t i = ld(s->crtc_index) & 31;
        if (i <= 7 && (ld(s->crtc[0x11]) & 0x80)) return;  // write-protected
        st(s->crtc[i], value);
        break;
    }
    case 0x3C7:
        st(s->dac_read_index, value);
        st(s->dac_read_part, 0);
        st(s->dac_state, DAC_READING);
        return;
    case 0x3C8:
        st(s->dac_write_index, value);
        st(s->dac_write_part, 0);
        st(s->dac_state, DAC_WRITING);
        return;
    case 0x3C9: {
        uint8_t i = ld(s->dac_write_index);
        uint8_t part = ld(s->dac_write_part);
        st(s->dac[i * 3 + part], value & 0x3F);
        if (part == 2) {
            st(s->dac_write_part, 0);
            st(s->dac_write_index, static_cast<uint8_t>(i + 1));
        } else {
            st(s->dac_write_part, static_cast<uint8_t>(part + 1));
        }
        break;
    }
    default:
        return;
    }
    changed();
}

void log_port(uint16_t port, uint16_t value, uint8_t width)
{
    if (card.port_logging) port_log.push_back({port, value, width});
}

void log_mem(uint16_t offset, uint8_t value, uint8_t mask, uint32_t length)
{
    if (card.mem_logging) mem_log.push_back({offset, value, mask, length});
}

bool chain4(const card_segment* s) { return (ld(s->seq[4]) & 0x08) != 0; }

// One byte into video memory through the map mask, with the card's addressing.
void store(card_segment* s, uint16_t offset, uint8_t value, uint8_t mask)
{
    if (chain4(s)) {
        int p = offset & 3;
        if (mask & (1 << p)) st(s->planes[p][offset & 0xFFFC], value);
        return;
    }
    for (int p = 0; p < 4; ++p)
        if (mask & (1 << p)) st(s->planes[p][offset], value);
}

}  // namespace

void card_attach()
{
    if (card.seg) return;
    if (!attach_inherited()) make_private_card();
}

void card_power_on()
{
    if (card.powered_on) return;
    card_attach();
    if (card.fd < 0) return;  // an anonymous card cannot be handed on
    if (card.fd != CARD_FD) {
        // dup2 gives a descriptor without close-on-exec, so exec keeps it.
        if (dup2(card.fd, CARD_FD) < 0) return;
        close(card.fd);
        card.fd = CARD_FD;
    } else {
        int flags = fcntl(CARD_FD, F_GETFD);
        if (flags >= 0) fcntl(CARD_FD, F_SETFD, flags & ~FD_CLOEXEC);
    }
    // The change event the child rings while the monitor sleeps.
    int ev = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (ev >= 0 && dup2(ev, CARD_EVENT_FD) == CARD_EVENT_FD) {
        close(ev);
        struct stat eb;
        if (fstat(CARD_EVENT_FD, &eb) == 0) {
            card.seg->event_dev = static_cast<uint64_t>(eb.st_dev);
            card.seg->event_ino = static_cast<uint64_t>(eb.st_ino);
            card.event_fd = CARD_EVENT_FD;
        }
    } else if (ev >= 0) {
        close(ev);
    }
    card.powered_on = true;
}

int card_descriptor() { return card.powered_on ? CARD_FD : -1; }
int card_event_descriptor() { return card.powered_on ? card.event_fd : -1; }

int card_watch()
{
    card_segment* s = seg();
    if (card.event_fd < 0) return -1;
    uint64_t drained;
    while (read(card.event_fd, &drained, sizeof drained) > 0) {
    }
    __atomic_store_n(&s->watch, 1u, __ATOMIC_SEQ_CST);
    return card.event_fd;
}

void card_key_ring()
{
    card_segment* s = seg();
    __atomic_fetch_add(&s->key_bell, 1u, __ATOMIC_SEQ_CST);
    syscall(SYS_futex, &s->key_bell, FUTEX_WAKE, INT32_MAX, nullptr, nullptr, 0);
}

uint32_t card_key_bell() { return __atomic_load_n(&seg()->key_bell, __ATOMIC_SEQ_CST); }

void card_key_sleep(uint32_t seen)
{
    // Returns at once when the bell has moved on since seen; a signal or a
    // spurious wake-up returns too, and the caller looks again.
    syscall(SYS_futex, &seg()->key_bell, FUTEX_WAIT, seen, nullptr, nullptr, 0);
}

void outp(uint16_t port, uint8_t value)
{
    log_port(port, value, 8);
    port_out(port, value);
}

void outpw(uint16_t port, uint16_t word)
{
    log_port(port, word, 16);
    port_out(port, static_cast<uint8_t>(word & 0xFF));
    port_out(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(word >> 8));
}

uint8_t inp(uint16_t port)
{
    card_segment* s = seg();
    switch (port) {
    case 0x3CC:
        return ld(s->misc_output);
    case 0x3C4:
        return ld(s->seq_index);
    case 0x3C5:
        return ld(s->seq[ld(s->seq_index) & 7]);
    case 0x3CE:
        return ld(s->gc_index);
    case 0x3CF:
        return ld(s->gc[ld(s->gc_index) & 15]);
    case 0x3D4:
        return ld(s->crtc_index);
    case 0x3D5:
        return ld(s->crtc[ld(s->crtc_index) & 31]);
    case 0x3C7:
        return ld(s->dac_state);
    case 0x3C8:
        return ld(s->dac_write_index);
    case 0x3C9: {
        uint8_t i = ld(s->dac_read_index);
        uint8_t part = ld(s->dac_read_part);
        uint8_t v = ld(s->dac[i * 3 + part]);
        if (part == 2) {
            st(s->dac_read_part, 0);
            st(s->dac_read_index, static_cast<uint8_t>(i + 1));
        } else {
            st(s->dac_read_part, static_cast<uint8_t>(part + 1));
        }
        return v;
    }
    case 0x3DA: {
        uint8_t v = ld(s->retrace);
        st(s->retrace, v ^ 0x09);
        return v;
    }
    default:
        return 0xFF;
    }
}

void vmem_write(uint16_t offset, uint8_t value)
{
    card_segment* s = seg();
    uint8_t mask = ld(s->seq[2]) & 0x0F;
    log_mem(offset, value, mask, 1);
    store(s, offset, value, mask);
    changed();
}

uint8_t vmem_read(uint16_t offset)
{
    card_segment* s = seg();
    if (chain4(s)) return ld(s->planes[offset & 3][offset & 0xFFFC]);
    return ld(s->planes[ld(s->gc[4]) & 3][offset]);
}

void vmem_fill(uint16_t offset, uint8_t value, uint32_t n)
{
    card_segment* s = seg();
    uint8_t mask = ld(s->seq[2]) & 0x0F;
    log_mem(offset, value, mask, n);
    uint32_t end = n > PLANE_SIZE - offset ? PLANE_SIZE : offset + n;
    for (uint32_t a = offset; a < end; ++a) store(s, static_cast<uint16_t>(a), value, mask);
    changed();
}

void vmem_read_block(uint16_t offset, uint8_t* out, uint32_t n)
{
    card_segment* s = seg();
    uint32_t end = n > PLANE_SIZE - offset ? PLANE_SIZE : offset + n;
    if (chain4(s)) {
        for (uint32_t a = offset; a < end; ++a) out[a - offset] = ld(s->planes[a & 3][a & 0xFFFC]);
        return;
    }
    const uint8_t* plane = s->planes[ld(s->gc[4]) & 3];
    for (uint32_t a = offset; a < end; ++a) out[a - offset] = ld(plane[a]);
}

void vmem_write_block(uint16_t offset, const uint8_t* in, uint32_t n)
{
    card_segment* s = seg();
    uint8_t mask = ld(s->seq[2]) & 0x0F;
    if (n == 0) return;
    log_mem(offset, in[0], mask, n);
    uint32_t end = n > PLANE_SIZE - offset ? PLANE_SIZE : offset + n;
    if (chain4(s)) {
        for (uint32_t a = offset; a < end; ++a) store(s, static_cast<uint16_t>(a), in[a - offset], mask);
    } else {
        for (int p = 0; p < 4; ++p)
            if (mask & (1 << p))
                for (uint32_t a = offset; a < end; ++a) st(s->planes[p][a], in[a - offset]);
    }
    changed();
}

void bios_set_mode(uint8_t mode)
{
    card_segment* s = seg();
    log_port(0x10, mode, 0);
    clear_planes(s);
    const uint8_t* sq = nullptr;
    const uint8_t* gc = nullptr;
    const uint8_t* crtc = nullptr;
    uint8_t misc = 0;
    if (mode == 0x12) {
        sq = MODE12_SEQ, gc = MODE12_GC, crtc = MODE12_CRTC, misc = 0xE3;
    } else if (mode == 0x13) {
        sq = MODE13_SEQ, gc = MODE13_GC, crtc = MODE13_CRTC, misc = 0x63;
    }
    if (sq) {
        for (int i = 0; i < 5; ++i) st(s->seq[i], sq[i]);
        for (int i = 0; i < 9; ++i) st(s->gc[i], gc[i]);
        for (int i = 0; i < 25; ++i) st(s->crtc[i], crtc[i]);
        st(s->misc_output, misc);
        load_default_dac(s->dac);
    }
    st(s->bios_mode, mode);
    st(s->bios_data[0x49], mode);
    changed();
}

void bios_read_dac_block(uint8_t* buf, uint16_t first, uint16_t count)
{
    card_segment* s = seg();
    log_port(0x10, 0x1017, 0);
    for (uint32_t k = 0; k < count; ++k) {
        uint8_t i = static_cast<uint8_t>(first + k);
        for (int c = 0; c < 3; ++c) buf[k * 3 + c] = ld(s->dac[i * 3 + c]);
    }
}

vga_card_view card_view()
{
    card_segment* s = seg();
    vga_card_view v;
    for (int p = 0; p < 4; ++p) v.planes[p] = s->planes[p];
    for (int i = 0; i < 8; ++i) v.seq[i] = ld(s->seq[i]);
    for (int i = 0; i < 16; ++i) v.gc[i] = ld(s->gc[i]);
    for (int i = 0; i < 32; ++i) v.crtc[i] = ld(s->crtc[i]);
    v.misc_output = ld(s->misc_output);
    v.dac = s->dac;
    v.bios_mode = ld(s->bios_mode);
    return v;
}

uint8_t card_chain4_pixel(const vga_card_view& view, uint16_t a)
{
    return __atomic_load_n(&view.planes[a & 3][a & 0xFFFC], __ATOMIC_RELAXED);
}

uint32_t card_changes() { return __atomic_load_n(&seg()->changes, __ATOMIC_SEQ_CST); }

void card_reset()
{
    power_on_state(seg());
    port_log.clear();
    mem_log.clear();
}

void card_port_log_start() { card.port_logging = true; }
void card_port_log_stop() { card.port_logging = false; }
void card_port_log_clear() { port_log.clear(); }
int card_port_log_size() { return static_cast<int>(port_log.size()); }
card_port_write card_port_log_entry(int i) { return port_log.at(static_cast<size_t>(i)); }

void card_mem_log_start() { card.mem_logging = true; }
void card_mem_log_stop() { card.mem_logging = false; }
void card_mem_log_clear() { mem_log.clear(); }
int card_mem_log_size() { return static_cast<int>(mem_log.size()); }
card_mem_write card_mem_log_entry(int i) { return mem_log.at(static_cast<size_t>(i)); }

uint8_t* card_bios_data() { return seg()->bios_data; }
