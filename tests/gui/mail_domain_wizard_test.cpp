// The filter page's "Delete emails whose domain cannot receive mail", end to
// end: the real wizard writes the settings, the progress dialog runs the job
// against a dnsmasq on 127.0.0.1 (test_support/loopback_dns.h). The result
// is the one plk-cli filter --check-mail-domains and plk-cli run with
// DelNoMail 1 give (tests/cli/mail_domain_command_test.cpp).
#include <QApplication>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>

#include "actions/action_table.h"
#include "app/text.h"
#include "gui/progress_dialog.h"
#include "test_support/loopback_dns.h"
#include "test_support/scripted_dns_server.h"
#include "test_support/temp_dir.h"
#include "wizard/dns_settings_dialog.h"
#include "wizard/wizard_driver.h"

namespace plk {

using testing::Sheet;
using testing::WizardDriver;

// Drives the wizard pages and the progress dialog as a user would, to show that a tick on the
// filter page becomes a setting, that the setting steers the job, and that the job deletes only
// lines whose domain is known not to receive mail. The two windows are tied together by the
// settings store: the driver fills it, and a CProgressDialog built on the same store runs the job
// from it. Where a job runs, it asks a local DNS server, with a short timeout and a single try so
// that unanswered queries end soon.
class MailDomainWizardTest : public QObject {
  Q_OBJECT

 private slots:
  void filterPageRunGivesTheCommandLineResult() {
    testing::TempDir dir;
    // The temporary and cache directories point into the test's own folder, so the run does not
    // depend on files an earlier run left behind.
    testing::ScopedEnv tmp("TMPDIR", dir.path().string());
    testing::ScopedEnv cache("XDG_CACHE_HOME", (dir / "cache").string());
    testing::LoopbackDnsServer server(dir.path());
    std::string error;
    QVERIFY2(server.Start(error), error.c_str());
    testing::WriteBytes(dir / "list.txt",
                        "Ann <ann@mx.test>\n"
                        "bob@a-only.test\n"
                        "cy@aaaa-only.test\n"
                        "dee@nullmx.test\n"
                        "eve@norecords.test\n"
                        "fay@missing.test\n"
                        "gus@servfail.test\n"
                        "hal@timeout.test\n"
                        "no address here\n");

    // The DNS settings have no page; they come from the store.
    WizardDriver w(SettingMap{{{"", "DnsServer"}, U16(server.address())},
                              {{"", "DnsTimeout"}, std::int32_t{200}},
                              {{"", "DnsTries"}, std::int32_t{1}}});
    w.Show();
    w.GoToSource(7, QString::fromStdString((dir / "list.txt").string()));
    w.SetChecked(Sheet::kSourcePage, "ctl513", true);
    w.Next();
    w.Browse(QString::fromStdString((dir / "out.txt").string()));
    w.Next();
    QCOMPARE(w.current(), int(Sheet::kFilterPage));
    QVERIFY(!w.IsChecked(Sheet::kFilterPage, "ctl571"));  // off by default
    w.SetChecked(Sheet::kFilterPage, "ctl571", true);
    // Of the three boxes set on this page only the domain check stays ticked, so a line missing
    // from the output can be put down to its domain.
    w.SetChecked(Sheet::kFilterPage, "ctl545", false);
    w.SetChecked(Sheet::kFilterPage, "ctl543", false);
    w.Next();
    QCOMPARE(w.current(), int(Sheet::kFinishPage));
    w.Finish();
    // The fallback of -1 differs from both states of the box, so a setting that was not written
    // fails here too.
    QCOMPARE(w.settings().GetInt("DelNoMail", -1), 1);

    CProgressDialog dialog(&w.store(), StandardActions());
    QStringList errors;
    CProgressDialog::Interaction interaction;
    // Errors are collected, because a modal message box would wait for a click that never comes.
    interaction.show_error = [&errors](QWidget*, const QString& message) { errors << message; };
    dialog.SetInteraction(std::move(interaction));
    dialog.show();
    // The job may be over when show() returns. Its jobFinished signal would then have passed
    // before the connection, and the loop would sit out the whole 30 seconds.
    if (dialog.running()) {
      QEventLoop loop;
      connect(&dialog, &CProgressDialog::jobFinished, &loop, &QEventLoop::quit);
      // Ends the wait for a job that hangs; the running() check after the loop then fails the
      // test.
      QTimer::singleShot(30000, &loop, &QEventLoop::quit);
      loop.exec();
    }
    QVERIFY(!dialog.running());
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
    QVERIFY(dialog.job_result());
    // Nine lines hold eight domains, as the last has no address. mx, a-only and aaaa-only can
    // receive mail; nullmx, norecords and missing cannot; servfail and timeout stay unknown.
    QVERIFY(dialog.log_text().find(u"8 domains checked: 3 can receive mail, 3 cannot, 2 unknown") !=
            std::u16string::npos);
    // Only the three "cannot" lines are gone: 9 - 3 = 6. Unknown domains are kept, since a failed
    // lookup proves nothing about the mailbox, and so is the line without an address. The order of
    // the input is kept as well.
    QCOMPARE(testing::ReadBytes(dir / "out.txt"), std::string("Ann <ann@mx.test>\n"
                                                              "bob@a-only.test\n"
                                                              "cy@aaaa-only.test\n"
                                                              "gus@servfail.test\n"
                                                              "hal@timeout.test\n"
                                                              "no address here\n"));
  }

  // The filter page's "DNS settings..." dialog takes what plk-cli takes and
  // refuses what it refuses; its values reach the job's settings.
  void dnsSettingsDialogChecksLikeTheCommandLine() {
    // The test stops on the finish page without pressing Finish, so no job starts and nothing has
    // to answer at these DNS addresses.
    testing::TempDir dir;
    testing::WriteBytes(dir / "list.txt", "a@mx.test\n");
    WizardDriver w(SettingMap{{{"", "DnsServer"}, std::u16string(u"127.0.0.1")}});
    w.Show();
    w.GoToSource(7, QString::fromStdString((dir / "list.txt").string()));
    w.SetChecked(Sheet::kSourcePage, "ctl513", true);
    w.Next();
    w.Browse(QString::fromStdString((dir / "out.txt").string()));
    w.Next();
    QCOMPARE(w.current(), int(Sheet::kFilterPage));
    auto* button = w.Control<QPushButton>(Sheet::kFilterPage, "ctl572");
    QVERIFY(button != nullptr);
    QVERIFY(!button->isEnabled());  // only with the check ticked
    w.SetChecked(Sheet::kFilterPage, "ctl571", true);
    QVERIFY(button->isEnabled());

    // Both flags are set inside the timer callback and checked after the click. They start as
    // false, so a dialog that did not open fails the test as well.
    bool refused = false;
    bool shown_before = false;
    // Has to be queued before the click: the modal dialog keeps click() from returning, and the
    // callback runs from the dialog's own event loop.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<CDnsSettingsDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      auto* server = dialog->findChild<QLineEdit*>(QStringLiteral("dnsServer"));
      shown_before = server->text() == QStringLiteral("127.0.0.1");
      auto* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
      // Without brackets the port cannot be told from the last group of the IPv6 address, so OK
      // must refuse this text.
      server->setText(QStringLiteral("::1:5354"));
      ok->click();
      // A refusal means two things: OK left the dialog open, and the error label is shown in it.
      refused = dialog->isVisible() &&
                dialog->findChild<QLabel*>(QStringLiteral("dnsError"))->isVisibleTo(dialog);
      // The same port in brackets is accepted, also as the second entry of a list.
      server->setText(QStringLiteral("127.0.0.1:5353, [::1]:5354"));
      auto* timeout = dialog->findChild<QSpinBox*>(QStringLiteral("dnsTimeout"));
      QCOMPARE(timeout->minimum(), 100);
      QCOMPARE(timeout->maximum(), 30000);
      timeout->setValue(500);
      dialog->findChild<QSpinBox*>(QStringLiteral("dnsTries"))->setValue(3);
      ok->click();
    });
    button->click();
    QVERIFY(shown_before);
    QVERIFY(refused);
    w.Next();
    QCOMPARE(w.current(), int(Sheet::kFinishPage));
    // The server list is stored as it was typed, with the port, the brackets and the blank after
    // the comma.
    QCOMPARE(w.settings().GetString("DnsServer", u""),
             std::u16string(u"127.0.0.1:5353, [::1]:5354"));
    QCOMPARE(w.settings().GetInt("DnsTimeout", -1), 500);
    QCOMPARE(w.settings().GetInt("DnsTries", -1), 3);
  }

  // A check that could not ask DNS ends "Complete!" but unfolds the log, so
  // that its warning is seen.
  void silentResolverUnfoldsTheLogWithItsWarning() {
    testing::TempDir dir;
    testing::ScopedEnv tmp("TMPDIR", dir.path().string());
    testing::ScopedEnv cache("XDG_CACHE_HOME", (dir / "cache").string());
    testing::ScriptedDnsServer silent;
    silent.SetSilent(true);
    QVERIFY(silent.Start());
    testing::WriteBytes(dir / "list.txt", "a@one.mail.test\nb@two.mail.test\n");
    // No page is visited here. The driver only supplies the store, filled with the choices the
    // first test makes by hand: operation 7, a separate destination and the domain check.
    WizardDriver w(SettingMap{{{"", "OpType"}, std::int32_t{7}},
                              {{"", "Source"}, U16((dir / "list.txt").string())},
                              {{"", "AnotherDest"}, std::int32_t{1}},
                              {{"", "Destination"}, U16((dir / "out.txt").string())},
                              {{"", "FirstLevel"}, std::int32_t{0}},
                              {{"", "DelNoMail"}, std::int32_t{1}},
                              {{"", "DnsServer"}, U16(silent.address())},
                              {{"", "DnsTimeout"}, std::int32_t{200}},
                              {{"", "DnsTries"}, std::int32_t{1}}});
    CProgressDialog dialog(&w.store(), StandardActions());
    dialog.show();
    if (dialog.running()) {
      QEventLoop loop;
      connect(&dialog, &CProgressDialog::jobFinished, &loop, &QEventLoop::quit);
      QTimer::singleShot(30000, &loop, &QEventLoop::quit);
      loop.exec();
    }
    QVERIFY(!dialog.running());
    QVERIFY(dialog.job_result());
    // The two addresses have different domains, and neither gets an answer, hence the count of 2.
    QVERIFY(dialog.log_text().find(u"Warning: the DNS servers did not answer, 2 domains could not "
                                   u"be checked") != std::u16string::npos);
    QVERIFY(!dialog.folded());
    // With no answer at all both lines must survive: a dead resolver must not empty the list.
    QCOMPARE(testing::ReadBytes(dir / "out.txt"),
             std::string("a@one.mail.test\nb@two.mail.test\n"));
  }
};

}  // namespace plk

QTEST_MAIN(plk::MailDomainWizardTest)
#include "mail_domain_wizard_test.moc"
