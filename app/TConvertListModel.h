#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStyledItemDelegate>
#include <QTableView>

#include "conversion/TConvertRun.h"
#include "conversion/ThConvertInfo.h"

// The list view's rows over the job list: row i is job i. A rebuild after the jobs changed is a
// model reset, so it costs the same for ten jobs or a hundred thousand. When only statuses
// changed (a run going from job to job), just those cells are redrawn, and the selection and
// the scroll position stay. To assistive technology a converting row's status reads with its
// share, for example 変換中 45%.
class TConvertListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    // The status cell of a converting job: how far its file has got, 0 to 100.
    static constexpr int ProgressRole = Qt::UserRole + 1;

    explicit TConvertListModel(const ThConvertInfoObjectList* list, QObject* parent = nullptr);

    void Rebuild();
    // The converting jobs' shares: each of these rows shows its bar, every other row none.
    void ShowProgress(const QList<TJobShare>& shares);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    // What a row showed at the last rebuild: the same object with the same file name shows the
    // same name, whatever the allocator did in between.
    struct TShownRow {
        const ThConvertInfoObject* Info;
        QString FileName;
        TConvertStatus Status;
    };
    bool SameJobsAsShown() const;
    void RememberShown();

    int RowOf(const ThConvertInfoObject* job) const;
    // readBefore: what assistive technology read of the cell before the change.
    void RedrawProgressCell(int row, const QVariant& readBefore);
    // The bar of this row, -1 for none.
    int ProgressOf(int row) const;

    // A row with a bar: its job, where the job stood at the last rebuild, and its share.
    struct TShownShare {
        const ThConvertInfoObject* Job;
        int Row;
        int Percent;
    };

    const ThConvertInfoObjectList* List;
    int Rows = 0;  // the job count at the last rebuild: new jobs show only after a rebuild
    QList<TShownRow> Shown;
    QList<TShownShare> Bars;  // a few at most: one per converter
};

// Paints the status cell of a converting job with its progress as a bar behind the text.
class TConvertStatusDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

// The list view. It tells assistive technology of each change of a cell's text as a change of
// that cell's name: Qt's own table view tells only that the model's data changed, which screen
// readers never hear (the AT-SPI bridge drops it).
class TConvertListView : public QTableView {
    Q_OBJECT
  public:
    using QTableView::QTableView;

  protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
};
