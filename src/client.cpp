/*
 * Runs main_run with the program's arguments and returns its exit status.
 */
#include "main.h"

int main(int argc, char** argv) {
  return main_run(argc, argv);
}
