#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "config/build_info.hpp"
#include "config/settings.hpp"
#include "config/startup.hpp"
#include "moddb/page_source.hpp"
#include "modes/add.hpp"
#include "modes/check.hpp"
#include "modes/doctor.hpp"
#include "modes/history.hpp"
#include "modes/holds.hpp"
#include "modes/interactive.hpp"
#include "modes/listing.hpp"
#include "modes/mods_folder_lock.hpp"
#include "modes/mod_list.hpp"
#include "modes/rollback.hpp"
#include "modes/self_update.hpp"
#include "modes/simple.hpp"
#include "net/curl_http_client.hpp"
#include "platform/large_blocks.hpp"
#include "platform/console.hpp"
#include "platform/interrupt.hpp"
#include "platform/native_io.hpp"
#include "platform/self_path.hpp"
#include "platform/standard_output.hpp"
#include "platform/time_zone.hpp"
#include "update/services.hpp"

namespace {

int run(int argc, char** argv) {
  namespace config = tt::config;
  tt::platform::ReturnLargeBlocksWhenFreed();
  tt::platform::InstallInterruptHandler();
  tt::platform::PinTimeZone();
  tt::platform::CleanUpReplacedExecutable();
  tt::platform::UseBinaryStdio();
  // Before anything is printed; taken down after the mode, also when it throws.
  tt::platform::StandardOutput standardOutput(std::cout, std::cin);
  std::vector<std::string> args = tt::platform::CommandLineWords(argc, argv);
  auto started = config::Startup(args, tt::platform::ProcessEnv());
  if (!started) {
    std::cerr << started.error().Stderr << std::flush;
    return started.error().Code;
  }
  const config::Settings s = std::move(*started);
  // Every thread that fetches is joined before its mode returns; the page
  // source's end then waits for its cache writes.
  tt::net::CurlHttpClient http(tt::net::ClientOptionsFromEnv(tt::platform::ProcessEnv()));
  tt::moddb::CachedPageSource pages(http, s.ModDBBase, s.CacheDir, s.ForceRefresh);
  const tt::update::Services services{.Settings = s, .Http = http, .Pages = pages};
  tt::platform::EnableConsoleColour();

  const config::Mode mode = config::ChooseMode(s);
  // Held until the mode returns; the system drops it should the process die.
  std::optional<tt::platform::FolderLock> modsLock;
  if (tt::modes::ChangesModsFolder(mode, s)) {
    auto lock = tt::modes::LockModsFolder(s.ModPath, mode == config::Mode::Import || mode == config::Mode::Add);
    if (!lock) {
      std::cout << std::flush;
      std::cerr << "Tanglethorne: " << lock.error().Text() << "\n" << std::flush;
      return 1;
    }
    modsLock.emplace(std::move(*lock));
  }

  int status = 0;
  switch (mode) {
    case config::Mode::PrintVersion:
      std::cout << config::BuildVersion() << "\n";
      break;
    case config::Mode::Hold:
      status = tt::modes::Holds(s, std::cout, std::cerr);
      break;
    case config::Mode::SelfUpdate:
      tt::modes::SelfUpdate(services, std::cout);
      break;
    case config::Mode::List:
      if (s.Json) {
        status = tt::modes::ListJson(services, std::cout, std::cerr);
      } else {
        tt::modes::List(services, std::cout);
      }
      break;
    case config::Mode::Simple:
      tt::modes::Simple(services, std::cin, std::cout);
      break;
    case config::Mode::Import:
      tt::modes::Import(services, s.ImportPath, std::cout);
      break;
    case config::Mode::Add:
      status = tt::modes::Add(services, std::cout);
      break;
    case config::Mode::Export:
      tt::modes::Export(services, s.ExportPath, std::cout);
      break;
    case config::Mode::Doctor:
      status = tt::modes::Doctor(s, std::cout);
      break;
    case config::Mode::History:
      status = s.Json ? tt::modes::HistoryJson(s, std::cout, std::cerr) : tt::modes::History(s, std::cout);
      break;
    case config::Mode::Check:
      status = tt::modes::Check(services, std::cout, std::cerr);
      break;
    case config::Mode::Rollback:
      status = tt::modes::Rollback(services, std::cout);
      break;
    case config::Mode::Interactive:
      tt::modes::Interactive(services, std::cin, std::cout);
      break;
  }
  // Modes fail by printing; the status says only that start-up succeeded
  // (and, for the doctor, whether it found problems; for a rollback, whether
  // it put every mod back; for --add, whether it installed every mod; for
  // the check, whether there are updates; with --json, whether the mods
  // folder was read).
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
