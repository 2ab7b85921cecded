# The interrupt vector table of vgasnap's PC.
add_library(pc_interrupts STATIC ${CMAKE_CURRENT_LIST_DIR}/interrupts.cpp)
target_include_directories(pc_interrupts PUBLIC ${CMAKE_SOURCE_DIR})
