// Entry of the GL tests. The GL driver is held loaded for the whole run, so that the
// memory it keeps until exit is attributed to it by name rather than to an unloaded module.
#include <dlfcn.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  const char* drivers[] = {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "libGLX_mesa.so.0"};
  for (const char* driver : drivers)
    dlopen(driver, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
