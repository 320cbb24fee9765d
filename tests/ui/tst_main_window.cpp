#include <QtTest>

#include "ui/main.h"

class TestMainWindow : public QObject {
  Q_OBJECT

 private slots:
  void opensWithTitleAndSize() {
    kovra::ui::TfrmMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), QString("Kovra 1.5"));
    QCOMPARE(window.size(), QSize(900, 610));
    QCOMPARE(window.objectName(), QString("frmMain"));
  }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
