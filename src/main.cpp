#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "config/build_info.hpp"
#include "config/settings.hpp"
#include "config/startup.hpp"
#include "modes/modes.hpp"
#include "platform/closed_output.hpp"
#include "platform/console.hpp"
#include "platform/interrupt.hpp"
#include "platform/native_io.hpp"
#include "platform/progress.hpp"
#include "platform/self_path.hpp"
#include "platform/terminal_filter.hpp"
#include "platform/time_zone.hpp"

namespace {

int run(int argc, char** argv) {
  namespace config = tt::config;
  tt::platform::InstallInterruptHandler();
  tt::platform::WatchForClosedOutput();
  tt::platform::PinTimeZone();
  tt::platform::CleanUpReplacedExecutable();
  tt::platform::UseBinaryStdio();
  std::vector<std::string> args = tt::platform::CommandLineWords(argc, argv);
  auto started = config::Startup(args, config::ProcessEnv());
  if (!started) {
    std::cerr << started.error().Stderr << std::flush;
    return started.error().Code;
  }
  config::Set(std::move(*started));
  const config::Settings& s = config::Get();
  tt::platform::EnableConsoleColour();
  tt::platform::UseStderrForProgress(std::cout, std::cin);
  // Outermost, so the progress line's column count sees what the terminal sees.
  tt::platform::TerminalFilter safe_out(std::cout.rdbuf());
  std::cout.rdbuf(&safe_out);
  struct Unfilter {
    tt::platform::TerminalFilter& filter;
    ~Unfilter() {
      std::cout.flush();
      std::cout.rdbuf(filter.Target());
    }
  } unfilter{safe_out};

  int status = 0;
  switch (config::ChooseMode(s)) {
    case config::Mode::PrintVersion:
      std::cout << config::BuildVersion() << "\n";
      break;
    case config::Mode::SelfUpdate:
      tt::modes::SelfUpdate(std::cout);
      break;
    case config::Mode::List:
      tt::modes::List(std::cout);
      break;
    case config::Mode::Simple:
      tt::modes::Simple(std::cin, std::cout);
      break;
    case config::Mode::Import:
      tt::modes::Import(s.ImportPath, std::cout);
      break;
    case config::Mode::Export:
      tt::modes::Export(s.ExportPath, std::cout);
      break;
    case config::Mode::Doctor:
      status = tt::modes::Doctor(std::cout);
      break;
    case config::Mode::Interactive:
      tt::modes::Interactive(std::cin, std::cout);
      break;
  }
  // Modes fail by printing; the status says only that start-up succeeded
  // (and, for the doctor, whether it found problems).
  std::cout << std::flush;
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Nothing is meant to throw across a module boundary; should anything
  // still do so, the program says what and stops instead of aborting.
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::cout << std::flush;
    std::cerr << "Tanglethorne: " << e.what() << "\n" << std::flush;
  } catch (...) {
    std::cout << std::flush;
    std::cerr << "Tanglethorne: unexpected error\n" << std::flush;
  }
  return 1;
}
