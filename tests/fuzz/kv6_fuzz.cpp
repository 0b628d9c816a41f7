// Feeds arbitrary bytes to the KV6 loader: no crash, no read outside the buffer, and a model it
// accepts has exactly the header's voxel count, every voxel inside the model's columns.
#include "render/model.h"

#include "core/log.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Refusals are logged; the console would only slow the run.
  static bool quiet = (log_set_quiet(true), true);
  (void)quiet;
  // An exactly sized copy, so that reading one byte past the end is caught.
  uint8_t* bytes = (uint8_t*)malloc(size ? size : 1);
  if (size)
    memcpy(bytes, data, size);
  static struct kv6_model model;
  int ok = kv6_load(&model, bytes, size);
  if (ok) {
    uint32_t n;
    memcpy(&n, bytes + 28, 4);
    if ((uint32_t)model.voxel_count != n || (n > 0) != (model.voxels != nullptr))
      abort();
    for (int i = 0; i < model.voxel_count; i++)
      if (model.voxels[i].x >= model.size_x || model.voxels[i].y >= model.size_y)
        abort();
  } else if (model.voxel_count != 0 || model.voxels) {
    abort();
  }
  free(bytes);
  return 0;
}
