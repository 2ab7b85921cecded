// The readers' one way out (see fail.h).
#include "lldata/fail.h"

#include <cstdlib>

ll_failure_state ll_failure;

void ll_fail()
{
    if (ll_failure.returns) {
        ++ll_failure.faults;
        return;
    }
    exit(1);
}
