// Every page of the wizard fits its texts: walked offscreen for every action,
// at the size the wizard opens with and at its minimum size, every visible
// label and button must have the room its text asks for (word-wrapped labels
// the height they need at their width), and the wizard keeps one size from
// page to page.
#include <QtTest>

#include <QAbstractButton>
#include <QLabel>

#include "app/text.h"
#include "wizard_driver.h"

namespace plk::testing {
namespace {

QString Describe(const QWidget* widget, const QString& text, QSize needed) {
  return QStringLiteral("%1 \"%2\": needs %3x%4, has %5x%6")
      .arg(widget->objectName(), text.left(40))
      .arg(needed.width())
      .arg(needed.height())
      .arg(widget->width())
      .arg(widget->height());
}

// The visible texts of the sheet (the current page and its header band)
// that do not fit their widgets.
QStringList TextsThatDoNotFit(const QWidget& sheet) {
  QStringList problems;
  for (const QWidget* widget : sheet.findChildren<QWidget*>()) {
    if (!widget->isVisible()) continue;
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
      if (label->text().isEmpty()) continue;  // pictures and empty labels
      QSize needed = label->sizeHint();
      if (label->wordWrap()) {
        needed = QSize(label->minimumSizeHint().width(), label->heightForWidth(label->width()));
      }
      if (needed.width() > label->width() || needed.height() > label->height()) {
        problems << Describe(label, label->text(), needed);
      }
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
      if (button->text().isEmpty()) continue;
      const QSize needed = button->sizeHint();
      if (needed.width() > button->width() || needed.height() > button->height()) {
        problems << Describe(button, button->text(), needed);
      }
    }
  }
  return problems;
}

}  // namespace

class WizardLayoutTest : public QObject {
  Q_OBJECT

 private:
  // Walks every action's pages (with a destination page) and checks each;
  // `at_minimum` shrinks the wizard to its minimum size first.
  void WalkEveryPage(bool at_minimum) {
    QSize size;
    int pages = 0;
    for (int op = 0; op < kActionCount; ++op) {
      WizardDriver w(SettingMap{{{"", "Masacra"}, 0}});
      w.Show();
      QVERIFY(QTest::qWaitForWindowExposed(&w.sheet()));
      if (at_minimum) w.sheet().resize(w.sheet().minimumSize());
      QApplication::processEvents();
      if (!size.isValid()) size = w.sheet().size();
      auto check = [&] {
        QApplication::processEvents();
        const QStringList problems = TextsThatDoNotFit(w.sheet());
        QVERIFY2(problems.isEmpty(),
                 qPrintable(QStringLiteral("action %1, page %2:\n").arg(op).arg(w.current()) +
                            problems.join(QLatin1Char('\n'))));
        // No jump from page to page, nor from one wizard to the next.
        QCOMPARE(w.sheet().size(), size);
        ++pages;
      };
      check();
      w.Next();
      check();
      w.GoToSource(op);
      check();
      auto* box = w.Control<QCheckBox>(Sheet::kSourcePage, "ctl513");
      if (box->isEnabled()) box->setChecked(true);
      for (int guard = 0; guard < 12 && w.current() != Sheet::kFinishPage; ++guard) {
        if (auto* edit = w.page(w.current())->findChild<QLineEdit*>(QStringLiteral("ctl544"));
            edit != nullptr && edit->text().isEmpty()) {
          w.Browse(QStringLiteral("/lists/page%1.txt").arg(w.current()));
        }
        w.Next();
        check();
      }
      QCOMPARE(w.current(), int(Sheet::kFinishPage));
    }
    // Welcome, action, source and finish pages for each action, a destination
    // page for all but split and the report, an option page for eight.
    QCOMPARE(pages, 10 * 4 + 8 + 8);
  }

 private slots:
  void EveryPageFitsAtTheFirstSize() { WalkEveryPage(false); }
  void EveryPageFitsAtTheMinimumSize() { WalkEveryPage(true); }
};

}  // namespace plk::testing

QTEST_MAIN(plk::testing::WizardLayoutTest)
#include "wizard_layout_test.moc"
