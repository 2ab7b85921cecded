// The time-step tables, the base and the labels: one record, filled by
// start-up and read by the pictures.
#include "viewer/steps.h"

#include <cstdlib>
#include <cstring>

step_tables_state step_tables;

int16_t steps_tile_set_of(const ll_point* block)
{
    if (block == nullptr) {
        return -1;
    }
    for (int16_t i = 0; i < step_tables.steps_loaded; ++i) {
        if (step_tables.step_tiles[i] > 0 && step_tables.step_data[i] == block) {
            return static_cast<int16_t>(step_tables.step_tiles[i] - 1);
        }
    }
    return -1;
}

void steps_reset()
{
    for (int16_t i = 0; i < NAME_LIMIT; ++i) {
        free(step_tables.step_data[i]);
    }
    free(step_tables.labels);
    free(step_tables.base_data);
    memset(&step_tables, 0, sizeof step_tables);
}
