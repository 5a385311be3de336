#include "app/TConvertListModel.h"

#include <algorithm>

#include "conversion/ThConvertInfo.h"

namespace {

// The file-name part by the platform's rules ("/" here; "\" and "/" on Windows).
QString FileNamePart(const QString& path) {
#ifdef Q_OS_WIN
    const qsizetype cut = std::max(path.lastIndexOf('\\'), path.lastIndexOf('/'));
    const qsizetype colon = path.lastIndexOf(':');
    return path.mid(std::max(cut, colon) + 1);
#else
    return path.mid(path.lastIndexOf('/') + 1);
#endif
}

}  // namespace

TConvertListModel::TConvertListModel(const ThConvertInfoObjectList* list, QObject* parent)
    : QAbstractTableModel(parent), List(list), Rows(list->Count()) {}

void TConvertListModel::Rebuild() {
    beginResetModel();
    Rows = List->Count();
    endResetModel();
}

int TConvertListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Rows;
}

int TConvertListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant TConvertListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= List->Count()) return {};
    const ThConvertInfoObject* info = List->GetInfo(index.row());
    return index.column() == 0 ? FileNamePart(info->FileName) : info->StatusToText();
}

QVariant TConvertListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section == 0 ? QStringLiteral("ファイル名") : QStringLiteral("状態");
}

Qt::ItemFlags TConvertListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
