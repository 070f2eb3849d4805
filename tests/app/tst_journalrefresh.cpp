#include "app/tfmmain.h"
#include "mainwindowfixture.h"
#include "ui_tfmmain.h"

#include <QSignalSpy>
#include <QtTest>

// One refresh of the journal resets the grid's model once: every reset makes
// the view drop its scroll position and current cell and rebuild itself.
class TestJournalRefresh : public QObject
{
    Q_OBJECT
private slots:
    void oneRefreshOneReset()
    {
        MainWindowFixture f;
        f.folder.writeSettings("Agree=1\r\n");
        f.folder.seedAccount();
        f.folder.seed({QStringLiteral("INSERT INTO stat VALUES ('2010-01-01', 0, 0);"),
                       QStringLiteral("INSERT INTO stat VALUES ('2010-01-02', 100, 1);")});
        TfmMain& window = f.open();
        QAbstractItemModel* model = f.ui()->Grid1->model();
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        window.RefreshJournal();
        QCOMPARE(resets.count(), 1);
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(window.unusualDayCount(), 2);
        QVERIFY(f.messages.messages().isEmpty());
    }
};

QTEST_MAIN(TestJournalRefresh)
#include "tst_journalrefresh.moc"
