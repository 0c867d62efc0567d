#include "wizard/wizard_sheet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QKeySequence>
#include <QLayout>
#include <QPixmap>
#include <QShortcut>
#include <QShowEvent>

#include <algorithm>

#include "app/app_settings.h"
#include "app/data_files.h"
#include "app/string_table.h"
#include "wizard/action_page.h"
#include "wizard/correct_page.h"
#include "wizard/destination_page.h"
#include "wizard/donor_page.h"
#include "wizard/exclude_page.h"
#include "wizard/filter_page.h"
#include "wizard/finish_page.h"
#include "wizard/intro_page.h"
#include "wizard/merge_page.h"
#include "wizard/qt_text.h"
#include "wizard/report_page.h"
#include "wizard/sort_page.h"
#include "wizard/source_page.h"
#include "wizard/split_page.h"

namespace plk {
namespace {

constexpr int kTitlePointSize = 12;

// A shipped picture; a missing or unreadable one gives a null pixmap, and the
// sheet then shows no picture in its place.
QPixmap LoadPicture(const char* relative_path) {
  const std::filesystem::path path = FindDataFile(relative_path);
  if (path.empty()) return QPixmap();
  return QPixmap(QFile::decodeName(path.c_str()));
}

}  // namespace

CWizardSheet::CWizardSheet(SettingsStore* shared_store, const ActionRegistry& actions,
                           int caption_id, QWidget* parent)
    : QWizard(parent),
      job_store_(std::make_unique<RememberingSettingsStore>(shared_store)),
      actions_(actions) {
  SettingsStore* store = job_store_.get();
  setObjectName(QStringLiteral("CWizardSheet"));
  setWindowTitle(ToQString(LoadText(caption_id)));
  setWizardStyle(QWizard::ModernStyle);
  setOption(QWizard::HaveHelpButton, true);
  setOption(QWizard::NoBackButtonOnStartPage, false);

  // Verdana, bold, 12 points; where Verdana is not installed the font
  // configuration puts its nearest match in its place.
  title_font_ = QApplication::font();
  title_font_.setFamilies({QStringLiteral("Verdana")});
  title_font_.setBold(true);
  title_font_.setPointSize(kTitlePointSize);

  const AppSettings settings(store);
  const QPixmap watermark = LoadPicture(
      settings.GetInt("Masacra", 0) != 0 ? "pictures/watermark-alt.png" : "pictures/watermark.png");
  setPixmap(QWizard::LogoPixmap, LoadPicture("pictures/header.png"));
  const QPixmap icon = LoadPicture("pictures/icon.png");
  if (!icon.isNull()) setWindowIcon(QIcon(icon));

  intro_page_ = new CIntroPage(store);
  finish_page_ = new CFinishPage(store, actions_);
  // Only the exterior pages carry the watermark; the interior ones show the
  // header band instead.
  intro_page_->setPixmap(QWizard::WatermarkPixmap, watermark);
  finish_page_->setPixmap(QWizard::WatermarkPixmap, watermark);

  setPage(kIntroPage, intro_page_);
  setPage(kActionPage, new CActionPage(store, actions_));
  setPage(kSourcePage, new CSourcePage(store, actions_));
  setPage(kDestinationPage, new CDestinationPage(store));
  setPage(kExcludePage, new CExcludePage(store));
  setPage(kDonorPage, new CDonorPage(store));
  setPage(kCorrectPage, new CCorrectPage(store));
  setPage(kMergePage, new CMergePage(store));
  setPage(kFilterPage, new CFilterPage(store));
  setPage(kSortPage, new CSortPage(store));
  setPage(kSplitPage, new CSplitPage(store));
  setPage(kReportPage, new CReportPage(store));
  setPage(kFinishPage, finish_page_);
  setStartId(kIntroPage);

  // Back goes through OnBack, which knows the way from a starting action
  // page to the welcome page.
  QAbstractButton* back_button = button(QWizard::BackButton);
  back_button->disconnect(this);
  connect(back_button, &QAbstractButton::clicked, this, &CWizardSheet::OnBack);

  connect(this, &QWizard::currentIdChanged, this, &CWizardSheet::OnCurrentIdChanged);
  connect(this, &QWizard::helpRequested, this, &CWizardSheet::ShowHelp);
  auto* help = new QShortcut(QKeySequence::HelpContents, this);
  connect(help, &QShortcut::activated, this, &CWizardSheet::ShowHelp);
}

CWizardSheet::~CWizardSheet() = default;

void CWizardSheet::SetStartPage(int index) { setStartId(index); }

bool CWizardSheet::BackToFirst() const { return finish_page_->BackToFirst(); }

JobRequest CWizardSheet::FinishedJob() const { return ReadJobRequest(*job_store_); }

void CWizardSheet::SetLanguages(std::vector<std::pair<int, std::u16string>> languages,
                                int current) {
  intro_page_->SetLanguages(std::move(languages), current);
}

void CWizardSheet::done(int result) {
  if (result != QDialog::Rejected) {
    QWizard::done(result);
    return;
  }
  // QWizard cleans up the visited pages of a cancelled wizard; the pages
  // would write their settings there.
  cancelling_ = true;
  QWizard::done(result);
  cancelling_ = false;
}

void CWizardSheet::cleanupPage(int id) {
  if (cancelling_) return;
  QWizard::cleanupPage(id);
}

void CWizardSheet::showEvent(QShowEvent* event) {
  if (!fitted_) {
    fitted_ = true;
    FitToLargestPage();
  }
  QWizard::showEvent(event);
}

namespace {

// The room a page asks for at `width`: its layout's preferred height there
// (word-wrapped texts grow taller as they get narrower).
int PageHeightFor(const QWizardPage* page, int width) {
  const QLayout* layout = page->layout();
  if (layout == nullptr) return page->sizeHint().height();
  return layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                     : layout->totalSizeHint().height();
}

}  // namespace

void CWizardSheet::FitToLargestPage() {
  const QList<int> ids = pageIds();
  auto exterior = [](int id) { return id == kIntroPage || id == kFinishPage; };
  QSize outside(0, 0);
  QSize inside(0, 0);
  QString longest_title;
  QString longest_subtitle;
  for (int id : ids) {
    QWizardPage* p = page(id);
    p->ensurePolished();
    QSize& room = exterior(id) ? outside : inside;
    room.setWidth(std::max(room.width(), p->sizeHint().width()));
    if (p->title().size() > longest_title.size()) longest_title = p->title();
    if (p->subTitle().size() > longest_subtitle.size()) longest_subtitle = p->subTitle();
  }
  for (int id : ids) {
    QSize& room = exterior(id) ? outside : inside;
    room.setHeight(std::max(room.height(), PageHeightFor(page(id), room.width())));
  }
  for (int id : ids) page(id)->setMinimumSize(exterior(id) ? outside : inside);

  // The sheet's own size for each kind of page comes from QWizard's layout:
  // measure it on an unseen wizard of the same look with one page of each
  // kind at the room found above.
  QWizard probe;
  probe.setAttribute(Qt::WA_DontShowOnScreen);
  probe.setWizardStyle(wizardStyle());
  probe.setOptions(options());
  probe.setPixmap(QWizard::LogoPixmap, pixmap(QWizard::LogoPixmap));
  auto* outside_page = new QWizardPage;
  outside_page->setPixmap(QWizard::WatermarkPixmap, intro_page_->pixmap(QWizard::WatermarkPixmap));
  outside_page->setMinimumSize(outside);
  auto* inside_page = new QWizardPage;
  inside_page->setTitle(longest_title);
  inside_page->setSubTitle(longest_subtitle);
  inside_page->setMinimumSize(inside);
  probe.addPage(outside_page);
  probe.addPage(inside_page);
  probe.show();
  QSize sheet_size = probe.minimumSizeHint().expandedTo(probe.minimumSize());
  probe.next();
  sheet_size = sheet_size.expandedTo(probe.minimumSizeHint()).expandedTo(probe.minimumSize());
  probe.hide();

  setMinimumSize(sheet_size);
  if (width() < sheet_size.width() || height() < sheet_size.height()) {
    resize(size().expandedTo(sheet_size));
  }
}

void CWizardSheet::OnCurrentIdChanged(int id) {
  const qsizetype length = visitedIds().size();
  auto* page = qobject_cast<WizardPage*>(currentPage());
  // Going forward the page was activated by its initializePage(); going
  // back it was not.
  if (id >= 0 && page != nullptr && length < path_length_) page->Activate();
  path_length_ = id >= 0 ? length : 0;
  // The action page always offers Back to the welcome page, also when the
  // sheet started on it (after a run).
  if (id == kActionPage && length == 1) button(QWizard::BackButton)->setEnabled(true);
  if (page != nullptr) page->TakeFocus();
}

void CWizardSheet::OnBack() {
  if (visitedIds().size() > 1) {
    back();
  } else if (currentId() == kActionPage) {
    // Start over from the welcome page: the restart cleans up the action
    // page (which writes OpType, as Back does) and shows the welcome page
    // for the first time in this sheet.
    setStartId(kIntroPage);
    restart();
  }
}

void CWizardSheet::ShowHelp() {
  if (auto* page = qobject_cast<WizardPage*>(currentPage())) page->OpenHelpTopic();
}

}  // namespace plk
