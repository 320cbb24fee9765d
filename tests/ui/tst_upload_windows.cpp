// The target dialog and the report window on their own: layout, captions,
// what OK and Cancel give, and the report's lines.
#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "settings/kovra_settings_items.h"
#include "ui/report.h"
#include "ui/targets.h"

using kovra::ui::TfrmReport;
using kovra::ui::TfrmTargets;

namespace {

// Builds the fixture list from name and tick pairs. The URL is derived from the name, so {"Stock",
// false} gives "Stock.example", which lets a test check that a field the dialog doesn't show still
// comes through.
kovra::TKovraSiteSettingsList Targets(std::initializer_list<std::pair<const char*, bool>> entries) {
  kovra::TKovraSiteSettingsList list;
  for (const auto& [name, active] : entries) {
    auto target = std::make_unique<kovra::TKovraSiteSettings>();
    target->UploadName = name;
    target->UploadActive = active;
    target->UploadUrl = std::string(name) + ".example";
    list.Add(std::move(target));
  }
  return list;
}

// Turns each row into its caption plus "+" or "-", so one comparison covers order, text and tick:
// {"Agency", true} reads "Agency+". A state other than Checked, partial included, gives "-".
QStringList Lines(TfrmTargets& dialog) {
  QStringList lines;
  auto* list = dialog.findChild<QListWidget*>("clbTargets");
  for (int i = 0; i < list->count(); ++i)
    lines << list->item(i)->text() + (list->item(i)->checkState() == Qt::Checked ? "+" : "-");
  return lines;
}

}  // namespace

// Qt Test runs each private slot as a separate test. Every slot builds its own windows, so none
// depends on another. Child widgets are looked up by object name, so renaming one in the dialogs
// breaks these lookups.
class TestUploadWindows : public QObject {
  Q_OBJECT

 private slots:
  void targetDialogLayout() {
    TfrmTargets dialog;
    dialog.FillIt(Targets({{"Agency", true}, {"Stock", false}}), true);
    dialog.show();
    // Layouts settle when the window is shown, so the geometry is read only after this wait.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.windowTitle(), QString("Select upload targets"));
    QCOMPARE(dialog.size(), QSize(320, 273));
    auto* list = dialog.findChild<QListWidget*>("clbTargets");
    QCOMPARE(list->geometry().left(), 20);
    QCOMPARE(list->geometry().top(), 20);
    // QRect::right() is the last pixel inside, hence the extra 1: in a 320 wide dialog the list
    // must end at 299, and 320 - 299 - 1 = 20.
    QCOMPARE(dialog.width() - list->geometry().right() - 1, 20);
    auto* tools = dialog.findChild<QWidget*>("panTargetsTools");
    QCOMPARE(tools->height(), 40);
    QCOMPARE(tools->geometry().bottom(), dialog.height() - 1);
    auto* cancel = dialog.findChild<QPushButton*>("btnCancel");
    auto* ok = dialog.findChild<QPushButton*>("btnOK");
    QCOMPARE(cancel->text(), QString("Cancel"));
    QCOMPARE(cancel->width(), 104);
    QVERIFY(cancel->x() < ok->x());
    auto* box = dialog.findChild<QCheckBox*>("chkZentaroInUse");
    QCOMPARE(box->text(), QString("Upload to Zentaro"));
    // A widget's own position is relative to its parent, so it is mapped to dialog coordinates
    // before being compared with the margin and the list.
    const QPoint box_at = box->mapTo(&dialog, QPoint(0, 0));
    QCOMPARE(box_at.x(), 20);
    QVERIFY(box_at.y() > list->geometry().bottom());
    QVERIFY(box->parentWidget()->geometry().bottom() < tools->geometry().top());
    QCOMPARE(Lines(dialog), QStringList({"Agency+", "Stock-"}));
    QVERIFY(box->isChecked());
  }

  void okTakesTheTicksCancelLeavesThem() {
    const kovra::TKovraSiteSettingsList targets = Targets({{"Agency", true}, {"Stock", false}});
    // Both ticks are flipped before the click. OK must therefore return Agency off and Stock on,
    // while Cancel must return the ticks as filled in.
    for (const bool ok : {true, false}) {
      TfrmTargets dialog;
      dialog.FillIt(targets, false);
      auto* list = dialog.findChild<QListWidget*>("clbTargets");
      list->item(0)->setCheckState(Qt::Unchecked);
      list->item(1)->setCheckState(Qt::Checked);
      dialog.findChild<QCheckBox*>("chkZentaroInUse")->setChecked(true);
      dialog.findChild<QPushButton*>(ok ? "btnOK" : "btnCancel")->click();
      QCOMPARE(dialog.result(), ok ? int(QDialog::Accepted) : int(QDialog::Rejected));
      const kovra::TKovraSiteSettingsList& chosen = dialog.GetTargetsList();
      QCOMPARE(chosen.Count(), 2);
      QCOMPARE(chosen.Items(0).UploadActive, !ok);
      QCOMPARE(chosen.Items(1).UploadActive, ok);
      QCOMPARE(chosen.Items(1).UploadUrl, std::string("Stock.example"));
      // This holds on both passes: unlike the target ticks, the service box keeps its new state
      // even after Cancel.
      QVERIFY(dialog.GetZentaroInUse());
      // The caller's list is a different object, never touched.
      QVERIFY(targets.Items(0).UploadActive);
    }
  }

  void emptyListShowsOnlyTheServiceBox() {
    TfrmTargets dialog;
    dialog.FillIt(kovra::TKovraSiteSettingsList(), false);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.findChild<QListWidget*>("clbTargets")->count(), 0);
    // isVisible() is true only once the parents are shown too, so this check needs the show()
    // above.
    QVERIFY(dialog.findChild<QCheckBox*>("chkZentaroInUse")->isVisible());
    dialog.findChild<QCheckBox*>("chkZentaroInUse")->setChecked(true);
    dialog.findChild<QPushButton*>("btnOK")->click();
    QVERIFY(dialog.GetZentaroInUse());
    QCOMPARE(dialog.GetTargetsList().Count(), 0);
  }

  void reportWindow() {
    TfrmReport report;
    kovra::TKovraAuthorSettings author;
    kovra::TKovraZentaroUpload denied;
    // Markup and line breaks in the error must reach the memo as literal text, not be rendered as
    // HTML.
    denied.LoginError = "<html>\n<h1>403</h1>\n</html>";
    report.FillIt("1 image(s) of 2 uploaded successfully.", &denied, author,
                  {"b.jpg, Agency: cancelled"});
    report.show();
    QVERIFY(QTest::qWaitForWindowExposed(&report));
    QCOMPARE(report.windowTitle(), QString("Upload report"));
    QCOMPARE(report.size(), QSize(668, 480));
    auto* memo = report.findChild<QPlainTextEdit*>("memReport");
    QVERIFY(memo->isReadOnly());
    QCOMPARE(memo->geometry().topLeft(), QPoint(5, 5));
    QCOMPARE(memo->toPlainText(),
             QString("1 image(s) of 2 uploaded successfully.\n\n"
                     "Access to Zentaro service denied: <html>\n<h1>403</h1>\n</html>\n\n"
                     "b.jpg, Agency: cancelled"));
    auto* close = report.findChild<QPushButton*>("btnClose");
    QCOMPARE(close->text(), QString("Close"));
    QCOMPARE(close->width(), 100);
    QCOMPARE(report.findChild<QWidget*>("panTargetsTools")->height(), 40);

    // Refilling the same window replaces the earlier text. With a null upload and no extra lines,
    // only the summary and its newline remain.
    report.FillIt("2 image(s) of 2 uploaded successfully.", nullptr, author);
    QCOMPARE(memo->toPlainText(), QString("2 image(s) of 2 uploaded successfully.\n"));
    close->click();
    // Close counts as accepting the dialog, not rejecting it.
    QCOMPARE(report.result(), int(QDialog::Accepted));
  }
};

// Supplies main() with the application object that widgets need. The moc include below is required
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestUploadWindows)
#include "tst_upload_windows.moc"
