// The plain-text summary of the job about to run, as the wizard's finish page
// shows it: source, destination and action, then the options of the action,
// built from the job settings alone. The report writes no list: its summary
// names no destination, whatever destination the settings still hold.
//
// The job is read with the actions' defaults (not the pages'), so the
// summary shows what the run will use. Lines end in "\r\n" where the texts of the string table
// carry it; pieces are joined with no separator of their own. An index
// outside its list (a damaged store) gives an empty text instead of an
// unrelated string of the table. Every options struct has its own lines here
// (an overload per struct): one without them does not build.
//
// Pure function of the store's contents; thread-safe as far as the store is.
#ifndef PLK_DESKTOP_RUN_SUMMARY_H_
#define PLK_DESKTOP_RUN_SUMMARY_H_

#include <string>

#include "app/app_settings.h"
#include "engine/action_registry.h"
#include "engine/job_request.h"

namespace plk {

// The action's name is the title its row in `actions` gives; an action
// without a row has an empty name.
std::u16string BuildRunSummary(const JobRequest& job_request, const ActionRegistry& actions);
// The summary of the job the settings describe, read with the actions'
// defaults.
std::u16string BuildRunSummary(const AppSettings& settings, const ActionRegistry& actions);

}  // namespace plk

#endif  // PLK_DESKTOP_RUN_SUMMARY_H_
