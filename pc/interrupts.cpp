// The interrupt vector table of the launcher's PC.  One static record; the
// machine has one thread, so no locking: "interrupts" are raised only from the
// monitor's event pump, between two steps of the launcher's wait.
#include "pc/interrupts.h"

struct vector_table {
    int_handler vector[256];
    int nesting;  // activations of int_raise in progress
};
static vector_table ivt;

int_handler int_get_vector(uint8_t n) { return ivt.vector[n]; }

void int_set_vector(uint8_t n, int_handler h) { ivt.vector[n] = h; }

void int_raise(uint8_t n)
{
    int_handler h = ivt.vector[n];
    if (!h) return;
    ivt.nesting++;
    h();
    ivt.nesting--;
}

int int_nesting() { return ivt.nesting; }

void int_call(int_handler h)
{
    if (h) h();
}
