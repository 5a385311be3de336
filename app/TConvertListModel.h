#pragma once

#include <QAbstractTableModel>

class ThConvertInfoObjectList;

// The list view's rows over the job list: row i is job i. A rebuild is a model reset, so it
// costs the same for ten jobs or a hundred thousand.
class TConvertListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit TConvertListModel(const ThConvertInfoObjectList* list, QObject* parent = nullptr);

    void Rebuild();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    const ThConvertInfoObjectList* List;
    int Rows = 0;  // the job count at the last rebuild: new jobs show only after a rebuild
};
