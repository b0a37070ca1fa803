// The one place that asks the CPU which path it can run.
#include "stats/engine/engine.h"
#include "stats/engine/tile_loop.h"

// The AVX2 file is built only for 64-bit x86 (cmake/npgc_library.cmake).
#if defined(NPGC_HAVE_AVX2_PATH) && (defined(__x86_64__) || defined(_M_X64))
#define NPGC_AVX2_PATH_BUILT 1
#else
#define NPGC_AVX2_PATH_BUILT 0
#endif

namespace npgc {

bool engine_path_available(engine_path path) {
    if (path != ENGINE_AVX2) return true;
#if NPGC_AVX2_PATH_BUILT
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
#else
    return false;
#endif
}

tile_function pick_tile_function(engine_path path) {
#if NPGC_AVX2_PATH_BUILT
    if (path != ENGINE_PORTABLE && engine_path_available(ENGINE_AVX2)) return count_tile_avx2;
#else
    (void)path;
#endif
    return count_tile_portable;
}

}  // namespace npgc
