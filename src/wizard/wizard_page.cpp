/*
 * Gives the wizard pages their load-once, activate-on-entry sequence and their access to the job
 * settings, and lets a page work without a store.
 */
#include "wizard/wizard_page.h"

#include <QUrl>

#include "app/string_table.h"
#include "desktop/help_locator.h"
#include "wizard/desktop_calls.h"
#include "wizard/qt_text.h"

namespace plk {

WizardPage::WizardPage(SettingsStore* store, int template_id, int title_id, int subtitle_id,
                       std::u16string_view help_topic, QWidget* parent)
    : QWizardPage(parent), settings_(store), template_id_(template_id), help_topic_(help_topic) {
  if (title_id != 0) setTitle(ToQString(LoadText(title_id)));
  if (subtitle_id != 0) setSubTitle(ToQString(LoadText(subtitle_id)));
}

void WizardPage::OpenHelpTopic() {
  const std::u16string_view topic = HelpTopic();
  if (topic.empty()) return;
  const std::u16string address = HelpTopicAddress(topic);
  if (address.empty()) return;
  // Without a browser the user is told where the help is.
  OpenUrlOrTell(this, QUrl(ToQString(address)));
}

void WizardPage::initializePage() {
  // Entering the page again after Back keeps what the user set in the controls. Activate comes
  // second so that it finds them filled.
  if (!loaded_) {
    loaded_ = true;
    LoadSettings();
  }
  Activate();
}

const SettingsStore& WizardPage::Store() const {
  // Static because a reference to it is returned. With no store, reads find nothing written and
  // yield the page defaults, while StoreJob drops its writes.
  static const MemorySettingsStore kEmpty;
  if (settings_.store() != nullptr) return *settings_.store();
  return kEmpty;
}

JobRequest WizardPage::StoredJob() const { return ReadJobRequest(Store(), JobDefaults::kPage); }

void WizardPage::StoreJob(const JobRequest& job_request, unsigned parts) {
  if (settings_.store() != nullptr) WriteJobRequest(job_request, *settings_.store(), parts);
}

}  // namespace plk
