// No journal is finished and nothing is asked: a cron job may run this next
// to a player's own run.

#include "modes/check.hpp"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "installed/discovery.hpp"
#include "installed/kept_texts.hpp"
#include "json/output.hpp"
#include "moddb/address.hpp"
#include "platform/paths.hpp"
#include "platform/terminal_filter.hpp"
#include "update/check.hpp"

namespace tt::modes {
namespace {

struct Row {
  installed::Manifest* mod;
  update::Verdict verdict;
  update::UpdateOutcome outcome;
  std::string page;  // web page address; "" when not fetched
};

bool notChecked(update::Verdict v) { return v == update::Verdict::Unreadable || v == update::Verdict::Failed; }

const Error& errorOf(const Row& r) {
  return r.verdict == update::Verdict::Unreadable ? *r.mod->Error : *r.outcome.Error;
}

// The error a failure comes down to, without the context of its mod (the
// address asked, the check it happened in).
std::string rootText(const Error& err) {
  Error e = err;
  while (std::optional<Error> inner = e.Cause()) e = *inner;
  return e.Text();
}

// What kind of failure that is: up to its first ": ", since a transport
// error reads "<what>: <details>", and the details (how long the attempt
// took) differ from one request to the next.
std::string rootKind(const Error& err) {
  std::string text = rootText(err);
  return text.substr(0, text.find(": "));
}

// The mod as the error lines name it: its id, else its name in the folder.
std::string label(const installed::Manifest& m) {
  return m.Error || m.ModID.empty() ? platform::BaseName(m.Path) : m.ModID;
}

const char* statusName(update::Verdict v) {
  switch (v) {
    case update::Verdict::Ignored: return "ignored";
    case update::Verdict::Held: return "held";
    case update::Verdict::Update: return "update";
    case update::Verdict::UpToDate: return "up_to_date";
    case update::Verdict::PreRelease: return "skipped_pre_release";
    case update::Verdict::PreReleaseGame: return "skipped_unstable";
    case update::Verdict::OtherGame: return "other_game";
    case update::Verdict::Unreadable:
    case update::Verdict::Failed: return "error";
  }
  return "error";
}

json::Document rowDocument(const Row& r) {
  const installed::Manifest& m = *r.mod;
  json::Document d{{"modid", m.ModID},
                   {"name", m.Name},
                   {"entry", platform::BaseName(m.Path)},
                   {"installed", m.Version.String()},
                   {"status", statusName(r.verdict)}};
  const update::Update& u = r.outcome.Update;
  const bool offered = r.verdict != update::Verdict::UpToDate && !notChecked(r.verdict) && !u.Version.Empty();
  if (offered) d["available"] = u.Version.String();
  if (offered && !u.Filename.empty()) d["file"] = u.Filename;
  if (!r.page.empty()) d["page"] = r.page;
  if (notChecked(r.verdict)) d["error"] = errorOf(r).Text();
  return d;
}

void sayNotChecked(const std::vector<Row>& rows, std::ostream& err) {
  std::vector<const Row*> failed;
  bool anyChecked = false;
  for (const Row& r : rows) {
    if (r.verdict == update::Verdict::Failed) failed.push_back(&r);
    const bool asked = r.verdict != update::Verdict::Ignored && r.verdict != update::Verdict::Held;
    if (!notChecked(r.verdict) && asked) anyChecked = true;
  }
  // The database out of reach fails every check the same way: said once.
  bool once = !anyChecked && failed.size() > 1;
  for (const Row* r : failed) once = once && rootKind(errorOf(*r)) == rootKind(errorOf(*failed.front()));
  for (const Row& r : rows) {
    if (!notChecked(r.verdict) || (once && r.verdict == update::Verdict::Failed)) continue;
    err << platform::TerminalSafe(label(*r.mod) + ": " + errorOf(r).Text()) << "\n";
  }
  if (once) {
    err << "None of the " << failed.size()
        << " mods could be checked: " << platform::TerminalSafe(rootText(errorOf(*failed.front()))) << "\n";
  }
}

}  // namespace

int Check(const update::Services& services, std::ostream& out, std::ostream& err) {
  const config::Settings& cfg = services.Settings;
  auto found = installed::ManifestsFromPath(cfg.ModPath);
  if (!found) {
    err << "Error loading mods: " << found.error().Text() << "\n";
    return kCheckFailed;
  }
  std::vector<Row> rows;
  rows.reserve(found->size());
  update::CheckEach(services, *found, [&](const update::Checked& c) {
    rows.push_back({&c.Mod, c.Verdict, c.Outcome, c.Page ? moddb::ModPageURL(cfg.ModDBBase, *c.Page) : ""});
  }, update::CheckCounter::WhileWaiting);

  int status = kCheckUpToDate;
  for (const Row& r : rows) {
    if (notChecked(r.verdict)) {
      status = kCheckFailed;
    } else if (r.verdict == update::Verdict::Update && status == kCheckUpToDate) {
      status = kCheckUpdates;
    }
  }
  if (cfg.Json) {
    json::Document doc = json::Document::array();
    for (const Row& r : rows) {
      const installed::TextsBack shown(*r.mod);
      doc.push_back(rowDocument(r));
    }
    out << json::Dump(doc);
  } else {
    for (const Row& r : rows) {
      if (r.verdict != update::Verdict::Update) continue;
      out << r.mod->ModID << " " << r.mod->Version.String() << " -> " << r.outcome.Update.Version.String() << "\n";
    }
  }
  out.flush();
  sayNotChecked(rows, err);
  return status;
}

}  // namespace tt::modes
