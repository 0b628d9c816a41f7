#include "platform/clock.h"

#include <GLFW/glfw3.h>
#include <chrono>

static bool clock_window_system = false; // between glfwInit and glfwTerminate

void clock_set_window_system(bool up) {
  clock_window_system = up;
}

float clock_now() {
  if (clock_window_system)
    return (float)glfwGetTime();
  // Without the window system (tools and tests) the clock still runs, from its first reading.
  static const auto start = std::chrono::steady_clock::now();
  return std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
}
