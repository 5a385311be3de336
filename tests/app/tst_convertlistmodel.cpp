// The list view's model over the job list: a run's status changes redraw single cells and keep
// the selection, any change of the jobs themselves resets the rows.
#include <QApplication>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include "app/TConvertListModel.h"
#include "conversion/ThConvertInfo.h"

class TestConvertListModel : public QObject {
    Q_OBJECT

  private slots:
    void StatusChangesRedrawTheirCellsAndKeepTheSelection() {
        ThConvertInfoObjectList list;
        for (const char* name : {"/m/a.wav", "/m/b.wav", "/m/c.wav"})
            list.AddConvertFile(QString::fromUtf8(name));
        TConvertListModel model(&list);
        QTableView view;
        view.setModel(&model);
        view.selectRow(2);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

        list.GetInfo(0)->Status = csConverted;
        list.GetInfo(1)->Status = csConverting;
        model.Rebuild();
        QCOMPARE(resets.size(), 0);
        QCOMPARE(changes.size(), 2);
        for (const QList<QVariant>& change : changes) {
            const auto first = change[0].value<QModelIndex>();
            QCOMPARE(first, change[1].value<QModelIndex>());
            QCOMPARE(first.column(), 1);
        }
        QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("変換完了"));
        QCOMPARE(model.index(1, 1).data().toString(), QStringLiteral("変換中"));
        QCOMPARE(view.selectionModel()->selectedRows().size(), 1);
        QCOMPARE(view.selectionModel()->selectedRows().first().row(), 2);

        // Nothing changed: nothing to redraw.
        model.Rebuild();
        QCOMPARE(changes.size(), 2);
        QCOMPARE(resets.size(), 0);
    }

    // Several converters: each converting row shows its own bar; a report redraws only the
    // cells whose bar changed, and a bar goes with its job when the rows are rebuilt.
    void EachConvertingRowShowsItsOwnBar() {
        ThConvertInfoObjectList list;
        for (const char* name : {"/m/a.wav", "/m/b.wav", "/m/c.wav"})
            list.AddConvertFile(QString::fromUtf8(name));
        list.GetInfo(0)->Status = csConverting;
        list.GetInfo(2)->Status = csConverting;
        TConvertListModel model(&list);
        const auto bar = [&](int row) {
            return model.index(row, 1).data(TConvertListModel::ProgressRole);
        };
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        model.ShowProgress({{list.GetInfo(0), 10}, {list.GetInfo(2), 70}});
        QCOMPARE(changes.size(), 2);
        QCOMPARE(bar(0).toInt(), 10);
        QVERIFY(!bar(1).isValid());
        QCOMPARE(bar(2).toInt(), 70);

        changes.clear();
        model.ShowProgress({{list.GetInfo(0), 10}, {list.GetInfo(2), 75}});
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes[0][0].value<QModelIndex>().row(), 2);

        // The first job ends and leaves the list: the third keeps its bar on its new row.
        list.DeleteInfo(0);
        model.Rebuild();
        model.ShowProgress({{list.GetInfo(1), 80}});
        QVERIFY(!bar(0).isValid());
        QCOMPARE(bar(1).toInt(), 80);

        model.ShowProgress({});
        QVERIFY(!bar(1).isValid());
    }

    void ChangedJobsResetTheRows_data() {
        QTest::addColumn<int>("change");
        QTest::newRow("one added") << 0;
        QTest::newRow("one removed") << 1;
        QTest::newRow("same count, other jobs") << 2;
        QTest::newRow("cleared and the same count of others added") << 3;
    }

    void ChangedJobsResetTheRows() {
        QFETCH(int, change);
        ThConvertInfoObjectList list;
        list.AddConvertFile(QStringLiteral("/m/a.wav"));
        list.AddConvertFile(QStringLiteral("/m/b.wav"));
        TConvertListModel model(&list);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QStringList expected;
        switch (change) {
            case 0:
                list.AddConvertFile(QStringLiteral("/m/c.wav"));
                expected = {"a.wav", "b.wav", "c.wav"};
                break;
            case 1:
                list.DeleteInfo(0);
                expected = {"b.wav"};
                break;
            case 2:
                list.DeleteInfo(0);
                list.AddConvertFile(QStringLiteral("/m/c.wav"));
                expected = {"b.wav", "c.wav"};
                break;
            case 3:
                // The new jobs may well land at the old ones' addresses.
                list.Clear();
                list.AddConvertFile(QStringLiteral("/m/x.wav"));
                list.AddConvertFile(QStringLiteral("/m/y.wav"));
                expected = {"x.wav", "y.wav"};
                break;
        }
        model.Rebuild();
        QCOMPARE(resets.size(), 1);
        QStringList shown;
        for (int row = 0; row < model.rowCount(); ++row)
            shown << model.index(row, 0).data().toString();
        QCOMPARE(shown, expected);
    }
};

QTEST_MAIN(TestConvertListModel)
#include "tst_convertlistmodel.moc"
