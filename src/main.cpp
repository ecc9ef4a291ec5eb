#include <iostream>

#include "config/build_info.hpp"
#include "modes/modes.hpp"

// Start-up and dispatch; the option parser lands with the settings work.
int main(int, char**) {
  std::cout << tt::config::BuildVersion() << "\n";
  return 0;
}
