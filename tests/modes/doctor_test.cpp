/*
 * Checks the exact text printed for leftover replacement journals: three hand-filled records go
 * through UnfinishedReplacementProblems, and RenderProblems turns the result into one string.
 */
#include "modes/doctor.hpp"

#include <gtest/gtest.h>

namespace tt::modes {
namespace {

TEST(DoctorJournals, UnfinishedReplacements) {
  update::JournalRecord done, cut, bad;
  done.JournalPath = "/b/.tanglethorne-replace-aaaaaa.journal";
  done.Name = "foo.zip";
  done.Mod = "Foo";
  done.Complete = true;
  cut.JournalPath = "/b/.tanglethorne-replace-bbbbbb.journal";
  // Complete and Mod stay unset here, so the heading uses the journal's file name, while Name
  // still gives a mod line.
  cut.Name = "bar.zip";
  cut.Refused = "it is cut short; it names Bar (bar.zip)";
  // Without a Name there is no mod line, and Problem decides the wording even though Complete is
  // unset here as well.
  bad.JournalPath = "/b/.tanglethorne-replace-cccccc.journal";
  bad.Problem = "not a journal";
  EXPECT_EQ(installed::RenderProblems(UnfinishedReplacementProblems({done, cut, bad})),
            "Foo: its update was interrupted; run an update or an import to finish it\n"
            "  /b/.tanglethorne-replace-aaaaaa.journal\n"
            "  mod: foo.zip\n"
            ".tanglethorne-replace-bbbbbb.journal: a journal no update obeys, since it is cut short; it names Bar "
            "(bar.zip); see where it came from, then delete it\n"
            "  /b/.tanglethorne-replace-bbbbbb.journal\n"
            "  mod: bar.zip\n"
            ".tanglethorne-replace-cccccc.journal: an interrupted update's journal that does not read: not a "
            "journal; delete it once no Tanglethorne is running\n"
            "  /b/.tanglethorne-replace-cccccc.journal\n"
            ":: 3 problems found\n");
}

}  // namespace
}  // namespace tt::modes
