// WizardPage: the base class of every page of the wizard. It holds
// the page's dialog number (which names its controls for language add-ons),
// its header title and subtitle from the string table, its help topic, and
// the job settings it reads and writes.
//
// Life of a page in the wizard (CWizardSheet):
//   - initializePage() runs each time the page is entered going forward; the
//     page reads its settings from the store only the first time
//     (LoadSettings), and keeps them in its controls afterwards; then it is
//     activated.
//   - Activate() runs at every activation, forward or back.
//   - validatePage() (Next, Finish) and cleanupPage() (Back) write the page's
//     settings; cleanupPage() never resets the controls. Cancel writes
//     nothing: the sheet does not pass the clean-up of a cancelled wizard on.
//
// Help: OpenHelpTopic() opens the page's topic with the desktop's browser
// (F1 and the Help button of the sheet call it), or names it in a message box
// when no browser could be started. The pages have no
// per-control context help: a help request anywhere on a page opens the
// page's topic.
//
// The settings store is not owned and must outlive the page. GUI thread only.
#ifndef PLK_WIZARD_WIZARD_PAGE_H_
#define PLK_WIZARD_WIZARD_PAGE_H_

#include <QWizardPage>

#include <string>
#include <string_view>

#include "app/app_settings.h"
#include "app/settings_store.h"
#include "engine/job_request.h"

namespace plk {

class WizardPage : public QWizardPage {
  Q_OBJECT

 public:
  // `title_id` and `subtitle_id` are string numbers of the header band, 0 for
  // the exterior pages (welcome and finish), which have no header.
  WizardPage(SettingsStore* store, int template_id, int title_id, int subtitle_id,
             std::u16string_view help_topic, QWidget* parent = nullptr);

  int TemplateId() const { return template_id_; }

  // The file name of the page's help topic ("Wz02.htm"), or "" for none.
  virtual std::u16string_view HelpTopic() const { return help_topic_; }
  // Opens the topic in the help the program runs with; nothing when the page
  // has no topic or there is no help. When the desktop cannot open it, a
  // message box names the topic's address.
  void OpenHelpTopic();

  void initializePage() final;

  // Called at every activation of the page, after initializePage() on the
  // way forward. The default does nothing.
  virtual void Activate() {}

  // Called by the sheet once the page is shown (forward or back), after the
  // wizard has placed the focus: a page that wants the focus on a control
  // of its own takes it here. The default leaves it.
  virtual void TakeFocus() {}

 protected:
  // Reads the page's settings into its controls, with the page defaults.
  virtual void LoadSettings() = 0;

  AppSettings& settings() { return settings_; }
  const AppSettings& settings() const { return settings_; }

  // The job as the store holds it, with the page defaults for what was never
  // written; and the writing of the parts (JobParts) a page shows.
  JobRequest StoredJob() const;
  void StoreJob(const JobRequest& job_request, unsigned parts);
  template <typename Options>
  Options StoredOptions() const {
    return ReadActionOptions<Options>(Store(), JobDefaults::kPage);
  }
  template <typename Options>
  void StoreOptions(const Options& options) {
    if (settings_.store() != nullptr) WriteActionOptions(options, *settings_.store());
  }

 private:
  // The store, or an empty one when the page has none.
  const SettingsStore& Store() const;

  AppSettings settings_;
  int template_id_;
  std::u16string help_topic_;
  bool loaded_ = false;
};

}  // namespace plk

#endif  // PLK_WIZARD_WIZARD_PAGE_H_
