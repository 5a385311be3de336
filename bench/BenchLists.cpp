// Benchmark 4: the list view with long lists. Each figure includes the work the window does
// afterwards (layout, paint) until it is idle again.
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QTableView>
#include <QTemporaryDir>
#include <QUrl>

#include "app/UnitMain.h"
#include "bench/Benchmarks.h"
#include "widgets/TMessageBoxes.h"

namespace {

// Replaces the whole list with made-up paths, the number padded to six digits, so i = 42 gives
// track000042.mp3. No such files are created. Callers refresh the view themselves afterwards.
void FillList(TFormMain& form, int jobs) {
    form.GetConvertList().Clear();
    for (int i = 0; i < jobs; ++i)
        form.AddConvertFile(
            QStringLiteral("/music/アルバム/track%1.mp3").arg(i, 6, 10, QChar('0')));
}

// The event loop is drained inside the timed part, so events already waiting would be charged to
// the work as well. Callers therefore call processEvents after their setup and before timing.
double MillisecondsUntilIdle(const std::function<void()>& work) {
    return SecondsOf([&] {
               work();
               QCoreApplication::processEvents();
           }) *
           1000;
}

}  // namespace

void BenchLongLists(const TBenchOptions& options, TBenchTable& table) {
    // An odd number of runs gives the median one middle value: the fifth smallest of 9.
    const int runs = options.Quick ? 1 : 9;
    QTemporaryDir work;
    // Messages are dropped and questions answered with yes, so no box waits for a user in the
    // middle of a timed run.
    TMessageBoxes::THooks hooks;
    hooks.Message = [](const QString&, const QString&) {};
    hooks.Confirm = [](const QString&) { return true; };
    TMessageBoxes::SetHooks(hooks);

    TFormMain form(work.filePath(QStringLiteral("docs")));
    form.show();
    QCoreApplication::processEvents();

    QList<int> sizes{1000, 10000, 100000};
    if (options.Quick) sizes = {100, 1000};
    for (int jobs : sizes) {
        FillList(form, jobs);
        form.RefreshListView();
        // Takes the cost of growing to the new size out of the figures: the timed runs refresh a
        // list that is already shown at this size.
        QCoreApplication::processEvents();
        QList<double> times;
        for (int run = 0; run < runs; ++run)
            times << MillisecondsUntilIdle([&] { form.RefreshListView(); });
        const double ms = Median(times);
        // Only the last size is held to the limit, so the sizes must stay in ascending order. The
        // smaller ones get an empty target and no verdict.
        const bool largest = jobs == sizes.last();
        table.Add(QStringLiteral("4. RefreshListView, %L1 jobs").arg(jobs),
                  QStringLiteral("%1 ms").arg(Fixed(ms, 3)),
                  largest ? QStringLiteral("≤ 5 ms") : QString(),
                  largest ? std::optional<bool>(ms <= 5) : std::nullopt);
    }

    // A drop of real files, through the list's own drop handling.
    const int dropped = options.Quick ? 500 : 10000;
    QList<QUrl> urls;
    QDir().mkpath(work.filePath(QStringLiteral("drop")));
    for (int i = 0; i < dropped; ++i) {
        const QString path =
            work.filePath(QStringLiteral("drop/曲%1.mp3").arg(i, 5, 10, QChar('0')));
        // Opening for writing creates an empty file, and the temporary closes it at the end of the
        // statement, so no handles pile up.
        QFile(path).open(QIODevice::WriteOnly);
        urls << QUrl::fromLocalFile(path);
    }
    // The events keep only a pointer to this object, so it must outlive every run below.
    QMimeData mime;
    mime.setUrls(urls);
    QWidget* viewport =
        form.findChild<QTableView*>(QStringLiteral("ListViewConvertFile"))->viewport();
    QList<double> dropTimes;
    for (int run = 0; run < runs; ++run) {
        // Each drop starts from an empty list; otherwise the count check below would fail from the
        // second run on.
        form.GetConvertList().Clear();
        form.RefreshListView();
        QCoreApplication::processEvents();
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        dropTimes << MillisecondsUntilIdle([&] {
            QCoreApplication::sendEvent(viewport, &enter);
            QCoreApplication::sendEvent(viewport, &drop);
        });
        // A refused drop would otherwise pass as a very fast one.
        if (form.GetConvertList().Count() != dropped)
            BenchFail(QStringLiteral("the drop was not taken: %1 jobs")
                          .arg(form.GetConvertList().Count()));
    }
    const double dropMs = Median(dropTimes);
    table.Add(QStringLiteral("4. Drop of %L1 files").arg(dropped),
              QStringLiteral("%1 ms").arg(Fixed(dropMs, 1)), QStringLiteral("≤ 200 ms"),
              dropMs <= 200);

    // Every second row selected: the most ranges a selection of that many rows can have.
    const int rows = options.Quick ? 1000 : 10000;
    QList<double> deleteTimes;
    for (int run = 0; run < runs; ++run) {
        // Each run deletes half of the rows, so the list is filled again first.
        FillList(form, rows);
        form.RefreshListView();
        QCoreApplication::processEvents();
        QAbstractItemModel* model =
            form.findChild<QTableView*>(QStringLiteral("ListViewConvertFile"))->model();
        QItemSelection selection;
        // Rows 0, 2, 4 and so on never touch, so 10000 rows give 5000 ranges of one row each. They
        // are applied in one select call.
        for (int row = 0; row < rows; row += 2)
            selection.append(QItemSelectionRange(model->index(row, 0), model->index(row, 1)));
        form.findChild<QTableView*>(QStringLiteral("ListViewConvertFile"))
            ->selectionModel()
            ->select(selection, QItemSelectionModel::ClearAndSelect);
        QCoreApplication::processEvents();
        deleteTimes << MillisecondsUntilIdle([&] { form.PngBtnListDeleteClick(); });
        if (form.GetConvertList().Count() != rows / 2) BenchFail(QStringLiteral("the rows stayed"));
    }
    const double deleteMs = Median(deleteTimes);
    table.Add(QStringLiteral("4. Delete %L1 selected rows of %L2").arg(rows / 2).arg(rows),
              QStringLiteral("%1 ms").arg(Fixed(deleteMs, 1)), QStringLiteral("≤ 200 ms"),
              deleteMs <= 200);
    TMessageBoxes::ClearHooks();
}
