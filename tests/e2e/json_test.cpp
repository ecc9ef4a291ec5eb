// The --json documents of the real binary on a folder of real manifests
// from published mods, with a few of our own whose texts hold what JSON
// must escape: each document parses, and every text comes back exactly as
// the manifest reader read it (bytes that are not UTF-8 as U+FFFD).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "installed/discovery.hpp"
#include "platform/paths.hpp"
#include "platform/terminal_filter.hpp"
#include "support/mod_world.hpp"
#include "support/run_program.hpp"

namespace tt::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Works on its own copy of the environment and sends proxied requests to port 1 of the local
// machine, where a connection is expected to fail. Pages already in the cache can still be read,
// so the tests don't depend on the network.
std::map<std::string, std::string> Unreachable(std::map<std::string, std::string> env) {
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    env[name] = "http://127.0.0.1:1";
  }
  return env;
}

// Quotes, backslashes, C0 and C1 controls, DEL, right-to-left override,
// non-ASCII letters and an emoji, written as JSON escapes in the manifest.
constexpr const char* kTrickyManifest = R"({
  "modid": "tricky", "version": "1.0.0", "type": "code", "side": "Client",
  "name": "Quote \" back \\ slash \/ nul \u0000 esc \u001b[2J tab\t nl\n C1 \u0085\u009b DEL \u007f \u00e9 \u6f22 \ud83d\ude00 \u202e",
  "description": "line one\r\nline \"two\"\\",
  "authors": ["Zo\u00eb", "\"Q\""],
  "website": "https://example.test/a?b=c&d=\u00e9",
  "dependencies": {"d\u00e9p": "1.0.0", "game": "*", "q\"b\\": ""}
})";
const std::string kTrickyName = std::string("Quote \" back \\ slash / nul ") + std::string(1, '\0') +
                                " esc \x1b[2J tab\t nl\n C1 \xC2\x85\xC2\x9B DEL \x7F \xC3\xA9 \xE6\xBC\xA2 "
                                "\xF0\x9F\x98\x80 \xE2\x80\xAE";

// A manifest saved as Latin-1.
const std::string kLatin1Manifest = "{\"modid\": \"latin\", \"version\": \"1.0.0\", \"name\": \"Caf\xE9 \xFF\"}";

// Returns void because ASSERT_GE needs that. A failed assertion leaves only this function, not the
// test that called it.
void BuildWorld(ModWorld& w) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(fs::path(TT_TEST_DATA_DIR) / "modinfo")) {
    if (e.path().extension() != ".json") continue;
    // The entry is the file name without ".json", so each real manifest is installed as a folder
    // mod.
    w.AddMod({.entry = e.path().stem().string(), .manifest = ReadFile(e.path().string())});
    ++n;
  }
  // Guards against a test that passes on a nearly empty data folder.
  ASSERT_GE(n, 200);
  w.AddMod({.entry = "tricky.zip", .manifest = kTrickyManifest});
  w.AddMod({.entry = "latin", .manifest = kLatin1Manifest});
  // The only page put in the cache. With the network cut off by Unreachable, tricky is the one mod
  // whose page can be had.
  w.AddPage("tricky", "Tricky", {{.version = "1.1.0", .filename = "tricky_1.1.0.zip"}});
}

// Raw in the text: nothing the terminal filter would change, so what a
// script reads is what the program wrote.
void ExpectTerminalSafe(const std::string& text) {
  // Validity is checked first, so the filter's result is only compared for proper UTF-8. Control
  // characters from names such as kTrickyName therefore have to appear as escapes in the document.
  ASSERT_TRUE(base::IsValidUtf8(text));
  ASSERT_EQ(platform::TerminalSafe(text), text);
}

// The manifest reader may keep bytes that aren't UTF-8, while the JSON holds them repaired.
// Expected texts taken from the reader go through this before they are compared.
std::string U(const std::string& s) { return base::RepairUtf8(s); }

TEST(JsonE2E, ListingOfRealManifestsRoundTrips) {
  ModWorld w;
  BuildWorld(w);
  RunOptions o;
  o.args = w.Args({"--list", "--json"});
  o.env = Unreachable(w.Env());
  RunResult r = RunProgram(o);
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  ExpectTerminalSafe(r.out);
  const Json doc = Json::parse(r.out);

  // The test reads the same folder with the program's own reader. Comparing by index below also
  // demands that the listing keeps the reader's order and leaves out no unreadable mod.
  auto mods = installed::ManifestsFromPath(w.ModsDir(), {.KeptTexts = SIZE_MAX});
  ASSERT_TRUE(mods.has_value());
  ASSERT_EQ(doc.size(), mods->size());
  const std::set<std::string> keys = {"file", "modid", "name", "version", "type", "side", "authors",
                                      "description", "website", "dependencies", "page"};
  int broken = 0;
  for (std::size_t i = 0; i < mods->size(); ++i) {
    const installed::Manifest& m = *(*mods)[i];
    const Json& d = doc[i];
    SCOPED_TRACE(m.Path);
    // Checked before the error branch, so a broken manifest must have all the keys too; a value
    // that is not known may be null but not absent.
    for (const auto& k : keys) EXPECT_TRUE(d.contains(k)) << k;
    EXPECT_EQ(d["file"], U(platform::BaseName(m.Path)));
    // An unreadable manifest is known by its error text and a null modid. Its other values are not
    // compared, and a readable one must have no "error" key at all.
    if (m.Error) {
      ++broken;
      EXPECT_EQ(d["error"], U(m.Error->Text()));
      EXPECT_TRUE(d["modid"].is_null());
      continue;
    }
    EXPECT_FALSE(d.contains("error"));
    EXPECT_EQ(d["modid"], U(m.ModID));
    EXPECT_EQ(d["name"], U(m.Name));
    EXPECT_EQ(d["version"], U(m.Version.String()));
    EXPECT_EQ(d["description"], U(m.Description));
    EXPECT_EQ(d["website"], U(m.Website));
    // The sizes must match before the loop, because indexing a const JSON array past its end is
    // undefined. Equal sizes also rule out extra authors.
    ASSERT_EQ(d["authors"].size(), m.Authors.size());
    for (std::size_t a = 0; a < m.Authors.size(); ++a) EXPECT_EQ(d["authors"][a], U(m.Authors[a]));
    // Equal sizes together with a lookup of each id mean that nothing is missing and nothing was
    // added.
    ASSERT_EQ(d["dependencies"].size(), m.Dependencies.size());
    for (const auto& [id, version] : m.Dependencies) EXPECT_EQ(d["dependencies"][U(id)], U(version)) << id;
    EXPECT_TRUE(d["type"] == "theme" || d["type"] == "content" || d["type"] == "code") << d["type"];
  }
  // Without at least one broken manifest the error branch above would never have been tested.
  EXPECT_GT(broken, 0) << "some of the real manifests don't read";

  // Ours, spelled out: what the manifest's escapes mean, exactly.
  const auto find = [&](const std::string& file) {
    for (const Json& d : doc) {
      if (d["file"] == file) return d;
    }
    // A file that isn't listed gives a null value, which can't equal the texts expected below.
    return Json();
  };
  const Json tricky = find("tricky.zip");
  EXPECT_EQ(tricky["name"], kTrickyName);
  EXPECT_EQ(tricky["description"], "line one\r\nline \"two\"\\");
  EXPECT_EQ(tricky["authors"], Json::array({"Zo\xC3\xAB", "\"Q\""}));
  EXPECT_EQ(tricky["website"], "https://example.test/a?b=c&d=\xC3\xA9");
  EXPECT_EQ(tricky["dependencies"], Json({{"d\xC3\xA9p", "1.0.0"}, {"game", "*"}, {"q\"b\\", ""}}));
  EXPECT_EQ(tricky["type"], "code");
  // The manifest says "Client"; the listing gives the side in lower case.
  EXPECT_EQ(tricky["side"], "client");
  EXPECT_EQ(tricky["page"], DefaultPageURL("tricky"));
  EXPECT_EQ(find("latin")["name"], "Caf\xEF\xBF\xBD \xEF\xBF\xBD");
  EXPECT_TRUE(find("latin")["page"].is_null()) << "its page could not be fetched";
}

TEST(JsonE2E, CheckOfRealManifestsRoundTrips) {
  ModWorld w;
  BuildWorld(w);
  RunOptions o;
  o.args = w.Args({"--check", "--json"});
  o.env = Unreachable(w.Env());
  RunResult r = RunProgram(o);
  // Only one page can be had: the others are errors, each on its own line.
  ASSERT_TRUE(r.ExitedWith(1)) << r.Describe();
  ExpectTerminalSafe(r.out);
  const Json doc = Json::parse(r.out);
  auto mods = installed::ManifestsFromPath(w.ModsDir(), {.KeptTexts = SIZE_MAX});
  ASSERT_TRUE(mods.has_value());
  ASSERT_EQ(doc.size(), mods->size());
  std::size_t errors = 0;
  for (std::size_t i = 0; i < mods->size(); ++i) {
    const installed::Manifest& m = *(*mods)[i];
    const Json& d = doc[i];
    SCOPED_TRACE(m.Path);
    // In this document "entry" is the installed file or folder, while "file" is the release to
    // download, as in the full object for tricky below.
    EXPECT_EQ(d["entry"], U(platform::BaseName(m.Path)));
    EXPECT_EQ(d["modid"], U(m.ModID));
    EXPECT_EQ(d["name"], U(m.Name));
    EXPECT_EQ(d["installed"], U(m.Version.String()));
    if (d["status"] == "error") {
      ++errors;
      EXPECT_TRUE(d["error"].is_string());
    }
  }
  // Every mod but tricky fails, whether its manifest can't be read or its page can't be fetched.
  EXPECT_EQ(errors, mods->size() - 1);
  // One line break per error also shows that no message on standard error is spread over several
  // lines.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), static_cast<std::ptrdiff_t>(errors)) << r.err;
  for (const Json& d : doc) {
    if (d["modid"] != "tricky") continue;
    // Comparing the whole object makes an additional key fail as well, for example an "error"
    // beside the status "update".
    EXPECT_EQ(d, Json({{"modid", "tricky"}, {"name", kTrickyName}, {"entry", "tricky.zip"}, {"installed", "v1.0.0"},
                       {"status", "update"}, {"available", "v1.1.0"}, {"file", "tricky_1.1.0.zip"},
                       {"page", DefaultPageURL("tricky")}}));
  }
}

// The same problems as the text report, one by one, each with its kind.
TEST(JsonE2E, DoctorOfRealManifestsHoldsTheTextReport) {
  ModWorld w;
  BuildWorld(w);
  // The id differs from tricky only in case, which must count as the same mod. Its dependency is
  // not installed, so this one entry causes two problems.
  w.AddMod({.entry = "tricky-fork", .modid = "TRICKY", .name = "Fork", .version = "1.0.0",
            .extra = R"("dependencies": {"nothere": "2.0.0"})"});
  // This file and the two after it each plant one more problem: an unfinished download, a journal
  // that can't be parsed and a hold on a mod that isn't installed.
  WriteFile(w.ModsDir() + "/.gone.zip.part-a1b2c3", "half");
  WriteFile(w.BackupDir() + "/.tanglethorne-replace-abc123.journal", "garbage\n");
  WriteFile(platform::JoinPath(w.Root(), "home/.config/Tanglethorne/holds.txt"), "gone@v1.0.0\n");
  // Both reports are taken from the same folder with nothing changed in between, so they must
  // agree problem by problem.
  RunResult text = w.Run({"--doctor"}, StdinMode::Closed);
  RunResult r = w.Run({"--doctor", "--json"}, StdinMode::Closed);
  ASSERT_TRUE(r.ExitedWith(1)) << r.Describe();
  ASSERT_TRUE(text.ExitedWith(1)) << text.Describe();
  EXPECT_EQ(r.err, text.err);
  ExpectTerminalSafe(r.out);
  const Json doc = Json::parse(r.out);
  ASSERT_TRUE(doc.is_object());
  ASSERT_EQ(doc["count"], doc["problems"].size());

  std::string rendered;
  std::map<std::string, int> kinds;
  for (const Json& p : doc["problems"]) {
    // The text prints each line as one line (a name's line break as U+FFFD);
    // the message keeps them. No text here holds a line break and two blanks.
    std::string message = p["message"].get<std::string>();
    // Splits the message at each line break followed by two blanks and rebuilds the text report's
    // layout. For "a\n  b" the break is at 1: "a" is written, then the first 4 characters are
    // erased and "b" is left for the line after the loop.
    for (std::size_t at; (at = message.find("\n  ")) != std::string::npos; message.erase(0, at + 3)) {
      rendered += platform::OneLine(message.substr(0, at)) + "\n  ";
    }
    rendered += platform::OneLine(message) + "\n";
    ++kinds[p["kind"].get<std::string>()];
    EXPECT_TRUE(p["files"].is_array() && p["mods"].is_array()) << p;
    EXPECT_FALSE(p["files"].empty()) << p;
  }
  // The closing line is rebuilt as well, with the singular for exactly one problem.
  const std::size_t count = doc["count"].get<std::size_t>();
  rendered += ":: " + std::to_string(count) + (count == 1 ? " problem" : " problems") + " found\n";
  // The JSON holds the texts as read.
  EXPECT_EQ(rendered, text.out);
  for (const char* kind : {"unreadable_manifest", "duplicate_modid", "missing_dependency", "leftover_download",
                           "unreadable_journal", "hold_not_installed"}) {
    // A kind that never occurred is created with 0 by the lookup and fails here.
    EXPECT_GT(kinds[kind], 0) << kind;
  }
  for (const Json& p : doc["problems"]) {
    // The real manifests may contain duplicates of their own, so this picks out the planted one by
    // its id. The files are expected in byte order: "-" (2D) sorts before "." (2E).
    if (p["kind"] == "duplicate_modid" && p["mods"] == Json::array({"TRICKY"})) {
      EXPECT_EQ(p["files"], Json::array({"tricky-fork", "tricky.zip"}));
      ++kinds["ours"];
    }
    if (p["kind"] == "missing_dependency" && p["mods"] == Json::array({"TRICKY", "nothere"})) {
      EXPECT_EQ(p["files"], Json::array({"tricky-fork"}));
      ++kinds["ours"];
    }
    // The holds file names a single mod, so every problem of this kind must be about it.
    if (p["kind"] == "hold_not_installed") {
      EXPECT_EQ(p["mods"], Json::array({"gone"}));
    }
    EXPECT_NE(p["kind"], "") << p;
    if (p["kind"] == "unreadable_journal") {
      // The journal lies outside the mods folder and is given with its full path, whereas mods are
      // given by entry name.
      EXPECT_EQ(p["files"], Json::array({platform::JoinPath(w.BackupDir(), ".tanglethorne-replace-abc123.journal")}));
    }
  }
  // "ours" is a counter of this test, not a kind the doctor reports. It reaches 2 when the
  // duplicate and the missing dependency were each found once.
  EXPECT_EQ(kinds["ours"], 2);
}

// The runs of this mods folder, newest first, each exactly the object its
// line of the history holds.
TEST(JsonE2E, HistoryIsTheRunsAsRecorded) {
  ModWorld w;
  w.AddMod({.entry = "foo.zip", .modid = "foo", .name = "Foo \"\u00e9\"", .version = "1.0.0"});
  w.AddPage("foo", "Foo", {{.version = "1.2.0", .filename = "foo_1.2.0.zip"}});
  ASSERT_TRUE(w.Run({"-y"}, StdinMode::Closed).ExitedWith(0));
  // Bar is added only after the first run, and Foo is at 1.2.0 by then, so each run has exactly
  // one mod to update.
  w.AddMod({.entry = "bar", .modid = "bar", .name = "Bar", .version = "1.0.0"});
  w.AddPage("bar", "Bar", {{.version = "2.0.0", .filename = "bar_2.0.0.zip"}});
  ASSERT_TRUE(w.Run({"-y", "-b"}, StdinMode::Closed).ExitedWith(0));
  const std::string file = platform::JoinPath(w.Root(), "home/.local/state/Tanglethorne/history.jsonl");

  RunResult r = w.Run({"--history", "--json"}, StdinMode::Closed);
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_EQ(r.err, "");
  ExpectTerminalSafe(r.out);
  const Json doc = Json::parse(r.out);
  std::vector<Json> lines;
  const std::string recorded = ReadFile(file);
  // Cuts the file at its line breaks, each line being a complete JSON document. Text after the
  // last break would be left out.
  for (std::size_t at = 0, nl; (nl = recorded.find('\n', at)) != std::string::npos; at = nl + 1) {
    lines.push_back(Json::parse(recorded.substr(at, nl - at)));
  }
  // Has to hold before lines[0] and lines[1] are used.
  ASSERT_EQ(lines.size(), 2u) << recorded;
  // The file has the oldest run first and the document the newest, so the two runs swap places.
  EXPECT_EQ(doc, Json::array({lines[1], lines[0]}));
  EXPECT_EQ(doc[0]["kind"], "update");
  EXPECT_EQ(doc[0]["mods_folder"], w.ModsDir());
  // Comes from "-b" in the second run, which is first in the document.
  EXPECT_EQ(doc[0]["kept_backups"], true);
  EXPECT_EQ(doc[1]["changes"][0]["mod_id"], "foo");
  EXPECT_EQ(doc[1]["changes"][0]["old_version"], "v1.0.0");
  EXPECT_EQ(doc[1]["changes"][0]["new_version"], "v1.2.0");
  EXPECT_EQ(doc[1]["changes"][0]["new_file"], "foo_1.2.0.zip");

  // The environment, and with it the history file, is the same, but no run was made on this mods
  // folder. That is an empty list and a success, unlike the unreadable history below.
  RunResult other = RunTanglethorne({"--history", "--json", "-m", platform::JoinPath(w.Root(), "Other")}, w.Env());
  ASSERT_TRUE(other.ExitedWith(0)) << other.Describe();
  EXPECT_EQ(other.out, "[]\n");

  // A history that can't be read: said on standard error, nothing a script
  // could take for an empty history.
  fs::remove(platform::ToPath(file));
  // A folder in place of the file makes reading fail. The file has to be removed first, since a
  // folder can't be created over it.
  fs::create_directories(platform::ToPath(file));
  RunResult broken = w.Run({"--history", "--json"}, StdinMode::Closed);
  EXPECT_TRUE(broken.ExitedWith(1)) << broken.Describe();
  EXPECT_EQ(broken.out, "");
  EXPECT_EQ(std::count(broken.err.begin(), broken.err.end(), '\n'), 1) << broken.err;
}

}  // namespace
}  // namespace tt::test
