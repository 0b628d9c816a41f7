// A hidden window with a current GL context and the GL entry points loaded, for tests that
// draw and read the pixels back.
#pragma once

#include "platform/glx.h"
#include "render/matrix.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

struct GlWindow {
  GLFWwindow* window = nullptr;

  bool open(int width, int height) {
    if (!glfwInit())
      return false;
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    window = glfwCreateWindow(width, height, "test", nullptr, nullptr);
    if (!window)
      return false;
    glfwMakeContextCurrent(window);
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK)
      return false;
    gl_check_version();
    glViewport(0, 0, width, height);
    return true;
  }
  void close() {
    if (window)
      glfwDestroyWindow(window);
    window = nullptr;
    glfwTerminate();
  }
  // Projection ortho(left ... far), view and model identity, all uploaded.
  static void ortho(float left, float right, float bottom, float top, float near, float far) {
    matrix_select(matrix_projection);
    matrix_identity();
    matrix_ortho(left, right, bottom, top, near, far);
    matrix_upload_projection();
    matrix_select(matrix_view);
    matrix_identity();
    matrix_select(matrix_model);
    matrix_identity();
    matrix_upload_modelview();
  }
  // The pixel as 0xRRGGBB, counted from the lower left.
  static unsigned pixel(int x, int y) {
    unsigned char p[4];
    glFinish();
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return (unsigned)p[0] << 16 | (unsigned)p[1] << 8 | p[2];
  }
};

// The frame just drawn, w x h RGBA from the bottom row up, once GL has finished it.
inline std::vector<uint8_t> gl_read_frame(int w, int h) {
  std::vector<uint8_t> rgba((size_t)w * h * 4);
  glFinish();
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  return rgba;
}

// Runs the named test again in a child process of this program, whose environment also holds
// variable=value when a variable is given, and expects it to pass; its output goes with this
// process's.
inline void gl_run_child(const char* variable, const char* value, const char* test) {
  std::string prefix = variable ? std::string(variable) + "=" : std::string();
  std::vector<std::string> env;
  for (char** e = environ; *e; e++)
    if (!variable || strncmp(*e, prefix.c_str(), prefix.size()) != 0)
      env.emplace_back(*e);
  if (variable)
    env.push_back(prefix + value);
  std::vector<char*> envp;
  for (auto& e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe", filter = std::string("--gtest_filter=") + test;
  char* argv[] = {self.data(), filter.data(), nullptr};
  pid_t child;
  int status = 0;
  bool ran = posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()) == 0 &&
             waitpid(child, &status, 0) == child;
  EXPECT_TRUE(ran && WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the child run of " << test << " failed; its output is above";
}

// Mesa reads its override variables once per process. Unless this process already runs with
// variable=value, runs the named test again in a child that does, checks that it passed, and
// returns true: the caller then returns at once.
inline bool gl_rerun_with(const char* variable, const char* value, const char* test) {
  const char* current = getenv(variable);
  if (current && strcmp(current, value) == 0)
    return false;
  gl_run_child(variable, value, test);
  return true;
}

// For a test of what a program does once a run: when another test has run in this process
// before it, runs the current test again in a fresh child process, checks that it passed, and
// returns true: the caller then returns at once.
inline bool gl_run_alone() {
  const testing::UnitTest* unit = testing::UnitTest::GetInstance();
  const testing::TestInfo* current = unit->current_test_info();
  bool others = false;
  for (int s = 0; s < unit->total_test_suite_count() && !others; s++) {
    const testing::TestSuite* suite = unit->GetTestSuite(s);
    for (int t = 0; t < suite->total_test_count() && !others; t++) {
      const testing::TestInfo* info = suite->GetTestInfo(t);
      others = info != current && info->result()->start_timestamp() != 0;
    }
  }
  if (!others)
    return false;
  std::string name = std::string(current->test_suite_name()) + "." + current->name();
  gl_run_child(nullptr, nullptr, name.c_str());
  return true;
}
