// Many updates in one run, through the real binary: the release files are
// downloaded ahead of the walk, yet every line and every replacement keeps
// the walk's order, whatever order the server answers in.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/mod_world.hpp"
#include "support/mode_run.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

#ifndef _WIN32
#include <signal.h>
#endif

namespace tt::test {
namespace {

using namespace std::chrono_literals;
using Names = std::vector<std::string>;

struct Mode {
  std::string name;
  std::vector<std::string> args;  // "LIST" stands for the world's list file
  std::string input;
};
const std::vector<Mode> kModes = {
    {"interactive", {"-y"}, ""},
    {"simple", {"-s"}, "a\n"},
    {"import", {"--import", "LIST"}, ""},
};

// Zip mods A, B, C, ... at 1.0.0, each with an update to 1.1.0 named
// "<id>_1.1.0.zip", and a list of those updates for the import.
struct World {
  ModWorld w;
  std::vector<std::string> ids;
  explicit World(std::vector<std::string> modIDs) : ids(std::move(modIDs)) {
    std::string list;
    for (const std::string& id : ids) {
      w.AddMod({.entry = id + ".zip", .modid = id, .name = Name(id), .version = "1.0.0"});
      w.AddPage(id, Name(id), {{.version = "1.1.0", .filename = Release(id)}});
      list += id + "@1.1.0\n";
    }
    WriteFile(w.Root() + "/list.txt", list);
  }
  static std::string Name(const std::string& id) { return std::string(1, static_cast<char>(id[0] - 'a' + 'A')); }
  static std::string Release(const std::string& id) { return id + "_1.1.0.zip"; }

  RunOptions Options(const Mode& mode, std::vector<std::string> extra = {}) const {
    RunOptions o;
    for (std::string a : mode.args) o.args.push_back(a == "LIST" ? w.Root() + "/list.txt" : a);
    o.args.insert(o.args.end(), extra.begin(), extra.end());
    o.args = w.Args(o.args);
    o.env = w.Env();
    o.stdinMode = StdinMode::Text;
    o.stdinText = mode.input;
    return o;
  }

  // The whole output of a run in `mode` where the download of each mod in
  // `failed` fails with the error given there.
  std::string Transcript(const Mode& mode, const std::map<std::string, std::string>& failed = {},
                         bool keepBackup = false) const {
    std::string out;
    if (mode.name == "interactive") {
      out = ":: Searching for updates...\n:: " + std::to_string(ids.size()) + " updates available (0 are up to date).\n\n";
      for (std::size_t k = 0; k < ids.size(); ++k)
        out += "[" + std::to_string(k + 1) + "] " + Name(ids[k]) + " (v1.0.0 -> v1.1.0) - " + DefaultPageURL(ids[k]) + "\n";
      out += "\n:: Updating mods...\n";
      for (const std::string& id : ids) {
        auto f = failed.find(id);
        out += " " + Name(id) + "@v1.1.0" + (f == failed.end() ? " - OK\n" : "- " + f->second + "\n");
      }
      return out + "Press any key to exit...";
    }
    if (mode.name == "simple") {
      out = "Updating mods: " + w.ModsDir() + "\nUpdate " + Name(ids[0]) + ": v1.0.0 => v1.1.0? [Y/n/a] ";
      for (const std::string& id : ids) {
        out += "Downloading " + Name(id) + ": v1.0.0 => v1.1.0 - ";
        if (auto f = failed.find(id); f != failed.end()) {
          out += "FAIL\n" + f->second + "\n";
        } else {
          out += "SUCCESS\n";
          if (!keepBackup) out += "Removing " + Name(id) + "@v1.0.0 - SUCCESS\n";
        }
      }
      return out + "Finished update\nPress any key ";
    }
    for (const std::string& id : ids) {
      auto f = failed.find(id);
      out += "Downloading " + Name(id) + "@v1.1.0 - " + (f == failed.end() ? "SUCCESS\n" : "FAIL\n" + f->second + "\n");
    }
    return out + "Finished import\n";
  }

  // The mods folder after a run in `mode` where the mods of `failed` failed.
  Names ModsAfter(const Mode& mode, const std::map<std::string, std::string>& failed = {}) const {
    Names names;
    for (const std::string& id : ids) {
      const bool ok = !failed.contains(id);
      if (ok) names.push_back(Release(id));
      if (!ok || mode.name == "import") names.push_back(id + ".zip");
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  void ExpectReleasesInPlace(const std::map<std::string, std::string>& failed = {}) const {
    for (const std::string& id : ids) {
      if (failed.contains(id)) continue;
      EXPECT_EQ(ReadFile(w.ModsDir() + "/" + Release(id)), w.ReleaseBytes(Release(id))) << id;
    }
  }
};

// Answers the release files last first: each waits (up to 2 s) for the one
// after it to be answered. One at a time, the first would be late and the
// order of answers would be the walk's.
class ReverseOrder {
 public:
  explicit ReverseOrder(World& world) : state_(std::make_shared<State>()) {
    state_->next = static_cast<int>(world.ids.size()) - 1;
    for (std::size_t k = 0; k < world.ids.size(); ++k) {
      const std::string file = World::Release(world.ids[k]);
      // The state outlives this object: the server's threads may too.
      world.w.Server().Handle("/files/" + file, [state = state_, k = static_cast<int>(k), file,
                                                 bytes = world.w.ReleaseBytes(file)](const httplib::Request&,
                                                                                     httplib::Response& res) {
        std::unique_lock lock(state->mutex);
        state->turn.wait_for(lock, 2s, [&] { return state->next == k; });
        state->answered.push_back(file);
        res.set_content(bytes, "application/zip");
        --state->next;
        state->turn.notify_all();
      });
    }
  }
  Names Answered() const {
    std::lock_guard lock(state_->mutex);
    return state_->answered;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable turn;
    int next = 0;
    Names answered;
  };
  std::shared_ptr<State> state_;
};

TEST(DownloadAheadE2E, AnswersInReverseOrderStillGiveTheWalksOrder) {
  for (const auto& mode : kModes) {
    for (bool keepBackup : {false, true}) {
      if (keepBackup && mode.name == "import") continue;  // nothing is installed to back up
      SCOPED_TRACE(mode.name + (keepBackup ? " --backup" : ""));
      World world({"a", "b", "c", "d"});
      ReverseOrder server(world);
      RunResult r = RunProgram(world.Options(mode, keepBackup ? Names{"-b"} : Names{}));
      ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
      EXPECT_EQ(r.out, world.Transcript(mode, {}, keepBackup));
      EXPECT_EQ(server.Answered(), (Names{"d_1.1.0.zip", "c_1.1.0.zip", "b_1.1.0.zip", "a_1.1.0.zip"}));
      EXPECT_EQ(Entries(world.w.ModsDir()), world.ModsAfter(mode));
      world.ExpectReleasesInPlace();
      if (keepBackup) {
        // Every old file, as it was.
        EXPECT_EQ(Entries(world.w.BackupDir()), (Names{"a.zip", "b.zip", "c.zip", "d.zip"}));
      } else {
        EXPECT_EQ(Entries(world.w.BackupDir()), Names{});
      }
    }
  }
}

TEST(DownloadAheadE2E, AFailedDownloadInTheMiddleFailsOnlyItsOwnMod) {
  struct Fault {
    std::string name;
    std::string error;
    std::function<void(World&)> serve;  // C's release
  };
  const std::vector<Fault> faults = {
      {"not found", "Download: status: 404 Not Found",
       [](World& world) { world.w.Server().Serve("/files/" + World::Release("c"), "gone", 404); }},
      {"another mod's archive", "Download: the archive holds mod \"e\", not \"c\"",
       [](World& world) {
         world.w.Server().Serve("/files/" + World::Release("c"), world.w.ReleaseBytes(World::Release("e")));
       }},
  };
  for (const auto& fault : faults) {
    for (const auto& mode : kModes) {
      SCOPED_TRACE(fault.name + ", " + mode.name);
      World world({"a", "b", "c", "d", "e"});
      fault.serve(world);
      RunResult r = RunProgram(world.Options(mode));
      ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
      const std::map<std::string, std::string> failed = {{"c", fault.error}};
      EXPECT_EQ(r.out, world.Transcript(mode, failed));
      EXPECT_EQ(Entries(world.w.ModsDir()), world.ModsAfter(mode, failed));
      world.ExpectReleasesInPlace(failed);
      EXPECT_EQ(Entries(world.w.BackupDir()), Names{});
    }
  }
}

TEST(DownloadAheadE2E, ACutBodyFailsOnlyItsOwnMod) {
  for (const auto& mode : kModes) {
    SCOPED_TRACE(mode.name);
    World world({"a", "b", "c"});
    world.w.Server().ServeCut("/files/" + World::Release("b"), world.w.ReleaseBytes(World::Release("b")));
    RunResult r = RunProgram(world.Options(mode));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    // The error text is libcurl's; everything around it is fixed.
    const std::string marker = "\x01";
    const std::string expected = world.Transcript(mode, {{"b", marker}});
    const std::size_t at = expected.find(marker);
    ExpectWithOneLine(r.out, expected.substr(0, at), expected.substr(at + marker.size() + 1));
    EXPECT_EQ(Entries(world.w.ModsDir()), world.ModsAfter(mode, {{"b", ""}}));
    EXPECT_EQ(Entries(world.w.BackupDir()), Names{});
  }
}

#ifndef _WIN32
// Ctrl-C and the like while one download is held half-way and the others
// have finished and wait for their turn: every transfer stops, every
// temporary file goes, the mod between its backup and its move is put back.
TEST(DownloadAheadE2E, ASignalWithDownloadsInFlightLeavesEachModOnceAndNoTemporaryFile) {
  struct Case {
    Mode mode;
    int sig;
    std::string ending;
  };
  const std::vector<Case> cases = {
      {kModes[0], SIGINT, " A@v1.1.0- interrupted\n"},
      {kModes[1], SIGTERM, "Downloading A: v1.0.0 => v1.1.0 - FAIL\ninterrupted\n"},
      {kModes[2], SIGINT, "Downloading A@v1.1.0 - FAIL\ninterrupted\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode.name);
    World world({"a", "b", "c", "d"});
    // Half of A, then nothing until the test ends; shared with the server's
    // threads, which may outlast this iteration's locals.
    auto released = std::make_shared<std::atomic<bool>>(false);
    auto held = std::make_shared<const std::string>(world.w.ReleaseBytes(World::Release("a")));
    world.w.Server().Handle("/files/" + World::Release("a"), [=](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(held->size(), "application/zip", [=](size_t, size_t, httplib::DataSink& sink) {
        sink.write(held->data(), held->size() / 2);
        for (int i = 0; i < 3000 && !*released; ++i) std::this_thread::sleep_for(10ms);
        return false;
      });
    });
    const bool import = c.mode.name == "import";
    std::map<std::string, std::string> before;
    for (const std::string& id : world.ids) before[id] = ReadFile(world.w.ModsDir() + "/" + id + ".zip");
    if (import) {
      for (const std::string& id : world.ids) std::filesystem::remove(world.w.ModsDir() + "/" + id + ".zip");
    }

    RunOptions o = world.Options(c.mode);
    o.keepStdinOpen = true;
    bool waiting = false;
    o.whileRunning = [&](Child& child) {
      // All four under way: A's part file, and (but for the import) A in
      // the backup folder.
      for (int i = 0; i < 2000 && !waiting; ++i) {
        std::size_t parts = 0;
        for (const auto& name : Entries(world.w.ModsDir())) parts += name.find(".part-") != std::string::npos;
        const Names backups = Entries(world.w.BackupDir());
        waiting = parts == world.ids.size() &&
                  (import || std::find(backups.begin(), backups.end(), "a.zip") != backups.end());
        if (!waiting) std::this_thread::sleep_for(10ms);
      }
      ::kill(child.pid(), c.sig);
    };
    RunResult r = RunProgram(o);
    *released = true;

    ASSERT_TRUE(waiting) << r.Describe();
    EXPECT_TRUE(r.ExitedWith(128 + c.sig)) << r.Describe();
    EXPECT_TRUE(r.out.ends_with(c.ending)) << r.Describe();
    if (import) {
      EXPECT_EQ(Entries(world.w.ModsDir()), Names{});
    } else {
      EXPECT_EQ(Entries(world.w.ModsDir()), (Names{"a.zip", "b.zip", "c.zip", "d.zip"}));
      for (const std::string& id : world.ids) EXPECT_EQ(ReadFile(world.w.ModsDir() + "/" + id + ".zip"), before[id]);
    }
    EXPECT_EQ(Entries(world.w.BackupDir()), Names{});
  }
}
#endif

}  // namespace
}  // namespace tt::test
