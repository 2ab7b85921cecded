// A second program on the same card: it reads the byte at plane 0, offset 100
// of whatever card it attaches to, writes 0xA5 at plane 0, offset 101, and
// exits with the byte it read, so the caller can tell a shared card (its own
// byte comes back and it sees the peer's write) from a private one (0).
#include "pc/vga_card.h"

int main()
{
    card_attach();
    outpw(0x3C4, 0x0102);  // map mask: plane 0
    outpw(0x3CE, 0x0004);  // read map select: plane 0
    uint8_t seen = vmem_read(100);
    vmem_write(101, 0xA5);
    return seen;
}
