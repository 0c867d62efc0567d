/*
 * Ties each action to its subcommand word, description, title number and the function that carries
 * it out. A caller gets the whole table as one ActionRegistry and hands it on to whatever runs the
 * job, so the command line and the progress window work from the same rows. For example, the row
 * of Action::kConcatenate joins "concat" and title 195 to ConcatenateLists.
 */
#include "actions/action_table.h"

#include "actions/concatenate_lists.h"
#include "actions/correct_list.h"
#include "actions/exclude_list.h"
#include "actions/filter_list.h"
#include "actions/make_poor.h"
#include "actions/make_rich.h"
#include "actions/remove_duplicates.h"
#include "actions/report_list.h"
#include "actions/sort_list.h"
#include "actions/split_list.h"

namespace plk {

// Builds the registry on the first call, which C++ makes safe when several threads call at once.
// The values of a row are matched by position, so their order must follow ActionRow. Adjacent
// string literals join without a separator, so each piece of a description needs its own blank at
// the break.
const ActionRegistry& StandardActions() {
  // The title of each action is its string in the table of operation names
  // (193 to 201; the report's is 550), which the run summary shows.
  static const ActionRegistry registry(std::vector<ActionRow>{
      {Action::kRemoveDuplicates, "dedupe",
       "Remove duplicated emails: keep the first line of every address, normalised", 193, true,
       &RemoveDuplicates},
      {Action::kSplit, "split",
       "Split a mailing list into several files in a folder: by size, by number of addresses, "
       "or where the domain or mailbox changes",
       194, false, &SplitList},
      {Action::kConcatenate, "concat",
       "Concatenate two lists: the source's lines, then the second list's", 195, true,
       &ConcatenateLists},
      {Action::kExclude, "exclude",
       "Exclude emails from list: drop every line of SOURCE whose address is in EXCLUDE", 196, true,
       &ExcludeList},
      {Action::kMakeRich, "rich",
       "Make the list rich: give the addresses of SOURCE the names that DONOR holds for them", 197,
       true, &MakeRich},
      {Action::kMakePoor, "poor",
       "Make the list poor: strip every line to its bare address; lines without an address "
       "stay as they are",
       198, true, &MakePoor},
      {Action::kCorrect, "correct",
       "Correct emails syntax: repair damaged addresses (HTML and mail links, anti-spam "
       "decorations, brackets and at signs, bare domains) and write every line in its "
       "normalised form",
       199, true, &CorrectList},
      {Action::kFilter, "filter",
       "Filter emails by mask or by regular expression: copy the list, leaving out the lines "
       "the filters reject; kept lines are written exactly as read",
       200, true, &FilterList},
      {Action::kSort, "sort", "Sort emails: write the valid lines sorted by a key, normalised", 201,
       true, &SortList},
      {Action::kReport, "report",
       "Report on the list: what it holds (lines, duplicates, domains, role mailboxes) and what "
       "dedupe, correct and filter would do with their stored options; the list is not changed",
       550, false, &ReportList},
  });
  // Every call returns this same object, so callers may keep the reference while the program runs.
  return registry;
}

}  // namespace plk
