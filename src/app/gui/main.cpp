/*
 * Hands the command line to RunWindowProgram and returns its exit status.
 */
#include "app/gui/window_program.h"

int main(int argc, char** argv) {
  return d2s::gui::RunWindowProgram(argc, argv);
}
